/*
 * Feeds short record texts to the S1 reader and checks the extent, the stored bytes and the number
 * of dropped bytes. The table runs on an image filled with FF, so a byte that no record stored
 * shows up as FF.
 */
#include <gtest/gtest.h>

#include "reader_run.h"

namespace {

using namespace std::string_literals;

// After the text come the expected extent, the address where the comparison starts and the bytes
// expected there. The count covers two address bytes, the data and the checksum, so a record ends
// at address + count - 3: count 00 at 0100 gives 00FD.
const std::vector<reader_case> s1_cases = {
    {"no S1 records", "S00600004844521B\nS9030000FC\n", 0, 0, ""s},
    {"sixteen bytes", "S1130000000102030405060708090A0B0C0D0E0F00\n", 16, 0,
     "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"s},
    {"leading spaces passed over", "   S1040010AB00\n", 0x11, 0x10, "\xAB"s},
    {"a leading tab is no record", "\tS1040010AB00\n", 0, 0x10, "\xFF"s},
    {"lowercase s is no record", "s1040010AB00\n", 0, 0x10, "\xFF"s},
    {"S9 ends the read", "S1040000AA00\nS9030000FC\nS1040001BB00\n", 1, 0, "\xAA\xFF"s},
    {"S2 and S3 passed over", "S205000010AA00\nS30600000010AA00\n", 0, 0x10, "\xFF"s},
    {"S7 and S8 do not end the read", "S70500000000FA\nS804000000FB\nS1040000CC00\n", 1, 0, "\xCC"s},
    {"count 03 raises the extent to its address", "S1031000EC\n", 0x1000, 0, ""s},
    {"count 00 at 0100 ends 3 below", "S1000100\n", 0xFD, 0, ""s},
    {"count 00 at 0000 leaves the extent", "S1000000\n", 0, 0, ""s},
    {"count with no digit reads as 0", "S1G00100\n", 0xFD, 0, ""s},
    {"checksum never read", "S1040000EEzz\n", 1, 0, "\xEE"s},
    {"G0 and 1G pairs", "S1050000G01G\n", 2, 0, "\x00\x01"s},
    {"pairs beyond the text store 0", "S106000012\n", 3, 0, "\x12\x00\x00"s},
    {"largest end, not the last", "S1040010AA00\nS1040000BB00\n", 0x11, 0, "\xBB"s},
};

TEST(motorola_reader, each_s1_record_stores_its_pairs_and_raises_the_extent_to_its_end) {
  expect_reader_cases('M', s1_cases, fill_ones);
}

// Count 05 leaves two data bytes from FFFF on: 11 takes the last place and 22 would land at 10000.
TEST(motorola_reader, bytes_past_ffff_are_dropped) {
  const auto run = run_reader(read_motorola_s1, "S105FFFF112200\n");
  EXPECT_EQ(run.extent, image_size);  // records past the image end their extent at its end
  EXPECT_EQ(run.at(0xFFFF), 0x11);
  EXPECT_EQ(run.image->dropped, 1u);
}

}  // namespace
