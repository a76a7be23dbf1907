// CRC-32 as zlib and PNG compute it: the reflected polynomial 0xEDB88320,
// the register preset to all ones and inverted at the end, so the CRC of no
// bytes is 0 and a CRC is extended by passing the previous value.
//
// extend_crc32_with_fill gives what update_crc32 would give over count
// copies of one byte, in steps that grow with log2(count) rather than
// count, so a gap of up to 4 GiB between data runs costs no time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::uint32_t crc32_polynomial = 0xEDB88320;  // reflected
constexpr std::size_t crc32_register_bits = 32;

namespace crc32_tables {

// The register change for each value of the byte shifted out, one bit at a
// time by the polynomial.
constexpr std::array<std::uint32_t, 256> make_byte_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t value = 0; value < 256; ++value) {
    std::uint32_t crc = value;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? crc >> 1 ^ crc32_polynomial : crc >> 1;
    table[value] = crc;
  }
  return table;
}

inline constexpr auto byte_table = make_byte_table();

}  // namespace crc32_tables

// The CRC of the bytes before (crc, 0 for none) followed by count bytes.
std::uint32_t update_crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count);

// The CRC of the bytes before (crc) followed by count bytes of the value
// fill.
std::uint32_t extend_crc32_with_fill(std::uint32_t crc, std::uint64_t count, std::uint8_t fill);
