// What a hex-to-image run tells the user beside its output: failures,
// warnings and notes, printed where the run's messages go. Every mode
// (conversion, --info) prints through here, so a text reads the same in
// each.
#pragma once

#include <cstdint>
#include <string>

#include "file_summary.h"
#include "image_edits.h"
#include "readers.h"
#include "run_console.h"

// The message of a failure; returns exit_failure.
int fail(run_console& run, const char* message);

// A failure that a system call caused: the message, then the system's
// reason for name. Returns exit_failure.
int fail_for_system(run_console& run, const char* message, const std::string& name, int system_error);

// What the command line asked of a reading that its messages depend on.
struct reading_request {
  bool fill_text_misread = false;  // a fill text neither 1 nor 2 was read as 1: a warning, the first
  bool crop_asked = false;         // the window's LENGTH was given, so what it drops is a note
};

// Tells the user what the reader passed over or could not place exactly,
// and, when bytes did not land where they belong, which window holds them;
// true when it printed a warning.
bool print_warnings(run_console& run, const image_reading& reading, const reading_request& asked);

// The first bytes of an input, kept from before its reading for the guess
// that the format note needs.
struct input_prefix {
  std::string bytes;
  bool whole_input = false;
};

// When the reading found no data, or damaged fields on at least half of
// the lines it read, and the file looks like another format: which one. A
// note, no warning.
void print_format_note(run_console& run, const image_reading& reading, std::uint64_t lines_read,
                       const input_prefix& prefix, const hex_format& format);

// The notes and warnings of the edits; true when it printed a warning.
bool print_edit_messages(run_console& run, const edit_report& report);

// The warnings of a summary's reading, as a conversion with a window that
// holds every address prints them; true when it printed one.
bool print_summary_warnings(run_console& run, const file_summary& summary);
