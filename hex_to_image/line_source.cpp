#include "line_source.h"

#include <cstring>

#include "platform.h"

line_source make_fd_line_source(int fd) {
  line_source input;
  input.fd = fd;
  input.may_read_ahead = is_regular_file(fd);
  input.block = std::make_unique_for_overwrite<char[]>(input_block_size);
  input.data = input.block.get();
  return input;
}

namespace {

// Where the next 0x00 byte stands, so lines without one need no search.
void find_next_nul(line_source& input) {
  const void* nul = std::memchr(input.data + input.start, '\0', input.end - input.start);
  input.next_nul = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - input.data) : input.end;
}

}  // namespace

line_source make_memory_line_source(const char* data, std::size_t size) {
  line_source input;
  input.data = size > 0 ? data : "";
  input.end = size;
  input.exhausted = true;
  find_next_nul(input);
  return input;
}

namespace {

// The next block from the threads reading ahead, after the unread rest:
// the first 0x00 byte stands in the rest, where it stood before, or where
// the thread that read the block found it.
void take_block_read_ahead(line_source& input) {
  const std::size_t nul_in_rest = input.next_nul - input.start;  // the rest's length when it holds none
  const bool rest_holds_nul = input.next_nul < input.end;
  const taken_block next = take_next_block(*input.ahead, input.data + input.start, input.end - input.start);
  input.block.reset();  // the first block's rest, if it was there, is copied
  input.data = next.data;
  input.start = next.rest_start;
  input.end = next.end;
  input.next_nul = rest_holds_nul ? input.start + nul_in_rest : next.first_nul;
  if (next.ended) {
    input.exhausted = true;
    input.read_error = next.failed;
    input.system_error = next.system_error;
  }
}

// The input proved longer than its first block: helper threads read the
// rest of a regular file, if they can be had.
bool start_reading_ahead(line_source& input) {
  if (input.ahead) return true;
  if (!input.may_read_ahead || input.end == 0) return false;
  input.ahead = start_block_reader(input.fd);
  input.may_read_ahead = input.ahead != nullptr;
  return input.may_read_ahead;
}

// Moves the unread rest to the front of the block and reads until a whole
// line can be taken or the input ends; after the first block of a regular
// file, takes the next block from the thread reading ahead instead. Kept
// out of line: it runs once a block, and read_line_by_every_rule, which
// runs at every block end, stays small without it.
[[gnu::noinline]] void refill(line_source& input) {
  if (start_reading_ahead(input)) {
    take_block_read_ahead(input);
    return;
  }
  char* block = input.block.get();
  const std::size_t rest = input.end - input.start;
  std::memmove(block, block + input.start, rest);
  input.start = 0;
  input.end = rest;
  while (input.end <= max_line_length) {  // a whole line and the character after it
    const long count = read_bytes(input.fd, block + input.end, input_block_size - input.end);
    if (count > 0) {
      input.end += static_cast<std::size_t>(count);
    } else {
      input.exhausted = true;
      input.read_error = count < 0;
      if (input.read_error) input.system_error = last_system_error();
      break;
    }
  }
  find_next_nul(input);
}

std::size_t smaller(std::size_t a, std::size_t b) { return a < b ? a : b; }

constexpr std::size_t undecided = 0;

// A line's length, and whether it ends at a line end rather than at the
// length limit (so the next line has the next number).
struct line_extent {
  std::size_t length = undecided;
  bool at_line_end = false;
};

// The line at begin: up to and including its line end (an LF, or a CR that
// no LF follows), at most max_line_length characters. undecided when the
// bytes at hand cannot tell and more may come.
line_extent find_line_extent(const char* begin, std::size_t available, bool more_may_come) {
  const std::size_t window = smaller(available, max_line_length);
  const std::size_t first = find_cr_or_lf(begin, window);
  if (first < window) {
    if (begin[first] == '\n') return {first + 1, true};
    // A CR: the LF after it, if there is one, ends the line with it.
    const std::size_t after = first + 1;
    if (after < available) {
      if (begin[after] != '\n') return {after, true};
      // A CR LF whose LF lies beyond the limit: the CR closes the piece,
      // and the LF comes as a piece of its own that ends the line.
      return after < max_line_length ? line_extent{after + 1, true} : line_extent{after, false};
    }
    return more_may_come ? line_extent{} : line_extent{after, true};
  }
  if (window == max_line_length) return {window, false};
  return more_may_come ? line_extent{} : line_extent{available, false};  // the last line, without a line end
}

}  // namespace

void read_ahead(line_source& input) {
  // The refill that the first read_line would make, made earlier.
  if (!input.exhausted && input.start == input.end) refill(input);
}

void end_line_source(line_source& input) {
  input.ahead.reset();
  input.block.reset();
  input.data = "";
  input.start = 0;
  input.end = 0;
  input.next_nul = 0;
  input.exhausted = true;
  input.may_read_ahead = false;
}

bool read_line_by_every_rule(line_source& input, line_text& line) {
  std::size_t available = input.end - input.start;
  const char* begin = input.data + input.start;
  line_extent extent = find_line_extent(begin, available, !input.exhausted);
  if (extent.length == undecided && !input.exhausted) {
    refill(input);
    available = input.end - input.start;
    begin = input.data + input.start;
    extent = find_line_extent(begin, available, !input.exhausted);
  }
  if (available == 0) return false;
  line.text = begin;
  line.length = extent.length;
  line.number = input.next_line_number;
  input.next_line_number += extent.at_line_end ? 1 : 0;
  input.start += extent.length;
  if (input.next_nul < input.start) {  // the text ends at the 0x00 byte
    line.length = input.next_nul - static_cast<std::size_t>(begin - input.data);
    find_next_nul(input);
  }
  return true;
}
