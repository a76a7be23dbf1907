// Fuzz target for one reader (its format letter chosen at build time by
// FUZZ_LETTER, looked up in the format table): the input becomes the file
// that the real line source reads, into a fresh image with the fill the
// first byte picks. What must always hold: the reader ends, nothing outside
// the image is touched (the sanitizers watch that), the extent the driver
// hands on is at most the image size, the warnings count nothing that did
// not happen, and the image, extent and dropped count are those of the
// plain reader, which has no fast path and counts no warning.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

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

std::uint32_t read_through(line_source& input, image_buffer& image, read_notes& notes) {
  std::string console;
  output_stream console_output = make_memory_output(console);
  const std::uint32_t extent = fuzzed_format().reader(input, image, notes, console_output);
  if (console != fuzzed_format().banner) std::abort();
  return extent;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t fill = (data[0] & 1) ? fill_ones : fill_zero;
  ++data;
  --size;

  auto from_file = std::make_unique<image_buffer>();
  fill_image(*from_file, fill);
  const int fd = file_holding(data, size);
  line_source file_input = make_fd_line_source(fd);
  read_notes file_notes;
  const std::uint32_t extent = read_through(file_input, *from_file, file_notes);
  ::close(fd);
  if (file_input.read_error) std::abort();
  if (clamp_extent(extent) > image_size) std::abort();

  // The same bytes from memory give the same image and extent.
  auto from_memory = std::make_unique<image_buffer>();
  fill_image(*from_memory, fill);
  line_source memory_input = make_memory_line_source(reinterpret_cast<const char*>(data), size);
  read_notes memory_notes;
  if (read_through(memory_input, *from_memory, memory_notes) != extent) std::abort();
  if (from_memory->bytes != from_file->bytes || from_memory->dropped != from_file->dropped) std::abort();
  if (from_memory->kept != from_file->kept || from_memory->written != from_file->written) std::abort();
  check_notes(file_notes, data, size);

  // The plain reader gives the same image, extent and dropped count.
  plain_image plain;
  plain.bytes.assign(image_size, fill);
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (read_plainly(fuzzed_format().letter, text, plain) != extent) std::abort();
  if (plain.dropped != from_file->dropped) std::abort();
  if (!std::equal(plain.bytes.begin(), plain.bytes.end(), from_file->bytes.begin())) std::abort();

  std::string written;
  output_stream output = make_memory_output(written);
  const std::uint32_t clamped = clamp_extent(extent);
  if (clamped > 0 && !write_image(*from_file, 0, clamped - 1, output)) std::abort();
  if (written.size() != clamped) std::abort();
  return 0;
}
