// What each reader counts for the warnings: the overwrites, the extended
// address records, the passed-over S2 and S3 records, wrong checksums,
// fields cut short or of no hex digits, unknown TI tags and the lack of any
// data, with the line of the first. Records are built with their true
// checksums, so one changed digit is all that makes a case.
#include <gtest/gtest.h>

#include <cstdio>

#include "reader_run.h"
#include "record_text.h"

using namespace record_text;

namespace {

// Short texts are read in memory, and everything a reading counted is put into one string by
// counted and compared with the expected one. The tables hold an input and its expected string for
// each row, mostly made by with, which changes one entry of clean; expect_warning_cases runs a
// table through the reader of each row's letter. The remaining tests cover empty input, records of
// full length, the three kinds of line end and data behind an end record. Because whole strings
// are compared, a row also fails when a counter it does not mention moves.
std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Everything a run counted, in one line to compare with a literal.
std::string counted(const reader_run& run) {
  const auto& n = run.notes;
  auto lines = [](const counted_lines& c) { return std::to_string(c.count) + "@" + std::to_string(c.first_line); };
  return "dropped " + std::to_string(run.image->dropped) + ", overwritten " +
         std::to_string(count_overwritten(*run.image)) + ", extended " + std::to_string(n.extended_address_stores) +
         ", S2/S3 " + std::to_string(n.passed_over_records) + ", checksums " + lines(n.wrong_checksums) + ", fields " +
         lines(n.bad_fields) + ", tags " + lines(n.unknown_tag_lines) +
         (image_has_stores(*run.image) ? "" : ", no data");
}

// It has to stand above the tables: they call with while they are initialized, and objects in one
// source file are initialized in the order of their definition.
const std::string clean = "dropped 0, overwritten 0, extended 0, S2/S3 0, checksums 0@0, fields 0@0, tags 0@0";

struct warning_case {
  const char* name;
  char letter;
  std::string text;
  std::string counted;
};

// Replaces the entry that starts with the first word of change, up to the next comma.
// with("extended 18") turns "extended 0" into "extended 18"; tags is the last entry and has no
// comma, so there the replacement runs to the end. Rows that change two entries write the whole
// string out.
std::string with(const std::string& change) {
  std::string expected = clean;
  const std::string key = change.substr(0, change.find(' '));
  const std::size_t at = expected.find(key);
  const std::size_t end = expected.find(',', at);
  return expected.replace(at, end == std::string::npos ? std::string::npos : end - at, change);
}

using namespace std::string_literals;
// The s suffix keeps the length of the literal; converted from a plain C string it would end at
// its first byte, 00.
const std::string sixteen = "\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF"s;
const std::string eof = ":00000001FF\r\n";

const std::vector<warning_case> intel_cases = {
    {"clean records", 'I', intel(0, sixteen) + intel(16, sixteen) + eof, clean},
    {"an ATmega2560 bootloader after an 02 record of 1000", 'I',
     extended(2, 0x1000) + intel(0xF000, sixteen) + intel(0xF010, "\x01\x02") + eof, with("extended 18")},
    {"PIC18 configuration after an 04 record of 0030, over the reset vector", 'I',
     intel(0, sixteen) + extended(4, 0x0030) + intel(0, "\x01\x02\x03\x04\x05\x06\x07\x08") + eof,
     "dropped 0, overwritten 8, extended 8, S2/S3 0, checksums 0@0, fields 0@0, tags 0@0"},
    {"a single STM32-style 04 record of 0800", 'I', extended(4, 0x0800) + intel(0, sixteen) + intel(16, sixteen) + eof,
     with("extended 32")},
    {"an 04 record of 0000 places bytes where they belong", 'I', extended(4, 0) + intel(0, sixteen) + eof, clean},
    {"an 02 record back to 0 ends the count", 'I',
     extended(2, 0x1000) + intel(0, "\x01") + extended(2, 0) + intel(1, "\x02") + eof, with("extended 1")},
    {"dropped bytes after an extended record count as well", 'I', extended(4, 1) + intel(0xFFF0, sixteen + sixteen),
     "dropped 16, overwritten 0, extended 32, S2/S3 0, checksums 0@0, fields 0@0, tags 0@0"},
    {"a wrong checksum on line 7 of a long file", 'I',
     repeated(intel(0, sixteen), 6) + ":10000000" + data_digits(sixteen) + "F9\r\n" + repeated(intel(0, sixteen), 30),
     "dropped 0, overwritten 576, extended 0, S2/S3 0, checksums 1@7, fields 0@0, tags 0@0"},
    {"a record cut short", 'I', intel(0, "\x01") + ":10001000" + data_digits("\x01\x02\x03") + "\r\n",
     with("fields 1@2")},
    {"a foreign character in a field", 'I', ":01000000G1EE\r\n:0100010041BD\r\n", with("fields 1@1")},
    {"foreign characters in the count and in the address", 'I',
     intel(0, "\x01") + ":G100000001FE\r\n" + ":010G000001FE\r\n" + intel(1, "\x02"),
     "dropped 0, overwritten 1, extended 0, S2/S3 0, checksums 0@0, fields 2@2, tags 0@0"},  // "0G00" is address 0
    {"a third write to an address counts 2", 'I', intel(0, "\x01") + intel(0, "\x02") + intel(0, "\x03"),
     with("overwritten 2")},
    {"records after the end of file are not checked", 'I', intel(0, "\x01") + eof + ":0100000000FF\r\n", clean},
    {"a file of S-records has no data for this format", 'I', s_record('1', 0, sixteen), clean + ", no data"},
    {"an empty file", 'I', "", clean + ", no data"},
    {"CR-only line ends keep their numbers", 'I', ":0100000001FE\r:0100010002AA\r", with("checksums 1@2")},
};

// These rows read without a window, where S2 and S3 records are only counted, so a file of nothing
// else has no data. The last argument of s_record is the number of address digits, 6 for S2 and 8
// for S3. The count byte covers 2 address bytes and the checksum, which makes 3 the least for an
// S1. In the checksum row 04 + 00 + 01 + 02 = 07, whose complement is F8, not F7.
const std::vector<warning_case> motorola_cases = {
    {"clean records", 'M', "S00600004844521B\r\n" + s_record('1', 0, sixteen) + "S9030000FC\r\n", clean},
    {"a file of S2 records only", 'M', s_record('2', 0x10000, sixteen, 6) + s_record('2', 0x10010, sixteen, 6),
     with("S2/S3 2") + ", no data"},
    {"S1 records after S2 and S3 records", 'M',
     s_record('2', 0x10000, sixteen, 6) + s_record('3', 0x20000, sixteen, 8) + s_record('1', 0, sixteen),
     with("S2/S3 2")},
    {"S2 records after the S9 are not counted", 'M',
     s_record('1', 0, "\x01") + "S9030000FC\r\n" + s_record('2', 0, "\x01", 6), clean},
    {"a wrong checksum", 'M', s_record('1', 0, "\x01") + "S104000102F7\r\n", with("checksums 1@2")},
    {"a count below 3", 'M', "S1020000FD\r\n" + s_record('1', 0, "\x01"), with("fields 1@1")},
    {"a record cut short", 'M', "S1130000" + data_digits("\x01\x02") + "\r\n", with("fields 1@1")},
    {"leading spaces are passed over", 'M', "   " + s_record('1', 0, "\x01"), clean},
    {"a file of Intel records has no data for this format", 'M', intel(0, sixteen), clean + ", no data"},
};

// Checksums here add up hex digits, not bytes. Address 0001 and count 01 give 0 + 0 + 0 + 1 + 0 +
// 1 = 02, and the data 41 gives 4 + 1 = 05; the rows with 03 and 06 are each off by one. A record
// with both wrong counts as one.
const std::vector<warning_case> tektronix_cases = {
    {"clean records, a count of 0 among them", 'T',
     tektronix(0, sixteen) + tektronix(0x2000, "") + tektronix(16, "\x01"), clean},
    {"a wrong header checksum", 'T', tektronix(0, "\x01") + "/0001010341" + "05\r\n", with("checksums 1@2")},
    {"a wrong data checksum", 'T', tektronix(0, "\x01") + "/000101024106\r\n", with("checksums 1@2")},
    {"both checksums wrong count once", 'T', "/000101034106\r\n", with("checksums 1@1")},
    {"a record cut short", 'T', "/00010102" + std::string("41") + "\r\n", with("fields 1@1")},
    {"a header of no hex digits", 'T', "/00G10100\r\n", with("fields 1@1")},
};

const std::vector<warning_case> ti_cases = {
    {"clean lines", 'X', tagged("K0000PROGNAME 90100B1234B5678*9A") + tagged("B0102") + ":\r\n", clean},
    {"a relocatable line stops at its first unknown tag", 'X',
     tagged("90100B1234") + tagged("A0010C0020B5678") + ":\r\n", with("tags 1@2")},
    {"a ':' after the first position is no tag", 'X', "90000B1234:\r\n", with("tags 1@1")},
    {"a line without F ends quietly at its line end or a blank", 'X', "90000B1234\r\nB5678 x\r\n", clean},
    {"a wrong checksum on line 3, each 7 tag counted", 'X',
     tagged("90000B1234") + tagged("B5678") + "B9ABC7FFFF7FFFFF\r\n", with("checksums 2@3")},
    {"a B tag of no hex digits", 'X', tagged("90000B12G4") + tagged("B1234"), with("fields 1@1")},
    {"a 7 tag cut short", 'X', "90000B12347AB\r\n", with("fields 1@1")},
    {"a 9 tag without data has no data", 'X', tagged("98000"), clean + ", no data"},
};

const std::vector<warning_case> straight_cases = {
    {"clean lines", 'S', "*comment\r\n12\r\n3F remark\r\n/\r\nzz\r\n", clean},
    {"one digit and an empty line", 'S', "12\r\n7\r\n\r\n34\r\n", with("fields 2@2")},
    {"CR-only line ends", 'S', "12\r3G\r", with("fields 1@2")},
};

// Only lines with a ':' are checked. In "123%" the pairs are 12 and 3%, so the terminator is taken
// for a digit and the field is bad. A ':' within the first four columns spoils the address, and
// such a line counts once even if a second ':' follows.
const std::vector<warning_case> zk40_cases = {
    {"clean lines", 'D', "0000: 01 02 03 %\r\n  0010:AABB*\r\n0200\r\n", clean},
    {"a pair of no hex digits", 'D', "0000: 01 %\r\n0010: 1G %\r\n", with("fields 1@2")},
    {"a pair that swallows the terminator", 'D', "0000: 123% %\r\n", with("fields 1@1")},
    {"an address of no hex digits", 'D', "12  : 34 %\r\n", with("fields 1@1")},
    {"a line without ':' is not checked", 'D', "12\r\n0000: 01 %\r\n", clean},
    {"a monitor dump's ': 12 34' lines, their first ':' inside the address field", 'D',
     "0300: A9 00 %\r\n: 12 34\r\n  : 56\r\n", with("fields 2@2")},
    {"a ':' inside the address field and one after it count once", 'D', "12:3: 45 %\r\n", with("fields 1@1")},
};

void expect_warning_cases(const std::vector<warning_case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(counted(run_format(c.letter, c.text)), c.counted) << c.letter << ": " << c.name;
  }
}

