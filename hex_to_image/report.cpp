#include "report.h"

#include <cstdio>

#include "format_guess.h"
#include "image.h"
#include "messages.h"
#include "run_settings.h"

namespace text = hex_to_image_text;

namespace {

// What the warnings of a reading add up to: whether there were any, for
// --strict.
struct warning_printer {
  run_console& run;
  bool printed = false;
};

void print_warning(warning_printer& printer, const char* warning) {
  print_message(printer.run, warning);
  printer.printed = true;
}

void print_count(warning_printer& printer, const char* format, std::uint64_t count) {
  if (count == 0) return;
  char warning[256];
  std::snprintf(warning, sizeof warning, format, static_cast<unsigned long long>(count));
  print_warning(printer, warning);
}

void print_counted_lines(warning_printer& printer, const char* format, const counted_lines& counted) {
  if (counted.count == 0) return;
  char warning[256];
  std::snprintf(warning, sizeof warning, format, static_cast<unsigned long long>(counted.count),
                static_cast<unsigned long long>(counted.first_line));
  print_warning(printer, warning);
}

void print_dropped_outside(warning_printer& printer, std::uint64_t dropped, full_address first, full_address last) {
  char warning[256];
  std::snprintf(warning, sizeof warning, text::window_dropped_warning_format, static_cast<unsigned long long>(dropped),
                static_cast<unsigned>(first), static_cast<unsigned>(last));
  print_warning(printer, warning);
}

void print_window_dropped(warning_printer& printer, const image_buffer& image, bool crop_asked) {
  if (image.dropped == 0) return;
  const full_address last = image.base + image.size - 1;
  if (!crop_asked) {
    print_dropped_outside(printer, image.dropped, image.base, last);
    return;
  }
  // The user asked for these bytes to go: a note, which --strict passes.
  char note[256];
  std::snprintf(note, sizeof note, text::window_dropped_note_format, static_cast<unsigned long long>(image.dropped),
                static_cast<unsigned>(image.base), static_cast<unsigned>(last));
  print_message(printer.run, note);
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

// The window that holds every data byte, when one can: a note, no warning.
void print_window_hint(run_console& run, const address_range& data) {
  if (is_empty(data) || data.highest >= address_space_end) return;
  const std::uint64_t span = data.highest - data.lowest + 1;
  if (span > most_window_length) return;
  char note[256];
  std::snprintf(note, sizeof note, text::window_hint_format, static_cast<unsigned>(data.lowest),
                static_cast<unsigned>(span));
  print_message(run, note);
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
  if (extent > written_end) print_count(printer, text::extent_warning_format, line);
}

}  // namespace

int fail(run_console& run, const char* message) {
  print_message(run, message);
  return exit_failure;
}

int fail_for_system(run_console& run, const char* message, const std::string& name, int system_error) {
  print_message(run, message);
  print_system_reason(run, name, system_error);
  return exit_failure;
}

bool print_warnings(run_console& run, const image_reading& reading, const reading_request& asked) {
  const image_buffer& image = reading.image;
  const read_notes& notes = reading.notes;
  warning_printer printer{run};
  if (asked.fill_text_misread) print_warning(printer, text::fill_text_warning);
  if (reading.full_addresses) {
    print_window_dropped(printer, image, asked.crop_asked);
  } else {
    print_count(printer, text::dropped_warning_format, image.dropped);
  }
  print_count(printer, text::overwritten_warning_format, count_overwritten(image));
  if (!reading.full_addresses) {
    print_count(printer, text::extended_address_warning_format, notes.extended_address_stores);
    print_count(printer, text::passed_over_warning_format, notes.passed_over_records);
  }
  print_line_warnings(printer, notes);
  print_extent_warning(printer, reading.extent, find_written_end(image), reading.extent_line);
  print_records_after_end(printer, notes);
  if (!image_has_stores(image)) print_warning(printer, text::no_data_warning);
  const bool misplaced = image.dropped != 0 || (!reading.full_addresses &&
                                                (notes.extended_address_stores != 0 || notes.passed_over_records != 0));
  if (misplaced) print_window_hint(run, notes.data_addresses);
  return printer.printed;
}

void print_format_note(run_console& run, const image_reading& reading, std::uint64_t lines_read,
                       const input_prefix& prefix, const hex_format& format) {
  const std::uint64_t damaged = reading.notes.bad_fields.count;
  if (image_has_stores(reading.image) && (damaged == 0 || 2 * damaged < lines_read)) return;
  const hex_format* guessed =
      find_format(guess_format_letter(prefix.bytes.data(), prefix.bytes.size(), prefix.whole_input));
  if (guessed == nullptr || guessed == &format) return;
  char note[256];
  std::snprintf(note, sizeof note, text::format_note_format, guessed->title, guessed->letter);
  print_message(run, note);
}

bool print_edit_messages(run_console& run, const edit_report& report) {
  bool warned = false;
  for (const edit_message& message : report.messages) {
    print_message(run, message.text.c_str());
    warned = warned || message.warning;
  }
  return warned;
}

bool print_summary_warnings(run_console& run, const file_summary& summary) {
  warning_printer printer{run};
  if (summary.stores > summary.placed) {  // beyond 4 GiB
    print_dropped_outside(printer, summary.stores - summary.placed, 0, address_space_end - 1);
  }
  print_count(printer, text::overwritten_warning_format, summary.overwritten);
  print_line_warnings(printer, summary.notes);
  const std::uint64_t written_end = summary.runs.empty() ? 0 : summary.runs.back().highest + 1;
  print_extent_warning(printer, summary.extent_end, written_end, summary.extent_line);
  print_records_after_end(printer, summary.notes);
  if (summary.stores == 0) print_warning(printer, text::no_data_warning);
  return printer.printed;
}
