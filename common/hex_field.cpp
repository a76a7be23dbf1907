#include "hex_field.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<std::uint8_t, 256> make_digit_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = no_hex_digit;
  for (std::size_t c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
  for (std::size_t c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (std::size_t c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return table;
}

constexpr auto digit_table = make_digit_table();

constexpr char upper_digits[] = "0123456789ABCDEF";

// Both digits of every byte, so formatting a byte is one 2-byte copy.
constexpr std::array<char, 512> make_pair_table() {
  std::array<char, 512> table{};
  for (std::size_t v = 0; v < 256; ++v) {
    table[2 * v] = upper_digits[v >> 4];
    table[2 * v + 1] = upper_digits[v & 0xF];
  }
  return table;
}

constexpr auto pair_table = make_pair_table();

}  // namespace

std::uint8_t hex_digit_value(char c) { return digit_table[static_cast<unsigned char>(c)]; }

std::uint32_t parse_hex_prefix(const char* text, std::size_t max_digits) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < max_digits; ++i) {
    const std::uint8_t digit = hex_digit_value(text[i]);
    if (digit == no_hex_digit) break;  // the terminator is no digit either
    value = (value << 4) | digit;
  }
  return value;
}

std::uint16_t parse_hex16(const char* text) {
  return static_cast<std::uint16_t>(parse_hex_prefix(text, hex16_digits));
}

std::uint32_t parse_hex32(const char* text) { return parse_hex_prefix(text, hex32_digits); }

void put_hex_byte(std::uint8_t value, char* out) { std::memcpy(out, &pair_table[2 * value], 2); }

void format_hex8(unsigned value, char out[hex8_text_size]) {
  put_hex_byte(static_cast<std::uint8_t>(value & 0xFF), out);
  out[2] = '\0';
}

void format_hex32(std::uint32_t value, char out[hex32_text_size]) {
  for (int i = 0; i < 4; ++i) put_hex_byte(static_cast<std::uint8_t>(value >> (24 - 8 * i)), out + 2 * i);
  out[8] = '\0';
}
