#include "line_source.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>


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
// line can be taken or the input ends.
void refill(line_source& input) {
  char* block = input.block.get();
  const std::size_t rest = input.end - input.start;
  std::memmove(block, block + input.start, rest);
  input.start = 0;
  input.end = rest;
  while (input.end < max_line_length) {
    const ssize_t count = ::read(input.fd, block + input.end, input_block_size - input.end);
    if (count > 0) {
      input.end += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      input.exhausted = true;
      input.read_error = count < 0;
      break;
    }
  }
  find_next_nul(input);
}

std::size_t smaller(std::size_t a, std::size_t b) { return a < b ? a : b; }

}  // namespace

bool read_line(line_source& input, line_text& line) {
  std::size_t available = input.end - input.start;
  const char* begin = input.data + input.start;
  const void* line_feed = std::memchr(begin, '\n', smaller(available, max_line_length));
  if (line_feed == nullptr && available < max_line_length && !input.exhausted) {
    refill(input);
    available = input.end - input.start;
    begin = input.data + input.start;
    line_feed = std::memchr(begin, '\n', smaller(available, max_line_length));
  }
  if (available == 0) return false;
  const std::size_t read_length =
      line_feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - begin) + 1
                           : smaller(available, max_line_length);
  line.text = begin;
  line.length = read_length;
  input.start += read_length;
  if (input.next_nul < input.start) {  // the text ends at the 0x00 byte
    line.length = input.next_nul - static_cast<std::size_t>(begin - input.data);
    find_next_nul(input);
  }
  return true;
}
