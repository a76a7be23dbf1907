// The input of image-to-hex: a binary file (or bytes in memory, for tests)
// read from a start offset in blocks of a few bytes. The file is read from
// the system in large blocks; offsets are 64-bit, so files of any size are
// read to their end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// File positions are signed 32-bit values: an offset beyond this is a
// positioning failure.
constexpr std::uint32_t max_seek_offset = 0x7FFFFFFF;
constexpr std::size_t binary_block_size = 256 * 1024;

struct binary_source {
  int fd = -1;                   // system file, or -1 for memory
  const char* data = "";         // the block buffer, or the memory input
  std::size_t start = 0;         // first byte not yet handed out
  std::size_t end = 0;           // one past the last byte read
  bool exhausted = false;        // no more bytes will come
  bool read_error = false;       // the input ended by a failed read
  int system_error = 0;          // the system's code for why that read or a seek failed
  bool fail_at_end = false;      // memory input only: end as a failed read does
  std::uint64_t handed_out = 0;  // bytes read since the input was positioned
  std::unique_ptr<char[]> block;
};

binary_source make_fd_binary_source(int fd);
binary_source make_memory_binary_source(const char* data, std::size_t size, bool fail_at_end = false);

// Positions the input at offset from its beginning; beyond the end is no
// failure. An input that cannot seek (a pipe) gets there by reading and
// dropping the bytes before offset. False when offset exceeds
// max_seek_offset or the system refuses for another reason.
bool seek_binary(binary_source& input, std::uint64_t offset);

// Copies up to length bytes into out; fewer only at the end of the input or
// after a failed read (read_error tells which).
std::size_t read_binary_slowly(binary_source& input, std::uint8_t* out, std::size_t length);

inline std::size_t read_binary(binary_source& input, std::uint8_t* out, std::size_t length) {
  if (input.end - input.start >= length) {
    std::memcpy(out, input.data + input.start, length);
    input.start += length;
    input.handed_out += length;
    return length;
  }
  return read_binary_slowly(input, out, length);
}

void close_binary(binary_source& input);
