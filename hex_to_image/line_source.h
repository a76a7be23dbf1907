// The line source: hands the readers their input one line at a time:
// - a line ends at an LF, or at a CR that no LF follows (files with CR-only
//   line ends); the line end stays part of the line's text;
// - a line is read whole up to 65,535 characters, line end included, so a
//   255-byte record of any format fits; a longer line arrives in pieces of
//   65,535 characters, each a line of its own;
// - nothing is translated: a CR before the LF stays, 0x1A is a character;
// - the last line need not end with a line end;
// - a 0x00 byte ends the line's text (what follows it up to the line end is
//   not looked at);
// - each line carries its number: 1 + the line ends before it, so the
//   pieces of one long line share a number.
// The input is read from the file in large blocks; a line is a view into the
// block, so nothing is copied or allocated per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "hex_field.h"

constexpr std::size_t max_line_length = 65535;
constexpr std::size_t input_block_size = 128 * 1024;  // more than a line and the character after it

struct line_source {
  int fd = -1;                   // system file, or -1 for memory
  const char* data = "";         // the block buffer, or the memory input
  std::size_t start = 0;         // first byte not yet handed out
  std::size_t end = 0;           // one past the last byte read
  bool exhausted = false;        // no more bytes will come
  bool read_error = false;       // the input ended by a failed read
  std::size_t next_nul = 0;      // first 0x00 byte at or after start, or end
  std::uint64_t next_line_number = 1;
  std::unique_ptr<char[]> block;
};

// One line's text: the characters of one read, line end included, up to the
// first 0x00 byte if there is one, and the line's number in the input.
struct line_text {
  const char* text = "";
  std::size_t length = 0;
  std::uint64_t number = 0;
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
