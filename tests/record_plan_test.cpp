// The writers with a record plan: record lengths from 1 to 250, a load
// address for the first byte, and Intel HEX with linear records only.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "hex_field.h"
#include "scratch_folder.h"
#include "writer_run.h"

namespace {

using lines = std::vector<std::string>;

TEST(data_digits, the_kernel_gives_what_the_plain_rule_gives_for_every_length) {
  // One byte more than the longest length, because the data starts at the second byte and the last
  // round still reads max_block_length bytes.
  const std::string input = random_bytes(max_block_length + 1, 11);
  // From an odd address, so a kernel that needs aligned bytes shows.
  const auto* data = reinterpret_cast<const std::uint8_t*>(input.data()) + 1;
  for (std::size_t length = 1; length <= static_cast<std::size_t>(max_block_length); ++length) {
    // Two digits for each byte and one '#' behind them. As '#' is no hex digit, a kernel that
    // stores even one character too many changes it.
    std::string fast(2 * length + 1, '#');
    std::string plain(2 * length + 1, '#');
    const unsigned fast_sum = put_data_digits(data, length, fast.data());
    const unsigned plain_sum = put_data_digits_plain(data, length, plain.data());
    EXPECT_EQ(fast, plain) << length;
    EXPECT_EQ(fast_sum, plain_sum) << length;
    EXPECT_EQ(fast.back(), '#') << length << ": written past the digits";
  }
}

// Gives no load address and no bytes to skip; those fields stay as record_plan sets them up.
record_plan plan_of(std::size_t record_length, bool linear = false) {
  record_plan plan;
  plan.record_length = record_length;
  plan.linear = linear;
  return plan;
}

// The flag is set for a load address of 0 too, so a given 0 stays distinct from none given.
record_plan loaded_at(std::uint32_t load_address, std::size_t record_length = 16, bool linear = false) {
  record_plan plan = plan_of(record_length, linear);
  plan.load_given = true;
  plan.load_address = load_address;
  return plan;
}

// For format 0 start counts units of 16 bytes, for formats 1 to 3 single bytes. It says how much
// of the input to pass over, while the plan's load address belongs to the first byte after that:
// start 2 and load 0x1000000 put input byte 2 at 0x1000000.
writer_run run_with(int format, const std::string& input, std::uint32_t start, const record_plan& plan) {
  return run_writer(format, input, start, unlimited_room, false, plan);
}

// Relies on CR LF after the last line as well: its end moves begin to the output's size, which
// ends the loop. An empty output gives no lines.
lines split_lines(const std::string& output) {
  lines result;
  std::size_t begin = 0;
  while (begin < output.size()) {
    const std::size_t end = output.find("\r\n", begin);
    result.push_back(output.substr(begin, end - begin));
    begin = end + 2;
  }
  return result;
}

// The first digit is at 1 after the colon of Intel HEX and at 2 after the S and type digit of an
// S-record. The result still holds the count, address and checksum bytes, so the callers can sum
// them; a single digit left at the end is dropped.
std::string bytes_of(const std::string& line, std::size_t first_digit) {
  std::string bytes;
  for (std::size_t i = first_digit; i + 1 < line.size(); i += 2) {
    bytes += static_cast<char>(parse_hex_prefix(line.data() + i, 2));
  }
  return bytes;
}

// The cast keeps a byte above 0x7F from being sign-extended where char is signed: FF gives 255, so
// it can be shifted and joined into an address.
unsigned byte_at(const std::string& bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

unsigned sum_of(const std::string& bytes) {
  unsigned sum = 0;
  for (char c : bytes) sum += static_cast<std::uint8_t>(c);
  return sum & 0xFF;
}

// A data record as a reader sees it: its load address and its bytes.
struct data_record {
  // In Intel HEX the current base plus the address field; S-records have no base, so there it
  // equals address.
  std::uint64_t load_address;
  std::string bytes;
  std::uint32_t address;  // the record's own address field
};

// The data records of Intel HEX, each at the load address that its
// segment or linear record gives it; checksums checked on the way.
std::vector<data_record> intel_data_records(const std::string& output) {
  std::vector<data_record> records;
  // Stays 0 until the first 02 or 04 record, and then holds for the data records up to the next
  // one.
  std::uint64_t base = 0;
  for (const auto& line : split_lines(output)) {
    const std::string bytes = bytes_of(line, 1);
    // The checksum is the two's complement of the other bytes, so the whole record sums to 0: 00 +
    // 00 + 00 + 01 + FF is 0x100, whose low byte is 0.
    EXPECT_EQ(sum_of(bytes), 0u) << line;
    const unsigned type = byte_at(bytes, 3);
    const std::uint32_t address = byte_at(bytes, 1) << 8 | byte_at(bytes, 2);
    // Count, two address bytes and type stand before the data and the checksum behind it, 5 bytes
    // in all: a record of 21 bytes carries 16.
    if (type == 0) records.push_back({base + address, bytes.substr(4, bytes.size() - 5), address});
    // Either kind of record replaces the base and adds nothing to the old one, so 02 with 0000
    // followed by 04 with 0800 leaves 0x08000000. Segment 1FFF gives 0x1FFF0, and offset 8 in it
    // is load address 0x1FFF8.
    if (type == 2) base = std::uint64_t{byte_at(bytes, 4) << 8 | byte_at(bytes, 5)} << 4;
    if (type == 4) base = std::uint64_t{byte_at(bytes, 4) << 8 | byte_at(bytes, 5)} << 16;
  }
  return records;
}

std::vector<data_record> s_data_records(const std::string& output) {
  std::vector<data_record> records;
  for (const auto& line : split_lines(output)) {
    const int type = line[1] - '0';
    const std::string bytes = bytes_of(line, 2);
    // Here the checksum is the ones' complement, so the sum with it is FF and not 0 as in Intel
    // HEX. Header and end records are checked too, since this comes before they are passed over.
    EXPECT_EQ((sum_of(bytes.substr(0, bytes.size() - 1)) + byte_at(bytes, bytes.size() - 1)) & 0xFF, 0xFFu) << line;
    if (type < 1 || type > 3) continue;
    std::uint32_t address = 0;
    // The address takes one byte more than the type's number: 2 in S1, 3 in S2, 4 in S3.
    for (int i = 0; i <= type; ++i) address = address << 8 | byte_at(bytes, 1 + static_cast<std::size_t>(i));
    // Count and address fill the first 2 + type bytes, and the checksum is the last. An S2 record
    // with count 0C has 13 bytes in all: data from byte 4 on, 13 - 3 - 2 = 8 of them.
    records.push_back(
        {address, bytes.substr(2 + static_cast<std::size_t>(type), bytes.size() - 3 - static_cast<std::size_t>(type)),
         address});
  }
  return records;
}

struct plan_case {
  int format;
  std::uint32_t load_address;
  bool linear;
};

std::ostream& operator<<(std::ostream& out, const plan_case& c) {
  return out << "format " << c.format << ", load " << std::hex << c.load_address << (c.linear ? ", linear" : "");
}

// Every data record holds the record length, except the last and an Intel
// record that ends where its 16-bit address would wrap; the records carry
// the input, each byte at the load address plus its place in the input.
TEST(record_plan, every_record_holds_the_record_length_but_the_last_and_one_ending_at_the_wrap) {
  // More than 64 KB, so each Intel case meets the wrap of the 16-bit address at least once,
  // wherever its first offset lies.
  const std::string input = random_bytes(0x11000, 4);
  // 0xFFFF7 starts in segment FFFF at offset 7 and runs past 0x10FFEF, the last address a segment
  // can reach, so it goes on in linear records. 0xFFF8 in format 1 crosses from S1 to S2
  // addresses.
  const plan_case cases[] = {{0, 0, false},      {0, 0x1FFF8, false}, {0, 0x1FFF8, true},
                             {0, 0x123, false},  {0, 0xFFFF7, false}, {0, 0x08000000, false},
                             {1, 0xFFF8, false}, {2, 0x123, false},   {3, 0xFFFFF0, false}};
  for (const auto& c : cases) {
    for (std::size_t length : {1u, 7u, 16u, 32u, 250u}) {
      const auto run = run_with(c.format, input, 0, loaded_at(c.load_address, length, c.linear));
      ASSERT_EQ(run.result, write_ok) << c << ", length " << length;
      const auto records = c.format == 0 ? intel_data_records(run.output) : s_data_records(run.output);
      // Where the next record must start. Since it moves by the bytes really carried, a gap, an
      // overlap or a changed order shows at the first record concerned.
      std::uint64_t next = c.load_address;
      std::string carried;
      bool wrapped = false;
      for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& record = records[i];
        EXPECT_EQ(record.load_address, next) << c << ", length " << length << ", record " << i;
        const bool ends_at_wrap = c.format == 0 && record.address + record.bytes.size() == 0x10000;
        // Counts just the short records: a full one may happen to end at 0x10000, which does not
        // show that a record was cut there.
        wrapped = wrapped || (ends_at_wrap && record.bytes.size() < length);
        if (i + 1 < records.size() && !ends_at_wrap) {
          EXPECT_EQ(record.bytes.size(), length) << c << ", length " << length << ", record " << i;
        }
        EXPECT_LE(record.bytes.size(), length);
        next += record.bytes.size();
        carried += record.bytes;
      }
      EXPECT_EQ(carried, input) << c << ", length " << length;
      // A length that does not divide 64 KB meets the wrap with a short record.
      if (c.format == 0 && 0x10000 % length != 0) {
        EXPECT_TRUE(wrapped) << c << ", length " << length;
      }
    }
  }
}

// At 1000 bytes no address wraps, so this is about the lengths alone: 7 gives 142 full records and
// a last one of 6 bytes. The checksums are checked inside the two readers.
TEST(record_plan, every_length_from_1_to_250_gives_well_formed_records_of_the_input) {
  const std::string input = random_bytes(1000, 8);
  for (std::size_t length = 1; length <= static_cast<std::size_t>(max_block_length); ++length) {
    for (int format : {0, 3}) {
      const auto run = run_with(format, input, 0, plan_of(length));
      std::string carried;
      for (const auto& record : format == 0 ? intel_data_records(run.output) : s_data_records(run.output)) {
        carried += record.bytes;
      }
      EXPECT_EQ(carried, input) << format << ", length " << length;
    }
  }
}

// The bytes 00 to 0F at address field 0, for the cases whose first byte lies right at its segment
// or linear base. The count 10 and the data sum to 0x88, hence the checksum 78.
constexpr char sixteen_0_to_f[] = ":10000000000102030405060708090A0B0C0D0E0F78";

// 0x123 is segment 0012, or 0x120, and offset 3; the second record follows 16 bytes on at 0013.
TEST(load_address, in_intel_hex_the_first_segment_is_the_address_over_16_and_the_first_offset_what_is_left) {
  EXPECT_EQ(run_with(0, counting_bytes(20), 0, loaded_at(0x123)).output,
            crlf_lines({":020000020012EA", ":10000300000102030405060708090A0B0C0D0E0F75", ":0400130010111213A3",
                        ":00000001FF"}));
}

TEST(load_address, in_intel_hex_a_record_ends_where_its_segment_offset_wraps_and_the_next_segment_follows) {
  // Segment 0x1FFF from 0x1FFF8: offset 8 on, so after 4095 records of 16
  // the last record of the segment holds 8 bytes.
  const std::string input = std::string(0xFFF0, '\0') + counting_bytes(24);
  const lines output = split_lines(run_with(0, input, 0, loaded_at(0x1FFF8)).output);
  // In order: the segment record, 4095 full records, the short one, the next segment record, a
  // full record and the end record.
  ASSERT_EQ(output.size(), 1 + 4095 + 1 + 1 + 1 + 1u);
  EXPECT_EQ(output[0], ":020000021FFFDE");
  EXPECT_EQ(output[1].substr(0, 9), ":10000800");
  // The zeros fill the 4095 full records exactly, so counting starts in the short record at FFF8.
  // The next segment is 0x1000 higher, 2FFF, and its offset starts again at 0.
  EXPECT_EQ(std::vector<std::string>(output.end() - 4, output.end()),
            (lines{":08FFF8000001020304050607E5", ":020000022FFFCE", ":1000000008090A0B0C0D0E0F1011121314151617F8",
                   ":00000001FF"}));
}

// 0x08000000 over 16 is 0x800000, too large for the 16 bits of a segment record. A segment record
// of 0 goes before the first linear one, unlike with linear records only.
TEST(load_address, in_intel_hex_a_segment_past_ffff_is_linear_from_the_first_record) {
  EXPECT_EQ(run_with(0, counting_bytes(16), 0, loaded_at(0x08000000)).output,
            crlf_lines({":020000020000FC", ":020000040800F2", sixteen_0_to_f, ":00000001FF"}));
}

TEST(linear_addresses, intel_hex_takes_linear_records_only_and_one_at_every_64k_boundary) {
  // Even an empty input gets its address record before the end record.
  EXPECT_EQ(run_with(0, "", 0, plan_of(16, true)).output, crlf_lines({":020000040000FA", ":00000001FF"}));
  EXPECT_EQ(run_with(0, counting_bytes(20), 0, plan_of(16, true)).output,
            crlf_lines({":020000040000FA", sixteen_0_to_f, ":0400100010111213A6", ":00000001FF"}));
  // From 0x1FFF8 just 8 bytes fit below 0x20000, so the first record is cut there and the other 8
  // follow under base 0002.
  EXPECT_EQ(run_with(0, counting_bytes(16), 0, loaded_at(0x1FFF8, 16, true)).output,
            crlf_lines({":020000040001F9", ":08FFF8000001020304050607E5", ":020000040002F8",
                        ":0800000008090A0B0C0D0E0F9C", ":00000001FF"}));
  // From a start segment above 0xFFFF too: no segment record of 0 first.
  const std::string input = std::string(0x123450, '\0') + counting_bytes(16);
  EXPECT_EQ(run_with(0, input, 0x12345, plan_of(16, true)).output,
            crlf_lines({":020000040012E8", ":10345000000102030405060708090A0B0C0D0E0FF4", ":00000001FF"}));
}

// The type goes by where a record starts: the one at FFF8 is S1 although its last 8 bytes lie past
// FFFF, and the one at 0x10008 is S2. The end record is then S8, with the load address of the
// first byte.
TEST(load_address, in_s_records_the_type_widens_by_load_address_and_the_end_record_follows_the_widest) {
  EXPECT_EQ(split_lines(run_with(1, counting_bytes(24), 0, loaded_at(0xFFF8)).output),
            (lines{"S007000048455820F3", "S113FFF8000102030405060708090A0B0C0D0E0F7D", "S20C01000810111213141516174E",
                   "S80400FFF804"}));
  // The format is just the narrowest type allowed: format 1 gives S3 and S7 here, as 0x1000000
  // needs four address bytes.
  const auto run = run_with(1, counting_bytes(4), 2, loaded_at(0x1000000));
  EXPECT_EQ(split_lines(run.output), (lines{"S007000048455820F3", "S307010000000203F2", "S70501000000F9"}));
}

TEST(load_address, in_s_records_with_no_data_the_end_record_carries_the_load_address) {
  EXPECT_EQ(run_with(1, "", 0, loaded_at(0x1234)).output, crlf_lines({"S007000048455820F3", "S9031234B6"}));
  // Start 9 lies past the 4 bytes of input, which leaves no data, as with an empty input.
  EXPECT_EQ(run_with(2, counting_bytes(4), 9, loaded_at(0x123456)).output,
            crlf_lines({"S007000048455820F3", "S8041234565F"}));
}

TEST(linear_addresses, change_nothing_in_s_records) {
  // From 0xFFF0 the 5000 bytes cross 0x10000, so for format 1 the change from S1 to S2 is compared
  // as well.
  const std::string input = random_bytes(5000, 2);
  for (int format : {1, 2, 3}) {
    EXPECT_EQ(run_with(format, input, 0, loaded_at(0xFFF0, 32, true)).output,
              run_with(format, input, 0, loaded_at(0xFFF0, 32)).output)
        << format;
  }
}

// 16 bytes from 0xFFFFFFF0 end at 0xFFFFFFFF, the last 32-bit address; the 17th would lie at 2 to
// the 32.
TEST(load_address, a_byte_at_2_to_the_32_is_refused_in_every_format) {
  for (int format : {0, 1, 2, 3}) {
    EXPECT_EQ(run_with(format, counting_bytes(16), 0, loaded_at(0xFFFFFFF0)).result, write_ok) << format;
    EXPECT_EQ(run_with(format, counting_bytes(17), 0, loaded_at(0xFFFFFFF0)).result, address_space_exceeded) << format;
  }
}

// least is the shortest run of byte, counted in bytes, from which records may be left out.
record_plan skipping(std::uint8_t byte, std::uint32_t least, record_plan plan = plan_of(16)) {
  plan.skip_given = true;
  plan.skip_byte = byte;
  plan.skip_least = least;
  return plan;
}

TEST(skip, only_whole_records_in_runs_of_at_least_the_least_bytes_are_left_out) {
  std::string input = counting_bytes(0x60);
  input.replace(0x10, 0x10, 0x10, '\xFF');  // one record: left out
  input.replace(0x38, 0x10, 0x10, '\xFF');  // across two records: no record left out
  input.append(0x08, '\xFF');               // the last, short record: a run of 8 stays
  // The record addresses go from 0000 to 0020 over the gap. With no load address given, the end
  // record carries 0x68, where the input ends.
  EXPECT_EQ(split_lines(run_with(1, input, 0, skipping(0xFF, 16)).output),
            (lines{"S007000048455820F3", "S1130000000102030405060708090A0B0C0D0E0F74",
                   "S1130020202122232425262728292A2B2C2D2E2F54", "S11300303031323334353637FFFFFFFFFFFFFFFF28",
                   "S1130040FFFFFFFFFFFFFFFF48494A4B4C4D4E4F58", "S1130050505152535455565758595A5B5C5D5E5F24",
                   "S10B0060FFFFFFFFFFFFFFFF9C", "S903006894"}));
  // A run shorter than the least is written as without the option.
  EXPECT_EQ(run_with(0, input, 0, skipping(0xFF, 17)).output, run_with(0, input, 0, plan_of(16)).output);
  // The longest run has 16 bytes, so a least of 25 leaves nothing out either.
  EXPECT_EQ(run_with(3, input, 0, skipping(0xFF, 25)).output, run_with(3, input, 0, plan_of(16)).output);
}

TEST(skip, the_records_after_a_gap_get_the_address_records_of_their_stretch) {
  // 16 bytes, a run of 0x30000, 16 bytes. From 0xF0 (segment 000F) the
  // stretches of segments 100F and 200F get no segment record; from
  // 0x0FFF00 the stretch after the gap is linear (a segment of 0 first),
  // and with linear records only the gap is one 04 record.
  const std::string input = counting_bytes(0x10) + std::string(0x30000, '\xFF') + counting_bytes(0x10);
  // The last 16 bytes lie 0x30010 after the first, at 0x30100. Segments go on in steps of 0x1000
  // from 000F, so this is 300F with offset 0010 and not 3010 with offset 0.
  EXPECT_EQ(split_lines(run_with(0, input, 0, skipping(0xFF, 16, loaded_at(0xF0))).output),
            (lines{":02000002000FED", ":10000000000102030405060708090A0B0C0D0E0F78", ":02000002300FBD",
                   ":10001000000102030405060708090A0B0C0D0E0F68", ":00000001FF"}));
  // Here they lie at 0x12FF10, out of reach of any segment: base 0012 and offset FF10.
  EXPECT_EQ(split_lines(run_with(0, input, 0, skipping(0xFF, 16, loaded_at(0xFFF00))).output),
            (lines{":02000002FFF00D", ":10000000000102030405060708090A0B0C0D0E0F78", ":020000020000FC",
                   ":020000040012E8", ":10FF1000000102030405060708090A0B0C0D0E0F69", ":00000001FF"}));
  EXPECT_EQ(split_lines(run_with(0, input, 0, skipping(0xFF, 16, loaded_at(0xFFF00, 16, true))).output),
            (lines{":02000004000FEB", ":10FF0000000102030405060708090A0B0C0D0E0F79", ":020000040012E8",
                   ":10FF1000000102030405060708090A0B0C0D0E0F69", ":00000001FF"}));
}

}  // namespace
