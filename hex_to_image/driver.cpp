#include "driver.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "console.h"
#include "file_names.h"
#include "file_summary.h"
#include "format_guess.h"
#include "image.h"
#include "image_edits.h"
#include "information_options.h"
#include "messages.h"
#include "options.h"
#include "output_file.h"
#include "platform.h"
#include "readers.h"
#include "run_console.h"

namespace text = hex_to_image_text;

namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_warnings_refused = 2;  // --strict: converted, but something was passed over
constexpr int most_arguments = 4;
constexpr int most_info_arguments = 2;  // INPUT and FORMAT
constexpr char default_format_letter[] = "I";
constexpr char default_fill_choice[] = "1";
constexpr char fill_ones_choice = '2';
constexpr char output_extension[] = ".BIN";

constexpr std::uint32_t default_window_length = image_size;
constexpr std::uint32_t most_window_length = 0x10000000;  // also the widest window the hint names
constexpr std::size_t most_fill_digits = 2;

// What the options ask for.
struct option_settings {
  bool window_given = false;
  bool window_lowest = false;  // the base is the lowest address that holds data
  std::uint32_t window_base = 0;
  std::uint32_t window_length = default_window_length;
  bool pad = false;         // the output is the whole window
  bool fill_given = false;  // the fill byte, in place of the fill choice
  std::uint8_t fill = 0;
  bool quiet = false;   // standard output only for prompts; messages on standard error
  bool strict = false;  // a warning keeps the output from being kept
  bool info = false;    // tell what the input holds; write no file
};

struct settings {
  option_settings options;
  edit_settings edits;
  std::string input_name;
  std::string output_name;
  std::string format_letter;
  std::string fill_choice;
};

const char* apply_window(const std::string& value, settings& chosen) {
  const std::size_t comma = value.find(',');
  const std::string base_text = value.substr(0, comma);
  option_settings& options = chosen.options;
  options.window_lowest = base_text == text::lowest_word;
  if (!options.window_lowest && !parse_hex_value(base_text, options.window_base)) return text::window_base_problem;
  options.window_length = default_window_length;
  if (comma != std::string::npos && (!parse_hex_value(value.substr(comma + 1), options.window_length) ||
                                     options.window_length == 0 || options.window_length > most_window_length)) {
    return text::window_length_problem;
  }
  options.window_given = true;
  return nullptr;
}

// A flag: its row turns the setting on.
template <bool option_settings::*flag>
const char* turn_on(const std::string&, settings& chosen) {
  chosen.options.*flag = true;
  return nullptr;
}

const char* apply_fill(const std::string& value, settings& chosen) {
  std::uint32_t fill = 0;
  const bool prefixed = value.size() > 1 && (value[1] == 'x' || value[1] == 'X');
  if (value.size() > most_fill_digits || prefixed || !parse_hex_value(value, fill)) return text::fill_problem;
  chosen.options.fill = static_cast<std::uint8_t>(fill);
  chosen.options.fill_given = true;
  return nullptr;
}

// An edit of the image: its row puts the value into the edit settings.
template <const char* (*parse)(const std::string&, edit_settings&)>
const char* apply_edit(const std::string& value, settings& chosen) {
  return parse(value, chosen.edits);
}

constexpr option_row<settings> option_table[] = {
    {"--window", true, apply_window},
    {"--pad", false, turn_on<&option_settings::pad>},
    {"--fill", true, apply_fill},
    {"--quiet", false, turn_on<&option_settings::quiet>},
    {"--strict", false, turn_on<&option_settings::strict>},
    {"--info", false, turn_on<&option_settings::info>},
    {"--exclude", true, apply_edit<parse_exclude_value>},
    {"--set", true, apply_edit<parse_set_value>},
    {"--crc", true, apply_edit<parse_crc_value>},
    {"--swap", true, apply_edit<parse_swap_value>},
    {"--lane", true, apply_edit<parse_lane_value>},
};

