// The blocks of a regular file, read on a second thread into a small ring
// of slots while the line source's own thread parses the block before: the
// reads overlap the parse. Each slot has room before its bytes for the
// unread rest of the block before it (at most max_line_length bytes), so
// handing a block over copies that rest, never the block.
//
// Only for a regular file: a read of one never waits for someone else, so
// the thread can always be stopped and joined. The thread reads what read()
// returns, as the line source's own reads would: a slot is filled until it
// is full or the input ends (a read of 0 bytes, or a failed read, whose
// reason the slot keeps). Ending signals stay with the thread that runs the
// program.
#pragma once

#include <cstddef>
#include <memory>

constexpr std::size_t read_ahead_block_size = 256 * 1024;
constexpr std::size_t read_ahead_slot_count = 4;
constexpr std::size_t read_ahead_wake_batch = 2;  // free slots that wake the thread once the ring was full

struct block_reader;
struct stop_block_reader {
  // Stops the thread, waits for it and frees the slots.
  void operator()(block_reader* reader) const;
};
using block_reader_handle = std::unique_ptr<block_reader, stop_block_reader>;

// Starts the thread reading the file open as fd from its position. Null
// when no thread or no memory can be had: the caller then reads the file
// itself.
block_reader_handle start_block_reader(int fd);

// The next block, and the rest before it: the bytes from data + rest_start
// to data + end (the rest first), and whether the input ends after them.
struct taken_block {
  char* data = nullptr;
  std::size_t rest_start = 0;
  std::size_t end = 0;
  bool ended = false;
  bool failed = false;  // it ended by a failed read
  int system_error = 0;
};

// Waits for the next block, copies the rest (count bytes at rest, at most
// max_line_length, from the block taken before or from elsewhere) into the
// room before it, and gives the block taken before back to the thread.
taken_block take_next_block(block_reader& reader, const char* rest, std::size_t count);
