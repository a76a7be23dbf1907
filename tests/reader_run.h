// Runs one reader on text held in memory and keeps what it produced.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image.h"
#include "readers.h"

struct reader_run {
  std::uint32_t extent = 0;
  std::unique_ptr<image_buffer> image = std::make_unique<image_buffer>();
  read_notes notes;
  std::string console;

  std::uint8_t at(std::uint32_t address) const { return image->bytes[address]; }
  // count bytes from address, as a string to compare with literals.
  std::string bytes(std::uint32_t address, std::size_t count) const {
    return {reinterpret_cast<const char*>(image->bytes.data()) + address, count};
  }
};

inline reader_run run_reader(reader_function reader, const std::string& text, std::uint8_t fill = fill_zero) {
  reader_run run;
  fill_image(*run.image, fill);
  line_source input = make_memory_line_source(text.data(), text.size());
  output_stream console = make_memory_output(run.console);
  run.extent = reader(input, *run.image, run.notes, console);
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

inline reader_run run_format(char letter, const std::string& text, std::uint8_t fill = fill_zero) {
  return run_reader(format_of(letter).reader, text, fill);
}

inline void expect_reader_cases(char letter, const std::vector<reader_case>& cases, std::uint8_t fill) {
  const hex_format& format = format_of(letter);
  for (const auto& c : cases) {
    const auto run = run_reader(format.reader, c.text, fill);
    EXPECT_EQ(run.extent, c.extent) << c.name;
    EXPECT_EQ(run.bytes(c.address, c.bytes.size()), c.bytes) << c.name;
    EXPECT_EQ(run.console, format.banner) << c.name;
  }
}
