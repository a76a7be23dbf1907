/*
 * Runs tagged texts through the reader, checking how tags move the load address, store bytes and
 * raise the extent, and what ends a line or the whole read. The table covers addresses inside the
 * image; the two tests after it cross the image's end, where bytes are counted as dropped.
 */
#include <gtest/gtest.h>

#include "reader_run.h"

namespace {

using namespace std::string_literals;

// With 90101B1234*56F, the 9 sets 0101, B stores 12 and 34 there and at 0102, and * stores 56 at
// 0103, so the extent is 0104. In B1G00 the digits stop at G, leaving 0001, stored as 00 01.
const std::vector<reader_case> tagged_cases = {
    {"empty input", "", 0, 0, ""s},
    {"a first line of ':' ends the read", ":\nB1234F\n", 0, 0, "\xFF\xFF"s},
    {"9 then two B on the next line", "90100F\nB1122B3344F\n", 0x104, 0x100, "\x11\x22\x33\x44"s},
    {"B stores high byte first", "B12ABF\n", 2, 0, "\x12\xAB"s},
    {"B at an odd address", "90101B1234*56F\n", 0x104, 0x101, "\x12\x34\x56"s},
    {"data before any 9 from address 0", "*AA*BBF\n", 2, 0, "\xAA\xBB"s},
    {"a 9 without data raises the extent", "98000F\n", 0x8000, 0, ""s},
    {"a lower 9 keeps the extent", "90010*11F\n90000*22F\n", 0x11, 0, "\x22"s},
    {"lowercase tags", "k0000PROGNAME9000Ab1122*33f*44\n", 0x0D, 0x0A, "\x11\x22\x33\xFF"s},
    {"text after F never read", "*11F*22\n", 1, 0, "\x11\xFF"s},
    {"K, 0, 7 and 8 carry unread characters", "0B1234567890A*117GGGG8zzzz*22F\n", 2, 0, "\x11\x22"s},
    {"an unknown tag ends the line", "*11Q*22F\n*33F\n", 2, 0, "\x11\x33"s},
    {"a blank ends the line", "*11 *22F\n", 1, 0, "\x11\xFF"s},
    {"no F: the line end ends the scan", "*11\n*22\n", 2, 0, "\x11\x22"s},
    {"a ':' after the first position ends the line", "*11:*22F\n", 1, 0, "\x11\xFF"s},
    {"a tag cut by the end of the text acts", "B12", 2, 0, "\x00\x12"s},
    {"non-hex digits give the value before them", "B1G00*G1F\n", 3, 0, "\x00\x01\x00"s},
};

TEST(ti_tagged_reader, each_tag_acts_on_the_running_address_until_the_line_ends) {
  expect_reader_cases('X', tagged_cases, fill_ones);
}

// The word starts at the last address: 12 lands at FFFF and 34 would go to 10000, so one byte is
// dropped.
TEST(ti_tagged_reader, the_load_address_runs_past_64k_and_its_bytes_are_dropped) {
  const auto run = run_reader(read_ti_tagged, "9FFFFB1234F\n");
  EXPECT_EQ(run.extent, image_size);  // records past the image end their extent at its end
  EXPECT_EQ(run.at(0xFFFF), 0x12);
  EXPECT_EQ(run.image->dropped, 1u);
}

// The first two words fill FFFC to FFFF exactly, so here the end falls between words, where the
// test above splits one.
TEST(ti_tagged_reader, a_run_of_words_crossing_the_image_end_drops_what_lies_beyond) {
  const auto run = run_reader(read_ti_tagged, "9FFFCB1111b2222B3333B44G4F\n");
  EXPECT_EQ(run.bytes(0xFFFC, 4), "\x11\x11\x22\x22");
  EXPECT_EQ(run.image->dropped, 4u);  // 3333 and the word 0044, whose "G" ends its digits
  EXPECT_EQ(run.extent, image_size);  // records past the image end their extent at its end
}

}  // namespace
