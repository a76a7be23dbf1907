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
// no hex digits are counted, and so are lines whose first ":" stands inside
// the address field (a monitor dump goes on with ": 12 34" lines, whose
// bytes have no address of their own and are not stored).
#include <cstring>

#include "readers.h"

namespace {

constexpr std::size_t address_width = 4;

std::size_t skip_blanks(const line_text& line, std::size_t position) { return skip_characters(line, position, ' '); }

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

// Whether a ":" stands among the address characters at p.
bool has_colon_in_address_field(const line_text& line, std::size_t p) {
  const std::size_t end = p + address_width < line.length ? p + address_width : line.length;
  return p < end && std::memchr(line.text + p, ':', end - p) != nullptr;
}

// Where the data of the line begins (after the first ":" at search or
// later), or 0 when there is no such ":".
std::size_t find_data_start(const line_text& line, std::size_t search) {
  if (search >= line.length) return 0;
  const void* colon = std::memchr(line.text + search, ':', line.length - search);
  return colon == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(colon) - line.text) + 1;
}

// Stores the line's data; returns its span.
line_span load_line(const line_text& line, image_buffer& image, read_notes& notes, record_tracker& tracker) {
  const std::size_t p = skip_blanks(line, 0);
  const std::uint32_t address = parse_line_field(line, p, address_width);
  const std::size_t data_start = find_data_start(line, p + address_width);
  bool all_digits = !has_colon_in_address_field(line, p);
  std::uint32_t pairs = 0;
  if (data_start != 0) {
    all_digits = all_digits && are_hex_digits(line, p, address_width);
    pairs = load_pairs(line, data_start, address, image, all_digits);
    if (pairs > 0) note_data(tracker, address, full_address{address} + pairs);
  }
  if (!all_digits) count_line(notes.bad_fields, line.number);
  return {address, address + pairs};
}

// Pairs of hex digits, blanks before each, up to a terminator or the line
// end; how many, or -1 when the data is not of that shape.
int count_whole_pairs(const line_text& line, std::size_t position) {
  int pairs = 0;
  for (;;) {
    position = skip_blanks(line, position);
    const char c = char_at(line, position);
    if (c == '%' || c == '*' || c == '#' || is_filler_from(line, position)) return pairs;
    if (!is_hex_digit(c) || !is_hex_digit(char_at(line, position + 1))) return -1;
    ++pairs;
    position += 2;
  }
}

}  // namespace

// Four hex digits, ":" and pairs (after blanks); a monitor's ": 12 34"
// going on from the line before, its "E2B3R" run command or an address
// alone fit too.
line_fit recognise_zk40_line(const line_text& line) {
  const std::size_t p = skip_blanks(line, 0);
  if (char_at(line, p) == ':') return count_whole_pairs(line, p + 1) > 0 ? line_fit::shaped : line_fit::none;
  if (count_hex_digits(line, p) != address_width) return line_fit::none;
  const std::size_t after = p + address_width;
  const std::size_t colon = skip_blanks(line, after);
  if (char_at(line, colon) == ':') {
    const int pairs = count_whole_pairs(line, colon + 1);
    return pairs > 0 ? line_fit::record : pairs == 0 ? line_fit::shaped : line_fit::none;
  }
  const bool run_command = char_at(line, after) == 'R' && is_filler_from(line, after + 1);
  return run_command || is_filler_from(line, after) ? line_fit::shaped : line_fit::none;
}

void read_zk40(line_source& input, image_reading& reading) {
  record_tracker tracker = begin_records(reading);
  line_text line;
  while (read_line(input, line)) {
    const line_span span = load_line(line, reading.image, reading.notes, tracker);
    raise_extent(tracker, span.start, span.end, line.number);
  }
  end_records(reading, tracker);
}
