// Fuzz target for one reader (its format letter chosen at build time by
// FUZZ_LETTER, looked up in the format table): the input becomes the file
// that the real line source reads, into a fresh image with the fill the
// first byte picks. What must always hold: the reader ends, nothing outside
// the image is touched (the sanitizers watch that), the extent is at most
// the image size, the warnings count nothing that did not happen, and
// without a window the image, extent and dropped count are those of the
// plain reader, which has no fast path and counts no warning. Read from
// memory, the input gives the same image, extent and warnings as from the
// file, by the line route and by the whole-record route with each kernel.
// The same input is read once more in a window (its base and length from
// the first byte too), where the extent stays inside the window, every
// store is either kept or dropped, the data addresses are those noted
// without a window, and the line route reads it alike. Read with an
// excluded range (from the first byte too), the image is the one without
// it, the range's offsets fill and unwritten, and every store is kept,
// dropped or excluded.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "image.h"
#include "plain_readers.h"
#include "readers.h"

namespace {

// The input as a file in memory, so the line source reads it in blocks
// through the system as it reads a real file.
int file_holding(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("fuzz-input", 0);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(fd, data + done, size - done);
    if (written <= 0) std::abort();
    done += static_cast<std::size_t>(written);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

const hex_format& fuzzed_format() {
  const hex_format* format = find_format(FUZZ_LETTER);
  if (format == nullptr) std::abort();
  return *format;
}

void read_through(line_source& input, std::uint8_t fill, image_reading& reading, const window_request& window = {}) {
  if (!read_in_window(input, fuzzed_format(), window, fill, reading)) std::abort();
}

// A count of lines names a line that the input has.
void check_counted(const counted_lines& counted, std::uint64_t line_ends) {
  if (counted.count == 0 && counted.first_line != 0) std::abort();
  if (counted.count != 0 && (counted.first_line == 0 || counted.first_line > line_ends + 1)) std::abort();
}

std::uint64_t count_line_ends(const std::uint8_t* data, std::size_t size) {
  std::uint64_t ends = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'))) ++ends;
  }
  return ends;
}

void check_notes(const read_notes& notes, const std::uint8_t* data, std::size_t size) {
  const std::uint64_t line_ends = count_line_ends(data, size);
  check_counted(notes.wrong_checksums, line_ends);
  check_counted(notes.bad_fields, line_ends);
  check_counted(notes.unknown_tag_lines, line_ends);
  if (fuzzed_format().letter != 'I' && notes.extended_address_stores != 0) std::abort();
  if (fuzzed_format().letter != 'M' && notes.passed_over_records != 0) std::abort();
}

bool same_lines(const counted_lines& a, const counted_lines& b) {
  return a.count == b.count && a.first_line == b.first_line;
}

// Whether two readings noted the same: every warning's count and first
// line, the data addresses and the start address.
bool same_notes(const read_notes& a, const read_notes& b) {
  return a.extended_address_stores == b.extended_address_stores && a.passed_over_records == b.passed_over_records &&
         same_lines(a.wrong_checksums, b.wrong_checksums) && same_lines(a.bad_fields, b.bad_fields) &&
         same_lines(a.unknown_tag_lines, b.unknown_tag_lines) && a.data_addresses.lowest == b.data_addresses.lowest &&
         a.data_addresses.highest == b.data_addresses.highest && a.start.record == b.start.record &&
         a.start.value == b.start.value && a.records_after_end == b.records_after_end &&
         a.end_record_line == b.end_record_line;
}

std::string contents(const image_buffer& image) {
  return {reinterpret_cast<const char*>(image.bytes.get()), image.size};
}

// Whether two readings gave the same image, extent and warnings.
bool same_reading(const image_reading& a, const image_reading& b) {
  return a.extent == b.extent && a.extent_line == b.extent_line && contents(a.image) == contents(b.image) &&
         a.image.dropped == b.image.dropped && a.image.kept == b.image.kept &&
         count_overwritten(a.image) == count_overwritten(b.image) && same_notes(a.notes, b.notes);
}

// Windows near 0, near a 64 KB boundary and at the end of the address
// space, small and large.
window_request pick_window(std::uint8_t choice) {
  constexpr full_address bases[] = {0, 0x10, 0xFFF0, 0x10000, 0xFFFFFFF0, 0x100000};
  constexpr std::uint32_t lengths[] = {1, 0x20, 0x10000, 0x20000};
  return {bases[(choice >> 1) % 6], lengths[(choice >> 4) % 4], true};
}

// without: the data addresses that the reading without a window noted,
// which every window reading notes alike.
void check_window_reading(const std::uint8_t* data, std::size_t size, std::uint8_t fill, std::uint8_t choice,
                          const address_range& without) {
  auto reading = std::make_unique<image_reading>();
  line_source input = make_memory_line_source(reinterpret_cast<const char*>(data), size);
  const window_request window = pick_window(choice);
  read_through(input, fill, *reading, window);
  auto by_lines = std::make_unique<image_reading>();
  by_lines->route = record_route::lines;
  line_source again = make_memory_line_source(reinterpret_cast<const char*>(data), size);
  read_through(again, fill, *by_lines, window);
  if (!same_reading(*reading, *by_lines)) std::abort();
  const image_buffer& image = reading->image;
  if (image.size != find_window_size(window.base, window.length)) std::abort();
  if (reading->extent > image.size) std::abort();
  if ((reading->extent == 0) != (reading->extent_line == 0)) std::abort();
  if (reading->notes.extended_address_stores != 0 || reading->notes.passed_over_records != 0) std::abort();
  if (image.kept < count_overwritten(image)) std::abort();
  const address_range& noted = reading->notes.data_addresses;
  if (image_has_stores(image) == is_empty(noted)) std::abort();
  if (noted.lowest != without.lowest || noted.highest != without.highest) std::abort();
}

// Ranges inside 64 KB, across its end and over the whole of it.
excluded_range pick_excluded(std::uint8_t choice) {
  constexpr excluded_range ranges[] = {{0x10, 0x1F, 0}, {0, 0xFFFF, 0}, {0x8000, 0x10010, 0}, {0xFFF0, 0x1000F, 0}};
  return ranges[choice >> 6];
}

void check_excluding_reading(const std::uint8_t* data, std::size_t size, std::uint8_t fill, std::uint8_t choice,
                             const image_reading& without) {
  auto reading = std::make_unique<image_reading>();
  line_source input = make_memory_line_source(reinterpret_cast<const char*>(data), size);
  if (!start_reading(*reading, {}, fill)) std::abort();
  exclude_ranges(reading->image, {pick_excluded(choice)});
  fuzzed_format().reader(input, *reading);
  const image_buffer& image = reading->image;
  const image_buffer& whole = without.image;
  const excluded_range& range = image.excluded[0];
  const auto first = static_cast<std::uint32_t>(range.first);
  const auto end = static_cast<std::uint32_t>(std::min<full_address>(range.last + 1, image_size));
  const std::uint8_t* bytes = image.bytes.get();
  if (!std::equal(bytes, bytes + first, whole.bytes.get()) ||
      !std::equal(bytes + end, bytes + image_size, whole.bytes.get() + end)) {
    std::abort();
  }
  if (!std::all_of(bytes + first, bytes + end, [fill](std::uint8_t byte) { return byte == fill; })) std::abort();
  if (is_written(image, first) || is_written(image, end - 1)) std::abort();
  if (image.kept + image.dropped + image.excluded[0].dropped != whole.kept + whole.dropped) std::abort();
  if (reading->extent > without.extent || count_overwritten(image) > count_overwritten(whole)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::uint8_t fill = (choice & 1) ? fill_ones : fill_zero;
  ++data;
  --size;

  auto from_file = std::make_unique<image_reading>();
  const int fd = file_holding(data, size);
  line_source file_input = make_fd_line_source(fd);
  read_through(file_input, fill, *from_file);
  end_line_source(file_input);
  ::close(fd);
  if (file_input.read_error) std::abort();
  const std::uint32_t extent = from_file->extent;
  if (extent > image_size) std::abort();

  // The same bytes from memory give the same image, extent and warnings,
  // by every route (the file was read by the fastest).
  const image_buffer& file_image = from_file->image;
  for (const record_route route : {record_route::lines, record_route::whole_records_plain,
                                   record_route::whole_records_ssse3, record_route::whole_records_avx2}) {
    if (!is_record_route_supported(route)) continue;
    auto from_memory = std::make_unique<image_reading>();
    from_memory->route = route;
    line_source memory_input = make_memory_line_source(reinterpret_cast<const char*>(data), size);
    read_through(memory_input, fill, *from_memory);
    if (!same_reading(*from_memory, *from_file)) std::abort();
  }
  check_notes(from_file->notes, data, size);

  // The plain reader gives the same image, extent and dropped count.
  plain_image plain;
  plain.bytes.assign(image_size, fill);
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::uint32_t plain_extent = 0;
  if (!read_plainly(fuzzed_format().letter, text, plain, plain_extent)) std::abort();
  if (plain_extent != extent) std::abort();
  if (plain.dropped != file_image.dropped) std::abort();
  if (!std::equal(plain.bytes.begin(), plain.bytes.end(), file_image.bytes.get())) std::abort();

  check_window_reading(data, size, fill, choice, from_file->notes.data_addresses);
  check_excluding_reading(data, size, fill, choice, *from_file);

  std::string written;
  output_stream output = make_memory_output(written);
  if (extent > 0 && !write_image(file_image, 0, extent - 1, output)) std::abort();
  if (written.size() != extent) std::abort();
  return 0;
}
