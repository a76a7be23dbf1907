/*
 * Folds a hex file's data into one list of runs, a sum and a CRC while holding one window's image
 * at a time. summarize_input reads the input again for each further window, and what a reading
 * stored goes through add_window and add_window_data to add_run, which extends the totals in
 * file_summary. The CRC depends on the order of the bytes, so windows must be added in ascending
 * address order. find_data_regions and join_runs work on run lists alone and read no input.
 */
#include "file_summary.h"

#include <algorithm>
#include <bit>

#include "crc32.h"
#include "platform.h"

namespace {

// The bytes at lowest and up, count of them, as the next run of the data.
void add_run(file_summary& summary, full_address lowest, const std::uint8_t* bytes, std::uint64_t count) {
  // A run cut by a window border is continued here: one ending at 0x0FFFFFFF and one starting at
  // 0x10000000 become a single run.
  if (!summary.runs.empty() && summary.runs.back().highest + 1 == lowest) {
    summary.runs.back().highest += count;
  } else {
    if (!summary.runs.empty()) {
      // The gap is measured from the previous run, so this comes before the push below: after a
      // run ending at 0x0F, one starting at 0x20 adds 0x10 gap bytes first.
      summary.crc = extend_crc32_with_fill(summary.crc, lowest - summary.runs.back().highest - 1, summary_gap_byte);
    }
    summary.runs.push_back({lowest, lowest + count - 1});
  }
  summary.crc = update_crc32(summary.crc, bytes, static_cast<std::size_t>(count));
  std::uint32_t sum = 0;
  for (std::uint64_t i = 0; i < count; ++i) sum += bytes[i];
  summary.sum += sum;
}

summary_result read_window(line_source& input, const hex_format& format, full_address base, image_reading& reading,
                           int& system_error) {
  const window_request window{base, summary_window_length, true};
  if (!read_in_window(input, format, window, fill_zero, reading)) return summary_result::insufficient_memory;
  if (input.read_error) {
    system_error = input.system_error;
    return summary_result::read_error;
  }
  return summary_result::summarized;
}

void add_window(const image_reading& reading, file_summary& summary) {
  add_window_data(reading.image, summary);
  summary.placed += reading.image.kept;
  summary.overwritten += count_overwritten(reading.image);
  const full_address extent_end = reading.image.base + reading.extent;
  // An extent of 0 must not count, or the base of a window that no record reached would pass for
  // an end. The strict comparison keeps the line found by the earlier window when two give the
  // same end.
  if (reading.extent != 0 && extent_end > summary.extent_end) {
    summary.extent_end = extent_end;
    summary.extent_line = reading.extent_line;
  }
}

}  // namespace

bool open_summary_input(const summary_input& again, line_source& input, int& system_error) {
  if (again.fd < 0) {
    input = make_memory_line_source(again.bytes, again.size);
    return true;
  }
  if (seek_to(again.fd, 0) != seek_result::positioned) {
    system_error = last_system_error();
    return false;
  }
  input = make_fd_line_source(again.fd);
  return true;
}

void add_window_data(const image_buffer& image, file_summary& summary) {
  visit_written_runs(image, [&](std::uint64_t start, std::uint64_t end) {
    add_run(summary, image.base + start, image.bytes.get() + start, end - start);
  });
}

summary_result summarize_input(line_source& first, const summary_input& again, const hex_format& format,
                               file_summary& summary, int& system_error) {
  summary = file_summary{};
  image_reading reading;
  summary_result result = read_window(first, format, 0, reading, system_error);
  end_line_source(first);  // the windows below read the file again from its start
  if (result != summary_result::summarized) return result;
  summary.notes = reading.notes;
  // Taken from the first reading only: later readings go over the same input and would count its
  // bytes again.
  summary.stores = reading.image.kept + reading.image.dropped;
  add_window(reading, summary);
  // The windows above the first, from the lowest data address on.
  const address_range range = reading.notes.data_addresses;
  if (is_empty(range)) return result;
  // Skips the window already added, and any empty space above it: a lowest address of 0x08000000
  // gives 0x10000000, while 0x1FFFF800 is used as it is.
  full_address base = range.lowest > summary_window_length ? range.lowest : summary_window_length;
  for (; base <= range.highest && base < address_space_end; base += summary_window_length) {
    line_source input;
    if (!open_summary_input(again, input, system_error)) return summary_result::read_error;
    result = read_window(input, format, base, reading, system_error);
    if (result != summary_result::summarized) return result;
    add_window(reading, summary);
  }
  return result;
}

std::vector<data_region> find_data_regions(const std::vector<data_run>& runs) {
  std::vector<data_region> regions;
  for (const data_run& run : runs) {
    // A run longer than a window takes several passes: 0 to 0x17FFFFFF gives one region up to
    // 0x0FFFFFFF and a second from 0x10000000.
    for (full_address lowest = run.lowest; lowest <= run.highest;) {
      data_region* last = regions.empty() ? nullptr : &regions.back();
      const bool joins =
          last != nullptr && lowest - last->highest - 1 < region_gap && lowest - last->lowest < summary_window_length;
      if (!joins) {
        regions.push_back({lowest, lowest, 0});
        // push_back may have moved the regions, so the pointer is taken again.
        last = &regions.back();
      }
      // As much of the run as the region still holds.
      const full_address room_end = last->lowest + summary_window_length - 1;
      const full_address highest = run.highest < room_end ? run.highest : room_end;
      last->highest = highest;
      last->bytes += highest - lowest + 1;
      lowest = highest + 1;
    }
  }
  return regions;
}

std::vector<data_run> join_runs(std::vector<data_run> runs) {
  std::sort(runs.begin(), runs.end(), [](const data_run& a, const data_run& b) { return a.lowest < b.lowest; });
  std::vector<data_run> joined;
  for (const data_run& run : runs) {
    if (!joined.empty() && run.lowest <= joined.back().highest + 1) {
      // A run that lies inside the previous one must not shorten it.
      if (run.highest > joined.back().highest) joined.back().highest = run.highest;
    } else {
      joined.push_back(run);
    }
  }
  return joined;
}
