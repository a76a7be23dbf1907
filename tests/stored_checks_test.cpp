// --info's check of a stored CRC or sum: the value the file holds against
// the one its range gives with gaps of the fill, and the gap fill that
// would have given the stored value. The program tests hold the values to
// srec_cat's.
#include "stored_checks.h"

#include <gtest/gtest.h>

#include "record_text.h"

namespace {

using namespace record_text;
using namespace std::string_literals;

// Data at 0x100..0x107 and 0x110..0x117 (a gap of 8 between), and the
// kind's value of 0x100..0x117 with gaps of gap stored at 0x118.
std::string file_with_check(check_kind kind, std::uint8_t gap) {
  const std::string low = "\x01\x02\x03\x04\x05\x06\x07\x08"s;
  const std::string high = "\x11\x12\x13\x14\x15\x16\x17\x18"s;
  std::string range = low + std::string(8, static_cast<char>(gap)) + high;
  const std::uint32_t value =
      compute_check_value(kind, reinterpret_cast<const std::uint8_t*>(range.data()), range.size(), gap);
  std::string stored;
  const bool big_endian = kind == check_kind::crc32be || kind == check_kind::sum16be;
  const std::uint32_t width = count_check_bytes(kind);
  for (std::uint32_t i = 0; i < width; ++i) {
    stored += static_cast<char>(value >> (8 * (big_endian ? width - 1 - i : i)));
  }
  return intel(0x100, low) + intel(0x110, high) + intel(0x118, stored) + ":00000001FF\r\n";
}

stored_check check(const std::string& file, const char* value, std::uint8_t fill,
                   stored_check_result expected = stored_check_result::checked) {
  edit_settings edits;
  EXPECT_EQ(parse_crc_value(value, edits), nullptr);
  stored_check result;
  std::string failure;
  int system_error = 0;
  EXPECT_EQ(check_stored_value({-1, file.data(), file.size()}, hex_formats[0], 0x100, edits.checks[0], fill, result,
                               failure, system_error),
            expected)
      << failure;
  return result;
}

TEST(stored_checks, a_stored_value_matches_with_the_gap_fill_it_was_made_with) {
  for (const check_kind kind :
       {check_kind::crc32, check_kind::crc32be, check_kind::stm32, check_kind::sum16, check_kind::sum16be}) {
    const std::string name = std::string(name_check_kind(kind)) + ",118";
    const stored_check ones = check(file_with_check(kind, 0xFF), name.c_str(), 0xFF);
    EXPECT_EQ(ones.stored, ones.computed) << name;
    EXPECT_EQ(format_stored_check_warning(ones), "") << name;
    const stored_check zeros = check(file_with_check(kind, 0x00), name.c_str(), 0x00);
    EXPECT_EQ(zeros.stored, zeros.computed) << name;
  }
}

TEST(stored_checks, a_mismatch_names_the_gap_fill_that_gives_the_stored_value) {
  const stored_check result = check(file_with_check(check_kind::crc32, 0x00), "crc32,118", 0xFF);
  EXPECT_NE(result.stored, result.computed);
  EXPECT_EQ(result.matching_fill, 0x00);
  EXPECT_EQ(result.check.from, 0x100U);  // the range defaults to the lowest data address up to the value
  EXPECT_EQ(result.check.to, 0x117U);
  EXPECT_EQ(format_stored_check(result).substr(0, 30), "crc: crc32 at 00000118 stored ");
  EXPECT_EQ(format_stored_check_warning(result),
            "Warning: the crc32 at 00000118 is not that of its range; gaps filled with 00 give the stored value\n");
  const stored_check from_fill_55 = check(file_with_check(check_kind::sum16, 0xFF), "sum16,118", 0x55);
  EXPECT_EQ(from_fill_55.matching_fill, 0xFF);
}

TEST(stored_checks, a_value_no_gap_fill_gives_is_said_so) {
  const stored_check result = check(file_with_check(check_kind::crc32, 0x00), "crc32,118,100,116", 0xFF);
  EXPECT_EQ(result.matching_fill, no_matching_fill);
  EXPECT_EQ(format_stored_check_warning(result),
            "Warning: the crc32 at 00000118 is not that of its range, with gaps of 00 or FF alike\n");
  EXPECT_EQ(format_stored_check(result),
            "crc: crc32 at 00000118 stored " + hex(result.stored, 8) + ", computed " + hex(result.computed, 8) + "\n");
}

TEST(stored_checks, a_value_inside_its_range_or_below_the_data_is_refused) {
  const std::string file = file_with_check(check_kind::crc32, 0xFF);
  check(file, "crc32,104,100,117", 0xFF, stored_check_result::refused);
  check(file, "crc32,100", 0xFF, stored_check_result::refused);
  check(file, "crc32,118,0,FFFFFFF0", 0xFF, stored_check_result::refused);
}

}  // namespace
