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
// block, so nothing is copied or allocated per line. A regular file longer
// than one block is read on helper threads (block_reader.h), ahead of the
// parse; the lines, their numbers and the end are the same either way.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "block_reader.h"
#include "hex_field.h"

constexpr std::size_t max_line_length = 65535;
constexpr std::size_t input_block_size = 128 * 1024;  // more than a line and the character after it

struct line_source {
  int fd = -1;               // system file, or -1 for memory
  const char* data = "";     // the block buffer, or the memory input
  std::size_t start = 0;     // first byte not yet handed out
  std::size_t end = 0;       // one past the last byte read
  bool exhausted = false;    // no more bytes will come
  bool read_error = false;   // the input ended by a failed read
  int system_error = 0;      // the system's code for why that read failed
  std::size_t next_nul = 0;  // first 0x00 byte at or after start, or end
  std::uint64_t next_line_number = 1;
  std::unique_ptr<char[]> block;  // the first block, read on this thread
  bool may_read_ahead = false;    // a regular file, whose later blocks helper threads may read
  block_reader_handle ahead;      // those threads, once the input proved longer than the first block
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

// Reads the first bytes of an input before its first line is handed out
// (at least max_line_length + 1 of them, or the whole of a shorter input),
// so they can be looked at, from data + start to end, and still be read as
// lines afterwards: the lines come exactly as they would without it. Does
// nothing for a memory input (its bytes are all at hand).
void read_ahead(line_source& input);

// Ends the input before the line source itself ends, so that the file can
// be positioned again or closed while it stands: no thread reads the file
// any more, and no more lines come. (A line source that ends stops its
// reading too.)
void end_line_source(line_source& input);

// Where the first CR or LF of the count characters at begin stands, or
// count when there is none: the one search the line end needs. The plain
// rule, byte by byte.
inline std::size_t find_cr_or_lf_plain(const char* begin, std::size_t count) {
  std::size_t i = 0;
  while (i < count && begin[i] != '\n' && begin[i] != '\r') ++i;
  return i;
}

// find_cr_or_lf_plain, sixteen characters at a time where SSE2 is there
// (both line end characters compared at once, the first match by its bit).
inline std::size_t find_cr_or_lf(const char* begin, std::size_t count) {
#if defined(__SSE2__)
  const __m128i line_feeds = _mm_set1_epi8('\n');
  const __m128i carriage_returns = _mm_set1_epi8('\r');
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(chunk, line_feeds), _mm_cmpeq_epi8(chunk, carriage_returns));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return i + find_cr_or_lf_plain(begin + i, count - i);
#else
  return find_cr_or_lf_plain(begin, count);
#endif
}

// read_line by every rule: a line at the end of the bytes at hand (which
// may need a refill), a 0x00 byte, the length limit.
bool read_line_by_every_rule(line_source& input, line_text& line);

// False at the end of the input (or after a failed read). The common line,
// whose line end lies well inside the bytes at hand and holds no 0x00 byte,
// is taken here with one search; every other by read_line_by_every_rule.
inline bool read_line(line_source& input, line_text& line) {
  const char* begin = input.data + input.start;
  const std::size_t available = input.end - input.start;
  const std::size_t first = find_cr_or_lf(begin, available < max_line_length ? available : max_line_length);
  // The character after the first CR or LF is at hand and the line is shorter than the limit.
  if (first + 1 < available && first + 2 < max_line_length) {
    const std::size_t length = first + 1 + (begin[first] == '\r' && begin[first + 1] == '\n' ? 1 : 0);
    if (input.start + length <= input.next_nul) {
      line.text = begin;
      line.length = length;
      line.number = input.next_line_number++;
      input.start += length;
      return true;
    }
  }
  return read_line_by_every_rule(input, line);
}

// Hands out the next line when its caller has found it whole at hand, its
// line end included and no 0x00 byte in it, length characters long: what
// read_line would hand out, taken without a search. The line's number.
inline std::uint64_t take_line(line_source& input, std::size_t length) {
  input.start += length;
  return input.next_line_number++;
}

// The character at position, or the terminator '\0' at or beyond the end
// of the text.
inline char char_at(const line_text& line, std::size_t position) {
  return position < line.length ? line.text[position] : '\0';
}
