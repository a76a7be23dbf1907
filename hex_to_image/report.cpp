/*
 * Turns the counts gathered while reading a hex input into warnings and notes for the user.
 * Warnings and notes differ in their effect: functions that return a bool report whether a warning
 * was among the lines printed, while notes leave that result false. There are two paths for an
 * input: account_for condenses a finished image for print_reading_warnings, and
 * print_summary_warnings works from a file_summary, with both sharing the same helpers through a
 * warning_printer. Messages are formatted into fixed buffers with snprintf, so an overlong one is
 * cut rather than written past the end.
 */
#include "report.h"

#include <cstdio>

#include "format_guess.h"
#include "image.h"
#include "messages.h"
#include "run_settings.h"

namespace text = hex_to_image_text;

namespace {

// Caps the notes of one print_region_notes call; regions past the eighth are passed over without a
// word.
constexpr std::size_t most_region_notes = 8;

// What the warnings of a reading add up to: whether there were any, for
// --strict.
struct warning_printer {
  // Both references are borrowed, so a printer must not outlive the run and source it was built
  // from; here it is a local of the function that prints.
  run_console& run;
  const reading_source& source;
  // Goes from false to true and is not reset, so one warning anywhere in the sequence decides the
  // result.
  bool printed = false;
};

void print_warning(warning_printer& printer, const char* warning) {
  print_reading_message(printer.run, printer.source.name, warning);
  printer.printed = true;
}

// A count of zero prints nothing, which lets callers pass their counts untested. The format must
// take exactly one unsigned long long.
void print_count(warning_printer& printer, const char* format, std::uint64_t count) {
  if (count == 0) return;
  char warning[256];
  std::snprintf(warning, sizeof warning, format, static_cast<unsigned long long>(count));
  print_warning(printer, warning);
}

// A warning that ends "on line N": in a run of several files, " of NAME"
// follows the number.
void print_line_warning(warning_printer& printer, std::string warning) {
  // The newline test also covers a warning that was cut to fit its buffer: having lost its final
  // newline, it is printed without the file name.
  if (printer.source.several && !warning.empty() && warning.back() == '\n') {
    char file[512];
    std::snprintf(file, sizeof file, text::line_file_format, printer.source.name.c_str());
    warning.insert(warning.size() - 1, file);
  }
  print_warning(printer, warning.c_str());
}

// The format receives the count first and the first line number second, both as unsigned long
// long.
void print_counted_lines(warning_printer& printer, const char* format, const counted_lines& counted) {
  if (counted.count == 0) return;
  char warning[256];
  std::snprintf(warning, sizeof warning, format, static_cast<unsigned long long>(counted.count),
                static_cast<unsigned long long>(counted.first_line));
  print_line_warning(printer, warning);
}

void print_dropped_outside(warning_printer& printer, std::uint64_t dropped, full_address first, full_address last) {
  char warning[256];
  std::snprintf(warning, sizeof warning, text::window_dropped_warning_format, static_cast<unsigned long long>(dropped),
                static_cast<unsigned>(first), static_cast<unsigned>(last));
  print_warning(printer, warning);
}

// Data records that stood after the end record, never read (two files
// joined into one, perhaps).
void print_records_after_end(warning_printer& printer, const read_notes& notes) {
  if (notes.records_after_end == 0) return;
  char warning[256];
  std::snprintf(warning, sizeof warning, text::records_after_end_warning_format,
                static_cast<unsigned long long>(notes.records_after_end),
                static_cast<unsigned long long>(notes.end_record_line));
  print_warning(printer, warning);
}

// Bytes outside a window given with its LENGTH: the user asked for them to
// go, so a note, which --strict passes.
void print_window_dropped(warning_printer& printer, const reading_account& account, bool crop_asked) {
  // The last address is inclusive: a base of 0x1000 and a size of 0x100 give 0x10FF.
  const full_address last = account.window_base + account.window_size - 1;
  if (!crop_asked) {
    print_dropped_outside(printer, account.dropped, account.window_base, last);
    return;
  }
  char note[256];
  std::snprintf(note, sizeof note, text::window_dropped_note_format, static_cast<unsigned long long>(account.dropped),
                static_cast<unsigned>(account.window_base), static_cast<unsigned>(last));
  // Bypasses print_warning so that printed stays as it was.
  print_reading_message(printer.run, printer.source.name, note);
}

// What the reader counted, line by line.
void print_line_warnings(warning_printer& printer, const read_notes& notes) {
  print_counted_lines(printer, text::checksum_warning_format, notes.wrong_checksums);
  print_counted_lines(printer, text::bad_field_warning_format, notes.bad_fields);
  print_counted_lines(printer, text::unknown_tag_warning_format, notes.unknown_tag_lines);
}

// An image's end beyond its last byte: a record without data set it.
void print_extent_warning(warning_printer& printer, std::uint64_t extent, std::uint64_t written_end,
                          std::uint64_t line) {
  // Both ends are one past the last address. With data up to 0x0F, written_end is 0x10: an extent
  // of 0x10 is silent, one of 0x11 warns.
  if (extent <= written_end) return;
  char warning[256];
  std::snprintf(warning, sizeof warning, text::extent_warning_format, static_cast<unsigned long long>(line));
  print_line_warning(printer, warning);
}

}  // namespace

