#include "image.h"

#include <array>
#include <bit>
#include <cstring>

void fill_image(image_buffer& image, std::uint8_t value) { image.bytes.fill(value); }

std::uint64_t count_overwritten(const image_buffer& image) {
  std::uint64_t addresses = 0;
  for (const std::uint64_t word : image.written) addresses += static_cast<std::uint64_t>(std::popcount(word));
  return image.kept - addresses;
}

bool image_has_stores(const image_buffer& image) {
  return image.dropped != 0 || image.kept != 0;
}

std::uint32_t clamp_extent(std::uint32_t extent) { return extent < image_size ? extent : image_size; }

bool write_image(const image_buffer& image, std::uint32_t first, std::uint32_t last, output_stream& out) {
  std::array<char, image_chunk_size> chunk;
  std::uint32_t position = first;
  while (position != last + 1) {
    const std::uint32_t remaining = last + 1 - position;
    const std::size_t size = remaining < image_chunk_size ? remaining : image_chunk_size;
    std::memcpy(chunk.data(), image.bytes.data() + position, size);
    const std::size_t written = write_direct(out, chunk.data(), size);
    position += static_cast<std::uint32_t>(written);
    // A short write is taken up again from where it stopped, so a failure
    // always ends in a write the system refused, with its reason.
    if (written == 0) return false;
  }
  return true;
}
