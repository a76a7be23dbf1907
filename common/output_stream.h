// The output side of both programs: a system file descriptor, or a string in
// memory so that every writer can be tested without a file.
//
// Two ways to write:
// - write_direct hands the bytes to one system write and returns the count
//   that write reported, so a short write shows at the call where it happens.
// - write_buffered collects bytes and reaches the system in large blocks
//   (reserve_buffered and commit_buffered do the same for bytes assembled
//   in place). Once a block has failed to go out, every later call reports
//   0 bytes written, and flush_output reports the failure of the last block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

constexpr std::size_t output_buffer_size = 1024 * 1024;
constexpr std::size_t unlimited_room = static_cast<std::size_t>(-1);

struct output_stream {
  int fd = -1;                               // system file, or -1 for memory
  std::string* memory = nullptr;             // in-memory destination
  std::size_t memory_room = unlimited_room;  // bytes the memory destination still takes
  std::unique_ptr<char[]> buffer;            // allocated on the first buffered write
  std::size_t buffered = 0;
  bool failed = false;
  int system_error = 0;
  std::uint64_t written = 0;  // bytes the system took, in order
  bool at_offsets = false;  // a new file of the run's own: parts may be written at their offsets, out of order  // the
                            // system's code for why a write or the close failed
};

output_stream make_fd_output(int fd);
output_stream make_memory_output(std::string& destination, std::size_t room = unlimited_room);

std::size_t write_direct(output_stream& out, const char* data, std::size_t length);
// Writes the whole block unbuffered, resuming after partial writes; false
// once the system takes nothing more.
bool write_fully(output_stream& out, const char* data, std::size_t length);
char* reserve_buffered_slowly(output_stream& out, std::size_t length);

// Room for length bytes (at most output_buffer_size) at the end of the
// buffer, so that a record can be assembled in place; nullptr once the
// output has failed. commit_buffered then takes the bytes as written.
inline char* reserve_buffered(output_stream& out, std::size_t length) {
  if (out.buffer && out.buffered + length <= output_buffer_size && !out.failed) return out.buffer.get() + out.buffered;
  return reserve_buffered_slowly(out, length);
}

inline void commit_buffered(output_stream& out, std::size_t length) { out.buffered += length; }

inline std::size_t write_buffered(output_stream& out, const char* data, std::size_t length) {
  char* room = reserve_buffered(out, length);
  if (room == nullptr) return 0;
  std::memcpy(room, data, length);
  commit_buffered(out, length);
  return length;
}
// The whole block straight to the system (or memory), past the buffer,
// which the caller has flushed: in as many system writes as it takes; false
// once the output has failed.
bool write_whole(output_stream& out, const char* data, std::size_t length);

// The whole block at offset in the file, leaving out.written and the file
// position alone (output_stream.at_offsets); false once the output has
// failed, or when this write fails.
bool write_whole_at(output_stream& out, const char* data, std::size_t length, std::uint64_t offset);

bool flush_output(output_stream& out);
// Flushes, then closes the descriptor; true when everything reached the file.
bool close_output(output_stream& out);

// Console text: the whole text, in as many system writes as it takes (a
// short write is taken up again).
void print_text(output_stream& console, const char* text);
void print_text(output_stream& console, const std::string& text);
