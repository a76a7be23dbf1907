// What a hex file holds, for --info: its data runs over the whole 32-bit
// address space, their sum and CRC-32, the start address, and what its
// reader passed over.
//
// A file may hold data anywhere below 4 GiB (flash at 0x08000000 and
// option bytes at 0x1FFFF800), so the file is read in windows of at most
// summary_window_length bytes, never in one image of 4 GiB: the first
// window at 0 (which holds most files whole) also gives the lowest and the
// highest data address, and further windows cover the rest of that range
// in ascending order, one reading of the file each. Runs are merged across
// window borders, and the CRC is carried over the gaps between runs as FF
// bytes without touching them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "line_source.h"
#include "read_notes.h"
#include "readers.h"

constexpr std::uint32_t summary_window_length = 0x10000000;  // 256 MiB, one window's image
constexpr std::uint8_t summary_gap_byte = 0xFF;              // what the CRC takes for an address without data

// Addresses lowest to highest (both included) that all hold data.
struct data_run {
  full_address lowest = 0;
  full_address highest = 0;
};

struct file_summary {
  std::vector<data_run> runs;  // ascending, none touching the next
  std::uint32_t sum = 0;       // of the data bytes (the last stored at each address), modulo 2^32
  std::uint32_t crc = 0;       // CRC-32 from the lowest to the highest data address, gaps as FF
  read_notes notes;            // what the reader noted (the same in every reading)
  std::uint64_t stores = 0;    // data bytes the reader stored, beyond 4 GiB too
  std::uint64_t placed = 0;    // of them, those below 4 GiB
  std::uint64_t overwritten = 0;
  full_address extent_end = 0;    // one past the highest address a record reached in a window read
  std::uint64_t extent_line = 0;  // the line of the record that first reached it
};

// A region of data: runs whose gaps are under region_gap, at most
// summary_window_length wide, so one window holds it.
constexpr full_address region_gap = 0x1000000;  // 16 MiB
struct data_region {
  full_address lowest = 0;
  full_address highest = 0;
  std::uint64_t bytes = 0;  // the addresses of the region that hold data
};

// The regions of ascending runs that touch none of the next, ascending.
std::vector<data_region> find_data_regions(const std::vector<data_run>& runs);

// Ascending runs that touch none of the next from runs in any order, some
// of them overlapping (those of several files).
std::vector<data_run> join_runs(std::vector<data_run> runs);

// Where the readings after the first get the input from its start again:
// the file through the system, or its bytes in memory (a pipe, read whole).
struct summary_input {
  int fd = -1;
  const char* bytes = nullptr;
  std::size_t size = 0;
};

// The input from its start again, for another reading; false with
// system_error set when it cannot go back to its start.
bool open_summary_input(const summary_input& again, line_source& input, int& system_error);

enum class summary_result { summarized, insufficient_memory, read_error };

// Reads first (an input at its start, as the first reading) and then the
// input again as needed. system_error is set after a read_error.
summary_result summarize_input(line_source& first, const summary_input& again, const hex_format& format,
                               file_summary& summary, int& system_error);

// The runs, sum and CRC of the data of one window's image, added to what
// the windows below it gave.
void add_window_data(const image_buffer& image, file_summary& summary);
