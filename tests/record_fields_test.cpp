#include "record_fields.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reader_run.h"

namespace {

TEST(record_fields, fields_are_cut_at_the_end_of_the_text) {
  const std::string text = "12345";
  const line_text line{text.data(), 3};
  for (auto parse : {parse_line_field, parse_line_field_plain}) {
    EXPECT_EQ(parse(line, 0, 4), 0x123u);
    EXPECT_EQ(parse(line, 2, 2), 0x3u);
    EXPECT_EQ(parse(line, 3, 2), 0u);
    EXPECT_EQ(parse(line, 400, 8), 0u);
  }
  EXPECT_EQ(char_at(line, 2), '3');
  EXPECT_EQ(char_at(line, 3), '\0');
}

TEST(record_fields, hex_digits_must_all_be_inside_the_text) {
  const std::string text = "1aF9 G";
  const line_text line{text.data(), 5};
  EXPECT_TRUE(are_hex_digits(line, 0, 4));
  EXPECT_FALSE(are_hex_digits(line, 0, 5));  // the blank
  EXPECT_FALSE(are_hex_digits(line, 3, 3));  // runs past the text
  EXPECT_FALSE(are_hex_digits(line, 9, 2));
  EXPECT_TRUE(are_hex_digits(line, 5, 0));
  EXPECT_EQ(sum_digit_values(line, 0, 4), 1u + 10 + 15 + 9);
}

// Text that records mostly hold, with now and then (about once in
// one_in characters) a character that ends a field early.
std::string random_record_text(std::mt19937& random, std::size_t length, unsigned one_in = 16) {
  static const char digits[] = "0123456789ABCDEFabcdef";
  static const char others[] = "G :x\r\n/%\x80@`g";  // and the neighbours of the digit ranges
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += random() % one_in == 0 ? others[random() % (sizeof others - 1)] : digits[random() % (sizeof digits - 1)];
  }
  return text;
}

TEST(record_fields, every_fast_path_gives_what_its_plain_rule_gives) {
  std::mt19937 random(11);
  auto fast_image = make_image();
  auto plain_image = make_image();
  std::vector<std::uint32_t> writes(image_size);  // stores per address, to count overwrites by their definition
  std::uint64_t overwrites = 0;
  for (int round = 0; round < 20000; ++round) {
    // Now and then a run longer than the fast path takes, and one just short of it.
    const bool long_run = round % 50 == 0;
    // A third of the texts long enough for runs of sixteen pairs and more, with hardly a character that is no
    // digit, so that the sixteen-at-a-time steps are taken, and now and then left for the pair-by-pair rest.
    const bool wide_run = round % 3 == 0;
    const std::size_t length = long_run ? 520 + random() % 100 : wide_run ? 30 + random() % 90 : random() % 48;
    const std::string text = random_record_text(random, length, wide_run ? 200 : 16);
    const line_text line{text.data(), text.size(), 1};
    const std::size_t offset = wide_run ? random() % 8 : random() % 50;
    for (std::size_t width : {2u, 4u, 8u}) {
      ASSERT_EQ(parse_line_field(line, offset, width), parse_line_field_plain(line, offset, width)) << text;
    }
    ASSERT_EQ(parse_line_pair(line, offset), parse_line_field_plain(line, offset, 2)) << text;
    ASSERT_EQ(parse_checked_pair(line, offset),
              are_hex_digits(line, offset, 2) ? parse_line_field_plain(line, offset, 2) : not_two_digits)
        << text;

    // Runs near the image's end too, so that some bytes are dropped.
    const std::uint32_t address = random() % 2 ? random() % 64 : image_size - random() % 32;
    const auto count = static_cast<std::uint32_t>(long_run   ? max_fast_run - 6 + random() % 12
                                                  : wide_run ? random() % 56
                                                             : random() % 24);
    const pair_run fast = store_pair_run(*fast_image, address, line, offset, count);
    const pair_run plain = store_pair_run_plain(*plain_image, address, line, offset, count);
    for (std::uint32_t j = 0; j < count; ++j) {
      if (address + j < image_size && writes[address + j]++ > 0) ++overwrites;
    }
    ASSERT_EQ(fast.all_digits, plain.all_digits) << text;
    if (plain.all_digits) {
      ASSERT_EQ(fast.byte_sum, plain.byte_sum) << text;
      ASSERT_EQ(fast.digit_sum, plain.digit_sum) << text;
    }
  }
  EXPECT_EQ(image_contents(*fast_image), image_contents(*plain_image));
  for (std::uint32_t offset = 0; offset < image_size; ++offset) {
    ASSERT_EQ(is_written(*fast_image, offset), is_written(*plain_image, offset)) << offset;
  }
  EXPECT_EQ(fast_image->dropped, plain_image->dropped);
  EXPECT_EQ(count_overwritten(*fast_image), overwrites);
  EXPECT_EQ(count_overwritten(*plain_image), overwrites);
  EXPECT_GT(overwrites, 0u);
  EXPECT_GT(fast_image->dropped, 0u);
}

TEST(record_fields, line_checksums_and_words_by_their_fast_paths_equal_the_plain_rules) {
  std::mt19937 random(7);
  for (std::size_t length = 0; length <= 100; ++length) {
    std::string text(length, '\0');
    for (int round = 0; round < 20; ++round) {
      for (auto& c : text) c = static_cast<char>(random());  // codes above 127 too
      for (std::size_t from = 0; from <= length && from < 20; ++from) {
        ASSERT_EQ(sum_character_codes(text.data() + from, length - from),
                  sum_character_codes_plain(text.data() + from, length - from))
            << length << " " << from;
      }
    }
  }
  const std::string digits = "0123456789ABCDEFabcdefG:/ \r";
  std::string four(4, '0');
  for (std::size_t code = 0; code < 28 * 28 * 28 * 28; ++code) {
    for (std::size_t i = 0, rest = code; i < 4; ++i, rest /= 28) four[i] = digits[rest % 28];
    ASSERT_EQ(parse_four_digits(four.data()), parse_four_digits_plain(four.data())) << four;
  }
}

}  // namespace