// Takes what the command line gives and prompts for the rest. input_ended
// when standard input ended at the input-name prompt, too_long when an
// answer ran on too long.
answer_status gather_settings(int argument_count, const char* const* arguments, std::FILE* answers,
                              output_stream& console, settings& chosen) {
  if (argument_count > most_arguments) return answer_status::answered;  // none is used
  std::string* const positional[] = {&chosen.input_name, &chosen.output_name, &chosen.format_letter,
                                     &chosen.fill_choice};
  for (int i = 0; i < argument_count; ++i) *positional[i] = arguments[i];
  if (argument_count == 0) {
    const answer_status status = ask_until_answered(console, answers, text::input_prompt, chosen.input_name);
    if (status != answer_status::answered) return status;
  }
  answer_status status = answer_status::answered;
  if (argument_count <= 1) {
    chosen.output_name = base_name(chosen.input_name) + output_extension;
    status = ask_with_default(console, answers, text::output_prompt_format, chosen.output_name);
  }
  if (argument_count <= 2 && status != answer_status::too_long) {
    chosen.format_letter = default_format_letter;
    status = ask_with_default(console, answers, text::format_prompt_format, chosen.format_letter);
  }
  if (argument_count <= 3 && status != answer_status::too_long && !chosen.options.fill_given) {
    chosen.fill_choice = default_fill_choice;
    status = ask_with_default(console, answers, text::fill_prompt_format, chosen.fill_choice);
  }
  return status == answer_status::too_long ? status : answer_status::answered;
}

int fail(run_console& run, const char* message) {
  print_message(run, message);
  return exit_failure;
}

// A failure that a system call caused: the message, then the system's reason.
int fail_for_system(run_console& run, const char* message, const std::string& name, int system_error) {
  print_message(run, message);
  print_system_reason(run, name, system_error);
  return exit_failure;
}

int fail_disk_full(run_console& run, output_stream& output, const std::string& output_name) {
  close_output(output);  // the reason of the first failure stays
  return fail_for_system(run, text::disk_full_bell, output_name, output.system_error);
}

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

