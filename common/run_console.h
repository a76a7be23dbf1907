// Where the texts of a run go. Without --quiet everything is on standard
// output, as it always was. With --quiet standard output gets only the
// prompts that are asked; the progress texts (banners, "Wait...",
// "Convert complete") are left out, and every warning, note and failure
// goes to standard error as one line "PROGRAM: TEXT". The system's reason
// for a failure is always a line of its own on standard error.
#pragma once

#include <string>

#include "output_stream.h"

struct run_console {
  output_stream& console;    // standard output: prompts, and everything else unless quiet
  output_stream& errors;     // standard error
  const char* program_name;  // as every line on standard error begins
  bool quiet = false;
};

// A banner, "Wait...", "Convert complete": only without --quiet.
void print_progress(run_console& run, const char* text);

// A warning, a note or a failure message.
void print_message(run_console& run, const char* text);

// A warning or note of the reading of one input: as print_message, but with
// --quiet its line names the input, "PROGRAM: NAME: TEXT".
void print_reading_message(run_console& run, const std::string& input_name, const char* text);

// "PROGRAM: NAME: REASON", the system's text for error_code, after the
// message of a failure that a system call caused; nothing for the code 0.
// NAME as quote_name_for_line gives it.
void print_system_reason(run_console& run, const std::string& name, int error_code);

// Ends a run at once where memory cannot be had (from the allocator's
// handler, in place of an uncaught exception): the pending temporary output
// removed, the message printed where the run's messages go (as
// remember_quiet_run was told), exit status 1.
[[noreturn]] void end_run_without_memory(const char* program_name, const char* message);
// Once the options are known: whether the run is quiet. The allocator's
// handler receives nothing, so this is the one piece of state kept for it.
void remember_quiet_run(bool quiet);

// The message as one line of standard error: without its BEL characters
// and its leading and trailing line ends.
std::string make_quiet_line(const char* text);

// A name as a line of standard error shows it: as it stands when it is
// valid UTF-8 without control characters; else quoted as a shell reads it
// back, the printable runs between single quotes and the rest as $'...'
// escapes ('a'$'\n''b'), so a name can neither forge a line nor send the
// terminal bytes that are no text.
std::string quote_name_for_line(const std::string& name);
