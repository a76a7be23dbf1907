// Hex field codec: the one place where both programs turn hexadecimal digit
// text into numbers and numbers into uppercase digit text.
//
// A parse looks at most at 4 (16-bit) or 8 (32-bit) characters and stops at
// the terminator or at the first character that is no hex digit; it never
// fails, it just returns the value of the digits it saw (0 for none).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t hex16_digits = 4;
constexpr std::size_t hex32_digits = 8;

// Value of a hex digit character, or no_hex_digit for every other byte.
constexpr std::uint8_t no_hex_digit = 0xFF;

namespace hex_field_tables {

constexpr std::array<std::uint8_t, 256> make_digit_values() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = no_hex_digit;
  for (std::size_t c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
  for (std::size_t c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (std::size_t c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return table;
}

// Both uppercase digits of every byte, so formatting a byte is one copy.
constexpr std::array<char, 512> make_digit_pairs() {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<char, 512> table{};
  for (std::size_t v = 0; v < 256; ++v) {
    table[2 * v] = digits[v >> 4];
    table[2 * v + 1] = digits[v & 0xF];
  }
  return table;
}

// The fields of a pair's entry. Summed over a run of at most 256 pairs
// into 64 bits the fields never overlap: the bytes add up to at most 65,280
// (16 bits), the first digits to at most 3,840 (12 bits), and the marks of
// pairs of two hex digits count from bit 28 up.
constexpr unsigned pair_byte_bits = 0xFF;
constexpr unsigned high_digit_shift = 16;
constexpr unsigned digits_mark_shift = 28;

// The one table of every two-character pair, indexed by first | second << 8:
// its byte by the parse rule (two digits, the first digit alone, or 0), and
// for a pair of two hex digits the value of the first and a mark. A pair
// that starts with no digit has the byte 0 and no mark, so only the 22 rows
// of a digit need filling (which keeps the constant evaluation short).
constexpr std::array<std::uint32_t, 65536> make_pair_entries() {
  constexpr auto values = make_digit_values();
  std::array<std::uint32_t, 65536> table{};
  for (std::size_t first = 0; first < 256; ++first) {
    const std::uint32_t high = values[first];
    if (high == no_hex_digit) continue;
    for (std::size_t second = 0; second < 256; ++second) {
      const std::uint32_t low = values[second];
      table[first | second << 8] =
          low == no_hex_digit ? high
                              : (high << 4 | low) | high << high_digit_shift | std::uint32_t{1} << digits_mark_shift;
    }
  }
  return table;
}

inline constexpr auto digit_values = make_digit_values();
inline constexpr auto pair_entries = make_pair_entries();
inline constexpr auto digit_pairs = make_digit_pairs();

}  // namespace hex_field_tables

inline std::uint8_t hex_digit_value(char c) { return hex_field_tables::digit_values[static_cast<unsigned char>(c)]; }

// The character rules the texts share beside the digit rule: a letter
// folded to uppercase (a tag, a format letter), and the two characters that
// end a line.
inline char fold_to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool is_line_end(char c) { return c == '\n' || c == '\r'; }

std::uint32_t parse_hex32(const char* text);

// Parses at most max_digits characters of text (which need not be
// terminated): the rule of parse_hex32 on a field that has been cut out of
// a line after max_digits characters.
inline std::uint32_t parse_hex_prefix(const char* text, std::size_t max_digits) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < max_digits; ++i) {
    const std::uint8_t digit = hex_digit_value(text[i]);
    if (digit == no_hex_digit) break;  // the terminator is no digit either
    value = (value << 4) | digit;
  }
  return value;
}

// The entry of the two characters at two (both there).
inline std::uint32_t pair_entry(const char* two) {
  const auto first = static_cast<unsigned char>(two[0]);
  const auto second = static_cast<unsigned char>(two[1]);
  return hex_field_tables::pair_entries[first | static_cast<std::size_t>(second) << 8];
}

// parse_hex_prefix(two, 2) of two characters that are both there: the value
// of a data pair with one table look-up.
inline std::uint8_t parse_hex_pair(const char* two) {
  return static_cast<std::uint8_t>(pair_entry(two) & hex_field_tables::pair_byte_bits);
}

// The value of four characters that are all hex digits, or not_four_digits
// when any of them is no digit (the caller then falls back on
// parse_hex_prefix, whose value such a field has). The plain rule, digit by
// digit.
constexpr std::uint32_t not_four_digits = 0x10000;
inline std::uint32_t parse_four_digits_plain(const char* four) {
  const unsigned d0 = hex_digit_value(four[0]), d1 = hex_digit_value(four[1]);
  const unsigned d2 = hex_digit_value(four[2]), d3 = hex_digit_value(four[3]);
  if (((d0 | d1 | d2 | d3) & 0xF0) != 0) return not_four_digits;
  return d0 << 12 | d1 << 8 | d2 << 4 | d3;
}

// parse_four_digits_plain by two pair look-ups.
inline std::uint32_t parse_four_digits(const char* four) {
  using namespace hex_field_tables;
  const std::uint32_t high = pair_entry(four);
  const std::uint32_t low = pair_entry(four + 2);
  if (((high & low) >> digits_mark_shift) == 0) return not_four_digits;
  return (high & pair_byte_bits) << 8 | (low & pair_byte_bits);
}

// The two uppercase digits of a byte, most significant first, without a
// terminator; the writers' hot path.
inline void put_hex_byte(std::uint8_t value, char* out) {
  std::memcpy(out, &hex_field_tables::digit_pairs[2 * static_cast<std::size_t>(value)], 2);
}