void print_window_dropped(warning_printer& printer, const image_buffer& image) {
  if (image.dropped == 0) return;
  char warning[256];
  const full_address last = image.base + image.size - 1;
  std::snprintf(warning, sizeof warning, text::window_dropped_warning_format,
                static_cast<unsigned long long>(image.dropped), static_cast<unsigned>(image.base),
                static_cast<unsigned>(last));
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

// Tells the user what the reader passed over or could not place exactly,
// and, when bytes did not land where they belong, which window holds them;
// true when it printed a warning.
bool print_warnings(run_console& run, const image_reading& reading) {
  const image_buffer& image = reading.image;
  const read_notes& notes = reading.notes;
  warning_printer printer{run};
  if (reading.full_addresses) {
    print_window_dropped(printer, image);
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
  if (!image_has_stores(image)) print_warning(printer, text::no_data_warning);
  const bool misplaced = image.dropped != 0 || (!reading.full_addresses &&
                                                (notes.extended_address_stores != 0 || notes.passed_over_records != 0));
  if (misplaced) print_window_hint(run, notes.data_addresses);
  return printer.printed;
}

// The first bytes of an input, kept from before its reading for the guess
// that the format note needs.
struct input_prefix {
  std::string bytes;
  bool whole_input = false;
};

input_prefix keep_prefix(line_source& input) {
  read_ahead(input);  // the block the first line would read anyway
  const std::size_t available = input.end - input.start;
  const std::size_t kept = available < guess_byte_limit ? available : guess_byte_limit;
  return {std::string(input.data + input.start, kept), input.exhausted && !input.read_error && kept == available};
}

// When the reading found no data, or damaged fields on at least half of
// the lines it read, and the file looks like another format: which one. A
// note, no warning.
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

// The notes and warnings of the edits; true when it printed a warning.
bool print_edit_messages(run_console& run, const edit_report& report) {
  bool warned = false;
  for (const edit_message& message : report.messages) {
    print_message(run, message.text.c_str());
    warned = warned || message.warning;
  }
  return warned;
}

window_request choose_window(const option_settings& options) {
  if (!options.window_given) return {};
  return {options.window_lowest ? 0 : options.window_base, options.window_length, true};
}

std::uint8_t choose_fill(const settings& chosen) {
  if (chosen.options.fill_given) return chosen.options.fill;
  return !chosen.fill_choice.empty() && chosen.fill_choice[0] == fill_ones_choice ? fill_ones : fill_zero;
}

// How a reading ended before its image could be written.
enum class reading_result { read, read_error, cannot_read_twice };

// The window at the lowest address: a first reading finds it, and the
// input is read again from its start.
reading_result read_at_lowest(int input_fd, const hex_format& format, const settings& chosen, image_reading& reading,
                              int& system_error) {
  line_source first = make_fd_line_source(input_fd);
  const full_address lowest = find_lowest_address(first, format, chosen.edits.excluded);
  if (first.read_error) {
    system_error = first.system_error;
    return reading_result::read_error;
  }
  if (seek_to(input_fd, 0) != seek_result::positioned) {
    system_error = last_system_error();
    return reading_result::cannot_read_twice;
  }
  move_window(reading, lowest);
  return reading_result::read;
}

// From the image allocation to the closed output.
int convert(int input_fd, output_stream& output, const hex_format& format, const settings& chosen, run_console& run) {
  print_progress(run, text::wait);
  image_reading reading;
  if (!start_reading(reading, choose_window(chosen.options), choose_fill(chosen))) {
    close_output(output);
    return fail(run, text::insufficient_memory);
  }
  exclude_ranges(reading.image, chosen.edits.excluded);
  print_progress(run, text::new_line);
  const bool at_lowest = chosen.options.window_given && chosen.options.window_lowest;
  // Only an input that can go back to its start is read twice.
  if (at_lowest && seek_to(input_fd, 0) != seek_result::positioned) {
    const int system_error = last_system_error();
    close_output(output);
    return fail_for_system(run, text::input_read_twice_error, chosen.input_name, system_error);
  }
  print_progress(run, format.banner);
  int system_error = 0;
  reading_result result =
      at_lowest ? read_at_lowest(input_fd, format, chosen, reading, system_error) : reading_result::read;
  line_source input = make_fd_line_source(input_fd);
  input_prefix prefix;
  if (result == reading_result::read) {
    prefix = keep_prefix(input);
    format.reader(input, reading);
    if (input.read_error) {
      result = reading_result::read_error;
      system_error = input.system_error;
    }
  }
  if (result != reading_result::read) {
    close_output(output);
    const char* message = result == reading_result::read_error ? text::input_read_error : text::input_read_twice_error;
    return fail_for_system(run, message, chosen.input_name, system_error);
  }
  edit_report report;
  report_excluded_ranges(reading.image, report);
  print_edit_messages(run, report);
  bool warned = print_warnings(run, reading);
  print_format_note(run, reading, input.next_line_number - 1, prefix, format);
  std::uint32_t written = chosen.options.pad ? reading.image.size : reading.extent;
  report.messages.clear();
  const edit_status edited = edit_image(reading.image, written, choose_fill(chosen), chosen.edits, report);
  warned = print_edit_messages(run, report) || warned;
  if (edited != edit_status::edited) {
    close_output(output);
    return fail(run, edited == edit_status::refused ? report.failure.c_str() : text::insufficient_memory);
  }
  if (warned && chosen.options.strict) {
    close_output(output);
    print_message(run, text::strict_refusal);
    return exit_warnings_refused;
  }
  const std::size_t chunk = reading.full_addresses ? window_chunk_size : image_chunk_size;
  if (written != 0 && !write_image(reading.image, 0, written - 1, output, chunk)) {
    return fail_disk_full(run, output, chosen.output_name);
  }
  if (!close_output(output)) return fail_disk_full(run, output, chosen.output_name);
  if (!report.after_writing.empty()) print_message(run, report.after_writing.c_str());
  return exit_success;
}

// The result takes the output name, or is removed after a failure, so the
// name never holds a partial image; "Convert complete" only once it is there.
int settle_output(output_file& file, int status, const settings& chosen, run_console& run) {
  if (status != exit_success) {
    discard_output_file(file);
    return status;
  }
  switch (keep_output_file(file)) {
    case keep_result::kept: break;
    case keep_result::not_renamed:
      return fail_for_system(run, text::output_directory_error, chosen.output_name, file.system_error);
    case keep_result::not_copied:
      return fail_for_system(run, text::disk_full_bell, chosen.output_name, file.system_error);
  }
  print_progress(run, text::convert_complete);
  return exit_success;
}

// --info: what the input holds, as key: value lines.

void print_line(output_stream& console, const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  print_text(console, line);
}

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
  const std::uint64_t span = summary.runs.back().highest - summary.runs.front().lowest + 1;
  if (span <= most_window_length) {
    print_line(console, text::info_window_format, static_cast<unsigned>(summary.runs.front().lowest),
               static_cast<unsigned>(span));
  }
}

// The warnings of the reading, as a conversion with a window that holds
// every address prints them; true when it printed one.
bool print_summary_warnings(run_console& run, const file_summary& summary) {
  warning_printer printer{run};
  if (summary.stores > summary.placed) {  // beyond 4 GiB
    char warning[256];
    std::snprintf(warning, sizeof warning, text::window_dropped_warning_format,
                  static_cast<unsigned long long>(summary.stores - summary.placed), 0u,
                  static_cast<unsigned>(address_space_end - 1));
    print_warning(printer, warning);
  }
  print_count(printer, text::overwritten_warning_format, summary.overwritten);
  print_line_warnings(printer, summary.notes);
  const std::uint64_t written_end = summary.runs.empty() ? 0 : summary.runs.back().highest + 1;
  print_extent_warning(printer, summary.extent_end, written_end, summary.extent_line);
  if (summary.stores == 0) print_warning(printer, text::no_data_warning);
  return printer.printed;
}

// An input that cannot go back to its start (a pipe) is read whole into
// memory, so that every window can read it from its start.
bool read_whole_input(int input_fd, std::string& bytes, int& system_error) {
  constexpr std::size_t piece = 1 << 20;
  for (;;) {
    const std::size_t size = bytes.size();
    bytes.resize(size + piece);
    const long count = read_bytes(input_fd, bytes.data() + size, piece);
    bytes.resize(size + static_cast<std::size_t>(count > 0 ? count : 0));
    if (count == 0) return true;
    if (count < 0) {
      system_error = last_system_error();
      return false;
    }
  }
}

// From the open input to the summary's last line.
int summarize_opened(int input_fd, const std::string& letter, const settings& chosen, run_console& run) {
  const hex_format* format = letter.empty() ? nullptr : find_format(letter[0]);
  if (!letter.empty() && format == nullptr) return fail(run, text::format_type_error);
  std::string whole;
  summary_input again{input_fd};
  line_source first = make_fd_line_source(input_fd);
  if (seek_to(input_fd, 0) != seek_result::positioned) {
    int system_error = 0;
    if (!read_whole_input(input_fd, whole, system_error)) {
      return fail_for_system(run, text::input_read_error, chosen.input_name, system_error);
    }
    again = {-1, whole.data(), whole.size()};
    first = make_memory_line_source(whole.data(), whole.size());
  }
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
  print_summary(run.console, *format, letter.empty(), summary);
  const bool warned = print_summary_warnings(run, summary);
  return warned && chosen.options.strict ? exit_warnings_refused : exit_success;
}

// hex-to-image --info [INPUT [FORMAT]]: no banner, no output file, no
// prompt but the input's.
int run_info(int argument_count, const char* const* arguments, std::FILE* answers, settings& chosen, run_console& run) {
  if (argument_count > most_info_arguments) {
    print_text(run.errors,
               format_refusal(text::program_name, arguments[most_info_arguments], text::info_arguments_problem));
    return exit_failure;
  }
  if (argument_count >= 1) {
    chosen.input_name = arguments[0];
  } else {
    const answer_status status = ask_until_answered(run.console, answers, text::input_prompt, chosen.input_name);
    if (status != answer_status::answered) {
      return fail(run, status == answer_status::too_long ? text::input_line_too_long : text::input_not_found);
    }
  }
  const int input_fd = open_input_file(chosen.input_name);
  if (input_fd < 0) return fail_for_system(run, text::input_not_found, chosen.input_name, last_system_error());
  const int status = summarize_opened(input_fd, argument_count == 2 ? arguments[1] : "", chosen, run);
  close_file(input_fd);
  return status;
}

}  // namespace

