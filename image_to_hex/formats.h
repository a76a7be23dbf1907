// The output formats of image-to-hex, one row each: the format number, the
// writer, the data record's type, the default start text and its prompt.
// The driver, the tests, the fuzz target and the benchmarks all read this
// table, so a new format is one row and one writer.
#pragma once

#include <array>
#include <cstdint>

#include "writers.h"

using format_writer = std::int16_t (*)(binary_source& input, output_stream& output, std::int16_t block_length,
                                       std::uint32_t start);

struct output_format {
  std::int16_t number;           // as typed at the format prompt
  const char* name;
  format_writer write;
  const char* data_record_type;  // how its data records begin
  const char* default_start_text;
  bool start_is_segment;         // the start is a segment (x 16), not a file offset
};

constexpr std::array<output_format, 4> output_formats = {{
    {0, "Intel HEX", write_intel_hex, ":", "0000", true},
    {1, "Motorola S1",
     [](binary_source& input, output_stream& output, std::int16_t block_length, std::uint32_t start) {
       return write_motorola_s(input, output, 1, block_length, start);
     },
     "S1", "0000", false},
    {2, "Motorola S2",
     [](binary_source& input, output_stream& output, std::int16_t block_length, std::uint32_t start) {
       return write_motorola_s(input, output, 2, block_length, start);
     },
     "S2", "000000", false},
    {3, "Motorola S3",
     [](binary_source& input, output_stream& output, std::int16_t block_length, std::uint32_t start) {
       return write_motorola_s(input, output, 3, block_length, start);
     },
     "S3", "00000000", false},
}};

// The row of a format number; numbers beyond the table take its last row.
constexpr const output_format& output_format_of(std::int16_t number) {
  for (const auto& format : output_formats) {
    if (format.number == number) return format;
  }
  return output_formats.back();
}