TEST(reader_warnings, intel) { expect_warning_cases(intel_cases); }
TEST(reader_warnings, motorola_s1) { expect_warning_cases(motorola_cases); }
TEST(reader_warnings, tektronix) { expect_warning_cases(tektronix_cases); }
TEST(reader_warnings, ti_tagged) { expect_warning_cases(ti_cases); }
TEST(reader_warnings, straight) { expect_warning_cases(straight_cases); }
TEST(reader_warnings, zk40) { expect_warning_cases(zk40_cases); }

// Runs over the format table itself, so a format added there is covered without a change here.
TEST(reader_warnings, an_empty_file_has_no_data_in_every_format) {
  for (const auto& format : hex_formats) {
    EXPECT_EQ(counted(run_reader(format.reader, "")), clean + ", no data") << format.letter;
  }
}

// The largest records each format allows: the S1 count byte includes 2 address bytes and the
// checksum, so 252 + 3 = 255 is its limit, while the Intel and Tektronix counts cover the data
// alone and reach 255.
TEST(reader_warnings, records_of_252_and_255_bytes_are_read_whole_and_check_out) {
  std::string bytes;
  // The cast keeps the low 8 bits, so 37 * 7 = 259 becomes 3. As 7 is odd, the 255 bytes all
  // differ, and a byte read from the wrong place shows.
  for (int i = 0; i < 255; ++i) bytes += static_cast<char>(i * 7);
  const struct {
    char letter;
    std::string text;
    std::size_t length;
  } cases[] = {
      {'I', intel(0, bytes), 255},
      {'M', s_record('1', 0, bytes.substr(0, 252)), 252},
      {'T', tektronix(0, bytes.substr(0, 252)), 252},
      {'T', tektronix(0, bytes), 255},
  };
  for (const auto& c : cases) {
    const auto run = run_format(c.letter, c.text);
    EXPECT_EQ(run.extent, c.length) << c.letter;
    EXPECT_EQ(run.bytes(0, c.length), bytes.substr(0, c.length)) << c.letter;
    EXPECT_EQ(counted(run), clean) << c.letter;
  }
}

