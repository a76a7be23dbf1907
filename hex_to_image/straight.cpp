// Straight hex reader.
//
//   12        a data line: the byte 0x12 at the next address (from 0)
//   3F remark only the first two characters count
//   *note     a comment line: takes no address
//   /         the end line: nothing after it is read
//
// Each line is decided by its first character alone. Lenient: every line
// that is no comment and no end line is a data line, an empty one or one
// without a leading hex digit storing 0x00; such data lines, whose first two
// characters are not both hex digits, are counted. The address counts up to
// 2^32 and stops there, so lines past the 65,536th are dropped like every
// byte beyond 64 KB and none wraps back to 0.
#include "messages.h"
#include "readers.h"

// Two hex digits and an optional remark after a blank; "*" comments; "/"
// the end line, which other files hold too.
line_fit recognise_straight_line(const line_text& line) {
  const char first = char_at(line, 0);
  if (first == '*') return line_fit::shaped;
  if (first == '/') return line_fit::bare_end;
  const bool two_digits = is_hex_digit(first) && is_hex_digit(char_at(line, 1));
  return two_digits && (line.length == 2 || is_filler(line.text[2])) ? line_fit::record : line_fit::none;
}

void read_straight(line_source& input, image_reading& reading) {
  record_tracker tracker = begin_records(reading);
  running_address next_address = 0;
  line_text line;
  while (read_line(input, line)) {
    const char first = char_at(line, 0);
    if (first == '*') continue;
    if (first == '/') break;
    store_image_byte(reading.image, next_address, parse_line_pair(line, 0));
    if (!are_hex_digits(line, 0, 2)) count_line(reading.notes.bad_fields, line.number);
    const running_address address = next_address;
    next_address = step_address(next_address, 1);
    note_data(tracker, address, address + 1);
    raise_extent(tracker, static_cast<std::int64_t>(address), static_cast<std::int64_t>(next_address), line.number);
  }
  end_records(reading, tracker);
}
