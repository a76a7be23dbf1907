// The production edits of a read image, made once every input is read, in
// one order whatever the order of their options: bytes set (--set), check
// values stored (--crc), words swapped (--swap), one byte lane kept
// (--lane). (--exclude acts earlier, while the inputs are read: see
// image.h.)
//
// The output is image offsets 0 to length - 1. Set and check bytes raise
// the length to cover them; a swap or a lane first completes the last word
// with the fill. Every edit says what it did in the report, as notes and
// warnings for the driver to print; a setting that the window cannot hold
// ends the edits with a failure line, and nothing is to be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

constexpr std::size_t most_set_bytes = 256;
constexpr std::uint32_t stm32_word_bytes = 4;
constexpr std::uint32_t stm32_polynomial = 0x04C11DB7;  // CRC-32/MPEG-2, not reflected

// What a check value is and how it is stored.
enum class check_kind { crc32, crc32be, stm32, sum16, sum16be };

struct byte_setting {
  std::uint32_t at = 0;
  std::vector<std::uint8_t> bytes;  // 1 to most_set_bytes
};

struct check_setting {
  check_kind kind = check_kind::crc32;
  std::uint32_t at = 0;
  bool range_given = false;  // else from the window's base to at - 1
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

struct lane_setting {
  std::uint32_t count = 0;  // N: 2, 4 or 8; 0 for no lane
  std::uint32_t first = 0;  // K
  std::uint32_t width = 1;  // W, with K + W <= N
};

struct edit_settings {
  std::vector<excluded_range> excluded;  // as given, in their order
  std::vector<byte_setting> sets;        // in their order
  std::vector<check_setting> checks;     // in their order
  std::uint32_t swap_width = 0;          // 2 or 4; 0 for no swap
  lane_setting lane;
};

// Whether an edit after the reading is asked for.
bool has_image_edits(const edit_settings& edits);

// The option values, each into edits: nullptr when taken, else what is
// wrong with it (option_row's apply). --exclude, --set and --crc add one
// more each time; of --swap and --lane the last counts.
const char* parse_exclude_value(const std::string& value, edit_settings& edits);
const char* parse_set_value(const std::string& value, edit_settings& edits);
const char* parse_crc_value(const std::string& value, edit_settings& edits);
const char* parse_swap_value(const std::string& value, edit_settings& edits);
const char* parse_lane_value(const std::string& value, edit_settings& edits);

// A line for the user: a note, or a warning (which --strict refuses).
struct edit_message {
  bool warning = false;
  std::string text;
};

enum class edit_status { edited, refused, insufficient_memory };

struct edit_report {
  std::vector<edit_message> messages;  // in the order of the edits
  std::string failure;                 // the failure line of a refused edit
  std::string after_writing;           // the lane's note, once the output is written
};

// The kind's name as the options and the messages write it.
const char* name_check_kind(check_kind kind);

// The bytes a check value takes in the image: 4, or 2 for a sum.
std::uint32_t count_check_bytes(check_kind kind);

// The check value of count bytes. stm32: over 32-bit little-endian words,
// a last word of fewer than 4 bytes completed with fill.
std::uint32_t compute_check_value(check_kind kind, const std::uint8_t* bytes, std::size_t count, std::uint8_t fill);

// Where a check lies in an image: its value at at_offset, over count
// bytes from offset.
struct check_place {
  std::uint32_t at_offset = 0;
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
};

// Finds where check lies in the image's window; false with the failure
// line when the window cannot hold it or the value would lie in its range.
bool place_check(const image_buffer& image, const check_setting& check, check_place& place, std::string& failure);

// The value stored at at_offset, as the kind stores it.
std::uint32_t read_check_value(const image_buffer& image, check_kind kind, std::uint32_t at_offset);

// Makes every edit of edits, in their order, to the image whose output is
// offsets 0 to length - 1 (raised or cut as the edits say).
edit_status edit_image(image_buffer& image, std::uint32_t& length, std::uint8_t fill, const edit_settings& edits,
                       edit_report& report);

// The notes of the ranges that the reading excluded, one a range.
void report_excluded_ranges(const image_buffer& image, edit_report& report);
