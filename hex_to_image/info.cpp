/*
 * Prints what an input holds: its format, data runs, start address, sum, CRC and, where the span
 * is short enough, a window. run_info settles the input's name, then a single file is made
 * rereadable and summarized from its lines, while added files are first merged into an image that
 * is summarized instead. Failures travel back as exit statuses, their messages already printed.
 * Stored values are checked before the summary is printed, so a failure there leaves no
 * half-printed summary.
 */
#include "info.h"

#include <algorithm>
#include <string>

#include "console.h"
#include "file_names.h"
#include "file_summary.h"
#include "format_guess.h"
#include "inputs.h"
#include "merged_reading.h"
#include "messages.h"
#include "options.h"
#include "platform.h"
#include "readers.h"
#include "report.h"
#include "rereadable_input.h"
#include "stored_checks.h"

namespace text = hex_to_image_text;

namespace {

constexpr int most_info_arguments = 2;  // INPUT and FORMAT

// The values reach snprintf as C varargs, so callers cast them to the types their format names. A
// line longer than 255 characters is cut; text of open length goes to print_text directly.
void print_line(output_stream& console, const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  print_text(console, line);
}

// The default takes in whatever is not listed, so none and intel_segment would come out as S9 too;
// print_start handles both before it calls this.
const char* name_start_record(start_record record) {
  switch (record) {
    case start_record::intel_linear: return "05";
    case start_record::motorola_s7: return "S7";
    case start_record::motorola_s8: return "S8";
    default: return "S9";
  }
}

void print_start(output_stream& console, const start_address& start) {
  if (start.record == start_record::none) return;
  if (start.record == start_record::intel_segment) {
    // The halves of the 32-bit value are printed apart, segment then offset: 0x12340100 gives
    // 0x1234 and 0x0100.
    print_line(console, text::info_segment_start_format, static_cast<unsigned>(start.value >> 16),
               static_cast<unsigned>(start.value & 0xFFFF));
    return;
  }
  print_line(console, text::info_start_format, static_cast<unsigned>(start.value), name_start_record(start.record));
}

void print_summary(output_stream& console, const hex_format& format, bool guessed, const file_summary& summary) {
  print_line(console, text::info_format_format, format.title, guessed ? text::info_guessed : "");
  for (const data_run& run : summary.runs) {
    print_line(console, text::info_data_format, static_cast<unsigned>(run.lowest), static_cast<unsigned>(run.highest),
               static_cast<unsigned long long>(run.highest - run.lowest + 1));
  }
  print_start(console, summary.notes.start);
  print_line(console, text::info_sum_format, static_cast<unsigned>(summary.sum));
  print_line(console, text::info_crc_format, static_cast<unsigned>(summary.crc));
  if (summary.runs.empty()) return;
  // The span includes the gaps and relies on the runs being in ascending order: 0x100 to 0x1FF and
  // 0x300 to 0x3FF give 0x300, or 768 bytes, though only 512 hold data.
  const std::uint64_t span = summary.runs.back().highest - summary.runs.front().lowest + 1;
  if (span <= most_window_length) {
    print_line(console, text::info_window_format, static_cast<unsigned>(summary.runs.front().lowest),
               static_cast<unsigned>(span));
  }
}

// --crc: each stored value checked, its line (a note) and, when it is not
// that of its range, its warning into checked. Returns the exit status so
// far.
int check_stored_values(const summary_input& again, const hex_format& format, const file_summary& summary,
                        const settings& chosen, edit_report& checked, run_console& run) {
  const full_address base = summary.runs.empty() ? 0 : summary.runs.front().lowest;
  const std::uint8_t fill = chosen.options.fill_given ? chosen.options.fill : summary_gap_byte;
  for (const check_setting& check : chosen.edits.checks) {
    stored_check result;
    std::string failure;
    int system_error = 0;
    // The first value that cannot be checked ends the loop with its message printed, and the
    // caller drops the notes collected so far. A value that merely differs adds a warning and the
    // loop goes on.
    switch (check_stored_value(again, format, base, check, fill, result, failure, system_error)) {
      case stored_check_result::checked: break;
      case stored_check_result::refused: return fail(run, failure.c_str());
      case stored_check_result::insufficient_memory: return fail(run, text::insufficient_memory);
      case stored_check_result::read_error:
        return fail_for_system(run, text::input_read_error, chosen.input_name, system_error);
    }
    checked.messages.push_back({false, format_stored_check(result)});
    const std::string warning = format_stored_check_warning(result);
    if (!warning.empty()) checked.messages.push_back({true, warning});
  }
  return exit_success;
}

// From the rereadable input to the summary's last line.
int summarize_opened(int input_fd, const hex_format* format, bool guessed, const settings& chosen, run_console& run) {
  const summary_input again{input_fd};
  // The guess and the summary share this one source, since what the guess has read from the
  // descriptor is held in it; a second source would start after those bytes.
  line_source first = make_fd_line_source(input_fd);
  if (format == nullptr) format = find_format(guess_input_format(first));
  if (format == nullptr) return fail(run, text::format_not_guessed);
  file_summary summary;
  int system_error = 0;
  switch (summarize_input(first, again, *format, summary, system_error)) {
    case summary_result::summarized: break;
    case summary_result::insufficient_memory: return fail(run, text::insufficient_memory);
    case summary_result::read_error:
      return fail_for_system(run, text::input_read_error, chosen.input_name, system_error);
  }
  edit_report checked;
  const int status = check_stored_values(again, *format, summary, chosen, checked, run);
  if (status != exit_success) return status;
  print_summary(run.console, *format, guessed, summary);
  // Notes are printed here as part of the summary and then removed, so that print_edit_messages
  // below is left with the warnings alone.
  for (const edit_message& line : checked.messages) {
    if (!line.warning) print_text(run.console, line.text);
  }
  checked.messages.erase(std::remove_if(checked.messages.begin(), checked.messages.end(),
                                        [](const edit_message& line) { return !line.warning; }),
                         checked.messages.end());
  bool warned = print_summary_warnings(run, summary, {chosen.input_name});
  // The call stands left of || so that it runs even when warned is already true; the other way
  // round, short-circuiting would swallow these warnings.
  warned = print_edit_messages(run, checked) || warned;
  return warned && chosen.options.strict ? exit_warnings_refused : exit_success;
}

// The format given (or none, to be guessed) and an input that every window
// reads from its start: a pipe through a temporary copy.
int summarize_file(int input_fd, const std::string& letter, const settings& chosen, run_console& run) {
  // Only the first character picks the format; without a letter the pointer stays null and
  // summarize_opened guesses.
  const hex_format* format = letter.empty() ? nullptr : find_format(letter[0]);
  if (!letter.empty() && format == nullptr) return fail(run, text::format_type_error);
  rereadable_input input;
  switch (make_input_rereadable(input_fd, input)) {
    case reread_status::ready: break;
    case reread_status::read_error:
      return fail_for_system(run, text::input_read_error, chosen.input_name, input.system_error);
    case reread_status::no_temporary:
      return fail_for_system(run, text::input_read_twice_error, input.failed_name, input.system_error);
  }
  // letter.empty() serves as the guessed flag: without a letter the format can come only from the
  // guess, and a failed guess returns before the summary.
  const int status = summarize_opened(input.fd, format, letter.empty(), chosen, run);
  close_rereadable_input(input);
  return status;
}

// --info with --add: the files merged as a conversion merges them (each
// file's line, the warnings and the overlaps first), then the merged data.
int print_merged_summary(std::vector<run_input>& inputs, const hex_format& format, bool guessed, const settings& chosen,
                         run_console& run) {
  give_run_format(inputs, format);
  settings merged = chosen;
  merged.options.fill_given = true;  // no fill text to read: the summary never fills
  image_reading reading;
  bool warned = false;
  const int status = read_merged_inputs(inputs, merged, reading, run, warned, false);
  if (status != exit_success) return status;
  file_summary summary;
  add_window_data(reading.image, summary);
  print_summary(run.console, format, guessed, summary);
  return warned && chosen.options.strict ? exit_warnings_refused : exit_success;
}

// A wrong letter is refused before any input is opened. From there on a failure only sets status,
// so that close_inputs is reached on every path.
int summarize_merged(const std::string& letter, const settings& chosen, run_console& run) {
  const hex_format* format = letter.empty() ? nullptr : find_format(letter[0]);
  if (!letter.empty() && format == nullptr) return fail(run, text::format_type_error);
  std::vector<run_input> inputs = list_inputs(chosen);
  int status = open_inputs(inputs, run) && make_inputs_rereadable(inputs, run) ? exit_success : exit_failure;
  if (status == exit_success && format == nullptr) {
    line_source source = make_fd_line_source(inputs.back().fd);
    format = find_format(guess_input_format(source));
    int system_error = 0;
    // The guess moved the descriptor and the merge reads through a new source, so without the
    // rewind INPUT would lose its beginning. The rewind is tried even after a failed guess, but
    // then the failed guess is what gets reported.
    const input_result rewound = rewind_input(inputs.back(), system_error);
    if (format == nullptr) {
      status = fail(run, text::format_not_guessed);
    } else if (rewound != input_result::read) {
      status = fail_reading(run, rewound, inputs.back(), system_error);
    }
  }
  if (status == exit_success) status = print_merged_summary(inputs, *format, letter.empty(), chosen, run);
  close_inputs(inputs);
  return status;
}

}  // namespace

int run_info(int argument_count, const char* const* arguments, std::FILE* answers, settings& chosen, run_console& run) {
  const int taken = take_input_name(argument_count, arguments, most_info_arguments, text::info_arguments_problem,
                                    answers, chosen, run);
  if (taken != exit_success) return taken;
  // FORMAT is the second argument, so arguments[1] may be read only when argument_count is 2;
  // otherwise the format is guessed.
  if (!chosen.added.empty()) return summarize_merged(argument_count == 2 ? arguments[1] : "", chosen, run);
  const int input_fd = open_input_file(chosen.input_name);
  if (input_fd < 0) return fail_for_system(run, text::input_not_found, chosen.input_name, last_system_error());
  const int status = summarize_file(input_fd, argument_count == 2 ? arguments[1] : "", chosen, run);
  close_file(input_fd);
  return status;
}