int fail(run_console& run, const char* message) {
  print_message(run, message);
  return exit_failure;
}

// The error number is a parameter because printing the first message may itself change errno.
int fail_for_system(run_console& run, const char* message, const std::string& name, int system_error) {
  print_message(run, message);
  print_system_reason(run, name, system_error);
  return exit_failure;
}

// Overwritten bytes, the written end and the presence of stores are worked out from the image
// here; the other values are taken over as they stand. print_reading_warnings then needs no image.
reading_account account_for(const image_reading& reading) {
  reading_account account;
  account.notes = reading.notes;
  account.full_addresses = reading.full_addresses;
  account.window_base = reading.image.base;
  account.window_size = reading.image.size;
  account.dropped = reading.image.dropped;
  account.overwritten = count_overwritten(reading.image);
  account.extent = reading.extent;
  account.extent_line = reading.extent_line;
  account.written_end = find_written_end(reading.image);
  account.has_stores = image_has_stores(reading.image);
  return account;
}

bool print_reading_warnings(run_console& run, const reading_account& account, const reading_source& source,
                            const reading_request& asked) {
  const read_notes& notes = account.notes;
  warning_printer printer{run, source};
  if (asked.fill_text_misread) {  // of the command line, not of the input: no name in a --quiet line
    print_message(run, text::fill_text_warning);
    // Set by hand, since print_message does not go through print_warning.
    printer.printed = true;
  }
  // Without full addresses a drop is reported as a bare count; with them the message also gives
  // the bounds of the window.
  if (!account.full_addresses) {
    print_count(printer, text::dropped_warning_format, account.dropped);
  } else if (account.dropped != 0) {
    print_window_dropped(printer, account, asked.crop_asked);
  }
  print_count(printer, text::overwritten_warning_format, account.overwritten);
  if (!account.full_addresses) {
    print_count(printer, text::extended_address_warning_format, notes.extended_address_stores);
    print_count(printer, text::passed_over_warning_format, notes.passed_over_records);
  }
  print_line_warnings(printer, notes);
  print_extent_warning(printer, account.extent, account.written_end, account.extent_line);
  print_records_after_end(printer, notes);
  if (!account.has_stores) print_warning(printer, text::no_data_warning);
  return printer.printed;
}

bool is_misplaced(const reading_account& account) {
  const read_notes& notes = account.notes;
  return account.dropped != 0 ||
         (!account.full_addresses && (notes.extended_address_stores != 0 || notes.passed_over_records != 0));
}

// The counterpart of print_window_hint: for the same data at most one of the two applies, as this
// one wants a span above most_window_length and the hint one within it. Neither applies to empty
// data or to data reaching address_space_end.
bool needs_region_notes(const address_range& data) {
  return !is_empty(data) && data.highest < address_space_end && data.highest - data.lowest + 1 > most_window_length;
}

void print_window_hint(run_console& run, const address_range& data, const reading_source& source) {
  if (is_empty(data) || data.highest >= address_space_end) return;
  // Counts both end addresses: 0x100 to 0x1FF is a span of 0x100. The emptiness test above must
  // come first, as an empty range has no bounds to subtract.
  const std::uint64_t span = data.highest - data.lowest + 1;
  if (span > most_window_length) return;
  char note[256];
  std::snprintf(note, sizeof note, text::window_hint_format, static_cast<unsigned>(data.lowest),
                static_cast<unsigned>(span));
  print_reading_message(run, source.name, note);
}

