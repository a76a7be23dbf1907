// Runs a built program as a user would: arguments, bytes on standard input,
// a working folder, and optionally a file-size limit; collects the exact
// console bytes and the exit status.
#pragma once

#include <string>
#include <vector>

struct program_run {
  std::string console;  // everything written to standard output
  int exit_status = -1; // -1 when the program did not exit normally
};

struct run_options {
  std::string working_folder = ".";
  std::string standard_input;      // fed, then closed
  bool close_standard_input = false;  // no standard input at all: descriptor 0 closed
  long file_size_limit = -1;       // RLIMIT_FSIZE in bytes, SIGXFSZ ignored; -1 for none
};

// Options for a run in folder, the usual case.
inline run_options in_folder(const std::string& folder, const std::string& standard_input = "",
                             long file_size_limit = -1) {
  run_options options;
  options.working_folder = folder;
  options.standard_input = standard_input;
  options.file_size_limit = file_size_limit;
  return options;
}

program_run run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const run_options& options);
