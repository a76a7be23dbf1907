// The blocks of a regular file, read on helper threads into a small ring
// of slots while the line source's own thread parses the block before: the
// reads overlap the parse. Where the system reads at offsets (POSIX),
// three threads read every third block each, at its offset, since one
// thread's copies out of the system's cache are slower than the parse;
// elsewhere one thread reads the blocks in turn. Each slot has room before
// its bytes for the unread rest of the block before it (at most
// max_line_length bytes), so handing a block over copies that rest, never
// the block.
//
// Only for a regular file: a read of one never waits for someone else, so
// the threads can always be stopped and joined. They read what the system
// returns, as the line source's own reads would: a slot is filled until it
// is full or the input ends there (a read of 0 bytes, or a failed read,
// whose reason the slot keeps), and the line source stops at the first
// block in order that ends; once it has it, the file stands where reading
// it in turn would have left it. Ending signals stay with the thread that
// runs the program.
#pragma once

#include <cstddef>
#include <memory>

constexpr std::size_t read_ahead_block_size = 256 * 1024;
constexpr std::size_t read_ahead_slot_count = 12;
constexpr std::size_t read_ahead_thread_count = 3;  // where the system reads at offsets
constexpr std::size_t read_ahead_wake_batch = 4;    // blocks taken between wakes of the threads

struct block_reader;
struct stop_block_reader {
  // Stops the thread, waits for it and frees the slots.
  void operator()(block_reader* reader) const;
};
using block_reader_handle = std::unique_ptr<block_reader, stop_block_reader>;

// Starts the threads reading the file open as fd from its position. Null
// when no thread or no memory can be had: the caller then reads the file
// itself.
block_reader_handle start_block_reader(int fd);

// The next block, and the rest before it: the bytes from data + rest_start
// to data + end (the rest first), and whether the input ends after them.
struct taken_block {
  char* data = nullptr;
  std::size_t rest_start = 0;
  std::size_t end = 0;
  std::size_t first_nul = 0;  // the block's first 0x00 byte (found by the thread that read it), or end
  bool ended = false;
  bool failed = false;  // it ended by a failed read
  int system_error = 0;
};

// Waits for the next block, copies the rest (count bytes at rest, at most
// max_line_length, from the block taken before or from elsewhere) into the
// room before it, and gives the block taken before back to the threads.
taken_block take_next_block(block_reader& reader, const char* rest, std::size_t count);