// The same file with its line ends as LF, CR LF and CR alone.
TEST(reader_warnings, a_file_with_cr_only_line_ends_reads_as_its_lf_twin_in_every_format) {
  const struct {
    char letter;
    std::string text;  // lines ended by CR LF
  } cases[] = {
      {'I', intel(0, sixteen) + intel(0x20, "\x01\x02") + ":0100300001CF\r\n" + eof},
      {'M', s_record('1', 0, sixteen) + s_record('1', 0x20, "\x01\x02") + "S1040030010A\r\n" + "S9030000FC\r\n"},
      {'T', tektronix(0, sixteen) + tektronix(0x20, "\x01\x02") + "/00300100\r\n"},
      {'X', tagged("90000B1234") + tagged("B5678*9A") + "Q\r\n" + ":\r\n"},
      {'S', "12\r\n*c\r\n3\r\n45\r\n/\r\n"},
      {'D', "0000: 12 34 %\r\n0010: 5 %\r\n"},
  };
  for (const auto& c : cases) {
    const auto crlf = run_format(c.letter, c.text);
    std::string lf = c.text, cr = c.text;
    // Removing the CR of each pair leaves LF alone; the next loop removes the LF and leaves CR
    // alone. Each erase breaks one pair, so both loops end.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    for (std::size_t at; (at = cr.find("\r\n")) != std::string::npos;) cr.erase(at + 1, 1);
    for (const std::string& twin : {lf, cr}) {
      const auto run = run_format(c.letter, twin);
      EXPECT_EQ(run.extent, crlf.extent) << c.letter;
      EXPECT_EQ(image_contents(*run.image), image_contents(*crlf.image)) << c.letter;
      EXPECT_EQ(counted(run), counted(crlf)) << c.letter;
    }
    // Guards the table: if a text counted nothing, its twins would agree on 0@0 and a wrong line
    // number would pass unseen.
    EXPECT_NE(counted(crlf), clean) << c.letter << ": each file holds one thing to warn about";
  }
}

