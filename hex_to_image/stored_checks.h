// --info with --crc: a check value that a file holds, compared with the
// one its data gives, gaps counted as the fill (FF unless --fill says
// otherwise); when they differ, which gap fill, 00 or FF, would have given
// the stored value (the usual cause: one tool filled the gaps with 00, the
// other left them FF).
//
// The range and the value are read in one window of their own, so the
// check costs one reading of the file, and one more for each other gap
// fill tried when they differ.
#pragma once

#include <cstdint>
#include <string>

#include "file_summary.h"
#include "image_edits.h"

constexpr int no_matching_fill = -1;

struct stored_check {
  check_setting check;  // with its range, the default one filled in
  std::uint32_t stored = 0;
  std::uint32_t computed = 0;
  int matching_fill = no_matching_fill;  // when they differ: 0x00 or 0xFF, if that gap fill gives stored
};

enum class stored_check_result { checked, refused, insufficient_memory, read_error };

// Checks one --crc against the input (from its start, through again).
// base: where the range starts when none is given (the lowest data
// address). refused: failure holds the line.
stored_check_result check_stored_value(const summary_input& again, const hex_format& format, full_address base,
                                       const check_setting& check, std::uint8_t fill, stored_check& result,
                                       std::string& failure, int& system_error);

// The line --info prints for a check, and the warning when the values
// differ (empty when they match).
std::string format_stored_check(const stored_check& result);
std::string format_stored_check_warning(const stored_check& result);
