/*
 * Checks a value held in a hex file against the one computed from the file's own data. The check
 * first settles its address range, then reads the file into one window that covers both the range
 * and the stored value. If the two values differ, it reads the file again with other gap fills to
 * find one that gives the stored value. Each reading opens the input anew, and the formatters turn
 * the finished result into text.
 */
#include "stored_checks.h"

#include <algorithm>
#include <cstdio>

#include "messages.h"

namespace text = hex_to_image_text;

namespace {

constexpr std::uint8_t tried_fills[] = {fill_zero, fill_ones};

std::string format_line(const char* format, auto... values) {
  // A text longer than 255 characters is cut there, still terminated.
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

// Reads the window of the check with gaps of fill and gives the stored and
// the computed value.
stored_check_result read_check(const summary_input& again, const hex_format& format, const window_request& window,
                               std::uint8_t fill, stored_check& result, std::string& failure, int& system_error) {
  line_source input;
  if (!open_summary_input(again, input, system_error)) return stored_check_result::read_error;
  image_reading reading;
  if (!read_in_window(input, format, window, fill, reading)) return stored_check_result::insufficient_memory;
  // A failed read also ends the loop of lines, so this is looked at before any value is taken from
  // a partial image.
  if (input.read_error) {
    system_error = input.system_error;
    return stored_check_result::read_error;
  }
  check_place place;
  if (!place_check(reading.image, result.check, place, failure)) return stored_check_result::refused;
  result.stored = read_check_value(reading.image, result.check.kind, place.at_offset);
  result.computed = compute_check_value(result.check.kind, reading.image.bytes.get() + place.offset, place.count, fill);
  return stored_check_result::checked;
}

}  // namespace

stored_check_result check_stored_value(const summary_input& again, const hex_format& format, full_address base,
                                       const check_setting& check, std::uint8_t fill, stored_check& result,
                                       std::string& failure, int& system_error) {
  result = stored_check{check};
  if (!check.range_given) {
    // Past this test the default range holds at least one byte, and check.at - 1 cannot wrap below
    // 0.
    if (check.at <= base) {
      failure = format_line(text::check_no_range_failure_format, check.at);
      return stored_check_result::refused;
    }
    result.check = {check.kind, check.at, true, static_cast<std::uint32_t>(base), check.at - 1};
  }
  // Takes the range from result.check, where the default is filled in. With range 0x100 to 0x1FF
  // and a 2-byte value at 0x200, low is 0x100, high 0x201 and the window 0x102 bytes.
  const full_address low = std::min(full_address{result.check.from}, full_address{check.at});
  const full_address high =
      std::max(full_address{result.check.to}, full_address{check.at} + count_check_bytes(check.kind) - 1);
  // high - low is one less than the length, so a window of exactly summary_window_length passes.
  if (high - low >= summary_window_length) {
    failure = format_line(text::check_too_wide_failure_format, check.at, summary_window_length);
    return stored_check_result::refused;
  }
  const window_request window{low, static_cast<std::uint32_t>(high - low + 1), true};
  stored_check_result status = read_check(again, format, window, fill, result, failure, system_error);
  if (status != stored_check_result::checked || result.stored == result.computed) return status;
  // A copy, so the retries leave the values computed with the requested fill in result.
  stored_check other = result;
  for (const std::uint8_t tried : tried_fills) {
    // That fill has already failed: with FF only 00 is tried, with 0x55 both are, 00 first.
    if (tried == fill) continue;
    status = read_check(again, format, window, tried, other, failure, system_error);
    if (status != stored_check_result::checked) return status;
    if (other.computed == result.stored) {
      result.matching_fill = tried;
      break;
    }
  }
  return status;
}

std::string format_stored_check(const stored_check& result) {
  // Two hex digits a byte: a 2-byte value gets 4.
  const int digits = static_cast<int>(2 * count_check_bytes(result.check.kind));
  return format_line(text::info_check_format, name_check_kind(result.check.kind), result.check.at, digits,
                     result.stored, digits, result.computed);
}

std::string format_stored_check_warning(const stored_check& result) {
  if (result.stored == result.computed) return "";
  const char* name = name_check_kind(result.check.kind);
  if (result.matching_fill == no_matching_fill) {
    return format_line(text::check_mismatch_warning_format, name, result.check.at);
  }
  return format_line(text::check_fill_mismatch_warning_format, name, result.check.at, result.matching_fill);
}
