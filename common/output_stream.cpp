/*
 * Blocks and buffered records go out to a descriptor or a string through one single-write helper,
 * which a loop repeats until the block is done or nothing more is taken. Buffered bytes wait in
 * one lazily allocated block until a flush. The failed flag is sticky: once set, flushing,
 * reserving and whole-block writes refuse further work, while direct writes and console text
 * neither check nor set it.
 */
#include "output_stream.h"

#include <cstring>

#include "platform.h"

output_stream make_fd_output(int fd) {
  output_stream out;
  out.fd = fd;
  return out;
}

output_stream make_memory_output(std::string& destination, std::size_t room) {
  output_stream out;
  out.memory = &destination;
  out.memory_room = room;
  return out;
}

namespace {

// One system write (or its in-memory stand-in); -1 counts as 0 bytes.
std::size_t write_once(output_stream& out, const char* data, std::size_t length) {
  if (out.fd < 0) {
    if (out.memory == nullptr) return 0;
    // With room for 10 bytes and a length of 16, 10 are appended; the retry in write_fully then
    // gets 0 and returns false, with written up by 10.
    const std::size_t taken = length < out.memory_room ? length : out.memory_room;
    out.memory->append(data, taken);
    out.memory_room -= taken;
    out.written += taken;
    return taken;
  }
  const long written = write_bytes(out.fd, data, length);
  if (written >= 0) {
    out.written += static_cast<std::uint64_t>(written);
    return static_cast<std::size_t>(written);
  }
  out.system_error = last_system_error();
  return 0;
}

}  // namespace

bool write_fully(output_stream& out, const char* data, std::size_t length) {
  while (length > 0) {
    const std::size_t written = write_once(out, data, length);
    // Zero must end the loop, since length would never shrink.
    if (written == 0) return false;
    data += written;
    length -= written;
  }
  return true;
}

std::size_t write_direct(output_stream& out, const char* data, std::size_t length) {
  if (length == 0) return 0;
  return write_once(out, data, length);
}

bool write_whole(output_stream& out, const char* data, std::size_t length) {
  if (!out.failed && !write_fully(out, data, length)) out.failed = true;
  return !out.failed;
}

bool write_whole_at(output_stream& out, const char* data, std::size_t length, std::uint64_t offset) {
  while (!out.failed && length > 0) {
    const long written = write_bytes_at(out.fd, data, length, offset);
    // A count of 0 also fails the output, but leaves system_error unchanged.
    if (written <= 0) {
      if (written < 0) out.system_error = last_system_error();
      out.failed = true;
      break;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return !out.failed;
}

bool flush_output(output_stream& out) {
  if (out.failed) return false;
  if (out.buffered > 0 && !write_fully(out, out.buffer.get(), out.buffered)) out.failed = true;
  // Emptied even after a failure, when part of the block may already be out, so no later call
  // sends those bytes twice.
  out.buffered = 0;
  return !out.failed;
}

// The first buffered write, a full buffer, or a failed output.
char* reserve_buffered_slowly(output_stream& out, std::size_t length) {
  if (out.failed || length > output_buffer_size) return nullptr;
  if (!out.buffer) out.buffer = std::make_unique_for_overwrite<char[]>(output_buffer_size);
  // With 1048000 bytes buffered, 1000 more would pass 1048576, so the block goes out first and the
  // record starts at the buffer's beginning.
  if (out.buffered + length > output_buffer_size && !flush_output(out)) return nullptr;
  return out.buffer.get() + out.buffered;
}

bool close_output(output_stream& out) {
  bool ok = flush_output(out);
  if (out.fd >= 0) {
    if (!close_file(out.fd)) {
      // A failed flush keeps its own error code; the close reports one only when the flush
      // succeeded.
      if (ok) out.system_error = last_system_error();
      ok = false;
    }
    out.fd = -1;
  }
  return ok;
}

void print_text(output_stream& console, const char* text) { write_fully(console, text, std::strlen(text)); }

void print_text(output_stream& console, const std::string& text) { write_fully(console, text.data(), text.size()); }
