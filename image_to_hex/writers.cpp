#include "writers.h"

std::size_t usable_block_length(std::int16_t requested) {
  if (requested < 1) return 1;
  if (requested > max_block_length) return static_cast<std::size_t>(max_block_length);
  return static_cast<std::size_t>(requested);
}
