// Every line a line source gives, as strings, for comparing in tests.
#pragma once

#include <string>
#include <vector>

#include "line_source.h"

inline std::vector<std::string> lines_of(line_source& input) {
  std::vector<std::string> lines;
  line_text line;
  while (read_line(input, line)) lines.emplace_back(line.text, line.length);
  return lines;
}
