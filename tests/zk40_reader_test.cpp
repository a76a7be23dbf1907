/*
 * Feeds short ZK40 texts to the reader and compares the extent and the stored bytes with the
 * expected ones. A table of cases goes through the shared case runner, which picks the reader by
 * the letter D; one more test calls read_zk40 directly. The image is filled with ones beforehand,
 * so an expected FF marks a place where the reader must store nothing.
 */
#include <gtest/gtest.h>

#include "reader_run.h"

namespace {

using namespace std::string_literals;

// After the name and text come the extent, the offset to look at and the bytes there. In "12:3:
// 45" the pair lands at 0x12, so the extent is 0x13. "123% %" gives 12 and 03, because a
// terminator in a pair's second place is taken as part of the pair.
const std::vector<reader_case> zk40_cases = {
    {"two lines", "0000: 01 02 03 %\n  0010:AABB*\n"s, 0x12, 0, "\x01\x02\x03"s},
    {"blanks between pairs optional", "0000:0102 03#\n"s, 3, 0, "\x01\x02\x03"s},
    {"text before the colon ignored", "0020 xx: 55 %\n"s, 0x21, 0x20, "\x55"s},
    {"a colon inside the address field", "12: 34 %\n"s, 0x12, 0, "\xFF"s},
    {"a monitor dump's continuation line stores nothing", "0000: 01 %\n: 12 34\n"s, 1, 0, "\x01\xFF"s},
    {"a ':' inside the address field and one after it", "12:3: 45 %\n"s, 0x13, 0x12, "\x45"s},
    {"an address alone", "0200\n"s, 0x200, 0, ""s},
    {"an empty line", "\n"s, 0, 0, ""s},
    {"no pairs", "0000: %\n"s, 0, 0, ""s},
    {"a terminator inside a pair", "0000: 123% %\n"s, 2, 0, "\x12\x03"s},
    {"one digit and a blank", "0000: 1 2 %\n"s, 2, 0, "\x01\x02"s},
    {"a second colon begins a pair", "0000:: 12 %\n"s, 2, 0, "\x00\x12"s},
    {"text after the terminator ignored", "0000: 12 # 34\n"s, 1, 0, "\x12\xFF"s},
    {"non-hex pairs", "0000: G1 1G %\n"s, 2, 0, "\x00\x01"s},
    {"either case", "0000: ab cD %\n"s, 2, 0, "\xAB\xCD"s},
    {"largest end, not the last", "0010: 11 22 %\n0000: 33 %\n"s, 0x12, 0, "\x33"s},
    {"a last line without a line end", "0000: 12 34"s, 2, 0, "\x12\x34"s},
    {"the line end ends the data (LF)", "0000: 12 34\n"s, 2, 0, "\x12\x34\xFF"s},
    {"the line end ends the data (CR LF)", "0000: 12 34\r\n"s, 2, 0, "\x12\x34\xFF"s},
    {"trailing blanks before the line end", "0000: 12  \r\n"s, 1, 0, "\x12\xFF"s},
    {"a CR inside a pair is part of it", "0000: 1\r\n"s, 1, 0, "\x01\xFF"s},
    {"a tab is no blank: the address field is cut", "\t0000: 12 %\n"s, 1, 0, "\x12\xFF"s},
};

TEST(zk40_reader, each_line_stores_its_pairs_from_its_address_until_a_terminator) {
  expect_reader_cases('D', zk40_cases, fill_ones);
}

// The table's first case looks only at offset 0; this checks the second line's pairs at 0x10.
TEST(zk40_reader, the_second_line_of_the_example_lands_at_its_address) {
  const auto run = run_reader(read_zk40, "0000: 01 02 03 %\n  0010:AABB*\n");
  EXPECT_EQ(run.bytes(0x10, 2), "\xAA\xBB");
}

}  // namespace
