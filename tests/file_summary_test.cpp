// The summary of --info against a plain model of the address space: a map
// from address to the last byte stored there, whose runs, sum and CRC-32
// (gaps as FF) are taken byte by byte.
#include "file_summary.h"

#include <gtest/gtest.h>

#include <map>

#include "crc32.h"
#include "record_text.h"
#include "scratch_folder.h"

namespace {

using namespace record_text;

using address_model = std::map<full_address, std::uint8_t>;

// The summary of a whole input held in memory, read again from its bytes
// as --info reads an input it has read whole.
summary_result summarize_bytes(const char* bytes, std::size_t size, const hex_format& format, file_summary& summary) {
  // Both the line source and the second argument below refer to the caller's bytes, which
  // therefore have to stay in place until the call returns.
  line_source first = make_memory_line_source(bytes, size);
  int system_error = 0;
  return summarize_input(first, {-1, bytes, size}, format, summary, system_error);
}

// The Intel HEX records of bytes at a full address, 16 to a record, with
// an 04 record before each.
std::string intel_at(full_address address, const std::string& bytes) {
  std::string text;
  // The address is split anew for each record. From 0FFFFFE0 the first two records get upper half
  // 0FFF, and the third, at 10000000, gets 1000 with a low half of 0. The last record may be
  // shorter than 16 bytes.
  for (std::size_t i = 0; i < bytes.size(); i += 16) {
    const full_address at = address + i;
    text += extended(4, static_cast<std::uint32_t>(at >> 16)) +
            intel(static_cast<std::uint32_t>(at & 0xFFFF), bytes.substr(i, 16));
  }
  return text;
}

// A later store replaces an earlier one at the same address, so pieces must be stored in file
// order.
void store(address_model& model, full_address address, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) model[address + i] = static_cast<std::uint8_t>(bytes[i]);
}

// The map hands out addresses in ascending order whatever the order of the stores, so one pass
// finds the runs and can extend the CRC byte by byte.
file_summary summarize_model(const address_model& model) {
  file_summary expected;
  full_address next = 0;
  for (const auto& [address, value] : model) {
    // next starts at 0, so a first byte at address 0 would look like a continuation; the check for
    // an existing run prevents extending one that is not there.
    if (!expected.runs.empty() && address == next) {
      expected.runs.back().highest = address;
    } else {
      // Gaps count in the CRC but not in the sum, and the space below the first run counts in
      // neither. With runs ending at 3FF and starting at 1000, C00 bytes of FF go in.
      if (!expected.runs.empty()) expected.crc = extend_crc32_with_fill(expected.crc, address - next, 0xFF);
      expected.runs.push_back({address, address});
    }
    expected.crc = update_crc32(expected.crc, &value, 1);
    expected.sum += value;
    next = address + 1;
  }
  return expected;
}

void expect_summary(const std::string& name, const std::string& text, const address_model& model) {
  file_summary summary;
  ASSERT_EQ(summarize_bytes(text.data(), text.size(), *find_format('I'), summary), summary_result::summarized) << name;
  const file_summary expected = summarize_model(model);
  // The loop below indexes both lists by the expected count, so a difference in size has to end
  // the check here.
  ASSERT_EQ(summary.runs.size(), expected.runs.size()) << name;
  for (std::size_t i = 0; i < expected.runs.size(); ++i) {
    EXPECT_EQ(summary.runs[i].lowest, expected.runs[i].lowest) << name << " run " << i;
    EXPECT_EQ(summary.runs[i].highest, expected.runs[i].highest) << name << " run " << i;
  }
  EXPECT_EQ(summary.sum, expected.sum) << name;
  EXPECT_EQ(summary.crc, expected.crc) << name;
}

TEST(file_summary, runs_sum_and_crc_equal_those_of_the_address_space) {
  const std::string a = random_bytes(0x300, 1);
  const std::string b = random_bytes(0x40, 2);
  const std::string c = random_bytes(0x25, 3);
  // The pieces refer to the strings above instead of copying them, so a, b and c must outlive the
  // table.
  struct piece {
    full_address address;
    const std::string& bytes;
  };
  // In the second row b at 3FF overwrites the last byte of a and carries its run on to 43E, c at
  // 120 falls inside a, and c at 1040 follows straight on b at 1000. That leaves two runs, 100 to
  // 43E and 1000 to 1064. In the third row a is stored last and covers all of b, leaving one run
  // across 10000000.
  const struct {
    const char* name;
    std::vector<piece> pieces;  // in file order
  } cases[] = {
      {"ascending, with gaps", {{0x100, a}, {0x1000, b}, {0x08000000, c}}},
      {"out of order and overlapping (one bit an offset)",
       {{0x1000, b}, {0x100, a}, {0x120, c}, {0x3FF, b}, {0x1040, c}}},
      {"across a window border, merged", {{0x10000000 - 0x20, b}, {0x0FFFFF00, a}}},
      {"flash and option bytes, windows apart", {{0x08000000, a}, {0x1FFFF800, b}}},
      {"the top of the address space", {{0xFFFFFFC0, b}, {0, c}, {0x7FFFFFF0, c}}},
  };
  for (const auto& row : cases) {
    std::string text;
    address_model model;
    for (const piece& p : row.pieces) {
      text += intel_at(p.address, p.bytes);
      store(model, p.address, p.bytes);
    }
    expect_summary(row.name, text + ":00000001FF\r\n", model);
  }
}

TEST(file_summary, counts_what_lies_beyond_4_gib_and_overwrites) {
  // The 16 bytes at FFFFFFF8 put eight below 4 GiB and eight beyond. With "ab" and "cd" that makes
  // 20 stores, of which 8 + 4 = 12 are placed. Address 1 is written twice, first b and then c,
  // hence one overwrite.
  const std::string text = extended(4, 0xFFFF) + intel(0xFFF8, std::string(16, '\x01')) + extended(4, 0) +
                           intel(0, "ab") + intel(1, "cd") + ":00000001FF\r\n";
  file_summary summary;
  ASSERT_EQ(summarize_bytes(text.data(), text.size(), *find_format('I'), summary), summary_result::summarized);
  EXPECT_EQ(summary.stores, 20u);
  EXPECT_EQ(summary.placed, 12u);
  EXPECT_EQ(summary.overwritten, 1u);
  ASSERT_EQ(summary.runs.size(), 2u);
  // The upper run stops at the last 32-bit address instead of going on with the bytes beyond it.
  EXPECT_EQ(summary.runs[1].highest, 0xFFFFFFFFu);
}

TEST(file_summary, a_record_without_data_above_the_data_is_its_extent) {
  const std::string text = intel(0x10, "ab") + intel(0x80, "") + ":00000001FF\r\n";
  file_summary summary;
  ASSERT_EQ(summarize_bytes(text.data(), text.size(), *find_format('I'), summary), summary_result::summarized);
  // The empty record at 80 lies above the last data byte at 11, so it sets the extent and its line
  // is remembered, while the run still ends at 11.
  EXPECT_EQ(summary.extent_end, 0x80u);
  EXPECT_EQ(summary.extent_line, 2u);
  ASSERT_EQ(summary.runs.size(), 1u);
  EXPECT_EQ(summary.runs[0].highest, 0x11u);
}

}  // namespace
