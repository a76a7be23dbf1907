/*
 * Turns an open input into one that can be read from its start repeatedly. make_input_rereadable
 * first tries to seek, and only when that fails drains the input through copy_to_end into a
 * temporary and winds that back. The copied flag records who owns fd, so close_rereadable_input
 * closes a copy and leaves the caller's descriptor open.
 */
#include "rereadable_input.h"

#include <memory>

#include "platform.h"

namespace {

constexpr std::size_t copy_block_size = 1 << 20;

// Every byte of from, to its end, onto to; false (why in system_error) when
// a read or a write fails. read_failed tells which.
bool copy_to_end(int from, int to, bool& read_failed, int& system_error) {
  const auto block = std::make_unique_for_overwrite<char[]>(copy_block_size);
  for (;;) {
    const long count = read_bytes(from, block.get(), copy_block_size);
    if (count == 0) return true;
    read_failed = count < 0;
    if (read_failed) break;
    long done = 0;
    while (done < count) {
      // One write may take fewer bytes than asked, so the rest of the block is offered again from
      // done.
      const long written = write_bytes(to, block.get() + done, static_cast<std::size_t>(count - done));
      if (written <= 0) break;
      done += written;
    }
    if (done < count) break;
  }
  system_error = last_system_error();
  return false;
}

}  // namespace

reread_status make_input_rereadable(int input_fd, rereadable_input& input) {
  input = rereadable_input{};
  input.fd = input_fd;
  if (seek_to(input_fd, 0) == seek_result::positioned) return reread_status::ready;
  const int copy = create_unnamed_temporary();
  if (copy < 0) {
    input.system_error = last_system_error();
    input.failed_name = temporary_folder_name();
    return reread_status::no_temporary;
  }
  bool read_failed = false;
  const bool copied =
      copy_to_end(input_fd, copy, read_failed, input.system_error) && seek_to(copy, 0) == seek_result::positioned;
  if (!copied) {
    // A code still at 0 normally means the copying succeeded and the seek failed; it is fetched
    // before close_file can replace it.
    if (!read_failed && input.system_error == 0) input.system_error = last_system_error();
    close_file(copy);
    input.failed_name = temporary_folder_name();
    return read_failed ? reread_status::read_error : reread_status::no_temporary;
  }
  input.fd = copy;
  input.copied = true;
  return reread_status::ready;
}

void close_rereadable_input(rereadable_input& input) {
  if (input.copied) close_file(input.fd);
  input.fd = -1;
  input.copied = false;
}
