/*
 * Frames a reading around the reader function that a format row names. start_reading clears the
 * notes and allocates the image; the reader then works on a record_tracker seeded by
 * begin_records, and end_records writes the extent and addresses back into the reading and settles
 * both for excluded ranges. Finding the lowest data address takes the same path with a window of
 * no bytes. The processor checks decide which record route a reading takes by default.
 */
#include "readers.h"

#include <algorithm>

const hex_format* find_format(char format_letter) {
  const char letter = fold_to_upper(format_letter);
  for (const auto& format : hex_formats) {
    if (format.letter == letter) return &format;
  }
  return nullptr;
}

bool is_record_route_supported(record_route route) {
#if defined(WHOLE_RECORDS_SSSE3)
  // The route is a default member value of image_reading, so this can run before static
  // constructors have filled in the processor data.
  __builtin_cpu_init();
  if (route == record_route::whole_records_avx2) {
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("avx2");
  }
  if (route == record_route::whole_records_ssse3) return __builtin_cpu_supports("ssse3");
#else
  if (route == record_route::whole_records_ssse3 || route == record_route::whole_records_avx2) return false;
#endif
  return true;
}

record_route choose_record_route() {
  if (is_record_route_supported(record_route::whole_records_avx2)) return record_route::whole_records_avx2;
  if (is_record_route_supported(record_route::whole_records_ssse3)) return record_route::whole_records_ssse3;
  return record_route::whole_records_plain;
}

std::uint32_t find_window_size(full_address base, std::uint32_t length) {
  if (base >= address_space_end) return 0;
  const full_address room = address_space_end - base;
  // For base 0xFFFFFF00 and length 0x200 the room is 0x100, which is returned; the cast fits
  // because room is then below a 32-bit length.
  return room < length ? static_cast<std::uint32_t>(room) : length;
}

namespace {

// What excluded data leaves: with a window the data addresses are those of
// the stores not excluded (every store was placed by its full address):
// those written into the window and those store_unless_excluded saw; and
// an extent that ends in an excluded range ends where the data kept ends.
void settle_exclusions(image_reading& reading) {
  const image_buffer& image = reading.image;
  if (reading.full_addresses) {
    full_address lowest = image.stored_lowest;
    full_address end = image.stored_end;
    const written_run written = find_written_span(image);
    // An empty span holds no address and must not pull the range down to the image base.
    if (written.end > written.start) {
      lowest = std::min(lowest, image.base + written.start);
      end = std::max(end, image.base + written.end);
    }
    reading.notes.data_addresses = end > 0 ? address_range{lowest, end - 1} : address_range{};
  }
  // With extent 0x200, offsets 0x180 to 0x1FF excluded and the last kept byte at 0x17F, the extent
  // falls to 0x180.
  if (reading.extent > 0 && is_excluded(image, image.base + reading.extent - 1)) {
    reading.extent = find_written_end(image);
  }
}

}  // namespace

record_tracker begin_records(const image_reading& reading) {
  record_tracker tracker;
  tracker.base = static_cast<std::int64_t>(reading.image.base);
  tracker.window_end = tracker.base + reading.image.size;
  tracker.reach = tracker.base + reading.extent;
  tracker.extent_line = reading.extent_line;
  const address_range& noted = reading.notes.data_addresses;
  // An empty range keeps the tracker's defaults, lowest at the maximum and data_end 0, so the
  // first note_data sets both.
  if (!is_empty(noted)) {
    tracker.lowest = noted.lowest;
    tracker.data_end = noted.highest + 1;
  }
  return tracker;
}

void end_records(image_reading& reading, const record_tracker& tracker) {
  reading.extent = static_cast<std::uint32_t>(tracker.reach - tracker.base);
  reading.extent_line = tracker.extent_line;
  if (tracker.data_end > 0) reading.notes.data_addresses = {tracker.lowest, tracker.data_end - 1};
  // Comes last, since it reads the extent just written and may replace both results.
  if (reading.image.excluding) settle_exclusions(reading);
}

bool start_reading(image_reading& reading, const window_request& window, std::uint8_t fill) {
  reading.notes = read_notes{};
  reading.full_addresses = window.full_addresses;
  reading.extent = 0;
  reading.extent_line = 0;
  const full_address base = window.full_addresses ? window.base : 0;
  const std::uint32_t length = window.full_addresses ? window.length : image_size;
  if (!allocate_image(reading.image, base, find_window_size(base, length), fill)) return false;
  // The image without a window keeps its written offsets as bits from the
  // start, as the store functions of image_window::none take for granted.
  if (!window.full_addresses) start_written_bits(reading.image);
  return true;
}

void move_window(image_reading& reading, full_address base) {
  // The size can only shrink, so the memory already allocated still covers it: 0x10000 bytes moved
  // to 0xFFFFFF00 keep 0x100.
  reading.image.size = find_window_size(base, reading.image.size);
  reading.image.base = base;
}

bool read_in_window(line_source& input, const hex_format& format, const window_request& window, std::uint8_t fill,
                    image_reading& reading) {
  if (!start_reading(reading, window, fill)) return false;
  format.reader(input, reading);
  return true;
}

full_address find_lowest_address(line_source& input, const hex_format& format,
                                 const std::vector<excluded_range>& excluded) {
  // A window of no bytes: every store is dropped, and noted.
  image_reading first;
  const window_request nothing{0, 0, true};
  if (!start_reading(first, nothing, fill_zero)) return 0;
  exclude_ranges(first.image, excluded);
  format.reader(input, first);
  const address_range& stored = first.notes.data_addresses;
  // A lowest address past the address space gives 0 too, as find_window_size leaves no room there.
  return is_empty(stored) || stored.lowest >= address_space_end ? 0 : stored.lowest;
}
