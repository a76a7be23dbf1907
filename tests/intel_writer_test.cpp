#include <gtest/gtest.h>

#include "hex_field.h"
#include "scratch_folder.h"
#include "writer_run.h"

namespace {

constexpr char sixteen_0_to_f[] = ":10000000000102030405060708090A0B0C0D0E0F78";

TEST(intel_writer, nothing_to_convert_gives_segment_and_end_records) {
  EXPECT_EQ(run_writer(0, "", 0).output, crlf_lines({":020000020000FC", ":00000001FF"}));
  const auto beyond = run_writer(0, counting_bytes(20), 0x1234);
  EXPECT_EQ(beyond.result, write_ok);
  EXPECT_EQ(beyond.output, crlf_lines({":020000021234B6", ":00000001FF"}));
}

TEST(intel_writer, twenty_bytes_from_segment_0) {
  EXPECT_EQ(run_writer(0, counting_bytes(20), 0).output,
            crlf_lines({":020000020000FC", sixteen_0_to_f, ":0400100010111213A6", ":00000001FF"}));
}

TEST(intel_writer, segment_0010_reads_from_offset_0100_with_addresses_from_0) {
  const std::string input = std::string(0x100, '\x55') + counting_bytes(20);
  EXPECT_EQ(run_writer(0, input, 0x10).output,
            crlf_lines({":020000020010EC", sixteen_0_to_f, ":0400100010111213A6", ":00000001FF"}));
}

TEST(intel_writer, exactly_sixteen_bytes_give_no_empty_record) {
  EXPECT_EQ(run_writer(0, counting_bytes(16), 0).output,
            crlf_lines({":020000020000FC", sixteen_0_to_f, ":00000001FF"}));
}

TEST(intel_writer, sixteen_bytes_of_ff_are_never_sign_extended) {
  EXPECT_EQ(run_writer(0, std::string(16, '\xFF'), 0).output,
            crlf_lines({":020000020000FC", ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00", ":00000001FF"}));
}

constexpr std::size_t data_record_length = 45;

TEST(intel_writer, a_byte_past_64k_begins_a_new_segment) {
  const std::string input = std::string(0x10000, '\0') + counting_bytes(16);
  const auto run = run_writer(0, input, 0);
  const std::size_t full_segment = 17 + 4096 * data_record_length;
  ASSERT_EQ(run.output.size(), full_segment + 17 + data_record_length + 13);
  EXPECT_EQ(run.output.substr(17 + 4095 * data_record_length, 9), ":10FFF000");
  EXPECT_EQ(run.output.substr(full_segment), crlf_lines({":020000021000EC", sixteen_0_to_f, ":00000001FF"}));
}

TEST(intel_writer, an_input_ending_at_the_boundary_gets_no_new_segment) {
  const auto run = run_writer(0, std::string(0x10000, '\0'), 0);
  EXPECT_EQ(run.output.size(), 17 + 4096 * data_record_length + 13);
  EXPECT_EQ(run.output.substr(run.output.size() - 13), ":00000001FF\r\n");
}

TEST(intel_writer, segment_ffff_plus_1000_keeps_its_low_16_bits) {
  // Start segment 0xF000 is file offset 0xF0000: an input that long plus
  // 64 KB and one record more crosses into segment 0x10000.
  const std::string input = std::string(0xF0000 + 0x10000, '\0') + counting_bytes(16);
  const auto run = run_writer(0, input, 0xF000);
  EXPECT_EQ(run.output.substr(0, 17), ":02000002F0000C\r\n");
  EXPECT_EQ(run.output.substr(17 + 4096 * data_record_length, 17), ":020000020000FC\r\n");
}

TEST(intel_writer, start_segments_whose_offset_reaches_2g_fail_to_position) {
  for (std::uint32_t segment : {0x08000000u, 0x7FFFFFFFu}) {
    const auto run = run_writer(0, counting_bytes(20), segment);
    EXPECT_EQ(run.result, seek_failed) << segment;
    EXPECT_EQ(run.output, "");
  }
}

TEST(intel_writer, segment_10000000_wraps_to_offset_0) {
  const auto run = run_writer(0, counting_bytes(16), 0x10000000);
  EXPECT_EQ(run.output, crlf_lines({":020000020000FC", sixteen_0_to_f, ":00000001FF"}));
}

TEST(intel_writer, a_short_write_anywhere_is_seen_and_keeps_what_was_written) {
  for (std::size_t length : {40ul, 300000ul}) {
    const std::string input = random_bytes(length, 5);
    const std::string full = run_writer(0, input, 0).output;
    for (std::size_t room : {0ul, 10ul, 17ul, 30ul, full.size() / 2, full.size() - 13, full.size() - 1}) {
      const auto run = run_writer(0, input, 0, room);
      EXPECT_TRUE(run.short_write()) << room;
      EXPECT_EQ(run.output, full.substr(0, room)) << room;
    }
  }
}

TEST(intel_writer, a_failed_read_returns_read_failed_after_the_records_before_it) {
  const auto run = run_writer(0, counting_bytes(20), 0, unlimited_room, true);
  EXPECT_EQ(run.result, read_failed);
  EXPECT_EQ(run.output, crlf_lines({":020000020000FC", sixteen_0_to_f, ":0400100010111213A6"}));
}

TEST(intel_writer, every_record_sums_to_zero) {
  const auto run = run_writer(0, random_bytes(1000, 3), 0x123);
  std::size_t begin = 0;
  while (begin < run.output.size()) {
    const std::size_t end = run.output.find("\r\n", begin);
    unsigned sum = 0;
    for (std::size_t i = begin + 1; i + 1 < end; i += 2) sum += parse_hex_prefix(run.output.data() + i, 2);
    EXPECT_EQ(sum & 0xFF, 0u) << run.output.substr(begin, end - begin);
    begin = end + 2;
  }
}

}  // namespace
