/*
 * Checks both directions of hex text: reading leading digits up to a width, and writing a value as
 * a fixed number of uppercase digits. Tables cover the edges, and the last test joins the two by
 * formatting a byte and parsing the text back.
 */
#include "hex_field.h"

#include <gtest/gtest.h>

#include "hex_text.h"

namespace {

struct parse_case {
  const char* text;
  std::uint32_t hex16;
  std::uint32_t hex32;
};

// Reading stops at the width or at the first character that is no digit: "12345" gives 0x1234 in
// four digits and 0x12345 in eight, and "0x1F" gives 0 because its x ends the number after one
// digit.
const parse_case parse_cases[] = {
    {"1A", 0x1A, 0x1A},
    {"1a", 0x1A, 0x1A},
    {"001A", 0x1A, 0x1A},
    {"FFFF", 0xFFFF, 0xFFFF},
    {"12345", 0x1234, 0x12345},
    {"", 0, 0},
    {" 1", 0, 0},
    {"G1", 0, 0},
    {"0x1F", 0, 0},
    {"1G", 1, 1},
    {"FFFFFFFF", 0xFFFF, 0xFFFFFFFF},
    {"123456789", 0x1234, 0x12345678},
    {"7fffffff", 0x7FFF, 0x7FFFFFFF},
    {"abcdef", 0xABCD, 0xABCDEF},
    {"1\x80"
     "2",
     1, 1},
    {"\xC1", 0, 0},
};

TEST(hex_field, parses_leading_hex_digits_up_to_the_field_width) {
  for (const auto& c : parse_cases) {
    EXPECT_EQ(parse_hex_prefix(c.text, hex16_digits), c.hex16) << '"' << c.text << '"';
    EXPECT_EQ(parse_hex32(c.text), c.hex32) << '"' << c.text << '"';
  }
}

TEST(hex_field, prefix_parse_never_looks_past_its_count) {
  // There is no terminator, so the count alone has to stop the parse before the 3.
  const char unterminated[] = {'1', '2', '3'};
  EXPECT_EQ(parse_hex_prefix(unterminated, 2), 0x12u);
  EXPECT_EQ(parse_hex_prefix(unterminated, 0), 0u);
}

TEST(hex_field, every_byte_value_is_a_digit_only_if_it_is_one_of_the_22) {
  int digits = 0;
  for (int c = 0; c < 256; ++c) {
    // Ten decimal digits and six letters in two cases make 22; the other bytes, those from 0x80 up
    // included, must give no_hex_digit.
    if (hex_digit_value(static_cast<char>(c)) != no_hex_digit) ++digits;
  }
  EXPECT_EQ(digits, 22);
}

TEST(hex_field, formats_uppercase_digits_with_leading_zeros) {
  // Bits above the width are cut off: 0x1AB gives AB.
  const struct {
    unsigned value;
    const char* text;
  } hex8_cases[] = {{0, "00"}, {0x0A, "0A"}, {255, "FF"}, {0x1AB, "AB"}, {static_cast<unsigned>(-1), "FF"}};
  for (const auto& c : hex8_cases) {
    char out[hex8_text_size];
    format_hex8(c.value, out);
    EXPECT_STREQ(out, c.text);
  }
  const struct {
    std::uint32_t value;
    const char* text;
  } hex32_cases[] = {{0, "00000000"}, {11259375, "00ABCDEF"}, {4294967295u, "FFFFFFFF"}, {0x12345678, "12345678"}};
  for (const auto& c : hex32_cases) {
    char out[hex32_text_size];
    format_hex32(c.value, out);
    EXPECT_STREQ(out, c.text);
  }
}

TEST(hex_field, every_byte_formats_and_parses_back) {
  for (unsigned v = 0; v < 256; ++v) {
    char out[hex8_text_size];
    format_hex8(v, out);
    EXPECT_EQ(parse_hex_prefix(out, hex16_digits), v);
  }
}

}  // namespace
