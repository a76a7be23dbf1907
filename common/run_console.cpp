#include "run_console.h"

#include <cstdlib>
#include <cstring>

#include "hex_field.h"
#include "platform.h"

namespace {

constexpr char bell_character = '\a';
constexpr int exit_without_memory = 1;  // the status of every failure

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

namespace {

// Set once a run knows its options; read only by end_run_without_memory.
bool quiet_run = false;

}  // namespace

void remember_quiet_run(bool quiet) { quiet_run = quiet; }

void end_run_without_memory(const char* program_name, const char* message) {
  remove_pending_temporary();  // a failed run leaves no partial output
  output_stream console = make_fd_output(standard_output_fd);
  output_stream errors = make_fd_output(standard_error_fd);
  run_console run{console, errors, program_name, quiet_run};
  print_message(run, message);
  std::_Exit(exit_without_memory);
}

void print_system_reason(run_console& run, const std::string& name, int error_code) {
  if (error_code == 0) return;  // the failure was no system call's
  print_text(run.errors, std::string(run.program_name) + ": " + name + ": " + describe_system_error(error_code) + "\n");
}
