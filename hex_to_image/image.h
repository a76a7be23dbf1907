// The 64 KB image that hex-to-image assembles.
//
// Readers hand store_image_byte 32-bit addresses; the buffer holds 0 to
// 65,535 only, so a byte for any higher address is not stored but counted,
// and the driver warns about it. The image also remembers which addresses a
// store has written, so a store to one of them again is counted as an
// overwrite. The image is never read or written outside its 65,536 bytes.
#pragma once

#include <array>
#include <cstdint>

#include "address_space.h"
#include "output_stream.h"

constexpr std::uint32_t image_size = 65536;
constexpr std::size_t image_chunk_size = 512;
constexpr std::uint8_t fill_zero = 0x00;
constexpr std::uint8_t fill_ones = 0xFF;
constexpr std::uint32_t written_word_bits = 64;

struct image_buffer {
  std::array<std::uint8_t, image_size> bytes{};
  // One bit per address a store reached, and one word more, always 0, that
  // a run ending in the last word may spill its no bits into.
  std::array<std::uint64_t, image_size / written_word_bits + 1> written{};
  std::uint64_t dropped = 0;  // stores whose address lay at or beyond image_size
  std::uint64_t kept = 0;     // stores inside the image, the first to an address and every later one
};

void fill_image(image_buffer& image, std::uint8_t value);

// Marks count addresses from address on (all inside the image) as written
// by count stores. Overwrites are counted once, at the end, from the
// stores kept and the addresses written.
inline void mark_written(image_buffer& image, std::uint32_t address, std::uint32_t count) {
  image.kept += count;
  // A word's worth of bits at a time: those from address on in its word,
  // and those that spill into the next (none when bit is 0).
  const auto mark_bits = [&image](std::uint32_t from, std::uint64_t run) {
    const std::uint32_t bit = from % written_word_bits;
    const std::uint32_t word = from / written_word_bits;
    image.written[word] |= run << bit;
    image.written[word + 1] |= run >> 1 >> (written_word_bits - 1 - bit);
  };
  for (; count > written_word_bits; count -= written_word_bits, address += written_word_bits) {
    mark_bits(address, ~std::uint64_t{0});
  }
  if (count > 0) mark_bits(address, ~std::uint64_t{0} >> (written_word_bits - count));
}

// Stores to an address that an earlier store had written; a third write to
// one address counts 2.
std::uint64_t count_overwritten(const image_buffer& image);

inline void store_image_byte(image_buffer& image, std::uint32_t address, std::uint8_t value) {
  if (address < image_size) {
    image.bytes[address] = value;
    mark_written(image, address, 1);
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

// Whether any store was made, kept or dropped.
bool image_has_stores(const image_buffer& image);

// The extent a reader returned, limited to what the image holds.
std::uint32_t clamp_extent(std::uint32_t extent);

// Writes image bytes first to last (both included, last < image_size) in
// chunks of at most image_chunk_size bytes, one write call per chunk (and
// one more for the rest of a chunk written short). False when the system
// takes nothing more; the bytes before are in the output.
bool write_image(const image_buffer& image, std::uint32_t first, std::uint32_t last, output_stream& out);
