#include "image.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "platform.h"

namespace {

// Every word an offset falls in, and one more that a run ending in the
// last may spill its no bits into.
std::size_t count_written_words(std::uint32_t size) { return size / written_word_bits + 2; }

}  // namespace

bool allocate_image(image_buffer& image, full_address base, std::uint32_t size, std::uint8_t value) {
  image = image_buffer{};
  image.base = base;
  image.size = size;
  // Neither is touched here but by a fill other than 0x00: pages no store
  // reaches and bits never needed cost no memory.
  image.bytes.reset(static_cast<std::uint8_t*>(std::calloc(size > 0 ? size : 1, 1)));
  image.written.reset(new (std::nothrow) std::uint64_t[count_written_words(size)]);
  if (!image.bytes || !image.written) return false;
  if (value != 0) fill_image(image, value);
  return true;
}

struct page_preparer {
  std::atomic<bool> stopping{false};
  std::thread thread;
};

namespace {

// Step by step, until the end, a stop, or a call the system refuses (an
// older kernel): then the stores fault the pages in, as without it.
void prepare_pages(page_preparer& preparer, std::uint8_t* begin, std::uint8_t* end) {
  keep_ending_signals_from_this_thread();
  for (std::uint8_t* step = begin; step < end && !preparer.stopping.load(std::memory_order_relaxed);) {
    const std::size_t length = std::min<std::size_t>(page_preparing_step, static_cast<std::size_t>(end - step));
    if (!make_pages_present(step, length)) return;
    step += length;
  }
}

std::uintptr_t align_down(std::uintptr_t address) {
  return address / page_preparing_alignment * page_preparing_alignment;
}

}  // namespace

void stop_page_preparer::operator()(page_preparer* preparer) const {
  preparer->stopping.store(true, std::memory_order_relaxed);
  if (preparer->thread.joinable()) preparer->thread.join();
  delete preparer;
}

page_preparer_handle start_preparing_pages(const image_buffer& image, std::uint64_t length) {
  if (image.size < large_image_size || length == 0) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(image.bytes.get());
  const std::uint64_t prepared = length < image.size ? length : image.size;
  std::uint8_t* begin = reinterpret_cast<std::uint8_t*>(align_down(start + page_preparing_alignment - 1));
  std::uint8_t* end = reinterpret_cast<std::uint8_t*>(align_down(start + static_cast<std::uintptr_t>(prepared)));
  if (begin >= end) return nullptr;
  page_preparer_handle preparer(new (std::nothrow) page_preparer);
  if (!preparer) return nullptr;
  try {  // the standard library's only way to say that no thread can be made
    preparer->thread = std::thread(prepare_pages, std::ref(*preparer), begin, end);
  } catch (const std::system_error&) {
    return nullptr;
  }
  return preparer;
}

void fill_image(image_buffer& image, std::uint8_t value) { std::memset(image.bytes.get(), value, image.size); }

void start_written_bits(image_buffer& image) {
  std::memset(image.written.get(), 0, count_written_words(image.size) * sizeof image.written[0]);
  image.written_by_bits = true;
  std::uint64_t kept = image.kept;
  for (const written_run& run : image.runs) mark_written(image, run.start, run.end - run.start);
  image.kept = kept;
  image.runs.clear();
}

std::uint64_t count_overwritten(const image_buffer& image) {
  std::uint64_t offsets = 0;
  if (image.written_by_bits) {
    // Most words of a large window are 0: they take no bit count (a call
    // into the compiler's library on the SSE2 baseline).
    for (std::size_t i = 0; i < count_written_words(image.size); ++i) {
      if (image.written[i] != 0) offsets += static_cast<std::uint64_t>(std::popcount(image.written[i]));
    }
  } else {
    for (const written_run& run : image.runs) offsets += run.end - run.start;
  }
  return image.kept - offsets;
}

