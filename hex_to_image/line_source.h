// The line source: hands the readers their input one line at a time, exactly
// as a read into the 512-byte line buffer gives it:
// - a read takes the bytes up to and including the next LF, but never more
//   than 511, so a longer line arrives in several reads, each a line of its
//   own;
// - nothing is translated: a CR before the LF stays, 0x1A is a character;
// - the last line need not end with an LF;
// - a 0x00 byte ends the line's text (what follows it up to the line end is
//   not looked at), as it ends the text in the line buffer.
// The input is read from the file in large blocks; a line is a view into the
// block, so nothing is copied or allocated per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "hex_field.h"

constexpr std::size_t line_buffer_size = 512;
constexpr std::size_t max_line_length = line_buffer_size - 1;
constexpr std::size_t input_block_size = 128 * 1024;

struct line_source {
  int fd = -1;                   // system file, or -1 for memory
  const char* data = "";         // the block buffer, or the memory input
  std::size_t start = 0;         // first byte not yet handed out
  std::size_t end = 0;           // one past the last byte read
  bool exhausted = false;        // no more bytes will come
  bool read_error = false;       // the input ended by a failed read
  std::size_t next_nul = 0;      // first 0x00 byte at or after start, or end
  std::unique_ptr<char[]> block;
};

// One line's text: the characters of one read, line end included, up to the
// first 0x00 byte if there is one.
struct line_text {
  const char* text = "";
  std::size_t length = 0;
};

line_source make_fd_line_source(int fd);
line_source make_memory_line_source(const char* data, std::size_t size);

// False at the end of the input (or after a failed read).
bool read_line(line_source& input, line_text& line);

// The character at position, or the terminator '\0' at or beyond the end
// of the text.
inline char char_at(const line_text& line, std::size_t position) {
  return position < line.length ? line.text[position] : '\0';
}

// The field helper of every reader: parses the hex field of width
// characters (at most 8) at offset, cut off at the end of the text. A field
// that starts beyond the text is empty and gives 0.
inline std::uint32_t parse_line_field(const line_text& line, std::size_t offset, std::size_t width) {
  if (offset >= line.length) return 0;
  const std::size_t available = line.length - offset;
  if (width == hex16_digits && available >= hex16_digits) {
    // An address or a word: when all four are digits, no digit ends it early.
    const std::uint32_t value = parse_four_digits(line.text + offset);
    if (value != not_four_digits) return value;
  }
  return parse_hex_prefix(line.text + offset, width < available ? width : available);
}

// The byte of the two-character data pair at offset: the field helper for
// width 2, with the common case of a pair inside the text made quick.
inline std::uint8_t parse_line_pair(const line_text& line, std::size_t offset) {
  if (offset + 2 > line.length) return static_cast<std::uint8_t>(parse_line_field(line, offset, 2));
  return parse_hex_pair(line.text + offset);
}
