#include "run_console.h"

#include <cstring>

#include "platform.h"

namespace {

constexpr char bell_character = '\a';

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

}  // namespace

void print_progress(run_console& run, const char* text) {
  if (!run.quiet) print_text(run.console, text);
}

std::string make_quiet_line(const char* text) {
  std::string line;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c != bell_character) line += *c;
  }
  std::size_t first = 0;
  while (first < line.size() && is_line_end(line[first])) ++first;
  std::size_t last = line.size();
  while (last > first && is_line_end(line[last - 1])) --last;
  return line.substr(first, last - first);
}

void print_message(run_console& run, const char* text) {
  if (!run.quiet) {
    print_text(run.console, text);
    return;
  }
  print_text(run.errors, std::string(run.program_name) + ": " + make_quiet_line(text) + "\n");
}

void print_system_reason(run_console& run, const std::string& name, int error_code) {
  if (error_code == 0) return;  // the failure was no system call's
  print_text(run.errors, std::string(run.program_name) + ": " + name + ": " + describe_system_error(error_code) + "\n");
}