void print_region_notes(run_console& run, const std::vector<data_run>& runs, const reading_source& source) {
  const std::vector<data_region> regions = find_data_regions(runs);
  for (std::size_t i = 0; i < regions.size() && i < most_region_notes; ++i) {
    const data_region& region = regions[i];
    char note[256];
    std::snprintf(note, sizeof note, text::region_note_format, static_cast<unsigned>(region.lowest),
                  static_cast<unsigned>(region.highest - region.lowest + 1),
                  static_cast<unsigned long long>(region.bytes), static_cast<unsigned>(region.lowest),
                  static_cast<unsigned>(region.highest));
    print_reading_message(run, source.name, note);
  }
}

void print_format_note(run_console& run, const reading_account& account, std::uint64_t lines_read,
                       const input_prefix& prefix, const hex_format& format, const reading_source& source) {
  const std::uint64_t damaged = account.notes.bad_fields.count;
  // Stays quiet when data was stored and fewer than half the lines were damaged: of 10 lines, 4
  // damaged return here (8 < 10), 5 go on. The separate test for zero covers lines_read of 0,
  // where 0 < 0 would fail. An input without stores always goes on to the guess.
  if (account.has_stores && (damaged == 0 || 2 * damaged < lines_read)) return;
  const hex_format* guessed =
      find_format(guess_format_letter(prefix.bytes.data(), prefix.bytes.size(), prefix.whole_input));
  // Compares addresses, not contents, so format must be the very object find_format returns; a
  // copy would be suggested to the user as a different format.
  if (guessed == nullptr || guessed == &format) return;
  char note[256];
  std::snprintf(note, sizeof note, text::format_note_format, guessed->title, guessed->letter);
  print_reading_message(run, source.name, note);
}

// Prints every message, warning or not, and returns whether at least one was a warning.
bool print_edit_messages(run_console& run, const edit_report& report) {
  bool warned = false;
  for (const edit_message& message : report.messages) {
    print_message(run, message.text.c_str());
    warned = warned || message.warning;
  }
  return warned;
}

bool print_summary_warnings(run_console& run, const file_summary& summary, const reading_source& source) {
  warning_printer printer{run, source};
  // Testing before subtracting keeps the difference from wrapping below zero.
  if (summary.stores > summary.placed) {  // beyond 4 GiB
    print_dropped_outside(printer, summary.stores - summary.placed, 0, address_space_end - 1);
  }
  print_count(printer, text::overwritten_warning_format, summary.overwritten);
  print_line_warnings(printer, summary.notes);
  // back() needs a non-empty vector, hence the test. The last run must be the one with the highest
  // address; if it ends at 0x1FF, written_end is 0x200.
  const std::uint64_t written_end = summary.runs.empty() ? 0 : summary.runs.back().highest + 1;
  print_extent_warning(printer, summary.extent_end, written_end, summary.extent_line);
  print_records_after_end(printer, summary.notes);
  // Stores counts the dropped bytes too, so an input with data only beyond the address space gets
  // the dropped warning and not this one.
  if (summary.stores == 0) print_warning(printer, text::no_data_warning);
  return printer.printed;
}

void print_read_line(run_console& run, const std::string& name, const char* title, bool guessed,
                     std::uint64_t data_bytes) {
  char line[1024];
  std::snprintf(line, sizeof line, text::read_file_format, name.c_str(), title, guessed ? text::info_guessed : "",
                static_cast<unsigned long long>(data_bytes));
  print_message(run, line);
}

// Bytes that differ make a warning and identical ones a note, and both lines can appear: 3
// different and 5 same print two lines and return true, 0 and 5 print one and return false. Both
// go out under the later file's name.
bool print_overlap(run_console& run, const std::string& earlier, const std::string& later,
                   const overlap_count& different, const overlap_count& same) {
  char line[1024];
  if (different.count != 0) {
    std::snprintf(line, sizeof line, text::overlap_warning_format, static_cast<unsigned long long>(different.count),
                  later.c_str(), earlier.c_str(), static_cast<unsigned>(different.first));
    print_reading_message(run, later, line);
  }
  if (same.count != 0) {
    std::snprintf(line, sizeof line, text::overlap_note_format, static_cast<unsigned long long>(same.count),
                  later.c_str(), earlier.c_str(), static_cast<unsigned>(same.first));
    print_reading_message(run, later, line);
  }
  return different.count != 0;
}
