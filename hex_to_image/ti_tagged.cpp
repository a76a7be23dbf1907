// TI SDSMAC tagged object reader.
//
//   K0000PROG    90100B12ABB34CD*EF7F1A2F
//   ^            ^    ^    ^    ^  ^    ^
//   |            |    |    |    |  |    F: end of the line
//   |            |    |    |    |  7 and 4 digits: checksum of the line so far
//   |            |    |    |    * and 2 digits: a byte at the load address
//   |            |    |    the next word: 0x34 0xCD
//   |            |    B and 4 digits: a word, high byte first (0x12 0xAB)
//   |            9 and 4 digits: the load address becomes 0x0100
//   K (or 0) and 12 characters (program name), not read; 8 and 4, not read
//
// A line is a run of tags, each a character and a fixed number of
// characters that belong to it; lowercase tags count as uppercase. The load
// address is carried from line to line. A line whose first character is ":"
// ends the read. Lenient: an unknown tag ends the scan of its line, as F
// does. What it cannot place exactly it counts: lines whose scan ended at a
// character that is no tag (a blank or the line end is no surprise), 7 tags
// whose checksum is not minus the sum of the character codes from the start
// of the line through the 7, modulo 65,536, and lines whose 9, B, 7 or *
// tags have digits cut short or characters that are no hex digits.
#include <cstring>

#include "readers.h"