void exclude_ranges(image_buffer& image, const std::vector<excluded_range>& ranges) {
  std::vector<excluded_range> sorted = ranges;
  std::sort(sorted.begin(), sorted.end(),
            [](const excluded_range& a, const excluded_range& b) { return a.first < b.first; });
  image.excluded.clear();
  for (const excluded_range& range : sorted) {
    if (!image.excluded.empty() && range.first <= image.excluded.back().last) {
      image.excluded.back().last = std::max(image.excluded.back().last, range.last);
    } else {
      image.excluded.push_back({range.first, range.last, 0});
    }
  }
  image.excluding = !image.excluded.empty();
}

bool is_excluded(const image_buffer& image, full_address address) {
  for (const excluded_range& range : image.excluded) {
    if (address >= range.first && address <= range.last) return true;
  }
  return false;
}

void store_unless_excluded(image_buffer& image, full_address address, std::uint8_t value) {
  for (excluded_range& range : image.excluded) {
    if (address >= range.first && address <= range.last) {
      ++range.dropped;
      return;
    }
  }
  image.stored_lowest = std::min(image.stored_lowest, address);
  image.stored_end = std::max(image.stored_end, address + 1);
  const full_address offset = address - image.base;
  if (offset < image.size) {
    image.bytes[offset] = value;
    mark_written(image, static_cast<std::uint32_t>(offset), 1);
  } else {
    ++image.dropped;
  }
}

void fill_unwritten(image_buffer& image, std::uint8_t value) {
  if (value == 0) return;  // the image's bytes are 0 where nothing was stored
  std::uint64_t from = 0;
  visit_written_runs(image, [&](std::uint64_t start, std::uint64_t end) {
    if (start >= image.size) return;
    std::memset(image.bytes.get() + from, value, start - from);
    from = end;
  });
  if (from < image.size) std::memset(image.bytes.get() + from, value, image.size - from);
}

bool image_has_stores(const image_buffer& image) { return image.dropped != 0 || image.kept != 0; }

bool write_image(const image_buffer& image, std::uint32_t first, std::uint32_t last, output_stream& out,
                 std::size_t chunk_size) {
  std::uint32_t position = first;
  while (position != last + 1) {
    const std::uint32_t remaining = last + 1 - position;
    const std::size_t size = remaining < chunk_size ? remaining : chunk_size;
    const std::size_t written = write_direct(out, reinterpret_cast<const char*>(image.bytes.get()) + position, size);
    position += static_cast<std::uint32_t>(written);
    // A short write is taken up again from where it stopped, so a failure
    // always ends in a write the system refused, with its reason.
    if (written == 0) return false;
  }
  return true;
}

bool is_written(const image_buffer& image, std::uint32_t offset) {
  if (image.written_by_bits)
    return (image.written[offset / written_word_bits] >> (offset % written_word_bits) & 1) != 0;
  for (const written_run& run : image.runs) {
    if (offset >= run.start && offset < run.end) return true;
  }
  return false;
}

std::uint32_t find_written_end(const image_buffer& image) {
  if (!image.written_by_bits) {
    // A record without data may leave a run of no offsets.
    for (auto run = image.runs.rbegin(); run != image.runs.rend(); ++run) {
      if (run->end > run->start) return run->end;
    }
    return 0;
  }
  for (std::size_t word = count_written_words(image.size); word-- > 0;) {
    const std::uint64_t bits = image.written[word];
    if (bits == 0) continue;
    const auto leading_unwritten = static_cast<std::size_t>(std::countl_zero(bits));
    return static_cast<std::uint32_t>((word + 1) * written_word_bits - leading_unwritten);
  }
  return 0;
}

written_run find_written_span(const image_buffer& image) {
  if (!image.written_by_bits) {
    return image.runs.empty() ? written_run{} : written_run{image.runs.front().start, image.runs.back().end};
  }
  const std::size_t words = count_written_words(image.size);
  std::size_t first = 0;
  while (first < words && image.written[first] == 0) ++first;
  if (first == words) return {};
  std::size_t last = words - 1;
  while (image.written[last] == 0) --last;
  const auto low = static_cast<std::uint32_t>(first * written_word_bits) +
                   static_cast<std::uint32_t>(std::countr_zero(image.written[first]));
  const auto high = static_cast<std::uint32_t>(last * written_word_bits) + written_word_bits - 1 -
                    static_cast<std::uint32_t>(std::countl_zero(image.written[last]));
  return {low, high + 1};
}
