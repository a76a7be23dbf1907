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

constexpr std::uint64_t no_wake = UINT64_MAX;

struct free_slots {
  void operator()(char* slots) const { ::operator delete[](slots, std::align_val_t{slot_alignment}); }
};

struct slot_state {
  std::size_t count = 0;
  bool ended = false;
  bool failed = false;
  int system_error = 0;
};

}  // namespace

struct block_reader {
  int fd = -1;
  std::unique_ptr<char, free_slots> slots;  // read_ahead_slot_count of slot_size bytes, page aligned
  slot_state states[read_ahead_slot_count];
  // Counts since the start, so a slot is filled % count, taken % count.
  std::uint64_t filled = 0;         // slots the thread has filled
  std::uint64_t taken = 0;          // slots handed to the line source
  std::uint64_t given_back = 0;     // slots the line source is done with
  std::uint64_t wake_at = no_wake;  // while the thread sleeps: the given_back that wakes it
  bool stopping = false;
  std::mutex lock;
  std::condition_variable slot_filled;
  std::condition_variable slot_free;
  std::thread thread;
};

namespace {

char* slot_bytes(block_reader& reader, std::uint64_t slot) {
  return reader.slots.get() + (slot % read_ahead_slot_count) * slot_size + slot_room;
}

// One slot's bytes: reads until it is full or the input ends.
slot_state fill_slot(int fd, char* bytes) {
  slot_state state;
  while (state.count < read_ahead_block_size) {
    const long count = read_bytes(fd, bytes + state.count, read_ahead_block_size - state.count);
    if (count > 0) {
      state.count += static_cast<std::size_t>(count);
      continue;
    }
    state.ended = true;
    state.failed = count < 0;
    if (state.failed) state.system_error = last_system_error();
    break;
  }
  return state;
}

// The thread: fills the free slots in turn until the input ends. When the
// ring is full it sleeps until a batch of slots is free again, so that it is
// woken once a batch rather than once a block.
void read_blocks(block_reader& reader) {
  keep_ending_signals_from_this_thread();
  for (bool ended = false; !ended;) {
    std::uint64_t slot = 0;
    {
      std::unique_lock<std::mutex> held(reader.lock);
      if (reader.filled == reader.given_back + read_ahead_slot_count) {
        reader.wake_at = reader.given_back + read_ahead_wake_batch;
        reader.slot_free.wait(held, [&] { return reader.stopping || reader.given_back >= reader.wake_at; });
        reader.wake_at = no_wake;
      }
      if (reader.stopping) return;
      slot = reader.filled;
    }
    const slot_state state = fill_slot(reader.fd, slot_bytes(reader, slot));
    ended = state.ended;
    {
      const std::lock_guard<std::mutex> held(reader.lock);
      reader.states[slot % read_ahead_slot_count] = state;
      reader.filled = slot + 1;
    }
    reader.slot_filled.notify_one();
  }
}

}  // namespace

void stop_block_reader::operator()(block_reader* reader) const {
  {
    const std::lock_guard<std::mutex> held(reader->lock);
    reader->stopping = true;
  }
  reader->slot_free.notify_one();
  if (reader->thread.joinable()) reader->thread.join();
  delete reader;
}

block_reader_handle start_block_reader(int fd) {
  block_reader_handle reader(new (std::nothrow) block_reader);
  if (!reader) return nullptr;
  reader->fd = fd;
  // The system copies a file's pages into page-aligned memory markedly
  // faster than into memory 16 bytes off, where malloc's blocks start.
  reader->slots.reset(static_cast<char*>(
      ::operator new[](read_ahead_slot_count* slot_size, std::align_val_t{slot_alignment}, std::nothrow)));
  if (!reader->slots) return nullptr;
  try {  // the standard library's only way to say that no thread can be made
    reader->thread = std::thread(read_blocks, std::ref(*reader));
  } catch (const std::system_error&) {
    return nullptr;
  }
  return reader;
}

taken_block take_next_block(block_reader& reader, const char* rest, std::size_t count) {
  slot_state state;
  const std::uint64_t slot = reader.taken;
  {
    std::unique_lock<std::mutex> held(reader.lock);
    reader.slot_filled.wait(held, [&] { return reader.filled > slot; });
    state = reader.states[slot % read_ahead_slot_count];
  }
  char* bytes = slot_bytes(reader, slot);
  std::memcpy(bytes - count, rest, count);
  reader.taken = slot + 1;
  if (slot > 0) {
    bool wake = false;
    {
      const std::lock_guard<std::mutex> held(reader.lock);
      reader.given_back = slot;
      wake = reader.given_back >= reader.wake_at;
    }
    if (wake) reader.slot_free.notify_one();
  }
  // The thread ends after the last block: wait for it now, so that nothing
  // reads the file once its end has been handed over.
  if (state.ended && reader.thread.joinable()) reader.thread.join();
  return {bytes - slot_room, slot_room - count, slot_room + state.count, state.ended, state.failed, state.system_error};
}
