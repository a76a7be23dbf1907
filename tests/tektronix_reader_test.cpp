/*
 * Runs Tektronix texts through the reader and compares the extent and stored bytes. Each case
 * lists its text, the expected extent, then an address and the bytes expected there; FF marks
 * places no record wrote.
 */
#include <gtest/gtest.h>

#include "reader_run.h"

namespace {

using namespace std::string_literals;

// In the non-hex case the pairs are G0, 1G and a lone 2, which store 00, 01 and 02. In the
// two-slash case the second slash is the first address character.
const std::vector<reader_case> tek_cases = {
    {"no record line", "0100021234\n", 0, 0x100, "\xFF"s},
    {"sixteen bytes at 0100", "/01001000000102030405060708090A0B0C0D0E0F00\n", 0x110, 0x100,
     "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"s},
    {"a leading blank is no record", " /0100011234\n", 0, 0x100, "\xFF"s},
    {"count 00 raises the extent and reading goes on", "/20000000\n/00000100AA00\n", 0x2000, 0, "\xAA"s},
    {"two slashes: address 0", "//00001xx5500\n", 1, 0, "\x55"s},
    {"non-hex pairs", "/00000300G01G2\n", 3, 0, "\x00\x01\x02"s},
    {"checksums never read", "/000001zzABzz\n", 1, 0, "\xAB"s},
    {"a short line stores zeros", "/0000\n", 0, 0, ""s},
    {"pairs beyond the text store 0", "/0000020012\n", 2, 0, "\x12\x00"s},
    {"largest end, not the last", "/0010010011\n/0000010022\n", 0x11, 0, "\x22"s},
};

TEST(tektronix_reader, each_slash_record_stores_its_pairs_and_raises_the_extent_to_its_end) {
  expect_reader_cases('T', tek_cases, fill_ones);
}

// FF is the largest count two digits can hold; it makes a line of 521 characters.
TEST(tektronix_reader, a_count_of_255_is_read_whole) {
  std::string record = "/0000FF00";
  for (int i = 0; i < 255; ++i) record += "77";
  const auto run = run_reader(read_tektronix, record + "00\n", fill_ones);
  EXPECT_EQ(run.extent, 255u);
  EXPECT_EQ(run.bytes(0, 255), std::string(255, '\x77'));
}

}  // namespace
