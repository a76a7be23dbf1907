// The production edits of a read image and the option values that ask for
// them. Expected values are the bytes srec_cat's filters append to the
// bytes 01..08 (-crc32-l-e, -STM32, -checksum-positive-l-e, with -fill
// first for a range it would otherwise leave with holes), which Python's
// zlib.crc32 and sum agree with; the program tests ask the peers live.
#include "image_edits.h"

#include <gtest/gtest.h>

#include <cstring>

#include "reader_run.h"
#include "record_text.h"

namespace {

using namespace record_text;
using namespace std::string_literals;

// The eight data bytes of the edit cases. The s suffix used in this file keeps zero bytes inside a
// literal, where a plain C string would end.
const std::string one_to_eight = "\x01\x02\x03\x04\x05\x06\x07\x08"s;

TEST(image_edits, option_values_are_taken_or_refused_whole) {
  struct value_case {
    // A parser returns a null pointer when it takes the value and a non-null one when it refuses
    // it; the table compares just that.
    const char* (*parse)(const std::string&, edit_settings&);
    std::string value;
    bool taken;
  };
  // Ends of ranges are inclusive, so 0x100,0x100 is one byte. Addresses may carry 0x but the bytes
  // of --set may not, and 512 digits, or 256 bytes, are still taken. For a lane N,K,W the bytes K
  // to K + W - 1 must exist in N, with W 1 if left out: 4,2,2 uses bytes 2 and 3, while 4,3,2
  // would need a byte 4.
  const value_case cases[] = {
      {parse_exclude_value, "100,1FF", true},
      {parse_exclude_value, "0x100,0x100", true},
      {parse_exclude_value, "200,1FF", false},  // FROM above TO
      {parse_exclude_value, "100", false},
      {parse_exclude_value, "100,1FF,3", false},
      {parse_set_value, "1234,00001234", true},
      {parse_set_value, "0," + std::string(512, 'A'), true},
      {parse_set_value, "0," + std::string(514, 'A'), false},  // 257 bytes
      {parse_set_value, "1234,123", false},                    // half a byte
      {parse_set_value, "1234,0x12", false},
      {parse_set_value, "1234,", false},
      {parse_set_value, "12G4,12", false},
      {parse_crc_value, "crc32,7FFC", true},
      {parse_crc_value, "stm32,0x0800FFFC,08000000,0800FFFB", true},
      {parse_crc_value, "sum16be,7FFE", true},
      {parse_crc_value, "CRC32,7FFC", false},
      {parse_crc_value, "crc16,7FFC", false},
      {parse_crc_value, "crc32", false},
      {parse_crc_value, "crc32,10,0", false},    // FROM without TO
      {parse_crc_value, "crc32,10,8,0", false},  // FROM above TO
      {parse_swap_value, "2", true},
      {parse_swap_value, "4", true},
      {parse_swap_value, "3", false},
      {parse_swap_value, "8", false},
      {parse_lane_value, "2,1", true},
      {parse_lane_value, "4,2,2", true},
      {parse_lane_value, "8,0,8", true},
      {parse_lane_value, "2,2", false},    // K beyond N
      {parse_lane_value, "4,3,2", false},  // K + W beyond N
      {parse_lane_value, "3,0", false},
      {parse_lane_value, "16,0", false},
      {parse_lane_value, "4,0,0", false},
      {parse_lane_value, "4", false},
  };
  for (const auto& c : cases) {
    edit_settings edits;
    EXPECT_EQ(c.parse(c.value, edits) == nullptr, c.taken) << c.value;
  }
}

TEST(image_edits, set_bytes_are_taken_as_written) {
  edit_settings edits;
  ASSERT_EQ(parse_set_value("1234,00001234", edits), nullptr);
  ASSERT_EQ(parse_set_value("0,FF", edits), nullptr);
  // A second --set is added and does not replace the first. The digits are a row of bytes and not
  // a number, so the leading zeros of 00001234 remain as two bytes.
  ASSERT_EQ(edits.sets.size(), 2U);
  EXPECT_EQ(edits.sets[0].at, 0x1234U);
  EXPECT_EQ(edits.sets[0].bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x12, 0x34}));
}

