// Runs a built program as a user would: arguments, bytes on standard input,
// a working folder, and optionally a file-size limit; collects the exact
// console bytes and the exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct program_run {
  std::string console;   // everything written to standard output
  std::string errors;    // everything written to standard error
  int exit_status = -1;  // -1 when the program did not exit normally
  int end_signal = 0;    // the signal that ended it, if one did
};

struct run_options {
  std::string working_folder = ".";
  std::string standard_input;           // fed, then closed
  std::string standard_input_file;      // a file read as standard input in place of standard_input (/dev/zero)
  std::string standard_output_file;     // standard output goes here (truncated first, as "> name" does), not to console
  bool close_standard_input = false;    // descriptor 0 closed
  bool close_standard_output = false;   // descriptor 1 closed: no console captured
  bool close_standard_error = false;    // descriptor 2 closed
  long file_size_limit = -1;            // RLIMIT_FSIZE in bytes, SIGXFSZ at its default; -1 for none
  long address_space_limit = -1;        // RLIMIT_AS in bytes (as ulimit -v sets it); -1 for none
  bool standard_input_is_pipe = false;  // standard input a pipe (at most 64 KB), not a file
  long user_id =
      -1;  // run as this user (and group_id) with no other groups, the descriptors set first; -1: as the test
  long group_id = -1;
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

// A program started and not yet waited for, so that a test can act while
// it runs (send it a signal, start others beside it).
struct started_program {
  pid_t pid = -1;
  int console_fd = -1;  // read end of its standard output
  int errors_fd = -1;   // an unnamed file that takes its standard error
  std::string console;  // what has been read of it so far
};

started_program start_program(const std::string& program, const std::vector<std::string>& arguments,
                              const run_options& options);
// Reads the console until it holds text; false when the program's output
// ended first.
bool wait_for_console(started_program& started, const std::string& text);
// Reads the rest of the console and waits for the program to end.
program_run finish_program(started_program& started);