// Two files joined with cat: the reading ends at the first end record, as
// it always did, and counts the data records it did not read.
TEST(reader_warnings, data_records_after_the_end_record_are_counted_with_its_line) {
  const std::string s9 = "S9030000FC\r\n";
  // It starts at 0 like a reading without a window, so all rows can expect the same extent and
  // first byte.
  const window_request window{0, 0x10000, true};
  const struct {
    const char* name;
    char letter;
    bool in_window;
    std::string text;
    std::uint64_t records_after_end, end_line;
  } cases[] = {
      {"two Intel files", 'I', false, intel(0, "\x01") + eof + intel(0x10, "\x02") + intel(0x20, "\x03") + eof, 2, 2},
      {"only data records count", 'I', false,
       intel(0, "\x01") + eof + extended(4, 1) + "junk\r\n" + intel(3, "", 5) + "  :0100400004BB\r\n", 1, 2},
      {"Intel, in a window", 'I', true, intel(0, "\x01") + eof + intel(0x10, "\x02"), 1, 2},
      {"nothing after the end record", 'I', false, intel(0, "\x01") + eof, 0, 2},
      {"no end record", 'I', false, intel(0, "\x01"), 0, 0},
      {"S1 after S9", 'M', false,
       s_record('1', 0, "\x01") + s9 + s_record('1', 0x10, "\x02") + s_record('2', 0x10, "\x02", 6), 1, 2},
      {"S1, S2 and S3 after S9, in a window", 'M', true,
       s_record('1', 0, "\x01") + s9 + s_record('1', 0x10, "\x02") + s_record('2', 0x10, "\x02", 6) +
           s_record('3', 0x10, "\x02", 8),
       3, 2},
      {"after an S7 that ends a window reading", 'M', true,
       s_record('3', 0, "\x01", 8) + "S70500000000FA\r\n" + s_record('3', 0x10, "\x02", 8), 1, 2},
  };
  for (const auto& c : cases) {
    const auto run = run_format(c.letter, c.text, fill_zero, c.in_window ? window : window_request{});
    EXPECT_EQ(run.notes.records_after_end, c.records_after_end) << c.name;
    EXPECT_EQ(run.notes.end_record_line, c.end_line) << c.name;
    EXPECT_EQ(run.extent, 1u) << c.name;  // nothing after the end record was read
    EXPECT_EQ(run.at(0), 1) << c.name;
  }
}

}  // namespace
