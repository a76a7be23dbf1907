// What a hex-to-image run tells the user beside its output: failures,
// warnings and notes, printed where the run's messages go. Every mode
// (conversion, --info, --compare) prints through here, so a text reads the
// same in each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_summary.h"
#include "image_edits.h"
#include "readers.h"
#include "run_console.h"

// The message of a failure; returns exit_failure.
int fail(run_console& run, const char* message);

// A failure that a system call caused: the message, then the system's
// reason for name. Returns exit_failure.
int fail_for_system(run_console& run, const char* message, const std::string& name, int system_error);

// What the report needs of one reading, apart from its image's bytes.
struct reading_account {
  read_notes notes;
  bool full_addresses = false;
  full_address window_base = 0;
  std::uint32_t window_size = 0;
  std::uint64_t dropped = 0;
  std::uint64_t overwritten = 0;
  std::uint32_t extent = 0;
  std::uint64_t extent_line = 0;
  std::uint32_t written_end = 0;
  bool has_stores = false;
};

reading_account account_for(const image_reading& reading);

// Whose reading a message tells of: --quiet lines name the input, and in a
// run of several files a line number names its file too.
struct reading_source {
  const std::string& name;
  bool several = false;
};

// What the command line asked of a reading that its messages depend on.
struct reading_request {
  bool fill_text_misread = false;  // a fill text neither 1 nor 2 was read as 1: a warning, the first
  bool crop_asked = false;         // the window's LENGTH was given, so what it drops is a note
};

// Tells the user what the reader passed over or could not place exactly;
// true when it printed a warning.
bool print_reading_warnings(run_console& run, const reading_account& account, const reading_source& source,
                            const reading_request& asked);

// Whether bytes of the reading did not land where they belong, so that a
// window that holds them is worth naming.
bool is_misplaced(const reading_account& account);

// Whether the data is too wide for the hint of one window: its place takes
// the region notes, which need the data's runs.
bool needs_region_notes(const address_range& data);

// The window that holds every data byte, when one can: a note, no warning.
void print_window_hint(run_console& run, const address_range& data, const reading_source& source);

// In the hint's place where the data spans more than the widest window:
// one note per region of the runs (at most most_region_notes, the lowest).
void print_region_notes(run_console& run, const std::vector<data_run>& runs, const reading_source& source);

// The first bytes of an input, kept from before its reading for the guess
// that the format note needs.
struct input_prefix {
  std::string bytes;
  bool whole_input = false;
};

// When the reading found no data, or damaged fields on at least half of
// the lines it read, and the file looks like another format: which one. A
// note, no warning.
void print_format_note(run_console& run, const reading_account& account, std::uint64_t lines_read,
                       const input_prefix& prefix, const hex_format& format, const reading_source& source);

// The notes and warnings of the edits; true when it printed a warning.
bool print_edit_messages(run_console& run, const edit_report& report);

// The warnings of a summary's reading, as a conversion with a window that
// holds every address prints them; true when it printed one.
bool print_summary_warnings(run_console& run, const file_summary& summary, const reading_source& source);

// "Read NAME: FORMAT, N data bytes", one line a file of a merge.
void print_read_line(run_console& run, const std::string& name, const char* title, bool guessed,
                     std::uint64_t data_bytes);

// Bytes of a later file that landed on those of an earlier one.
struct overlap_count {
  std::uint64_t count = 0;
  full_address first = 0;  // the lowest such address
};

// What later overwrote earlier: the differing bytes (a warning; true when
// printed) and the equal ones (a note).
bool print_overlap(run_console& run, const std::string& earlier, const std::string& later,
                   const overlap_count& different, const overlap_count& same);
