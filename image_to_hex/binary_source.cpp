#include "binary_source.h"

#include <cstring>

#include "platform.h"

binary_source make_fd_binary_source(int fd) {
  binary_source input;
  input.fd = fd;
  input.block = std::make_unique_for_overwrite<char[]>(binary_block_size);
  input.data = input.block.get();
  return input;
}

binary_source make_memory_binary_source(const char* data, std::size_t size, bool fail_at_end) {
  binary_source input;
  input.data = size > 0 ? data : "";
  input.end = size;
  input.exhausted = true;
  input.fail_at_end = fail_at_end;
  return input;
}

namespace {

// Reads the next block of the file into the emptied buffer.
void refill(binary_source& input) {
  input.start = input.end = 0;
  const long count = read_bytes(input.fd, input.block.get(), binary_block_size);
  if (count > 0) {
    input.end = static_cast<std::size_t>(count);
  } else {
    input.exhausted = true;
    input.read_error = count < 0;
    if (input.read_error) input.system_error = last_system_error();
  }
}

// An input that cannot be positioned (a pipe) stands at its beginning: the
// bytes before offset are read and dropped. An input that ends before
// offset stands at its end, as a seek beyond the end leaves it.
void skip_by_reading(binary_source& input, std::uint64_t offset) {
  input.start = input.end = 0;
  input.exhausted = false;
  while (offset > 0) {
    refill(input);
    if (input.exhausted) return;
    const std::size_t dropped = offset < input.end ? static_cast<std::size_t>(offset) : input.end;
    input.start = dropped;
    offset -= dropped;
  }
}

}  // namespace

bool seek_binary(binary_source& input, std::uint64_t offset) {
  if (offset > max_seek_offset) return false;
  input.handed_out = 0;
  if (input.fd < 0) {
    input.start = offset < input.end ? static_cast<std::size_t>(offset) : input.end;  // memory: end is its size
    return true;
  }
  const seek_result sought = seek_to(input.fd, offset);
  if (sought == seek_result::refused) {
    input.system_error = last_system_error();
    return false;
  }
  if (sought == seek_result::cannot_seek) {
    skip_by_reading(input, offset);
    return true;
  }
  input.start = input.end = 0;
  input.exhausted = false;
  return true;
}

// A read that reaches the end of what the buffer holds.
std::size_t read_binary_slowly(binary_source& input, std::uint8_t* out, std::size_t length) {
  std::size_t copied = 0;
  while (copied < length) {
    if (input.start == input.end) {
      if (input.exhausted) {
        if (input.fail_at_end) input.read_error = true;
        break;
      }
      refill(input);
      continue;
    }
    const std::size_t available = input.end - input.start;
    const std::size_t taken = available < length - copied ? available : length - copied;
    std::memcpy(out + copied, input.data + input.start, taken);
    input.start += taken;
    copied += taken;
  }
  input.handed_out += copied;
  return copied;
}

void close_binary(binary_source& input) {
  if (input.fd >= 0) close_file(input.fd);
  input.fd = -1;
}
