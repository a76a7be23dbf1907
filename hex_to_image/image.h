// The 64 KB image that hex-to-image assembles, and what every reader shares:
// the image extent and the reader signature.
//
// Readers hand store_image_byte 32-bit addresses; the buffer holds 0 to
// 65,535 only, so a byte for any higher address is not stored but counted,
// and the driver warns about it. The image is never read or written outside
// its 65,536 bytes.
#pragma once

#include <array>
#include <cstdint>

#include "address_space.h"
#include "line_source.h"
#include "output_stream.h"

constexpr std::uint32_t image_size = 65536;
constexpr std::size_t image_chunk_size = 512;
constexpr std::uint8_t fill_zero = 0x00;
constexpr std::uint8_t fill_ones = 0xFF;

struct image_buffer {
  std::array<std::uint8_t, image_size> bytes{};
  std::uint64_t dropped = 0;  // bytes whose address lay at or beyond image_size
};

void fill_image(image_buffer& image, std::uint8_t value);
inline void store_image_byte(image_buffer& image, std::uint32_t address, std::uint8_t value) {
  if (address < image_size) {
    image.bytes[address] = value;
  } else {
    ++image.dropped;
  }
}

// An address that a reader carries on from byte to byte and line to line
// (straight hex, TI tagged). It stops at the end of the 32-bit address space
// instead of wrapping back to 0, so bytes for addresses past 0xFFFFFFFF are
// dropped, not stored into the image again.
using running_address = std::uint64_t;

constexpr running_address step_address(running_address address, std::uint32_t step) {
  return address_space_end - address > step ? address + step : address_space_end;
}

inline void store_image_byte_at(image_buffer& image, running_address address, std::uint8_t value) {
  store_image_byte(image, address < image_size ? static_cast<std::uint32_t>(address) : image_size, value);
}

// Stores count data pairs of a record, the first at offset in the line, at
// address and up: what the Intel, Motorola and Tektronix records share.
// Pairs beyond the text store 0x00, as the field helper reads them.
inline void store_data_pairs(image_buffer& image, std::uint32_t address, const line_text& line, std::size_t offset,
                             std::uint32_t count) {
  const bool pairs_in_text = offset + 2 * static_cast<std::size_t>(count) <= line.length;
  if (pairs_in_text && address < image_size && count <= image_size - address) {
    // The common record: every pair inside the text, every byte inside
    // the image, so nothing needs checking per byte.
    const char* pairs = line.text + offset;
    std::uint8_t* target = image.bytes.data() + address;
    for (std::uint32_t j = 0; j < count; ++j) target[j] = parse_hex_pair(pairs + 2 * j);
    return;
  }
  for (std::uint32_t j = 0; j < count; ++j) store_image_byte(image, address + j, parse_line_pair(line, offset + 2 * j));
}

// The extent a reader returned, limited to what the image holds.
std::uint32_t clamp_extent(std::uint32_t extent);

// Writes image bytes first to last (both included, last < image_size) in
// chunks of at most image_chunk_size bytes, one write call per chunk.
// False at the first chunk that was written short; the bytes before it are
// in the output.
bool write_image(const image_buffer& image, std::uint32_t first, std::uint32_t last, output_stream& out);

// Every reader: prints its banner on the console, reads the input line by
// line, stores through store_image_byte and returns the image extent.
using reader_function = std::uint32_t (*)(line_source& input, image_buffer& image, output_stream& console);
