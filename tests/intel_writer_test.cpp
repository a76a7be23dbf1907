/*
 * Checks the records and the result code that the Intel HEX writer gives for an input and a start
 * segment. Short outputs are compared whole; in long ones a record is found by arithmetic, since
 * with CR LF a segment or linear address record takes 17 characters, a data record of sixteen
 * bytes 45 and the end record 13. A change in record length or line end therefore shifts the
 * computed positions too. Most of the inputs are built to end at, or just past, a place where the
 * addressing changes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hex_field.h"
#include "scratch_folder.h"
#include "writer_run.h"

namespace {

// The checksum makes the bytes sum to 0 modulo 256: 10 plus 78 for the data is 88, and 100 - 88 =
// 78.
constexpr char sixteen_0_to_f[] = ":10000000000102030405060708090A0B0C0D0E0F78";

TEST(intel_writer, nothing_to_convert_gives_segment_and_end_records) {
  EXPECT_EQ(run_writer(0, "", 0).output, crlf_lines({":020000020000FC", ":00000001FF"}));
  // Segment 1234 starts at offset 0x12340, far past the twenty bytes. That is no error: the
  // segment record still names 1234 and the end record follows.
  const auto beyond = run_writer(0, counting_bytes(20), 0x1234);
  EXPECT_EQ(beyond.result, write_ok);
  EXPECT_EQ(beyond.output, crlf_lines({":020000021234B6", ":00000001FF"}));
}

TEST(intel_writer, twenty_bytes_from_segment_0) {
  EXPECT_EQ(run_writer(0, counting_bytes(20), 0).output,
            crlf_lines({":020000020000FC", sixteen_0_to_f, ":0400100010111213A6", ":00000001FF"}));
}

TEST(intel_writer, segment_0010_reads_from_offset_0100_with_addresses_from_0) {
  // The 0x55 bytes before offset 0x100 would show up in the records if the writer did not skip
  // them.
  const std::string input = std::string(0x100, '\x55') + counting_bytes(20);
  EXPECT_EQ(run_writer(0, input, 0x10).output,
            crlf_lines({":020000020010EC", sixteen_0_to_f, ":0400100010111213A6", ":00000001FF"}));
}

TEST(intel_writer, exactly_sixteen_bytes_give_no_empty_record) {
  EXPECT_EQ(run_writer(0, counting_bytes(16), 0).output,
            crlf_lines({":020000020000FC", sixteen_0_to_f, ":00000001FF"}));
}

TEST(intel_writer, sixteen_bytes_of_ff_are_never_sign_extended) {
  // Where char is signed, 0xFF is -1 and would widen to FFFFFFFF. The checksum is 00 because 10 +
  // 16 x FF = 1000.
  EXPECT_EQ(run_writer(0, std::string(16, '\xFF'), 0).output,
            crlf_lines({":020000020000FC", ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00", ":00000001FF"}));
}

// A colon, 8 digits of count, address and type, 32 digits of data, 2 of checksum, then CR LF.
constexpr std::size_t data_record_length = 45;

TEST(intel_writer, a_byte_past_64k_begins_a_new_segment) {
  const std::string input = std::string(0x10000, '\0') + counting_bytes(16);
  const auto run = run_writer(0, input, 0);
  const std::size_t full_segment = 17 + 4096 * data_record_length;
  ASSERT_EQ(run.output.size(), full_segment + 17 + data_record_length + 13);
  // The 4096th record starts at FFF0 and so fills the segment exactly; the next byte needs segment
  // 1000.
  EXPECT_EQ(run.output.substr(17 + 4095 * data_record_length, 9), ":10FFF000");
  EXPECT_EQ(run.output.substr(full_segment), crlf_lines({":020000021000EC", sixteen_0_to_f, ":00000001FF"}));
}

TEST(intel_writer, an_input_ending_at_the_boundary_gets_no_new_segment) {
  // The writer has to see that the input is over before it writes a segment record for the next
  // stretch.
  const auto run = run_writer(0, std::string(0x10000, '\0'), 0);
  EXPECT_EQ(run.output.size(), 17 + 4096 * data_record_length + 13);
  EXPECT_EQ(run.output.substr(run.output.size() - 13), ":00000001FF\r\n");
}

// The records of output from the one at byte position `from` on, split
// into lines without their CR LF.
std::vector<std::string> records_from(const std::string& output, std::size_t from, std::size_t count) {
  std::vector<std::string> lines;
  while (lines.size() < count && from < output.size()) {
    const std::size_t end = output.find("\r\n", from);
    lines.push_back(output.substr(from, end - from));
    // Steps over the CR LF. The first position has to be the start of a record, since the loop
    // looks for line ends and not for a colon.
    from = end + 2;
  }
  return lines;
}

using lines = std::vector<std::string>;

// From segment 0, segment 0xF000 is the last that fits: the next stretch,
// at 1 MiB, is addressed linearly, as is the one after it.
TEST(intel_writer, past_segment_f000_records_are_addressed_linearly) {
  const std::string input = std::string(0x110000, '\0') + counting_bytes(16);
  const auto run = run_writer(0, input, 0);
  ASSERT_EQ(run.result, write_ok);
  const std::size_t stretch_length = 4096 * data_record_length;
  const std::size_t segment_f000 = 16 * (17 + stretch_length);  // segments 0 to 0xF000, each with its record
  EXPECT_EQ(records_from(run.output, segment_f000 - 17 - stretch_length, 1), lines{":02000002F0000C"});
  // The last record of segment F000, then the change to linear addresses: a type 02 record sets
  // the segment back to 0, and a type 04 record gives the upper half, 0010.
  EXPECT_EQ(records_from(run.output, segment_f000 - data_record_length, 4),
            (lines{":10FFF0000000000000000000000000000000000001", ":020000020000FC", ":020000040010EA",
                   ":1000000000000000000000000000000000000000F0"}));
  // Two address records stand before the first linear stretch. The second stretch needs only its
  // type 04 record, as the segment is 0 already.
  const std::size_t second_linear = segment_f000 + 2 * 17 + stretch_length;
  EXPECT_EQ(records_from(run.output, second_linear - data_record_length, 4),
            (lines{":10FFF0000000000000000000000000000000000001", ":020000040011E9", sixteen_0_to_f, ":00000001FF"}));
  EXPECT_EQ(run.output.size(), second_linear + 17 + data_record_length + 13);
}

TEST(intel_writer, a_segment_not_a_multiple_of_1000_switches_at_its_own_load_address) {
  // Segment 0xF001 reads from 0xF0010; its stretch ends at 0x100010.
  const std::string input = std::string(0xF0010 + 0x10000, '\0') + counting_bytes(16);
  // The first data record after the switch has address 0010, not 0000: its place 0x100010 splits
  // into 0010 and 0010.
  const auto run = run_writer(0, input, 0xF001);
  EXPECT_EQ(records_from(run.output, 0, 1), lines{":02000002F0010B"});
  EXPECT_EQ(
      records_from(run.output, 17 + 4096 * data_record_length, 4),
      (lines{":020000020000FC", ":020000040010EA", ":10001000000102030405060708090A0B0C0D0E0F68", ":00000001FF"}));
}

TEST(intel_writer, a_start_segment_above_ffff_is_linear_from_the_first_record) {
  // 0x12345 x 16 = 0x123450, which gives the upper half 0012 and the first record address 3450.
  const std::string input = std::string(0x123450, '\0') + counting_bytes(20);
  EXPECT_EQ(run_writer(0, input, 0x12345).output,
            crlf_lines({":020000020000FC", ":020000040012E8", ":10345000000102030405060708090A0B0C0D0E0FF4",
                        ":043460001011121322", ":00000001FF"}));
  EXPECT_EQ(run_writer(0, counting_bytes(20), 0x12345).output,
            crlf_lines({":020000020000FC", ":020000040012E8", ":00000001FF"}));
}

TEST(intel_writer, segment_10000000_wraps_to_offset_0) {
  // 0x10000000 x 16 is 2^32, which is 0 in 32 bits, so reading starts at the first byte. The
  // segment is still above FFFF, hence the linear records.
  const auto run = run_writer(0, counting_bytes(16), 0x10000000);
  EXPECT_EQ(run.output, crlf_lines({":020000020000FC", ":020000040000FA", sixteen_0_to_f, ":00000001FF"}));
}

TEST(intel_writer, no_byte_is_written_at_2_to_the_32) {
  // An input standing at 0xFFFFFFE0 (segment 0x0FFFFFFE): two records fit.
  const std::string input = std::string(32, '\x11') + counting_bytes(16);
  binary_source source = make_memory_binary_source(input.data(), input.size());
  std::string output;
  output_stream destination = make_memory_output(output);
  // The writer is called on a source that stands at its first byte, so the segment only sets the
  // addresses and no input of 4 GiB is needed. The third record would start at 2^32; the two
  // before it stay in the output, without an end record.
  EXPECT_EQ(write_intel_records(source, destination, record_plan{}, 0x0FFFFFFE), address_space_exceeded);
  EXPECT_EQ(output, crlf_lines({":020000020000FC", ":02000004FFFFFC", ":10FFE0001111111111111111111111111111111101",
                                ":10FFF00011111111111111111111111111111111F1"}));
  // Ending exactly at 2^32 is no fault.
  binary_source exact = make_memory_binary_source(input.data(), 32);
  output.clear();
  EXPECT_EQ(write_intel_records(exact, destination, record_plan{}, 0x0FFFFFFE), write_ok);
  EXPECT_EQ(output.substr(output.size() - 13), ":00000001FF\r\n");
}

TEST(intel_writer, a_block_length_that_does_not_divide_64k_is_cut_at_the_boundary) {
  const std::string input(0x10018, '\0');
  binary_source source = make_memory_binary_source(input.data(), input.size());
  std::string output;
  output_stream destination = make_memory_output(output);
  record_plan plan;
  plan.record_length = 24;
  EXPECT_EQ(write_intel_hex(source, destination, plan, 0), write_ok);
  // 65,536 = 2730 x 24 + 16: a record of 16 bytes ends the first segment.
  const std::size_t last = 17 + 2730 * (13 + 48);
  EXPECT_EQ(records_from(output, last, 3), (lines{":10FFF0000000000000000000000000000000000001", ":020000021000EC",
                                                  ":18000000000000000000000000000000000000000000000000000000E8"}));
}

TEST(intel_writer, start_segments_whose_offset_reaches_2g_fail_to_position) {
  // 0x08000000 x 16 is exactly 2^31. 0x7FFFFFFF x 16 keeps FFFFFFF0 in 32 bits, so it does not
  // wrap to a small offset as 0x10000000 does.
  for (std::uint32_t segment : {0x08000000u, 0x7FFFFFFFu}) {
    const auto run = run_writer(0, counting_bytes(20), segment);
    EXPECT_EQ(run.result, seek_failed) << segment;
    EXPECT_EQ(run.output, "");
  }
}

TEST(intel_writer, a_short_write_anywhere_is_seen_and_keeps_what_was_written) {
  // 40 bytes give three data records in one segment; 300,000 bytes run into a fifth segment.
  for (std::size_t length : {40ul, 300000ul}) {
    const std::string input = random_bytes(length, 5);
    const std::string full = run_writer(0, input, 0).output;
    // The room ends before anything, inside the segment record, right after it, inside the first
    // data record, halfway, right before the end record and one character short of the whole.
    for (std::size_t room :
         std::initializer_list<std::size_t>{0, 10, 17, 30, full.size() / 2, full.size() - 13, full.size() - 1}) {
      const auto run = run_writer(0, input, 0, room);
      EXPECT_TRUE(run.short_write()) << room;
      EXPECT_EQ(run.output, full.substr(0, room)) << room;
    }
  }
}

TEST(intel_writer, a_failed_read_returns_read_failed_after_the_records_before_it) {
  // The last argument makes the read fail after the twenty bytes. The four bytes already read
  // still become a record, but the missing end record marks the output as incomplete.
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
    // Starts behind the colon and takes the digits in pairs, the checksum included. The end
    // record, for example, sums to 01 + FF = 100, whose low byte is 0.
    for (std::size_t i = begin + 1; i + 1 < end; i += 2) sum += parse_hex_prefix(run.output.data() + i, 2);
    EXPECT_EQ(sum & 0xFF, 0u) << run.output.substr(begin, end - begin);
    begin = end + 2;
  }
}

}  // namespace
