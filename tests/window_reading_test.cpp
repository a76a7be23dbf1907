// Readings in a window: every byte placed by its full address, stored at
// its address less the base when it lies inside the window, else dropped
// and counted; the extent raised only by records that reach into the
// window; the lowest data address found by a first reading.
#include <gtest/gtest.h>

#include "reader_run.h"
#include "record_text.h"

namespace {

using namespace record_text;
using namespace std::string_literals;

// The s suffix keeps the leading zero byte, which a plain C string would end at. No two bytes are
// alike, so a case that expects substr(8), starting at 0x88, fails if the reader stores the wrong
// half of a record.
const std::string sixteen = "\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF"s;

// Sets the request's last member to true; a default window_request{} stands for a reading without
// a window in the tests below.
window_request window(full_address base, std::uint32_t length) { return {base, length, true}; }

// One reading and what it must leave behind. The extent is counted from the window's base, not
// from address 0. Only bytes.size() bytes at offset are compared, so a case with empty bytes
// checks just the extent and the dropped count.
struct window_case {
  const char* name;
  char letter;
  std::string text;
  window_request window;
  std::uint32_t extent;
  std::uint64_t dropped;
  std::uint32_t offset;  // where bytes are expected in the image
  std::string bytes;
};

// A record at 0xF8 with 16 bytes and the base 0x100 shows the sums: 0xF8-0xFF are dropped (8),
// 0x100-0x107 land at offset 0, and the extent is 8. The first two cases read the same text and
// check one half each: bytes 0-7 go to 0x1FFF8, offset 0xFFF8, and bytes 8-15 wrap to 0x10000,
// offset 0. A count 00 record at 0x40 with the base 0x10 raises the extent to 0x30 though it
// stores nothing. In the S7 and S8 cases the expected zero at offset 1 is the fill, which shows
// that the record after the end record was not stored.
const std::vector<window_case> placement_cases = {
    // 02: byte i at U + ((O + i) mod 65,536); for the extent the record ends at the segment's end.
    {"02 record wraps inside its segment", 'I', extended(2, 0x1000) + intel(0xFFF8, sixteen), window(0x10000, 0x10000),
     0x10000, 0, 0, sixteen.substr(8)},
    {"02 record's first half at the segment end", 'I', extended(2, 0x1000) + intel(0xFFF8, sixteen),
     window(0x10000, 0x10000), 0x10000, 0, 0xFFF8, sixteen.substr(0, 8)},
    // 04: byte i at U + O + i, across the 64 KB boundary.
    {"04 record crosses a 64 KB boundary", 'I', extended(4, 0x0001) + intel(0xFFF8, sixteen), window(0x10000, 0x20000),
     0x10008, 0, 0xFFF8, sixteen},
    {"04 records at 0x08000000", 'I', extended(4, 0x0800) + intel(0x0010, sixteen) + intel(0, "\x5A"s),
     window(0x08000000, 0x100), 0x20, 0, 0, "\x5A"s},
    {"record across the window's end", 'I', intel(0x08, sixteen), window(0, 0x10), 0x10, 8, 8, sixteen.substr(0, 8)},
    {"record across the base", 'I', intel(0xF8, sixteen), window(0x100, 0x100), 8, 8, 0, sixteen.substr(8)},
    {"record wholly below the base raises nothing", 'I', intel(0, sixteen), window(0x100, 0x100), 0, 16, 0, ""},
    {"record wholly above the window raises nothing", 'I', intel(0x20, sixteen) + intel(0, "\x01"s), window(0, 0x10), 1,
     16, 0, "\x01"s},
    {"count 00 record inside raises the extent", 'I', intel(0x40, ""), window(0x10, 0x100), 0x30, 0, 0, ""},
    {"S2 record", 'M', s_record('2', 0x123456, sixteen, 6), window(0x123450, 0x20), 0x16, 0, 6, sixteen},
    {"S3 record", 'M', s_record('3', 0x08000000, sixteen, 8), window(0x08000000, 0x10), 0x10, 0, 0, sixteen},
    {"S1 records too", 'M', s_record('1', 0x1000, sixteen), window(0x1008, 0x10), 8, 8, 0, sixteen.substr(8)},
    {"S7 ends the read", 'M', s_record('3', 0, "\x01"s, 8) + "S70500000000FA\r\n" + s_record('3', 1, "\x02"s, 8),
     window(0, 0x10), 1, 0, 0, "\x01\x00"s},
    {"S8 ends the read", 'M', s_record('2', 0, "\x01"s, 6) + "S804000000FB\r\n" + s_record('2', 1, "\x02"s, 6),
     window(0, 0x10), 1, 0, 0, "\x01\x00"s},
    {"record without data ends where it starts", 'M', "S1020010ED\r\n" + s_record('1', 0, "\x01"s), window(0, 0x100),
     0x10, 0, 0, "\x01"s},
    // A window that ends at 2^32 holds 16 bytes here; bytes at 2^32 and above lie in no window.
    {"window ending at 2^32", 'M', s_record('3', 0xFFFFFFF8, sixteen, 8), window(0xFFFFFFF0, 0x10000), 0x10, 8, 8,
     sixteen.substr(0, 8)},
    {"04 record past 2^32", 'I', extended(4, 0xFFFF) + intel(0xFFF8, sixteen), window(0xFFFFFFF0, 0x10), 0x10, 8, 8,
     sixteen.substr(0, 8)},
    {"Tektronix at its addresses", 'T', tektronix(0x1000, sixteen), window(0x1004, 0x100), 12, 4, 0, sixteen.substr(4)},
    {"TI tagged at its addresses", 'X', tagged("91000B1234B5678"), window(0x1001, 0x100), 3, 1, 0, "\x34\x56\x78"s},
    {"straight hex from 0", 'S', "11\r\n22\r\n33\r\n", window(1, 0x100), 2, 1, 0, "\x22\x33"s},
    {"ZK40 at its addresses", 'D', "0100: 11 22 %\r\n0000: 33 %\r\n", window(0x101, 0x10), 1, 2, 0, "\x22"s},
};

TEST(window_reading, bytes_lie_at_their_full_address_less_the_base) {
  for (const auto& c : placement_cases) {
    const auto run = run_format(c.letter, c.text, fill_zero, c.window);
    EXPECT_EQ(run.extent, c.extent) << c.name;
    EXPECT_EQ(run.image->dropped, c.dropped) << c.name;
    EXPECT_EQ(run.bytes(c.offset, c.bytes.size()), c.bytes) << c.name;
    // Both counters must stay 0: in a window, 02 and 04 records give full addresses, and S2 and S3
    // records are stored, not passed over.
    EXPECT_EQ(run.notes.extended_address_stores, 0u) << c.name;
    EXPECT_EQ(run.notes.passed_over_records, 0u) << c.name;
  }
}

TEST(window_reading, s2_and_s3_records_are_checked_as_s1_records_are) {
  std::string wrong = s_record('3', 0x100, "\x01\x02"s, 8);
  // Changes a checksum digit just before the line end. A 0 becomes 1 and anything else becomes 0,
  // so the digit differs whatever the checksum was and is still a hex digit, which keeps this a
  // checksum fault and not a bad field.
  wrong[wrong.size() - 3] = wrong[wrong.size() - 3] == '0' ? '1' : '0';
  // Ten characters are S2, two count digits and six address digits, so the record stops before its
  // data and checksum. It must count as a bad field and not as a second wrong checksum.
  const std::string cut = s_record('2', 0x200, "\x01\x02"s, 6).substr(0, 10) + "\r\n";
  const auto run = run_format('M', s_record('2', 0, "\x01"s, 6) + wrong + cut, fill_zero, window(0, 0x1000));
  EXPECT_EQ(run.notes.wrong_checksums.count, 1u);
  EXPECT_EQ(run.notes.wrong_checksums.first_line, 2u);
  EXPECT_EQ(run.notes.bad_fields.count, 1u);
  EXPECT_EQ(run.notes.bad_fields.first_line, 3u);
}

// The records end at 0x20, 0x10, 0x20, 0x50 and 0x19, in that order. The line is noted only when
// the extent grows, so a record that ends exactly at the present extent must not replace the
// earlier line.
TEST(window_reading, the_extent_remembers_the_first_record_that_reached_it) {
  const std::string text = intel(0x10, sixteen) + intel(0, sixteen) + intel(0x18, "\x01\x02\x03\x04\x05\x06\x07\x08"s) +
                           intel(0x40, sixteen) + intel(0x18, "\x01"s);
  const auto in_window = run_format('I', text, fill_zero, window(0, 0x20));
  EXPECT_EQ(in_window.extent, 0x20u);
  EXPECT_EQ(in_window.extent_line, 1u);  // 0x10 + 16 reached 0x20 first; later records only met it
  // Without a window the fourth record, dropped above as it starts at 0x40, beyond the window's
  // end, counts too: it ends at 0x50. The fifth, ending at 0x19, must not lower the extent.
  const auto without = run_format('I', text);
  EXPECT_EQ(without.extent, 0x50u);
  EXPECT_EQ(without.extent_line, 4u);
}

TEST(window_reading, the_data_addresses_of_every_store_are_noted_kept_or_dropped) {
  const std::string text = extended(4, 0x0800) + intel(0x10, sixteen) + extended(4, 0x0801) + intel(0xFFF0, sixteen);
  // The window holds only 0x08000000-0x0800001F, so the second record, at 0x0801FFF0, is dropped
  // there. Its last byte must still be noted as the highest address.
  for (const window_request& w : {window_request{}, window(0x08000000, 0x20)}) {
    const auto run = run_format('I', text, fill_zero, w);
    EXPECT_EQ(run.notes.data_addresses.lowest, 0x08000010u);
    EXPECT_EQ(run.notes.data_addresses.highest, 0x0801FFFFu);
  }
  // Without a window S2 and S3 records are passed over but noted too.
  const auto passed = run_format('M', s_record('2', 0x10000, "\x01\x02"s, 6) + s_record('1', 0x10, "\x03"s));
  EXPECT_EQ(passed.notes.data_addresses.lowest, 0x10u);
  EXPECT_EQ(passed.notes.data_addresses.highest, 0x10001u);
}

// Without a window the full addresses are noted as a window reading notes
// them, whatever the upper address did before, after or between records.
TEST(window_reading, the_data_addresses_are_noted_alike_with_and_without_a_window) {
  // The wrapping case shows why the kind of upper address matters even when it is 0: after 02 0000
  // a record at 0xFFF8 runs to 0xFFFF and goes on at 0, giving 0 and 0xFFFF, while with no 02
  // record the same one runs on to 0x10007. With no data byte at all, lowest stays at the largest
  // address and highest at 0, so lowest above highest means that nothing was noted.
  const struct {
    const char* name;
    std::string text;
    full_address lowest;
    full_address highest;
  } cases[] = {
      {"16-bit records only", intel(0x100, sixteen) + intel(0x10, "\x01"s) + intel(0x200, ""), 0x10, 0x10F},
      {"a record beyond 64 KB", intel(0x100, sixteen) + intel(0xFFF8, sixteen), 0x100, 0x10007},
      {"upper address 0 given", extended(4, 0) + intel(0x20, sixteen), 0x20, 0x2F},
      {"04 after 16-bit records", intel(0x100, sixteen) + extended(4, 1) + intel(0x10, "\x01"s), 0x100, 0x10010},
      {"lower 16-bit records after an 04",
       extended(4, 1) + intel(0x100, sixteen) + extended(4, 0) + intel(0x80, "\x01"s), 0x80, 0x1010F},
      {"an 04 record stored below the 16-bit records", intel(0x40, sixteen) + extended(4, 2) + intel(0x10, sixteen),
       0x40, 0x2001F},
      {"02 0000, a record that wraps", extended(2, 0) + intel(0x100, "\x01"s) + intel(0xFFF8, sixteen), 0, 0xFFFF},
      {"02 0000 after 16-bit records", intel(0x300, "\x01"s) + extended(2, 0) + intel(0x200, "\x01"s), 0x200, 0x300},
      {"count 00 records only", intel(0x100, "") + intel(0x10, ""), ~full_address{0}, 0},
  };
  for (const auto& c : cases) {
    const auto without = run_format('I', c.text);
    // The window is kept at 16 bytes so that nearly all the data falls outside it; the noted
    // addresses must not depend on what was kept.
    const auto in_window = run_format('I', c.text, fill_zero, window(0, 0x10));
    EXPECT_EQ(without.notes.data_addresses.lowest, c.lowest) << c.name;
    EXPECT_EQ(without.notes.data_addresses.highest, c.highest) << c.name;
    EXPECT_EQ(in_window.notes.data_addresses.lowest, c.lowest) << c.name;
    EXPECT_EQ(in_window.notes.data_addresses.highest, c.highest) << c.name;
  }
}

// Only data bytes count: the count 00 record at 0x08000000 and the ZK40 line with an address alone
// do not lower the result. In the 02 case the answer is 0x10000, where the bytes after the wrap
// land, and not the record's start at 0x1FFF8. A file without data gives 0.
TEST(window_reading, the_lowest_address_is_that_of_the_lowest_byte_stored) {
  const struct {
    char letter;
    std::string text;
    full_address lowest;
  } cases[] = {
      {'I', extended(4, 0x0800) + intel(0x0100, sixteen) + intel(0x0010, "\x01"s) + intel(0, ""), 0x08000010},
      {'I', extended(2, 0x1000) + intel(0xFFF8, sixteen), 0x10000},
      {'M', s_record('3', 0x80002000, sixteen, 8) + s_record('2', 0x400238, sixteen, 6), 0x400238},
      {'M', "S9030000FC\r\n", 0},
      {'X', tagged("91000B1234"), 0x1000},
      {'D', "0300: 11 %\r\n0200\r\n", 0x300},
  };
  for (const auto& c : cases) {
    line_source input = make_memory_line_source(c.text.data(), c.text.size());
    EXPECT_EQ(find_lowest_address(input, format_of(c.letter)), c.lowest) << c.letter << " " << c.text;
  }
}

TEST(window_reading, overwrites_count_at_image_offsets_in_runs_and_in_bits) {
  // Ascending runs need no bits; a store below their end turns them into bits.
  const std::string ascending = intel(0, sixteen) + intel(0x10, sixteen) + intel(0x40, sixteen);
  const auto runs = run_format('I', ascending, fill_zero, window(0, 0x1000000));
  EXPECT_FALSE(runs.image->written_by_bits);
  EXPECT_EQ(count_overwritten(*runs.image), 0u);
  // The record at 0x08 starts below 0x50, the end reached so far, which forces the change from
  // runs to bits. Its 16 bytes and the one at 0x48 all fall on written places, hence 17.
  const auto bits =
      run_format('I', ascending + intel(0x08, sixteen) + intel(0x48, "\x01"s), fill_zero, window(0, 0x1000000));
  EXPECT_TRUE(bits.image->written_by_bits);
  EXPECT_EQ(count_overwritten(*bits.image), 17u);  // 0x08-0x17 and 0x48
  // 0x4F was stored before the change to bits, so the earlier runs must be carried over into them.
  // 0x20 lies in the gap 0x20-0x3F, which must stay unwritten.
  EXPECT_TRUE(is_written(*bits.image, 0x4F));
  EXPECT_FALSE(is_written(*bits.image, 0x20));
}

}  // namespace
