// The output formats of image-to-hex, one row each: the format character
// that selects it, its number, the writer, the default start text and its
// prompt. The driver, the tests, the fuzz target and the benchmarks all
// read this table, so a new format is one row and one writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "writers.h"

using format_writer = std::int16_t (*)(binary_source& input, output_stream& output, const record_plan& plan,
                                       std::uint32_t start);

struct output_format {
  char character;       // the format character that selects it
  std::int16_t number;  // its index in the table
  const char* name;     // as the format prompt words it
  format_writer write;
  const char* default_start_text;
  bool start_is_segment;  // the start is a segment (x 16), not a file offset
};

template <std::int16_t s_type>
std::int16_t write_s_type(binary_source& input, output_stream& output, const record_plan& plan, std::uint32_t start) {
  return write_motorola_s(input, output, s_type, plan, start);
}

constexpr std::array<output_format, 4> output_formats = {{
    {'0', 0, "Intel", write_intel_hex, "0000", true},
    {'1', 1, "Motorola S1", write_s_type<1>, "0000", false},
    {'2', 2, "Motorola S2", write_s_type<2>, "000000", false},
    {'3', 3, "Motorola S3", write_s_type<3>, "00000000", false},
}};

constexpr bool numbered_by_index() {
  for (std::size_t i = 0; i < output_formats.size(); ++i) {
    if (output_formats[i].number != static_cast<std::int16_t>(i)) return false;
  }
  return true;
}
static_assert(numbered_by_index(), "a format's number is its row");

// Any other character gives S2.
constexpr std::int16_t other_character_format = 2;

// The row that a format character (the first of the answer or argument)
// selects.
constexpr const output_format& output_format_for(char format_character) {
  for (const auto& format : output_formats) {
    if (format.character == format_character) return format;
  }
  return output_formats[other_character_format];
}
