// Runs one writer of image-to-hex on bytes held in memory.
#pragma once

#include <string>

#include "formats.h"

struct writer_run {
  std::int16_t result = 0;
  std::string output;

  // What the driver reports as a short write. A writer flushes before it
  // returns, so its result tells it alone.
  bool short_write() const { return result == write_short; }
};

// format is the format number: 0 Intel HEX, 1 to 3 the S-types.
// plan: the record length, load address and record style (the defaults:
// 16 bytes a record, each byte at its file offset).
inline writer_run run_writer(int format, const std::string& input_bytes, std::uint32_t start,
                             std::size_t output_room = unlimited_room, bool input_fails = false,
                             const record_plan& plan = {}) {
  writer_run run;
  binary_source input = make_memory_binary_source(input_bytes.data(), input_bytes.size(), input_fails);
  output_stream output = make_memory_output(run.output, output_room);
  run.result = output_formats.at(static_cast<std::size_t>(format)).write(input, output, plan, start);
  return run;
}

// Lines joined with CR LF after each.
inline std::string crlf_lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}
