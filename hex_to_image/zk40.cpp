// ZK40 hex reader.
//
//     0010 any text: AA BBCC dd %remark
//   ^ ^            ^ ^          ^
//   | |            | |          "%", "*" or "#" where a pair would begin
//   | |            | |          ends the data
//   | |            | pairs of characters, blanks optional before each pair
//   | |            the first ":" at p + 4 or later; text before it is ignored
//   | p: the address, the four characters there
//   blanks (0x20 only) skipped to find p
//
// The k-th pair of a line goes to address + k; the extent is the largest
// address + pairs of all lines, a line without pairs giving its address.
// Lenient: a pair is parsed on its two characters whatever they are, and the
// line end, where a pair would begin, ends the data. Lines with a ":" whose
// address or one of whose pairs is cut short or holds characters that are
// no hex digits are counted.
#include <cstring>

#include "readers.h"

namespace {

constexpr std::size_t address_width = 4;

std::size_t skip_blanks(const line_text& line, std::size_t position) {
  while (position < line.length && line.text[position] == ' ') ++position;
  return position;
}

bool ends_data(char c) { return c == '%' || c == '*' || c == '#' || c == '\r' || c == '\n' || c == '\0'; }

// Stores the pairs that follow the separator; returns how many there were.
// all_digits turns false at a pair cut short or of characters that are no
// hex digits.
std::uint32_t load_pairs(const line_text& line, std::size_t position, full_address address, image_buffer& image,
                         bool& all_digits) {
  std::uint32_t pairs = 0;
  for (;;) {
    position = skip_blanks(line, position);
    if (ends_data(char_at(line, position))) return pairs;
    if (!are_hex_digits(line, position, 2)) all_digits = false;
    store_image_byte(image, address + pairs, parse_line_pair(line, position));
    ++pairs;
    position += 2;
  }
}

// A line's address, and its address + pairs.
struct line_span {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Stores the line's data; returns its span.
line_span load_line(const line_text& line, image_buffer& image, read_notes& notes, record_tracker& tracker) {
  const std::size_t p = skip_blanks(line, 0);
  const std::uint32_t address = parse_line_field(line, p, address_width);
  const std::size_t search = p + address_width;
  if (search >= line.length) return {address, address};
  const void* colon = std::memchr(line.text + search, ':', line.length - search);
  if (colon == nullptr) return {address, address};
  const auto data_start = static_cast<std::size_t>(static_cast<const char*>(colon) - line.text) + 1;
  bool all_digits = are_hex_digits(line, p, address_width);
  const std::uint32_t pairs = load_pairs(line, data_start, address, image, all_digits);
  if (pairs > 0) note_data(tracker, address, full_address{address} + pairs);
  if (!all_digits) count_line(notes.bad_fields, line.number);
  return {address, address + pairs};
}

}  // namespace

void read_zk40(line_source& input, image_reading& reading) {
  record_tracker tracker = begin_records(reading);
  line_text line;
  while (read_line(input, line)) {
    const line_span span = load_line(line, reading.image, reading.notes, tracker);
    raise_extent(tracker, span.start, span.end, line.number);
  }
  end_records(reading, tracker);
}
