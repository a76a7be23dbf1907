#include "format_guess.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "record_fields.h"

namespace {

// How a line fits one format.
enum class line_fit {
  none,      // not one of the format's lines
  shaped,    // one of its lines without data: a header, a comment, an address alone
  record,    // one of its records, which only this format writes
  end,       // its end record: the lines after it are not the format's
  bare_end,  // an end line that other files hold too ("/", ":"), so no sign of the format
};

// The least hex digits of a record's header; a record may be cut short or
// damaged after them and still be one (the reader reads it and warns).
constexpr std::size_t intel_header_digits = 8;  // count, address, type
constexpr std::size_t intel_type_offset = 7;
constexpr std::size_t motorola_header_digits = 6;   // count, 16-bit address
constexpr std::size_t tektronix_header_digits = 8;  // address, count, header checksum
constexpr std::size_t tektronix_count_position = 5;
constexpr std::size_t zk40_address_width = 4;

// Characters that may close a record or fill a blank line: blanks, tabs,
// line ends and the DOS end-of-file mark.
bool is_filler(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1A'; }

bool is_hex_digit(char c) { return hex_digit_value(c) != no_hex_digit; }

bool is_filler_from(const line_text& line, std::size_t position) {
  for (; position < line.length; ++position) {
    if (!is_filler(line.text[position])) return false;
  }
  return true;
}

bool is_blank_line(const line_text& line) { return is_filler_from(line, 0); }

std::size_t count_hex_digits(const line_text& line, std::size_t position) {
  std::size_t count = 0;
  while (position + count < line.length && is_hex_digit(line.text[position + count])) ++count;
  return count;
}

std::size_t skip_characters(const line_text& line, std::size_t position, char skipped) {
  while (position < line.length && line.text[position] == skipped) ++position;
  return position;
}

// ":" (after blanks or tabs), count, address, type, data, checksum.
line_fit fit_intel(const line_text& line) {
  std::size_t colon = 0;
  while (colon < line.length && (line.text[colon] == ' ' || line.text[colon] == '\t')) ++colon;
  if (char_at(line, colon) != ':' || !are_hex_digits(line, colon + 1, intel_header_digits)) return line_fit::none;
  const bool end =
      char_at(line, colon + intel_type_offset) == '0' && char_at(line, colon + intel_type_offset + 1) == '1';
  return end ? line_fit::end : line_fit::record;
}

// "S" (after spaces) and the type digit: S1-S3 data, S7-S9 the end, the
// others headers and counts.
line_fit fit_motorola(const line_text& line) {
  const std::size_t mark = skip_characters(line, 0, ' ');
  const char type = char_at(line, mark + 1);
  if (char_at(line, mark) != 'S' || type < '0' || type > '9') return line_fit::none;
  if (!are_hex_digits(line, mark + 2, motorola_header_digits)) return line_fit::none;
  if (type >= '1' && type <= '3') return line_fit::record;
  return type >= '7' ? line_fit::end : line_fit::shaped;
}

// "/" first, then address, count and checksums; a count of 00 is the
// termination record.
line_fit fit_tektronix(const line_text& line) {
  if (char_at(line, 0) != '/' || !are_hex_digits(line, 1, tektronix_header_digits)) return line_fit::none;
  const bool end = char_at(line, tektronix_count_position) == '0' && char_at(line, tektronix_count_position + 1) == '0';
  return end ? line_fit::end : line_fit::record;
}

// A tag of the TI tagged object format: its width, the tag included, and
// how many hex digits follow it (the rest is a name). The guess knows every
// tag of the format, also those the reader passes over, so files of
// relocatable code are known too.
struct ti_tag {
  std::size_t width = 0;  // 0: no tag
  std::size_t digits = 0;
};

struct ti_tag_group {
  const char* tags;
  ti_tag tag;
};

constexpr ti_tag_group ti_tag_groups[] = {
    {"0K", {13, 4}},        // length and program name
    {"3456", {11, 4}},      // symbol value and name
    {"1279ABCD8", {5, 4}},  // an address, a word, a checksum
    {"*", {3, 2}},          // a byte
};

ti_tag find_ti_tag(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const auto& group : ti_tag_groups) {
    if (c != '\0' && std::strchr(group.tags, c) != nullptr) return group.tag;
  }
  return {};
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// A run of tags, each whole and with its digits, up to an F tag; what
// follows the F (card sequence numbers) is not looked at. A line that
// begins with ":" ends the object.
line_fit fit_ti_tagged(const line_text& line) {
  if (char_at(line, 0) == ':') return line_fit::bare_end;
  std::size_t position = 0;
  for (;;) {
    const char c = char_at(line, position);
    if (c == 'F' || c == 'f') return position > 0 ? line_fit::record : line_fit::none;
    const ti_tag tag = find_ti_tag(c);
    if (tag.width == 0 || position + tag.width > line.length) return line_fit::none;
    if (!are_hex_digits(line, position + 1, tag.digits)) return line_fit::none;
    for (std::size_t i = 1; i < tag.width; ++i) {
      if (is_line_end(line.text[position + i])) return line_fit::none;
    }
    position += tag.width;
  }
}

// Two hex digits and an optional remark after a blank; "*" comments; "/"
// the end line.
line_fit fit_straight(const line_text& line) {
  const char first = char_at(line, 0);
  if (first == '*') return line_fit::shaped;
  if (first == '/') return line_fit::bare_end;
  const bool two_digits = is_hex_digit(first) && is_hex_digit(char_at(line, 1));
  return two_digits && (line.length == 2 || is_filler(line.text[2])) ? line_fit::record : line_fit::none;
}

// Pairs of hex digits, blanks before each, up to a terminator or the line
// end; how many, or -1 when the data is not of that shape.
int count_zk40_pairs(const line_text& line, std::size_t position) {
  int pairs = 0;
  for (;;) {
    position = skip_characters(line, position, ' ');
    const char c = char_at(line, position);
    if (c == '%' || c == '*' || c == '#' || is_filler_from(line, position)) return pairs;
    if (!is_hex_digit(c) || !is_hex_digit(char_at(line, position + 1))) return -1;
    ++pairs;
    position += 2;
  }
}

// Four hex digits, ":" and pairs (after blanks); a monitor's ": 12 34"
// going on from the line before, its "E2B3R" run command or an address
// alone fit too.
line_fit fit_zk40(const line_text& line) {
  const std::size_t p = skip_characters(line, 0, ' ');
  if (char_at(line, p) == ':') return count_zk40_pairs(line, p + 1) > 0 ? line_fit::shaped : line_fit::none;
  if (count_hex_digits(line, p) != zk40_address_width) return line_fit::none;
  const std::size_t after = p + zk40_address_width;
  const std::size_t colon = skip_characters(line, after, ' ');
  if (char_at(line, colon) == ':') {
    const int pairs = count_zk40_pairs(line, colon + 1);
    return pairs > 0 ? line_fit::record : pairs == 0 ? line_fit::shaped : line_fit::none;
  }
  const bool run_command = char_at(line, after) == 'R' && is_filler_from(line, after + 1);
  return run_command || is_filler_from(line, after) ? line_fit::shaped : line_fit::none;
}

struct format_shape {
  char letter;
  line_fit (*fit)(const line_text& line);
};

constexpr format_shape format_shapes[] = {
    {'I', fit_intel},     {'M', fit_motorola}, {'T', fit_tektronix},
    {'X', fit_ti_tagged}, {'S', fit_straight}, {'D', fit_zk40},
};
constexpr std::size_t shape_count = std::size(format_shapes);

// What the lines showed of one format.
struct format_tally {
  std::size_t lines = 0;    // non-blank lines up to the format's end line
  std::size_t fitting = 0;  // of them, lines that fit the format
  std::size_t signs = 0;    // of them, records and end records
  bool ended = false;
};

using tallies = std::array<format_tally, shape_count>;

void tally_line(const line_text& line, tallies& tally) {
  for (std::size_t f = 0; f < shape_count; ++f) {
    format_tally& format = tally[f];
    if (format.ended) continue;
    ++format.lines;
    const line_fit fit = format_shapes[f].fit(line);
    if (fit != line_fit::none) ++format.fitting;
    if (fit == line_fit::record || fit == line_fit::end) ++format.signs;
    if (fit == line_fit::end || fit == line_fit::bare_end) format.ended = true;
  }
}

bool is_candidate(const format_tally& format) { return format.signs > 0 && 2 * format.fitting >= format.lines; }

char choose_format(const tallies& tally) {
  char letter = no_format_guessed;
  std::size_t most = 0;
  bool tied = false;
  for (std::size_t f = 0; f < shape_count; ++f) {
    if (!is_candidate(tally[f])) continue;
    if (tally[f].fitting > most) {
      letter = format_shapes[f].letter;
      most = tally[f].fitting;
      tied = false;
    } else if (tally[f].fitting == most) {
      tied = true;
    }
  }
  return tied ? no_format_guessed : letter;
}

}  // namespace

char guess_format_letter(const char* bytes, std::size_t size, bool whole_input) {
  if (size > guess_byte_limit) {
    size = guess_byte_limit;
    whole_input = false;
  }
  line_source input = make_memory_line_source(bytes, size);
  tallies tally{};
  std::size_t lines = 0;
  line_text line;
  while (lines < guess_line_limit && read_line(input, line)) {
    if (is_blank_line(line)) continue;  // a blank line has no characters, or filler only
    const bool cut_short = !whole_input && input.start == input.end && !is_line_end(line.text[line.length - 1]);
    if (cut_short) continue;
    tally_line(line, tally);
    ++lines;
  }
  return choose_format(tally);
}

char guess_input_format(line_source& input) {
  read_ahead(input);
  return guess_format_letter(input.data + input.start, input.end - input.start, input.exhausted && !input.read_error);
}
