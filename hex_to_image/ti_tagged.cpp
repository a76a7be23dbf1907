// TI SDSMAC tagged object reader.
//
//   K0000PROG    90100B12ABB34CD*EF7F1A2F
//   ^            ^    ^    ^    ^  ^    ^
//   |            |    |    |    |  |    F: end of the line
//   |            |    |    |    |  7 and 4 characters (checksum), not read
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
// does, and no checksum is computed.
#include "messages.h"
#include "readers.h"

namespace {

constexpr std::size_t name_tag_width = 13;   // K, 0
constexpr std::size_t word_tag_width = 5;    // 7, 8, 9, B
constexpr std::size_t byte_tag_width = 3;    // *

struct tagged_state {
  running_address load_address = 0;  // stops at 2^32, never wraps
  std::int32_t extent = 0;
};

// A B tag's word: high byte at the load address, low byte after it.
void store_word(image_buffer& image, tagged_state& state, std::uint32_t word) {
  store_image_byte_at(image, state.load_address, static_cast<std::uint8_t>(word >> 8));
  store_image_byte_at(image, step_address(state.load_address, 1), static_cast<std::uint8_t>(word));
  state.load_address = step_address(state.load_address, 2);
}

char fold_to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Acts on the tag at position; returns the width it takes, or 0 when the
// tag ends the line.
std::size_t act_on_tag(const line_text& line, std::size_t position, tagged_state& state, image_buffer& image) {
  switch (fold_to_upper(char_at(line, position))) {
    case 'K':
    case '0':
      return name_tag_width;
    case '7':
    case '8':
      return word_tag_width;
    case '9':
      state.load_address = parse_line_field(line, position + 1, 4);
      return word_tag_width;
    case 'B':
      store_word(image, state, parse_line_field(line, position + 1, 4));
      return word_tag_width;
    case '*':
      store_image_byte_at(image, state.load_address, parse_line_pair(line, position + 1));
      state.load_address = step_address(state.load_address, 1);
      return byte_tag_width;
    default:  // F, and every character that is no tag
      return 0;
  }
}

void raise_extent(tagged_state& state) {
  if (static_cast<std::int32_t>(state.load_address) > state.extent) {
    state.extent = static_cast<std::int32_t>(state.load_address);
  }
}

// The bulk of a tagged file: runs of B tags with four hex digits inside the
// text, whose words land inside the image. They are stored here as
// act_on_tag stores them; any other tag is left to act_on_tag. The load
// address only grows here and stays inside the image, so the extent is
// raised once, at the end of the run.
std::size_t store_word_run(const line_text& line, std::size_t position, tagged_state& state, image_buffer& image) {
  tagged_state run = state;  // a copy the byte stores cannot alias, so it stays in registers
  while (position + word_tag_width <= line.length && run.load_address + 1 < image_size &&
         (line.text[position] | 0x20) == 'b') {
    const std::uint32_t word = parse_four_digits(line.text + position + 1);
    if (word == not_four_digits) break;
    store_word(image, run, word);
    position += word_tag_width;
  }
  raise_extent(run);
  state = run;
  return position;
}

void scan_tags(const line_text& line, tagged_state& state, image_buffer& image) {
  std::size_t position = 0;
  for (;;) {
    position = store_word_run(line, position, state, image);
    const std::size_t width = act_on_tag(line, position, state, image);
    if (width == 0) return;
    raise_extent(state);
    position += width;
  }
}

}  // namespace

std::uint32_t read_ti_tagged(line_source& input, image_buffer& image, output_stream& console) {
  print_text(console, hex_to_image_text::ti_tagged_banner);
  tagged_state state;
  line_text line;
  while (read_line(input, line)) {
    if (char_at(line, 0) == ':') break;
    scan_tags(line, state, image);
  }
  return static_cast<std::uint32_t>(state.extent);
}
