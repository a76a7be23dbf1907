// The image that hex-to-image assembles: the bytes of one window of the
// 32-bit address space, [base, base + size).
//
// Readers hand the store functions full addresses (64-bit, so a record that
// runs past 0xFFFFFFFF stays past it); this is the one place where a full
// address becomes an image offset. A byte outside the window is not stored
// but counted, and the driver warns about it. Without a window the image is
// the first 64 KB (base 0, size image_size), as it always was. The image
// also remembers which offsets a store has written, so a store to one of
// them again is counted as an overwrite. The image is never read or written
// outside its size.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "address_space.h"
#include "output_stream.h"

constexpr std::uint32_t image_size = 65536;  // the image without a window
constexpr std::size_t image_chunk_size = 512;
constexpr std::size_t window_chunk_size = 1024 * 1024;  // with a window, images of up to 256 MiB
constexpr std::uint8_t fill_zero = 0x00;
constexpr std::uint8_t fill_ones = 0xFF;
constexpr std::uint32_t written_word_bits = 64;
// Ascending runs remembered before the image turns to one bit per offset.
constexpr std::size_t most_written_runs = 1024;

using full_address = std::uint64_t;

// Full addresses first to last (both included) whose data bytes are
// dropped while they are read (--exclude), before the window is asked, and
// how many were.
struct excluded_range {
  full_address first = 0;
  full_address last = 0;
  std::uint64_t dropped = 0;
};

