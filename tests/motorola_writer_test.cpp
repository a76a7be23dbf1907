#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "writer_run.h"

namespace {

constexpr char header[] = "S007000048455820F3";

TEST(motorola_writer, nothing_to_convert_gives_header_and_end_record) {
  EXPECT_EQ(run_writer(1, "", 0).output, crlf_lines({header, "S9030000FC"}));
  EXPECT_EQ(run_writer(2, "", 0).output, crlf_lines({header, "S804000000FB"}));
  EXPECT_EQ(run_writer(3, "", 0).output, crlf_lines({header, "S70500000000FA"}));
  EXPECT_EQ(run_writer(1, counting_bytes(4), 0x1234).output, crlf_lines({header, "S9031234B6"}));
}

TEST(motorola_writer, twenty_bytes_from_0100_in_each_family) {
  const std::string input = std::string(0x100, '\x55') + counting_bytes(20);
  EXPECT_EQ(run_writer(1, input, 0x100).output,
            crlf_lines({header, "S1130100000102030405060708090A0B0C0D0E0F73", "S107011010111213A1", "S9030114E7"}));
  EXPECT_EQ(run_writer(2, input, 0x100).output,
            crlf_lines({header, "S214000100000102030405060708090A0B0C0D0E0F72", "S20800011010111213A0",
                        "S804000114E6"}));
  EXPECT_EQ(run_writer(3, input, 0x100).output,
            crlf_lines({header, "S31500000100000102030405060708090A0B0C0D0E0F71", "S30900000110101112139F",
                        "S70500000114E5"}));
}

TEST(motorola_writer, a_multiple_of_sixteen_gives_no_empty_record) {
  EXPECT_EQ(run_writer(1, counting_bytes(16), 0).output,
            crlf_lines({header, "S1130000000102030405060708090A0B0C0D0E0F74", "S9030010EC"}));
}

TEST(motorola_writer, addresses_past_64k_lose_their_high_bits_in_s1) {
  const std::string input = std::string(0x1FFF8, '\0') + std::string(16, '\xAA');
  EXPECT_EQ(run_writer(1, input, 0x1FFF8).output,
            crlf_lines({header, "S113FFF8AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA55", "S9030008F4"}));
  EXPECT_EQ(run_writer(2, input, 0x1FFF8).output,
            crlf_lines({header, "S21401FFF8AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA53", "S804020008F1"}));
}

TEST(motorola_writer, bytes_of_ff_are_never_sign_extended) {
  EXPECT_EQ(run_writer(3, std::string(2, '\xFF'), 0).output,
            crlf_lines({header, "S30700000000FFFFFA", "S70500000002F8"}));
}

TEST(motorola_writer, a_short_write_anywhere_is_seen_and_keeps_what_was_written) {
  const std::string input = random_bytes(300000, 9);
  for (int s_type : {1, 2, 3}) {
    const std::string full = run_writer(s_type, input, 0).output;
    for (std::size_t room : {0ul, 19ul, 20ul, 100ul, full.size() / 3, full.size() - 1}) {
      const auto run = run_writer(s_type, input, 0, room);
      EXPECT_TRUE(run.short_write()) << s_type << ' ' << room;
      EXPECT_EQ(run.output, full.substr(0, room)) << s_type << ' ' << room;
    }
  }
}

TEST(motorola_writer, a_failed_read_returns_read_failed_without_an_end_record) {
  const auto run = run_writer(1, counting_bytes(16), 0, unlimited_room, true);
  EXPECT_EQ(run.result, read_failed);
  EXPECT_EQ(run.output, crlf_lines({header, "S1130000000102030405060708090A0B0C0D0E0F74"}));
}

}  // namespace
