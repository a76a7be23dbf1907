// Numbers as terminated digit texts, for the tests: put_hex_byte (the
// writers' rule) byte by byte, most significant first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hex_field.h"

constexpr std::size_t hex8_text_size = 3;   // 2 digits + terminator
constexpr std::size_t hex32_text_size = 9;  // 8 digits + terminator

// Writes the low 8 bits as 2 uppercase digits and a terminator.
inline void format_hex8(unsigned value, char out[hex8_text_size]) {
  put_hex_byte(static_cast<std::uint8_t>(value & 0xFF), out);
  out[2] = '\0';
}

// Writes all 32 bits as 8 uppercase digits and a terminator.
inline void format_hex32(std::uint32_t value, char out[hex32_text_size]) {
  for (int i = 0; i < 4; ++i) put_hex_byte(static_cast<std::uint8_t>(value >> (24 - 8 * i)), out + 2 * i);
  out[8] = '\0';
}