// Offsets [start, end) that stores wrote, one after the other.
struct written_run {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Image memory from calloc, so that an image of 0x00 bytes takes no pass
// of its own: the system's zero pages come in as stores reach them.
struct free_image_memory {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

struct image_buffer {
  full_address base = 0;
  std::uint32_t size = 0;
  std::unique_ptr<std::uint8_t[], free_image_memory> bytes;
  // Written offsets. While every run of stores starts at or beyond the end
  // of the one before (files in ascending order), they are kept as runs, so
  // a large window costs no memory but its bytes; from the first store
  // below that end on, as one bit per offset (allocated with the image,
  // touched only then), and one word more, always 0, that a run ending in
  // the last word may spill its no bits into.
  std::vector<written_run> runs;
  std::unique_ptr<std::uint64_t[]> written;
  bool written_by_bits = false;
  std::uint64_t dropped = 0;  // stores outside the window
  std::uint64_t kept = 0;     // stores inside the window, the first to an offset and every later one
  // Ranges whose stores are dropped, ascending and apart. While there are
  // any, every store takes store_unless_excluded, which also notes the
  // full addresses of the stores not excluded, [stored_lowest, stored_end).
  std::vector<excluded_range> excluded;
  bool excluding = false;
  full_address stored_lowest = ~full_address{0};
  full_address stored_end = 0;
};

// Gets the memory of an image of size bytes (at most 2^32 - base) at base,
// all of them value. False when the memory cannot be had.
bool allocate_image(image_buffer& image, full_address base, std::uint32_t size, std::uint8_t value);

// The pages of a large image of 0x00 bytes, made present on a second thread
// ahead of the stores, so that the stores take no page faults (each one
// costs as much as several records). Smaller images take their few faults.
// A window's output this large also has its space reserved in its new file
// while the input is read (conversion.cpp); a smaller one is written as it
// is.
constexpr std::uint32_t large_image_size = 4 << 20;
constexpr std::size_t page_preparing_step = 2 << 20;        // pages a call makes present: stopping waits for no more
constexpr std::size_t page_preparing_alignment = 64 << 10;  // a multiple of every page size the call takes

struct page_preparer;
struct stop_page_preparer {
  // Stops the thread after its current step and waits for it.
  void operator()(page_preparer* preparer) const;
};
using page_preparer_handle = std::unique_ptr<page_preparer, stop_page_preparer>;

// Starts the thread for the first length bytes of the image, just
// allocated with 0x00 bytes, in order from its start (where an input's
// stores go first); null for a smaller image or when no thread can be had.
// The pages' bytes stay as they are. The image must stand, unmoved, until
// the handle ends.
page_preparer_handle start_preparing_pages(const image_buffer& image, std::uint64_t length);

void fill_image(image_buffer& image, std::uint8_t value);

// Turns the written runs into bits, for a store below their end.
void start_written_bits(image_buffer& image);

// Which images a store function serves: any window, or only the image
// without one, whose base 0 and size image_size are constants and whose
// written offsets are bits from the start (start_reading sees to it), so
// that the checks of a store fold away in the readers' hot loops.
enum class image_window { any, none };

// Marks count offsets from offset on (all inside the image) as written by
// count stores. Overwrites are counted once, at the end, from the stores
// kept and the offsets written.
template <image_window window = image_window::any>
inline void mark_written(image_buffer& image, std::uint32_t offset, std::uint32_t count) {
  image.kept += count;
  if (window == image_window::any && !image.written_by_bits) {
    if (!image.runs.empty() && offset == image.runs.back().end) {
      image.runs.back().end = offset + count;
      return;
    }
    if (image.runs.empty() || (offset > image.runs.back().end && image.runs.size() < most_written_runs)) {
      image.runs.push_back({offset, offset + count});
      return;
    }
    start_written_bits(image);
  }
  // A word's worth of bits at a time: those from offset on in its word,
  // and those that spill into the next (none when bit is 0).
  const auto mark_bits = [&image](std::uint32_t from, std::uint64_t run) {
    const std::uint32_t bit = from % written_word_bits;
    const std::uint32_t word = from / written_word_bits;
    image.written[word] |= run << bit;
    image.written[word + 1] |= run >> 1 >> (written_word_bits - 1 - bit);
  };
  for (; count > written_word_bits; count -= written_word_bits, offset += written_word_bits) {
    mark_bits(offset, ~std::uint64_t{0});
  }
  if (count > 0) mark_bits(offset, ~std::uint64_t{0} >> (written_word_bits - count));
}

// Stores to an offset that an earlier store had written; a third write to
// one offset counts 2.
std::uint64_t count_overwritten(const image_buffer& image);

// The image offset of a run of count bytes from address when the whole run
// lies inside the window, else offset_outside.
constexpr std::uint64_t offset_outside = ~std::uint64_t{0};
template <image_window window = image_window::any>
inline std::uint64_t find_run_offset(const image_buffer& image, full_address address, std::uint32_t count) {
  // Without a window the offset is the address (at most 2^32, so the sum
  // does not wrap): one comparison.
  // While ranges are excluded no run is inside: each byte is stored on its
  // own, by store_unless_excluded.
  if (window == image_window::none) {
    return address + count <= image_size && !image.excluding ? address : offset_outside;
  }
  const full_address offset = address - image.base;  // wraps to a huge value below base
  return offset < image.size && count <= image.size - offset && !image.excluding ? offset : offset_outside;
}

// Sets the ranges whose data is dropped while it is read (any order,
// overlapping or not): those that overlap become one, so that a byte in
// two of them counts once.
void exclude_ranges(image_buffer& image, const std::vector<excluded_range>& ranges);

// Whether address lies in an excluded range.
bool is_excluded(const image_buffer& image, full_address address);

// A store while ranges are excluded: counted in its range, or stored or
// dropped as the window says.
void store_unless_excluded(image_buffer& image, full_address address, std::uint8_t value);

inline void store_image_byte(image_buffer& image, full_address address, std::uint8_t value) {
  const std::uint64_t offset = find_run_offset(image, address, 1);
  if (offset != offset_outside) {
    image.bytes[offset] = value;
    mark_written(image, static_cast<std::uint32_t>(offset), 1);
  } else if (!image.excluding) {
    ++image.dropped;
  } else {
    store_unless_excluded(image, address, value);
  }
}

// An address that a reader carries on from byte to byte and line to line
// (straight hex, TI tagged). It stops at the end of the 32-bit address space
// instead of wrapping back to 0, so bytes for addresses past 0xFFFFFFFF are
// dropped, not stored into the image again.
using running_address = std::uint64_t;

constexpr running_address step_address(running_address address, std::uint32_t step) {
  return address_space_end - address > step ? address + step : address_space_end;
}

// Puts value at every offset of the image that no store wrote (an image
// read with fill 0 and given its fill afterwards).
void fill_unwritten(image_buffer& image, std::uint8_t value);

// Whether any store was made, kept or dropped.
bool image_has_stores(const image_buffer& image);

// Writes image bytes first to last (both included, last < size) in chunks
// of at most chunk_size bytes, one write call per chunk (and one more for
// the rest of a chunk written short). False when the system takes nothing
// more; the bytes before are in the output.
bool write_image(const image_buffer& image, std::uint32_t first, std::uint32_t last, output_stream& out,
                 std::size_t chunk_size = image_chunk_size);

// The offsets from the lowest a store has written to one past the highest
// (start = end when none has).
written_run find_written_span(const image_buffer& image);

// Whether a store has written the offset (inside the image).
bool is_written(const image_buffer& image, std::uint32_t offset);

// One past the highest offset a store has written, 0 when none has.
std::uint32_t find_written_end(const image_buffer& image);

// Calls visit(start, end) for each run of written offsets [start, end) of
// an image, ascending.
template <typename Visit>
void visit_written_runs(const image_buffer& image, Visit visit) {
  if (!image.written_by_bits) {
    for (const written_run& run : image.runs) {
      if (run.end > run.start) visit(run.start, run.end);  // a record without data may leave an empty run
    }
    return;
  }
  const std::uint64_t words = (std::uint64_t{image.size} + written_word_bits - 1) / written_word_bits;
  bool in_run = false;
  std::uint64_t run_start = 0;
  for (std::uint64_t word = 0; word < words; ++word) {
    const std::uint64_t bits = image.written[word];
    if (bits == (in_run ? ~std::uint64_t{0} : 0)) continue;  // no run starts or ends in this word
    std::uint32_t bit = 0;
    for (;;) {
      // The next bit that starts a run (a written one) or ends it (one not written).
      const std::uint64_t ahead = (in_run ? ~bits : bits) >> bit;
      if (ahead == 0) break;
      bit += static_cast<std::uint32_t>(std::countr_zero(ahead));
      const std::uint64_t offset = word * written_word_bits + bit;
      if (in_run) visit(run_start, offset);
      run_start = offset;
      in_run = !in_run;
    }
  }
  if (in_run) visit(run_start, image.size);
}
