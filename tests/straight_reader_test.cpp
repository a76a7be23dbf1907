/*
 * Runs the reader of format letter S on short texts and on one longer than the image, and compares
 * what it stores. A line gives one byte from at most two leading hex digits, or 00 without any;
 * lines starting with * are skipped and a / line ends the reading.
 */
#include <gtest/gtest.h>

#include "reader_run.h"

namespace {

using namespace std::string_literals;

const std::vector<reader_case> straight_cases = {
    {"comment and end line", "12\n*note\n34\n/\n56\n"s, 2, 0, "\x12\x34"s},
    {"an empty line stores 0", "12\n\n34\n"s, 3, 0, "\x12\x00\x34"s},
    {"one digit", "A\n"s, 1, 0, "\x0A"s},
    {"digit then foreign character", "5Z\n"s, 1, 0, "\x05"s},
    {"no leading digit", "Z5\n 5\n"s, 2, 0, "\x00\x00"s},
    {"either case", "3f\n3F\n"s, 2, 0, "\x3F\x3F"s},
    {"only two characters count", "3F7\n12 remark\n"s, 2, 0, "\x3F\x12"s},
    {"a DOS end-of-file mark is data", "\x1A\n"s, 1, 0, "\x00"s},
    {"no end line: read to the end", "01\n02"s, 2, 0, "\x01\x02"s},
    {"comments only", "*a\n*b\n"s, 0, 0, ""s},
    {"an end line first", "/\n12\n"s, 0, 0, ""s},
    {"CR LF lines", "12\r\n34\r\n"s, 2, 0, "\x12\x34"s},
};

TEST(straight_reader, each_line_stores_one_byte_at_the_running_address) {
  expect_reader_cases('S', straight_cases, fill_ones);
}

TEST(straight_reader, lines_past_the_65536th_are_dropped_not_wrapped) {
  std::string text;
  for (int i = 0; i < 65536; ++i) text += "11\n";
  text += "22\n33\n";
  // The 65536 lines of 11 use up addresses 0000 to FFFF, so a wrap would show as 22 at address 0.
  const auto run = run_reader(read_straight, text);
  EXPECT_EQ(run.extent, image_size);  // records past the image end their extent at its end
  EXPECT_EQ(run.at(0), 0x11);
  EXPECT_EQ(run.at(0xFFFF), 0x11);
  EXPECT_EQ(run.image->dropped, 2u);
}

}  // namespace
