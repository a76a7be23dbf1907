// Hex field codec: the one place where both programs turn hexadecimal digit
// text into numbers and numbers into uppercase digit text.
//
// A parse looks at most at 4 (16-bit) or 8 (32-bit) characters and stops at
// the terminator or at the first character that is no hex digit; it never
// fails, it just returns the value of the digits it saw (0 for none).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t hex16_digits = 4;
constexpr std::size_t hex32_digits = 8;
constexpr std::size_t hex8_text_size = 3;   // 2 digits + terminator
constexpr std::size_t hex32_text_size = 9;  // 8 digits + terminator

// Value of a hex digit character, or no_hex_digit for every other byte.
constexpr std::uint8_t no_hex_digit = 0xFF;
std::uint8_t hex_digit_value(char c);

std::uint16_t parse_hex16(const char* text);
std::uint32_t parse_hex32(const char* text);

// Parses at most max_digits characters of text (which need not be
// terminated): the same rule as parse_hex16/parse_hex32 on a field that has
// been cut out of a line after max_digits characters.
std::uint32_t parse_hex_prefix(const char* text, std::size_t max_digits);

// Writes the low 8 bits as 2 uppercase digits and a terminator.
void format_hex8(unsigned value, char out[hex8_text_size]);
// Writes all 32 bits as 8 uppercase digits and a terminator.
void format_hex32(std::uint32_t value, char out[hex32_text_size]);

// The two uppercase digits of a byte, most significant first, without a
// terminator; the writers' hot path.
void put_hex_byte(std::uint8_t value, char* out);
