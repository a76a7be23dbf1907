#include "block_reader.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "line_source.h"
#include "platform.h"

namespace {

constexpr std::size_t slot_room = max_line_length + 1;  // the rest; the bytes after it start page aligned
constexpr std::size_t slot_size = slot_room + read_ahead_block_size;
constexpr std::size_t slot_alignment = 4096;

constexpr std::uint64_t no_block = UINT64_MAX;

struct free_slots {
  void operator()(char* slots) const { ::operator delete[](slots, std::align_val_t{slot_alignment}); }
};

struct slot_state {
  std::uint64_t block = no_block;  // the block the slot holds, once it is read
  std::size_t count = 0;
  std::size_t first_nul = 0;  // the first 0x00 byte of its count, or count
  bool ended = false;
  bool failed = false;
  int system_error = 0;
};

}  // namespace

struct block_reader {
  int fd = -1;
  bool at_offsets = false;  // several threads, each reading its blocks at their offsets
  std::uint64_t start = 0;  // with them: the file offset of block 0
  std::size_t thread_count = 1;
  std::unique_ptr<char, free_slots> slots;  // read_ahead_slot_count of slot_size bytes, page aligned
  slot_state states[read_ahead_slot_count];
  std::uint64_t taken = 0;       // blocks handed to the line source
  std::uint64_t given_back = 0;  // blocks below it are done with: their slots are free
  bool stopping = false;
  std::mutex lock;
  std::condition_variable slot_filled;
  std::condition_variable slot_free;
  std::thread threads[read_ahead_thread_count];
};

namespace {

char* slot_bytes(block_reader& reader, std::uint64_t block) {
  return reader.slots.get() + (block % read_ahead_slot_count) * slot_size + slot_room;
}

// One read of the block's bytes from where count of them stand: at their
// offset, or in turn.
long read_block_part(const block_reader& reader, std::uint64_t block, char* bytes, std::size_t count) {
  const std::size_t length = read_ahead_block_size - count;
  if (!reader.at_offsets) return read_bytes(reader.fd, bytes + count, length);
  return read_bytes_at(reader.fd, bytes + count, length, reader.start + block * read_ahead_block_size + count);
}

// One slot's bytes: reads until it is full or the input ends.
slot_state fill_slot(const block_reader& reader, std::uint64_t block, char* bytes) {
  slot_state state;
  state.block = block;
  while (state.count < read_ahead_block_size) {
    const long count = read_block_part(reader, block, bytes, state.count);
    if (count > 0) {
      state.count += static_cast<std::size_t>(count);
      continue;
    }
    state.ended = true;
    state.failed = count < 0;
    if (state.failed) state.system_error = last_system_error();
    break;
  }
  // Searched here, while the bytes are in this thread's cache, not by the parse.
  const void* nul = std::memchr(bytes, '\0', state.count);
  state.first_nul = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : state.count;
  return state;
}

// A thread: fills the slots of its blocks (every thread_count-th, from
// first) in turn, each once the line source is done with the block it held,
// until its input ends or the line source stops it.
void read_blocks(block_reader& reader, std::uint64_t first) {
  keep_ending_signals_from_this_thread();
  for (std::uint64_t block = first;; block += reader.thread_count) {
    {
      std::unique_lock<std::mutex> held(reader.lock);
      reader.slot_free.wait(held, [&] { return reader.stopping || block < reader.given_back + read_ahead_slot_count; });
      if (reader.stopping) return;
    }
    const slot_state state = fill_slot(reader, block, slot_bytes(reader, block));
    {
      const std::lock_guard<std::mutex> held(reader.lock);
      reader.states[block % read_ahead_slot_count] = state;
    }
    reader.slot_filled.notify_one();
    if (state.ended) return;
  }
}

void stop_threads(block_reader& reader) {
  {
    const std::lock_guard<std::mutex> held(reader.lock);
    reader.stopping = true;
  }
  reader.slot_free.notify_all();
  for (std::size_t i = 0; i < reader.thread_count; ++i) {
    if (reader.threads[i].joinable()) reader.threads[i].join();
  }
}

}  // namespace

void stop_block_reader::operator()(block_reader* reader) const {
  stop_threads(*reader);
  delete reader;
}

block_reader_handle start_block_reader(int fd) {
  block_reader_handle reader(new (std::nothrow) block_reader);
  if (!reader) return nullptr;
  reader->fd = fd;
  reader->at_offsets = reads_at_offsets() && find_file_position(fd, reader->start);
  reader->thread_count = reader->at_offsets ? read_ahead_thread_count : 1;
  // The system copies a file's pages into page-aligned memory markedly
  // faster than into memory 16 bytes off, where malloc's blocks start.
  reader->slots.reset(static_cast<char*>(
      ::operator new[](read_ahead_slot_count* slot_size, std::align_val_t{slot_alignment}, std::nothrow)));
  if (!reader->slots) return nullptr;
  try {  // the standard library's only way to say that no thread can be made
    for (std::size_t i = 0; i < reader->thread_count; ++i) {
      reader->threads[i] = std::thread(read_blocks, std::ref(*reader), std::uint64_t{i});
    }
  } catch (const std::system_error&) {
    return nullptr;  // the threads made so far are stopped with the reader
  }
  return reader;
}

taken_block take_next_block(block_reader& reader, const char* rest, std::size_t count) {
  slot_state state;
  const std::uint64_t block = reader.taken;
  {
    std::unique_lock<std::mutex> held(reader.lock);
    const auto filled = [&] { return reader.states[block % read_ahead_slot_count].block == block; };
    if (!filled()) {
      // A thread may be waiting for a slot that the wakes in batches have
      // not yet told it of.
      reader.slot_free.notify_all();
      reader.slot_filled.wait(held, filled);
    }
    state = reader.states[block % read_ahead_slot_count];
  }
  char* bytes = slot_bytes(reader, block);
  std::memcpy(bytes - count, rest, count);
  reader.taken = block + 1;
  // The rest is copied out of the block taken before: it is done with.
  {
    const std::lock_guard<std::mutex> held(reader.lock);
    reader.given_back = block;
  }
  // The threads are woken once a batch of slots is free, not once a block.
  if (block % read_ahead_wake_batch == 0) reader.slot_free.notify_all();
  // The threads end with the input: wait for them now, so that nothing
  // reads the file once its end has been handed over, and leave the file
  // where reading it in turn would have.
  if (state.ended) {
    stop_threads(reader);
    if (reader.at_offsets && !state.failed) {
      seek_to(reader.fd, reader.start + block * read_ahead_block_size + state.count);
    }
  }
  return {bytes - slot_room, slot_room - count, slot_room + state.count, slot_room + state.first_nul,
          state.ended,       state.failed,      state.system_error};
}
