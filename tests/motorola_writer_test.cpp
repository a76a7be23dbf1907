/*
 * Compares the writer's S-record output, character for character, with the expected lines for each
 * record family. Most tests go through run_writer, where the start is both the offset of the first
 * input byte converted and its record address. The tests near 16 MB and 4 GB call write_s_records
 * directly on a small input instead, so that no huge input is needed. The last two tests make the
 * output or the input fail midway and check what remains written.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scratch_folder.h"
#include "writer_run.h"

namespace {

// The checksum is the complement of the low byte of the sum: 07+48+45+58+20 is 10C, and 0C
// inverted is F3.
constexpr char header[] = "S007000048455820F3";

TEST(motorola_writer, nothing_to_convert_gives_header_and_end_record) {
  EXPECT_EQ(run_writer(1, "", 0).output, crlf_lines({header, "S9030000FC"}));
  EXPECT_EQ(run_writer(2, "", 0).output, crlf_lines({header, "S804000000FB"}));
  EXPECT_EQ(run_writer(3, "", 0).output, crlf_lines({header, "S70500000000FA"}));
  // The input ends before the start, so there is no data record, yet the end record still carries
  // the start address.
  EXPECT_EQ(run_writer(1, counting_bytes(4), 0x1234).output, crlf_lines({header, "S9031234B6"}));
}

TEST(motorola_writer, twenty_bytes_from_0100_in_each_family) {
  // The 55 filler lies before the start, so none of it may appear in the output. The 20 bytes
  // split into 16 and 4, and S1 counts them as 13 and 07, three more than the data for the address
  // and checksum.
  const std::string input = std::string(0x100, '\x55') + counting_bytes(20);
  EXPECT_EQ(run_writer(1, input, 0x100).output,
            crlf_lines({header, "S1130100000102030405060708090A0B0C0D0E0F73", "S107011010111213A1", "S9030114E7"}));
  EXPECT_EQ(run_writer(2, input, 0x100).output, crlf_lines({header, "S214000100000102030405060708090A0B0C0D0E0F72",
                                                            "S20800011010111213A0", "S804000114E6"}));
  EXPECT_EQ(run_writer(3, input, 0x100).output, crlf_lines({header, "S31500000100000102030405060708090A0B0C0D0E0F71",
                                                            "S30900000110101112139F", "S70500000114E5"}));
}

TEST(motorola_writer, a_multiple_of_sixteen_gives_no_empty_record) {
  EXPECT_EQ(run_writer(1, counting_bytes(16), 0).output,
            crlf_lines({header, "S1130000000102030405060708090A0B0C0D0E0F74", "S9030010EC"}));
}

TEST(motorola_writer, a_record_past_64k_in_s1_is_written_as_s2) {
  // The single record runs from 1FFF8 across 20000 without being split, and the end address 020008
  // shows the carry into the top byte.
  const std::string input = std::string(0x1FFF8, '\0') + std::string(16, '\xAA');
  for (int s_type : {1, 2}) {
    EXPECT_EQ(run_writer(s_type, input, 0x1FFF8).output,
              crlf_lines({header, "S21401FFF8AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA53", "S804020008F1"}))
        << s_type;
  }
}

// The last lines of the output, without their CR LF.
std::vector<std::string> last_records(const std::string& output, std::size_t count) {
  std::vector<std::string> lines;
  // Points at the CR that closes the last line, so the output must end in CR LF; an empty output
  // would wrap this subtraction.
  std::size_t end = output.size() - 2;
  while (lines.size() < count) {
    // The search starts one before end, or it would find the line's own CR LF again.
    const std::size_t begin = output.rfind("\r\n", end - 1);
    const std::size_t first = begin == std::string::npos ? 0 : begin + 2;
    lines.insert(lines.begin(), output.substr(first, end - first));
    // The first line has been reached, so fewer than count lines come back.
    if (first == 0) break;
    end = begin;
  }
  return lines;
}

using lines = std::vector<std::string>;

// The address where a record begins picks its type: FFF0 still fits S1, while 10000 needs the
// three address bytes of S2, and the end record follows with S8.
TEST(motorola_writer, s1_widens_to_s2_at_the_first_record_past_ffff) {
  const std::string input = std::string(0x10000, '\0') + counting_bytes(16);
  EXPECT_EQ(last_records(run_writer(1, input, 0).output, 3),
            (lines{"S113FFF000000000000000000000000000000000FD", "S214010000000102030405060708090A0B0C0D0E0F72",
                   "S804010010EA"}));
  // A record that begins below 0x10000 stays S1, whatever it reaches, and
  // so does the end record after it.
  EXPECT_EQ(run_writer(1, std::string(0x10008, '\x22'), 0xFFF8).output,
            crlf_lines({header, "S113FFF822222222222222222222222222222222D5", "S9030008F4"}));
  // Exactly 64 KB stays S1: the end record carries 0x10000 in 16 bits.
  EXPECT_EQ(last_records(run_writer(1, std::string(0x10000, '\0'), 0).output, 1), lines{"S9030000FC"});
}

// An input that already stands at the start, so the widths' ends are near.
writer_run run_s_records(int s_type, const std::string& input, std::uint32_t start) {
  writer_run run;
  // The input is read from its first byte, and start only sets the address given to that byte.
  binary_source source = make_memory_binary_source(input.data(), input.size());
  output_stream output = make_memory_output(run.output);
  run.result = write_s_records(source, output, static_cast<std::int16_t>(s_type), record_plan{}, start);
  return run;
}

TEST(motorola_writer, s2_widens_to_s3_past_16m) {
  const auto run = run_s_records(2, std::string(16, '\0') + counting_bytes(16), 0xFFFFF0);
  EXPECT_EQ(run.output, crlf_lines({header, "S214FFFFF000000000000000000000000000000000FD",
                                    "S33E5A97125A01B9DCBC14A91F42956B3BF522A6DBABDB", "S70501000010E9"}));
  // Asked for S1, the writer must already use S2 for the first record, as FFFFF0 is past FFFF, so
  // both outputs agree.
  EXPECT_EQ(run_s_records(1, std::string(16, '\0') + counting_bytes(16), 0xFFFFF0).output, run.output);
}

TEST(motorola_writer, no_byte_is_written_at_2_to_the_32) {
  const std::string input = std::string(24, '\x11') + counting_bytes(16);
  // Only 24 bytes fit between FFFFFFE8 and 2^32, so the second record is cut to 8 data bytes
  // (count 0D). The 16 bytes left over give the error, and no end record follows.
  const auto beyond = run_s_records(3, input, 0xFFFFFFE8);
  EXPECT_EQ(beyond.result, address_space_exceeded);
  EXPECT_EQ(beyond.output,
            crlf_lines({header, "S315FFFFFFE811111111111111111111111111111111F5", "S30DFFFFFFF8111111111111111175"}));
  // An input ending exactly at 2^32 is complete; its end address wraps to 0.
  const auto exact = run_s_records(1, input.substr(0, 24), 0xFFFFFFE8);
  EXPECT_EQ(exact.result, write_ok);
  EXPECT_EQ(last_records(exact.output, 1), lines{"S70500000000FA"});
}

// Where plain char is signed, FF widens to -1 and could print as FFFFFFFF instead of two digits.
TEST(motorola_writer, bytes_of_ff_are_never_sign_extended) {
  EXPECT_EQ(run_writer(3, std::string(2, '\xFF'), 0).output,
            crlf_lines({header, "S30700000000FFFFFA", "S70500000002F8"}));
}

TEST(motorola_writer, a_short_write_anywhere_is_seen_and_keeps_what_was_written) {
  const std::string input = random_bytes(300000, 9);
  for (int s_type : {1, 2, 3}) {
    const std::string full = run_writer(s_type, input, 0).output;
    // The header line takes 18 characters plus CR LF, so 19 cuts inside its line end and 20 stops
    // right after it. The last size lacks only the final LF.
    for (std::size_t room : std::initializer_list<std::size_t>{0, 19, 20, 100, full.size() / 3, full.size() - 1}) {
      const auto run = run_writer(s_type, input, 0, room);
      EXPECT_TRUE(run.short_write()) << s_type << ' ' << room;
      EXPECT_EQ(run.output, full.substr(0, room)) << s_type << ' ' << room;
    }
  }
}

// The data read before the failure is still written, but an end record would make the cut output
// look complete.
TEST(motorola_writer, a_failed_read_returns_read_failed_without_an_end_record) {
  const auto run = run_writer(1, counting_bytes(16), 0, unlimited_room, true);
  EXPECT_EQ(run.result, read_failed);
  EXPECT_EQ(run.output, crlf_lines({header, "S1130000000102030405060708090A0B0C0D0E0F74"}));
}

}  // namespace
