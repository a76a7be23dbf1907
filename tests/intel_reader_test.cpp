/*
 * Runs read_intel over short texts and looks at what is left: the extent, the bytes stored in the
 * image and the count of dropped bytes. run_reader makes one run for a test to inspect, while the
 * rows of record_cases go through expect_reader_cases together. The texts lean on what the reader
 * passes over, such as wrong checksums, foreign characters and cut records, so a stricter reader
 * would fail here.
 */
#include <gtest/gtest.h>

#include "reader_run.h"

namespace {

using namespace std::string_literals;

// The last field is 00 although the other bytes sum to 89 and call for 77; the record is stored
// all the same.
constexpr char sixteen_at_0100[] = ":10010000000102030405060708090A0B0C0D0E0F00\n";

TEST(intel_reader, an_input_without_data_records_has_extent_0) {
  for (const char* text : {"", ":00000001FF\n", "no colon here\n", ":020000021000EC\n"}) {
    const auto run = run_reader(read_intel, text);
    EXPECT_EQ(run.extent, 0u) << text;
  }
}

TEST(intel_reader, stores_data_records_at_their_addresses) {
  const auto run = run_reader(read_intel, sixteen_at_0100);
  EXPECT_EQ(run.extent, 0x110u);
  // The length 16 is needed because the literal begins with a 0x00, which would otherwise end it.
  EXPECT_EQ(run.bytes(0x100, 16), std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16));
}

// Each row gives a name, the text, the expected extent, an address and the bytes expected from
// there. The s suffix keeps 0x00 bytes in the expected string.
const std::vector<reader_case> record_cases = {
    {"text before the colon", "xyz:0200100012 34\n", 0x12, 0x10, "\x12\x00"s},
    {"blanks before the colon", "  :0200100012347F\n", 0x12, 0x10, "\x12\x34"s},
    {"count 00 raises the extent", ":00100000F0\n", 0x1000, 0, ""s},
    {"lowercase digits", ":01abcd00ff00\n", 0xABCE, 0xABCD, "\xFF"s},
    {"G0 and 1G pairs", ":02000000G01G00\n", 2, 0, "\x00\x01"s},
    {"type 02 passed over", ":020000021000EC\n:0100020055A8\n", 3, 2, "\x55"s},
    {"type 04 passed over", ":020000040001F9\n:0100020055A8\n", 3, 2, "\x55"s},
    {"other record types passed over", ":0100000301FB\n:0100000501FB\n", 0, 0, ""s},
    {"checksum never read", ":0100000042zz\n", 1, 0, "\x42"s},
    {"cut short: pairs beyond the text store 0", ":0400000012\n", 4, 0, "\x12\x00\x00\x00"s},
    {"too short for a type", ":04\n", 0, 0, ""s},
    {"foreign character ends a field", ":0G00100055\n", 0x10, 0x10, ""s},
    {"later record overwrites", ":0200000011220000\n:0100000033000000\n", 2, 0, "\x33\x22"s},
    {"extent is the largest end, not the last", ":0100100011\n:0100000022\n", 0x11, 0, "\x22"s},
};

TEST(intel_reader, each_record_stores_its_pairs_and_raises_the_extent_to_its_end) {
  // Over a fill of FF, an expected 00 proves that the reader stored it.
  expect_reader_cases('I', record_cases, fill_ones);
}

// The last record would store 22 at address 1 and raise the extent to 2, had the read gone on.
TEST(intel_reader, the_end_of_file_type_ends_the_read_whatever_its_count) {
  const auto run = run_reader(read_intel, ":0100000011EE\n:05123401\n:0100010022DC\n");
  EXPECT_EQ(run.extent, 1u);
  EXPECT_EQ(run.at(1), 0x00);
}

TEST(intel_reader, sixteen_bytes_at_fff0_fill_the_image_to_its_end) {
  const auto run = run_reader(read_intel, ":10FFF000000102030405060708090A0B0C0D0E0F00\n");
  EXPECT_EQ(run.extent, 0x10000u);
  EXPECT_EQ(run.at(0xFFFF), 0x0F);
  EXPECT_EQ(run.image->dropped, 0u);
}

TEST(intel_reader, bytes_beyond_64k_are_dropped_and_counted) {
  // Count 20 is 32 bytes: sixteen fill FFF0 to FFFF, the other sixteen are dropped.
  std::string record = ":20FFF000";
  for (int i = 0; i < 32; ++i) record += "AA";
  const auto run = run_reader(read_intel, record + "00\n");
  EXPECT_EQ(run.extent, image_size);  // records past the image end their extent at its end
  EXPECT_EQ(run.at(0xFFFF), 0xAA);
  EXPECT_EQ(run.image->dropped, 16u);
}

TEST(intel_reader, a_record_of_255_bytes_is_read_whole) {
  // 9 + 510 + 2 characters and the line end: one line.
  std::string record = ":FF000000";
  for (int i = 0; i < 255; ++i) record += "11";
  const auto run = run_reader(read_intel, record + "00\n", fill_ones);
  EXPECT_EQ(run.extent, 255u);
  EXPECT_EQ(run.bytes(0, 255), std::string(255, '\x11'));
}

TEST(intel_reader, untouched_bytes_keep_the_fill) {
  const auto run = run_reader(read_intel, ":01000200AA00\n", fill_ones);
  EXPECT_EQ(run.bytes(0, 3), "\xFF\xFF\xAA");
}

}  // namespace
