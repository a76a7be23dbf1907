// Runs one reader on text held in memory and keeps what it produced.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image.h"
#include "readers.h"

// The bytes of an image, as a string to compare.
inline std::string image_contents(const image_buffer& image) {
  return {reinterpret_cast<const char*>(image.bytes.get()), image.size};
}

// The image of a reading without a window: the first 64 KB, all fill.
inline std::unique_ptr<image_buffer> make_image(std::uint8_t fill = fill_zero) {
  auto image = std::make_unique<image_buffer>();
  EXPECT_TRUE(allocate_image(*image, 0, image_size, fill));
  return image;
}

// The format whose reader is reader.
inline const hex_format& format_of_reader(reader_function reader) {
  for (const auto& format : hex_formats) {
    if (format.reader == reader) return format;
  }
  ADD_FAILURE() << "a reader outside the format table";
  return hex_formats[0];
}

struct reader_run {
  std::uint32_t extent = 0;
  std::uint64_t extent_line = 0;
  std::unique_ptr<image_reading> reading = std::make_unique<image_reading>();
  image_buffer* image = &reading->image;
  read_notes notes;

  std::uint8_t at(std::uint32_t address) const { return image->bytes[address]; }
  // count bytes from address, as a string to compare with literals.
  std::string bytes(std::uint32_t address, std::size_t count) const {
    return {reinterpret_cast<const char*>(image->bytes.get()) + address, count};
  }
};

// Reads text in a window (by default the reading without one).
inline reader_run run_reader(reader_function reader, const std::string& text, std::uint8_t fill = fill_zero,
                             const window_request& window = {}) {
  reader_run run;
  line_source input = make_memory_line_source(text.data(), text.size());
  EXPECT_TRUE(read_in_window(input, format_of_reader(reader), window, fill, *run.reading));
  run.extent = run.reading->extent;
  run.extent_line = run.reading->extent_line;
  run.notes = run.reading->notes;
  return run;
}

// One row of a reader's table: the input, and what it must give.
struct reader_case {
  const char* name;
  std::string text;
  std::uint32_t extent;
  std::uint32_t address;
  std::string bytes;  // expected in the image from address on
};

// The format of a letter in the format table.
inline const hex_format& format_of(char letter) {
  const hex_format* format = find_format(letter);
  EXPECT_NE(format, nullptr) << letter;
  return format != nullptr ? *format : hex_formats[0];
}

inline reader_run run_format(char letter, const std::string& text, std::uint8_t fill = fill_zero,
                             const window_request& window = {}) {
  return run_reader(format_of(letter).reader, text, fill, window);
}

inline void expect_reader_cases(char letter, const std::vector<reader_case>& cases, std::uint8_t fill) {
  const hex_format& format = format_of(letter);
  for (const auto& c : cases) {
    const auto run = run_reader(format.reader, c.text, fill);
    EXPECT_EQ(run.extent, c.extent) << c.name;
    EXPECT_EQ(run.bytes(c.address, c.bytes.size()), c.bytes) << c.name;
  }
}