namespace {

constexpr std::size_t name_tag_width = 13;    // K, 0
constexpr std::size_t word_tag_width = 5;     // 7, 8, 9, B
constexpr std::size_t byte_tag_width = 3;     // *
constexpr std::size_t symbol_tag_width = 11;  // 3, 4, 5, 6: passed over by the reader, known to the recogniser

constexpr std::uint32_t checksum_modulus = 65536;

struct tagged_state {
  running_address load_address = 0;  // stops at 2^32, never wraps
  record_tracker tracker;
};

// What the scan of one line found wrong.
struct line_check {
  bool bad_field = false;
  bool unknown_tag = false;
  std::size_t summed = 0;      // characters added to code_sum so far
  std::uint32_t code_sum = 0;  // the sum of their character codes
};

// The digits of a 9, B, 7 or * tag: all there and all hex digits.
void check_tag_digits(const line_text& line, std::size_t position, std::size_t digits, line_check& check) {
  if (!are_hex_digits(line, position + 1, digits)) check.bad_field = true;
}

// A 7 tag's checksum: minus the sum of the character codes from the start
// of the line through the 7.
void check_line_checksum(const line_text& line, std::size_t position, line_check& check, read_notes& notes) {
  if (!are_hex_digits(line, position + 1, 4)) {
    check.bad_field = true;
    return;
  }
  check.code_sum += sum_character_codes(line.text + check.summed, position + 1 - check.summed);
  check.summed = position + 1;
  const std::uint32_t expected = (checksum_modulus - check.code_sum % checksum_modulus) % checksum_modulus;
  if (parse_line_field(line, position + 1, 4) != expected) count_line(notes.wrong_checksums, line.number);
}

// Where the scan stops without an F: a blank or the line end is what a
// line without its F holds; any other character is a tag this reader does
// not know.
bool is_quiet_end(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\0' || c == 'F'; }

// A byte at the load address, which then moves on by one.
void store_byte(image_reading& reading, tagged_state& state, std::uint8_t value) {
  store_image_byte(reading.image, state.load_address, value);
  note_data(state.tracker, state.load_address, state.load_address + 1);
  state.load_address = step_address(state.load_address, 1);
}

// A B tag's word: high byte at the load address, low byte after it.
void store_word(image_reading& reading, tagged_state& state, std::uint32_t word) {
  store_byte(reading, state, static_cast<std::uint8_t>(word >> 8));
  store_byte(reading, state, static_cast<std::uint8_t>(word));
}

// Acts on the tag at position; returns the width it takes, or 0 when the
// tag ends the line.
std::size_t act_on_tag(const line_text& line, std::size_t position, tagged_state& state, image_reading& reading,
                       line_check& check) {
  read_notes& notes = reading.notes;
  const char tag = fold_to_upper(char_at(line, position));
  switch (tag) {
    case 'K':
    case '0': return name_tag_width;
    case '7': check_line_checksum(line, position, check, notes); return word_tag_width;
    case '8': return word_tag_width;
    case '9':
      check_tag_digits(line, position, 4, check);
      state.load_address = parse_line_field(line, position + 1, 4);
      return word_tag_width;
    case 'B':
      check_tag_digits(line, position, 4, check);
      store_word(reading, state, parse_line_field(line, position + 1, 4));
      return word_tag_width;
    case '*':
      check_tag_digits(line, position, 2, check);
      store_byte(reading, state, parse_line_pair(line, position + 1));
      return byte_tag_width;
    default:  // F, and every character that is no tag
      if (!is_quiet_end(tag)) check.unknown_tag = true;
      return 0;
  }
}

// A tag that moved the load address from start (a 9 tag: to where it
// starts) raises the extent as a record from start to the load address.
void raise_tag_extent(running_address start, tagged_state& state, std::uint64_t line) {
  raise_extent(state.tracker, static_cast<std::int64_t>(start), static_cast<std::int64_t>(state.load_address), line);
}

// The bulk of a tagged file: runs of B tags with four hex digits inside the
// text, whose words land inside the window. They are stored here as
// act_on_tag stores them; any other tag is left to act_on_tag. The load
// address only grows here and stays inside the window, so the extent is
// raised and the addresses are noted and marked written once, at the end
// of the run. While ranges are excluded every tag is left to act_on_tag.
std::size_t store_word_run(const line_text& line, std::size_t position, tagged_state& state, image_reading& reading) {
  image_buffer& image = reading.image;
  // Excluded ranges are dropped byte by byte, by the image's store.
  if (state.load_address < image.base || image.excluding) return position;
  const full_address first = state.load_address - image.base;
  full_address offset = first;  // a copy the byte stores cannot alias, so it stays in registers
  std::uint8_t* bytes = image.bytes.get();
  while (position + word_tag_width <= line.length && offset + 1 < image.size &&
         fold_to_upper(line.text[position]) == 'B') {
    const std::uint32_t word = parse_four_digits(line.text + position + 1);
    if (word == not_four_digits) break;
    bytes[offset] = static_cast<std::uint8_t>(word >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(word);
    offset += 2;
    position += word_tag_width;
  }
  if (offset == first) return position;
  // Inside the window here, so the offsets fit in 32 bits.
  const auto count = static_cast<std::uint32_t>(offset - first);
  mark_written(image, static_cast<std::uint32_t>(first), count);
  const running_address start = state.load_address;
  state.load_address += count;
  note_data(state.tracker, start, state.load_address);
  raise_tag_extent(start, state, line.number);
  return position;
}

void scan_tags(const line_text& line, tagged_state& state, image_reading& reading) {
  line_check check;
  std::size_t position = 0;
  for (;;) {
    position = store_word_run(line, position, state, reading);
    const running_address start = state.load_address;
    const std::size_t width = act_on_tag(line, position, state, reading, check);
    if (width == 0) break;
    raise_tag_extent(char_at(line, position) == '9' ? state.load_address : start, state, line.number);
    position += width;
  }
  if (check.bad_field) count_line(reading.notes.bad_fields, line.number);
  if (check.unknown_tag) count_line(reading.notes.unknown_tag_lines, line.number);
}

// A tag as the recogniser knows it: its width, the tag included, and how
// many hex digits follow it (the rest is a name). The recogniser knows
// every tag of the format, also those the reader passes over, so files of
// relocatable code are known too.
struct tag_shape {
  std::size_t width = 0;  // 0: no tag
  std::size_t digits = 0;
};

struct tag_shape_group {
  const char* tags;
  tag_shape shape;
};

constexpr tag_shape_group tag_shape_groups[] = {
    {"0K", {name_tag_width, 4}},         // length and program name
    {"3456", {symbol_tag_width, 4}},     // symbol value and name
    {"1279ABCD8", {word_tag_width, 4}},  // an address, a word, a checksum
    {"*", {byte_tag_width, 2}},          // a byte
};

tag_shape find_tag_shape(char c) {
  c = fold_to_upper(c);
  for (const auto& group : tag_shape_groups) {
    if (c != '\0' && std::strchr(group.tags, c) != nullptr) return group.shape;
  }
  return {};
}

}  // namespace

// A run of tags, each whole and with its digits, up to an F tag; what
// follows the F (card sequence numbers) is not looked at. A line that
// begins with ":" ends the object.
line_fit recognise_ti_tagged_line(const line_text& line) {
  if (char_at(line, 0) == ':') return line_fit::bare_end;
  std::size_t position = 0;
  for (;;) {
    const char c = char_at(line, position);
    if (c == 'F' || c == 'f') return position > 0 ? line_fit::record : line_fit::none;
    const tag_shape tag = find_tag_shape(c);
    if (tag.width == 0 || position + tag.width > line.length) return line_fit::none;
    if (!are_hex_digits(line, position + 1, tag.digits)) return line_fit::none;
    for (std::size_t i = 1; i < tag.width; ++i) {
      if (is_line_end(line.text[position + i])) return line_fit::none;
    }
    position += tag.width;
  }
}

void read_ti_tagged(line_source& input, image_reading& reading) {
  tagged_state state;
  state.tracker = begin_records(reading);
  line_text line;
  while (read_line(input, line)) {
    if (char_at(line, 0) == ':') break;
    scan_tags(line, state, reading);
  }
  end_records(reading, state.tracker);
}