void end_hex_to_image_for_lack_of_memory() { end_run_without_memory(text::program_name, text::insufficient_memory); }

int run_hex_to_image(int argument_count, const char* const* arguments, std::FILE* answers, output_stream& console,
                     output_stream& errors) {
  const program_information information = {text::program_name, text::usage};
  if (answer_information_option(argument_count, arguments, information, console)) return exit_success;
  settings chosen;
  const option_scan scan = scan_options<settings>(argument_count, arguments, option_table, text::program_name, chosen);
  if (!scan.refusal.empty()) {
    print_text(errors, scan.refusal);
    return exit_failure;
  }
  remember_quiet_run(chosen.options.quiet);
  run_console run{console, errors, text::program_name, chosen.options.quiet};
  if (chosen.options.info) {
    if (chosen.options.window_given || chosen.options.pad || chosen.options.fill_given) {
      print_text(errors, format_refusal(text::program_name, "--info", text::info_options_problem));
      return exit_failure;
    }
    if (!chosen.edits.excluded.empty() || has_image_edits(chosen.edits)) {
      print_text(errors, format_refusal(text::program_name, "--info", text::info_edits_problem));
      return exit_failure;
    }
    return run_info(argument_count - scan.options_taken, arguments + scan.options_taken, answers, chosen, run);
  }
  print_progress(run, text::banner);
  const answer_status gathered =
      gather_settings(argument_count - scan.options_taken, arguments + scan.options_taken, answers, console, chosen);
  if (gathered != answer_status::answered) {
    print_progress(run, text::new_line);
    return fail(run, gathered == answer_status::too_long ? text::input_line_too_long : text::input_not_found);
  }
  print_progress(run, text::new_line);

  const int input_fd = open_input_file(chosen.input_name);
  if (input_fd < 0) return fail_for_system(run, text::input_not_found, chosen.input_name, last_system_error());
  if (output_names_input(input_fd, chosen.output_name)) {  // creating the output would truncate the input
    close_file(input_fd);
    return fail(run, text::output_is_input);
  }
  output_file file;
  if (!open_output_file(chosen.output_name, file)) {
    close_file(input_fd);
    return fail_for_system(run, text::output_directory_error, chosen.output_name, file.system_error);
  }
  output_stream output = make_fd_output(file.fd);
  const hex_format* format = find_format(chosen.format_letter.empty() ? '\0' : chosen.format_letter[0]);
  int status;
  if (format == nullptr) {
    close_output(output);
    status = fail(run, text::format_type_error);
  } else {
    status = convert(input_fd, output, *format, chosen, run);
  }
  close_file(input_fd);
  return settle_output(file, status, chosen, run);
}
