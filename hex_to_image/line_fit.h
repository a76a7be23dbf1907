// How a line fits a format: what each reader's recogniser (beside the
// reader, in its file) tells the format guess about one line, and the small
// shape rules the recognisers share.
#pragma once

#include <cstddef>

#include "line_source.h"
#include "record_fields.h"

enum class line_fit {
  none,      // not one of the format's lines
  shaped,    // one of its lines without data: a header, a comment, an address alone
  record,    // one of its records, which only this format writes
  end,       // its end record: the lines after it are not the format's
  bare_end,  // an end line that other files hold too ("/", ":"), so no sign of the format
};

// A recogniser judges a whole line of the input (after the guess has passed
// over blank lines). A record needs only its header's digits: one cut short
// or damaged after them is still the format's (its reader reads it and
// warns).
using line_recogniser = line_fit (*)(const line_text& line);

// Characters that may close a record or fill a blank line: blanks, tabs,
// line ends and the DOS end-of-file mark.
inline bool is_filler(char c) { return c == ' ' || c == '\t' || is_line_end(c) || c == '\x1A'; }

inline bool is_hex_digit(char c) { return hex_digit_value(c) != no_hex_digit; }

// Whether the line holds only filler from position on.
inline bool is_filler_from(const line_text& line, std::size_t position) {
  for (; position < line.length; ++position) {
    if (!is_filler(line.text[position])) return false;
  }
  return true;
}

// The hex digits in a row from position.
inline std::size_t count_hex_digits(const line_text& line, std::size_t position) {
  std::size_t count = 0;
  while (position + count < line.length && is_hex_digit(line.text[position + count])) ++count;
  return count;
}

// The position of the first character from position on that is not skipped.
inline std::size_t skip_characters(const line_text& line, std::size_t position, char skipped) {
  while (position < line.length && line.text[position] == skipped) ++position;
  return position;
}
