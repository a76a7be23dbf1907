// One reading of an input into an image: the image of a window, what the
// reader noted, and the image extent.
//
// Without a window the image is the first 64 KB and the readers place each
// byte as they always did (Intel by its 16-bit address, Motorola S1 records
// only, S9 alone ending the file). With a window they place every byte by
// its full address (Intel's 02 and 04 records applied, S2 and S3 records
// read, S7, S8 and S9 each ending the file).
#pragma once

#include <cstdint>

#include "image.h"
#include "line_source.h"
#include "read_notes.h"

// What a window asks for: [base, base + length), cut off at 2^32.
struct window_request {
  full_address base = 0;
  std::uint32_t length = image_size;
  bool full_addresses = false;  // false: the reading without a window
};

// How a reader takes its records: line by line, or the records that tools
// write whole first (see whole_record_shape), by the plain rule or with
// SSSE3 (its runs of records alike with AVX2 where the processor has it),
// and every other line line by line. Every route reads alike.
enum class record_route { lines, whole_records_plain, whole_records_ssse3, whole_records_avx2 };

// The fastest route on this processor: AVX2 or SSSE3 where it has them,
// asked at run time (the build's baseline is SSE2).
record_route choose_record_route();

// Whether this processor can take the route.
bool is_record_route_supported(record_route route);

struct image_reading {
  image_buffer image;
  read_notes notes;
  bool full_addresses = false;
  std::uint32_t extent = 0;                    // image offsets 0 to extent - 1 are the output
  std::uint64_t extent_line = 0;               // the first record that raised the extent to its value, 0 when none did
  record_route route = choose_record_route();  // kept by start_reading
};

// The size of a window's image: its length, cut off at 2^32.
std::uint32_t find_window_size(full_address base, std::uint32_t length);

// What the records of a reading raise as they come: the extent, and the
// full addresses of the data bytes. A reader keeps it as a local from
// begin_records to end_records, so that it stays in registers while the
// bytes are stored.
struct record_tracker {
  std::int64_t base = 0;
  std::int64_t window_end = 0;  // base + the image size
  std::int64_t reach = 0;       // base + the extent
  std::uint64_t extent_line = 0;
  full_address lowest = ~full_address{0};  // data addresses [lowest, data_end)
  full_address data_end = 0;
};

record_tracker begin_records(const image_reading& reading);
void end_records(image_reading& reading, const record_tracker& tracker);

// The extent rule, the one place where a record raises it. start and end
// (one past the last byte; start = end for a record without data) are the
// record's addresses as its reader forms them, signed so that a record
// that ends below its start (Motorola without a window) keeps its old
// rule. A record that reaches into the window raises the extent to its end
// in the window (the first record that reached the extent's final value
// gives its line); one wholly below or above the window does not.
// image_window::none: the window is the first 64 KB and start a 16-bit
// address, below its end.
template <image_window window = image_window::any>
inline void raise_extent(record_tracker& tracker, std::int64_t start, std::int64_t end, std::uint64_t line) {
  const std::int64_t window_end = window == image_window::none ? std::int64_t{image_size} : tracker.window_end;
  if (window == image_window::any && start >= window_end) return;
  // A record wholly below the window ends at or below base, which the
  // reach never is below.
  const std::int64_t reach = end < window_end ? end : window_end;
  if (reach > tracker.reach) {
    tracker.reach = reach;
    tracker.extent_line = line;
  }
}

// Data bytes from full address first to end - 1 (at least one).
inline void note_data(record_tracker& tracker, full_address first, full_address end) {
  if (first < tracker.lowest) tracker.lowest = first;
  if (end > tracker.data_end) tracker.data_end = end;
}

// Prepares reading for a new reading: the image of the window (without
// full addresses, whatever the request's base and length, the first 64 KB),
// all fill. False when its memory cannot be had.
bool start_reading(image_reading& reading, const window_request& window, std::uint8_t fill);

// Moves the window of a reading not yet begun to base, keeping its length
// (cut off at 2^32), for a window at the lowest address once it is known.
void move_window(image_reading& reading, full_address base);
