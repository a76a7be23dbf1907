/*
 * Bounds the record length and tests blocks for a single repeated byte.
 */
#include "writers.h"

std::size_t usable_record_length(std::size_t requested) {
  // A length of 0 would divide by zero in job_records.
  if (requested < 1) return 1;
  if (requested > static_cast<std::size_t>(max_block_length)) return static_cast<std::size_t>(max_block_length);
  return requested;
}

bool all_bytes_are(const std::uint8_t* data, std::size_t count, std::uint8_t value) {
  for (std::size_t i = 0; i < count; ++i) {
    if (data[i] != value) return false;
  }
  return true;
}