TEST(image_edits, check_values_are_those_of_the_peers) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(one_to_eight.data());
  EXPECT_EQ(compute_check_value(check_kind::crc32, bytes, 8, 0xFF), 0x3FCA88C5U);  // c5 88 ca 3f
  EXPECT_EQ(compute_check_value(check_kind::stm32, bytes, 8, 0xFF), 0xA3141BDAU);  // da 1b 14 a3
  EXPECT_EQ(compute_check_value(check_kind::sum16, bytes, 8, 0xFF), 0x24U);        // 24 00
  // Six bytes: the last word completed with the fill (srec_cat -fill first).
  EXPECT_EQ(compute_check_value(check_kind::stm32, bytes, 6, 0xFF), 0x67B97D43U);
  EXPECT_EQ(compute_check_value(check_kind::stm32, bytes, 6, 0x00), 0x5FF5C445U);
  // 258 times 255 is 65790, or 100FE, and the sum keeps the low 16 bits.
  const std::vector<std::uint8_t> ones(0x102, 0xFF);
  EXPECT_EQ(compute_check_value(check_kind::sum16, ones.data(), ones.size(), 0), 0x00FEU);  // modulo 2^16
}

// An image of a window with data written at offset, as a reading leaves it.
struct edited_image {
  image_buffer image;
  // Number of bytes that count as output, from the start of the window. edit_image starts from it
  // and changes it when a checksum lands past the data or a lane keeps only some bytes.
  std::uint32_t length = 0;
  edit_report report;
  edit_status status = edit_status::edited;

  std::string output() const { return {reinterpret_cast<const char*>(image.bytes.get()), length}; }
};

edited_image edit(std::uint32_t base, std::uint32_t size, const std::string& data, std::uint32_t offset,
                  const std::vector<std::string>& options, bool pad = false) {
  edited_image edited;
  // The window is filled with FF before the data go in, and the same FF is handed to edit_image
  // later, so gaps and bytes added at the end agree.
  EXPECT_TRUE(allocate_image(edited.image, base, size, 0xFF));
  std::memcpy(edited.image.bytes.get() + offset, data.data(), data.size());
  // The copy above bypasses the image's own record of what was stored. Without this mark the edits
  // could not tell data from fill when they count replaced data bytes.
  mark_written(edited.image, offset, static_cast<std::uint32_t>(data.size()));
  edited.length = pad ? size : offset + static_cast<std::uint32_t>(data.size());
  edit_settings edits;
  for (const std::string& option : options) {
    const std::size_t equals = option.find('=');
    const std::string name = option.substr(0, equals);
    const std::string value = option.substr(equals + 1);
    const char* problem = name == "--set"    ? parse_set_value(value, edits)
                          : name == "--crc"  ? parse_crc_value(value, edits)
                          : name == "--swap" ? parse_swap_value(value, edits)
                                             : parse_lane_value(value, edits);
    EXPECT_EQ(problem, nullptr) << option;
  }
  edited.status = edit_image(edited.image, edited.length, 0xFF, edits, edited.report);
  return edited;
}

std::string messages_of(const edit_report& report) {
  std::string lines;
  for (const edit_message& message : report.messages) lines += (message.warning ? "W " : "N ") + message.text;
  return lines;
}

TEST(image_edits, edits_give_the_bytes_and_say_what_they_did) {
  struct edit_case {
    const char* name;
    std::vector<std::string> options;
    bool pad;
    std::string output;
    std::string messages;
  };
  const std::string ff4 = "\xFF\xFF\xFF\xFF"s;
  // Without a range a checksum covers the window from its start to the byte before its own
  // address, gaps included: at 100A that is 1000 to 1009, 36 from the data and 2 times 255 from
  // the fill, 546 or 0222. At 1006 it covers 1 to 6, 21 or 0015. With --set=1007,AABB one byte
  // falls on data and one on fill, so the note counts 1.
  const edit_case cases[] = {
      {"crc32 at the end of a padded window",
       {"--crc=crc32,100C"},
       true,
       one_to_eight + ff4 + "\x0A\xB9\x39\xD6"s,
       "N Note: crc32 of 00001000-0000100B is D639B90A, stored at 0000100C\n"},
      {"crc32 over FROM,TO, big-endian",
       {"--crc=crc32be,1008,1000,1007"},
       false,
       one_to_eight + "\x3F\xCA\x88\xC5"s,
       "N Note: crc32be of 00001000-00001007 is 3FCA88C5, stored at 00001008\n"},
      {"stm32 over a range no multiple of 4",
       {"--crc=stm32,1008,1000,1005"},
       false,
       one_to_eight + "\x43\x7D\xB9\x67"s,
       "N Note: 2 fill bytes completed the last word\n"
       "N Note: stm32 of 00001000-00001005 is 67B97D43, stored at 00001008\n"},
      {"sum16 beyond the extent: fill between",
       {"--crc=sum16be,100A"},
       false,
       one_to_eight + "\xFF\xFF\x02\x22"s,
       "N Note: sum16be of 00001000-00001009 is 0222, stored at 0000100A\n"},
      {"sum16 over data: a warning",
       {"--crc=sum16,1006"},
       false,
       one_to_eight.substr(0, 6) + "\x15\x00"s,
       "N Note: sum16 of 00001000-00001005 is 0015, stored at 00001006\n"
       "W Warning: the sum16 at 00001006 replaced 2 data bytes\n"},
      {"set over data and fill, then the crc covers it",
       {"--set=1007,AABB", "--crc=crc32,100C"},
       false,
       one_to_eight.substr(0, 7) + "\xAA\xBB\xFF\xFF\xFF\x96\xBA\xA8\xC8"s,
       "N Note: --set at 00001007 replaced 1 data bytes\n"
       "N Note: crc32 of 00001000-0000100B is C8A8BA96, stored at 0000100C\n"},
      {"set over fill only says nothing", {"--set=100A,00"}, false, one_to_eight + "\xFF\xFF\x00"s, ""},
      {"swap 2", {"--swap=2"}, false, "\x02\x01\x04\x03\x06\x05\x08\x07"s, ""},
      {"swap 4 then lane 1 of 2", {"--lane=2,1", "--swap=4"}, false, "\x03\x01\x07\x05"s, ""},
      {"lane 1 of 4, two bytes wide", {"--lane=4,1,2"}, false, "\x02\x03\x06\x07"s, ""},
  };
  // Swap comes before lane even when the lane is given first. For --lane=2,1 --swap=4 the bytes
  // turn into 04 03 02 01 08 07 06 05, and places 1, 3, 5 and 7 of these give 03 01 07 05.
  for (const auto& c : cases) {
    const edited_image edited = edit(0x1000, 0x10, one_to_eight, 0, c.options, c.pad);
    EXPECT_EQ(edited.status, edit_status::edited) << c.name << ": " << edited.report.failure;
    EXPECT_EQ(edited.output(), c.output) << c.name;
    EXPECT_EQ(messages_of(edited.report), c.messages) << c.name;
  }
}

