#include "line_source.h"

#include <cstring>

#include "platform.h"

line_source make_fd_line_source(int fd) {
  line_source input;
  input.fd = fd;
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

// Moves the unread rest to the front of the block and reads until a whole
// line can be taken or the input ends. Kept out of line: it runs once a
// block, and read_line, which runs once a line, stays small without it.
[[gnu::noinline]] void refill(line_source& input) {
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
      break;
    }
  }
  find_next_nul(input);
}

std::size_t smaller(std::size_t a, std::size_t b) { return a < b ? a : b; }

constexpr std::size_t undecided = 0;

// The length of the line at begin: up to and including its line end (an
// LF, or a CR that no LF follows), at most max_line_length characters.
// undecided when the bytes at hand cannot tell and more may come.
std::size_t find_line_length(const char* begin, std::size_t available, bool more_may_come) {
  const std::size_t window = smaller(available, max_line_length);
  const void* line_feed = std::memchr(begin, '\n', window);
  const std::size_t until =
      line_feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - begin) + 1 : window;
  // Only a CR before the first LF can end the line early, and not the one
  // just before it, which is that LF's.
  const std::size_t before_pair = line_feed != nullptr && until >= 2 ? until - 2 : until;
  const void* carriage_return = std::memchr(begin, '\r', before_pair);
  if (carriage_return != nullptr) {
    const auto after = static_cast<std::size_t>(static_cast<const char*>(carriage_return) - begin) + 1;
    if (after < available) return begin[after] == '\n' ? until : after;
    return more_may_come ? undecided : after;
  }
  if (line_feed != nullptr || window == max_line_length) return until;
  return more_may_come ? undecided : available;
}

// Whether the read of length at begin ends at a line end rather than at
// the length limit.
bool ends_at_line_end(const char* begin, std::size_t length, std::size_t available) {
  const char last = begin[length - 1];
  return last == '\n' || (last == '\r' && (length == available || begin[length] != '\n'));
}

}  // namespace

bool read_line(line_source& input, line_text& line) {
  std::size_t available = input.end - input.start;
  const char* begin = input.data + input.start;
  std::size_t read_length = find_line_length(begin, available, !input.exhausted);
  if (read_length == undecided && !input.exhausted) {
    refill(input);
    available = input.end - input.start;
    begin = input.data + input.start;
    read_length = find_line_length(begin, available, !input.exhausted);
  }
  if (available == 0) return false;
  line.text = begin;
  line.length = read_length;
  line.number = input.next_line_number;
  if (ends_at_line_end(begin, read_length, available)) ++input.next_line_number;
  input.start += read_length;
  if (input.next_nul < input.start) {  // the text ends at the 0x00 byte
    line.length = input.next_nul - static_cast<std::size_t>(begin - input.data);
    find_next_nul(input);
  }
  return true;
}
