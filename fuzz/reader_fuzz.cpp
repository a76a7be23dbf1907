// Fuzz target for one reader (chosen at build time by FUZZ_READER): the
// input becomes the file that the real line source reads, into a fresh
// image with the fill the first byte picks. What must always hold: the
// reader ends, nothing outside the image is touched (the sanitizers watch
// that), and the extent the driver hands on is at most the image size.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "image.h"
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

std::uint32_t read_through(line_source& input, image_buffer& image) {
  std::string console;
  output_stream console_output = make_memory_output(console);
  const std::uint32_t extent = FUZZ_READER(input, image, console_output);
  if (console.empty() || console.back() != '\n') std::abort();  // the banner, and nothing but lines
  return extent;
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
  const std::uint32_t extent = read_through(file_input, *from_file);
  ::close(fd);
  if (file_input.read_error) std::abort();
  if (clamp_extent(extent) > image_size) std::abort();

  // The same bytes from memory give the same image and extent.
  auto from_memory = std::make_unique<image_buffer>();
  fill_image(*from_memory, fill);
  line_source memory_input = make_memory_line_source(reinterpret_cast<const char*>(data), size);
  if (read_through(memory_input, *from_memory) != extent) std::abort();
  if (from_memory->bytes != from_file->bytes || from_memory->dropped != from_file->dropped) std::abort();

  std::string written;
  output_stream output = make_memory_output(written);
  const std::uint32_t clamped = clamp_extent(extent);
  if (clamped > 0 && !write_image(*from_file, 0, clamped - 1, output)) std::abort();
  if (written.size() != clamped) std::abort();
  return 0;
}