TEST(image_edits, an_odd_image_is_completed_once_for_each_word) {
  // Five bytes become six for the swap, 02 01 04 03 FF 05, and then eight for the lane, so two
  // notes appear. Bytes 0 and 4 are kept, 02 and FF, whose sum is 101.
  const edited_image swapped = edit(0, 0x10, "\x01\x02\x03\x04\x05"s, 0, {"--swap=2", "--lane=4,0"});
  EXPECT_EQ(swapped.output(), "\x02\xFF"s);  // 02 01 04 03 | FF 05 FF FF
  EXPECT_EQ(messages_of(swapped.report),
            "N Note: 1 fill bytes completed the last word\n"
            "N Note: 2 fill bytes completed the last word\n");
  EXPECT_EQ(swapped.report.after_writing, "Note: lane 0 of 4: 2 bytes, sum 00000101, crc32 5EED9FF0\n");
}

TEST(image_edits, a_padded_window_of_odd_length_is_completed_past_its_end) {
  // The window ends after 5 bytes but the swap needs 8, so the image must have room past the
  // window. The last word 05 FF FF FF is turned round to FF FF FF 05.
  const edited_image swapped = edit(0, 5, "\x01\x02\x03\x04\x05"s, 0, {"--swap=4"}, true);
  EXPECT_EQ(swapped.output(), "\x04\x03\x02\x01\xFF\xFF\xFF\x05"s);
}

TEST(image_edits, settings_the_window_cannot_hold_are_refused) {
  struct refusal_case {
    std::vector<std::string> options;
    std::string failure;
  };
  // The window's last address 100F is inclusive: four bytes at 100D would end at 1010. The order
  // of the checks shows in the text: with the range 1000 to 1010 the address 1008 also lies inside
  // the range, yet the message is about the range leaving the window.
  const refusal_case cases[] = {
      {{"--set=100F,AABB"}, "--set at 0000100F: 2 bytes do not fit in the window 00001000-0000100F!\n"},
      {{"--set=FFF,AA"}, "--set at 00000FFF: 1 bytes do not fit in the window 00001000-0000100F!\n"},
      {{"--crc=crc32,100D"}, "--crc at 0000100D: the crc32 does not fit in the window 00001000-0000100F!\n"},
      {{"--crc=crc32,1004,1000,1007"},
       "--crc at 00001004: the crc32 would lie inside the range 00001000-00001007 it covers!\n"},
      {{"--crc=sum16,FFF,1000,1007"}, "--crc at 00000FFF: the sum16 does not fit in the window 00001000-0000100F!\n"},
      {{"--crc=crc32,1008,1000,1010"},
       "--crc at 00001008: the range 00001000-00001010 does not fit in the window 00001000-0000100F!\n"},
      {{"--crc=crc32,1000"}, "--crc at 00001000: no byte of the window lies below it; give FROM,TO!\n"},
  };
  for (const auto& c : cases) {
    const edited_image edited = edit(0x1000, 0x10, one_to_eight, 0, c.options);
    EXPECT_EQ(edited.status, edit_status::refused) << c.options[0];
    EXPECT_EQ(edited.report.failure, c.failure);
  }
}

