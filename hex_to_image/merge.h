// Several inputs into one image: each later input's image (of the same
// window) laid over the merged one, every byte it lands on counted against
// the input that held it just before, as equal or different.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "image.h"
#include "report.h"

// Offsets [start, end) last written by one input.
struct owned_run {
  std::uint32_t end = 0;
  std::size_t owner = 0;
};

struct image_merge {
  std::size_t inputs = 0;
  std::map<std::uint32_t, owned_run> owners;  // by start, apart, ascending
  // [earlier * inputs + later]: the bytes of later that landed on earlier's.
  std::vector<overlap_count> different;
  std::vector<overlap_count> same;
};

// A merge of inputs files whose first is already read into image.
void start_merge(image_merge& merge, const image_buffer& image, std::size_t inputs);

// Lays the written bytes of later (input index, the same window as image)
// over image.
void merge_image(image_merge& merge, image_buffer& image, const image_buffer& later, std::size_t index);
