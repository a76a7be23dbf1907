#include "writers.h"

std::size_t usable_block_length(std::int16_t requested) {
  if (requested < 1) return 1;
  if (requested > max_block_length) return static_cast<std::size_t>(max_block_length);
  return static_cast<std::size_t>(requested);
}

std::size_t usable_record_length(std::size_t requested) {
  if (requested < 1) return 1;
  if (requested > static_cast<std::size_t>(max_block_length)) return static_cast<std::size_t>(max_block_length);
  return requested;
}

record_plan plan_of_block_length(std::int16_t block_length) {
  record_plan plan;
  plan.record_length = usable_block_length(block_length);
  return plan;
}

bool all_bytes_are(const std::uint8_t* data, std::size_t count, std::uint8_t value) {
  for (std::size_t i = 0; i < count; ++i) {
    if (data[i] != value) return false;
  }
  return true;
}