// --exclude, while the reading stores.
reader_run read_excluding(const std::string& text, const std::vector<excluded_range>& excluded,
                          const window_request& window, reader_function reader = read_intel) {
  reader_run run;
  line_source input = make_memory_line_source(text.data(), text.size());
  // The ranges go in after start_reading has prepared the image and before the reader runs,
  // because bytes are excluded as they are stored and not removed afterwards.
  EXPECT_TRUE(start_reading(*run.reading, window, fill_zero));
  exclude_ranges(run.reading->image, excluded);
  reader(input, *run.reading);
  run.extent = run.reading->extent;
  run.notes = run.reading->notes;
  return run;
}

TEST(image_edits, excluded_data_is_dropped_while_read_and_counted_once) {
  const std::string sixteen = "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"s;
  // The window holds 100 to 10F. Joined, the ranges cover 104 to 2003, which takes 12 bytes of the
  // first record, the one byte at 104 and 4 of the last. What is left of the last, 2004 to 200F,
  // falls to the window's own count.
  const std::string text = intel(0x100, sixteen) + intel(0x104, "\x99"s) + intel(0x2000, sixteen);
  const window_request window{0x100, 0x10, true};
  // Overlapping ranges are one; the bytes beyond the window there are excluded, not dropped by the window.
  const reader_run run = read_excluding(text, {{0x10C, 0x2003}, {0x104, 0x107}, {0x106, 0x10D}}, window);
  ASSERT_EQ(run.image->excluded.size(), 1U);
  EXPECT_EQ(run.image->excluded[0].first, 0x104U);
  EXPECT_EQ(run.image->excluded[0].last, 0x2003U);
  EXPECT_EQ(run.image->excluded[0].dropped, 12U + 1 + 4);
  EXPECT_EQ(run.image->dropped, 12U);  // 0x2004 to 0x200F
  // The second byte for 104 is excluded before it is stored, so it overwrites nothing.
  EXPECT_EQ(count_overwritten(*run.image), 0U);
  EXPECT_EQ(run.extent, 4U);  // the data kept ends at 0x104
  EXPECT_EQ(run.bytes(0, 8), sixteen.substr(0, 4) + "\x00\x00\x00\x00"s);
  EXPECT_EQ(run.notes.data_addresses.lowest, 0x100U);
  EXPECT_EQ(run.notes.data_addresses.highest, 0x200FU);
}

TEST(image_edits, every_reader_route_drops_excluded_data) {
  // The tagged reader's run of B tags takes a route of its own.
  const reader_run tagged =
      read_excluding("K0000PROG    90100B12ABB34CDB5678F\r\n", {{0x100, 0x101}}, {}, read_ti_tagged);
  // 12 AB at 100 and 101 are dropped, and the words after them keep their places at 102 and 104.
  EXPECT_EQ(tagged.bytes(0x100, 6), "\x00\x00\x34\xCD\x56\x78"s);
  EXPECT_EQ(tagged.image->excluded[0].dropped, 2U);
  // A dropped byte still uses up its address, so 33 stays at 2.
  const reader_run straight = read_excluding("11\n22\n33\n", {{1, 1}}, {}, read_straight);
  EXPECT_EQ(straight.bytes(0, 3), "\x11\x00\x33"s);
}

TEST(image_edits, the_lowest_address_is_that_of_the_data_kept) {
  const std::string text = intel(0x10, "\x01\x02"s) + intel(0x400, "\x03"s);
  line_source input = make_memory_line_source(text.data(), text.size());
  // 10 and 11 lie in the excluded range, so the record at 400 is the first that counts. The text
  // is Intel, so hex_formats[0] must be the entry that reads it.
  EXPECT_EQ(find_lowest_address(input, hex_formats[0], {{0, 0x3FF}}), 0x400U);
}

TEST(image_edits, a_file_wholly_excluded_leaves_no_stores) {
  // Both ends are inclusive, so this range covers the whole 32-bit address space; the extent then
  // stays 0 and the dropped bytes are still reported.
  const reader_run run = read_excluding(intel(0x10, "\x01\x02"s), {{0, 0xFFFFFFFF}}, {});
  EXPECT_FALSE(image_has_stores(*run.image));
  EXPECT_EQ(run.extent, 0U);
  edit_report report;
  report_excluded_ranges(*run.image, report);
  EXPECT_EQ(messages_of(report), "N Note: 2 data bytes in the excluded range 00000000-FFFFFFFF were dropped\n");
}

}  // namespace
