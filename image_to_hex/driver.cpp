#include "driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "exit_status.h"
#include "file_names.h"
#include "formats.h"
#include "hex_field.h"
#include "information_options.h"
#include "messages.h"
#include "options.h"
#include "output_file.h"
#include "platform.h"
#include "run_console.h"
#include "writers.h"

namespace text = image_to_hex_text;

namespace {

constexpr int most_arguments = 4;
constexpr char default_format_answer[] = "0";
constexpr char output_extension[] = ".HEX";
constexpr std::uint32_t max_start_offset = 0x7FFFFFFF;

constexpr std::uint32_t most_record_length = static_cast<std::uint32_t>(max_block_length);
constexpr std::size_t most_start_digits = 8;  // what parse_hex32 reads
constexpr std::size_t most_skip_digits = 2;
constexpr std::uint32_t most_skip_least = 0xFFFFFFFF;

struct settings {
  record_plan plan;     // what the options ask for of the records
  bool quiet = false;   // standard output only for prompts; messages on standard error
  bool strict = false;  // a warning keeps the output from being kept
  std::string input_name;
  std::string output_name;
  const output_format* format = &output_format_for(default_format_answer[0]);
  std::string format_text = default_format_answer;  // as given, for its warning
  std::string start_text;
};

const char* apply_load(const std::string& value, settings& chosen) {
  if (!parse_hex_value(value, chosen.plan.load_address)) return text::load_problem;
  chosen.plan.load_given = true;
  return nullptr;
}

const char* apply_record_length(const std::string& value, settings& chosen) {
  std::uint32_t length = 0;
  if (!parse_decimal_value(value, 1, most_record_length, length)) return text::record_length_problem;
  chosen.plan.record_length = length;
  return nullptr;
}

const char* apply_entry(const std::string& value, settings& chosen) {
  if (!parse_hex_value(value, chosen.plan.entry_address)) return text::entry_problem;
  chosen.plan.entry_given = true;
  return nullptr;
}

// XX: one or two hex digits; MIN after a comma, decimal.
const char* apply_skip(const std::string& value, settings& chosen) {
  const std::size_t comma = value.find(',');
  const std::string byte_text = value.substr(0, comma);
  std::uint32_t byte = 0;
  const bool prefixed = byte_text.size() > 1 && (byte_text[1] == 'x' || byte_text[1] == 'X');
  if (byte_text.size() > most_skip_digits || prefixed || !parse_hex_value(byte_text, byte)) return text::skip_problem;
  std::uint32_t least = chosen.plan.skip_least;
  if (comma != std::string::npos && !parse_decimal_value(value.substr(comma + 1), 1, most_skip_least, least)) {
    return text::skip_problem;
  }
  chosen.plan.skip_given = true;
  chosen.plan.skip_byte = static_cast<std::uint8_t>(byte);
  chosen.plan.skip_least = least;
  return nullptr;
}

const char* apply_linear(const std::string&, settings& chosen) {
  chosen.plan.linear = true;
  return nullptr;
}

constexpr option_row<settings> option_table[] = {
    {"--load", true, apply_load},
    {"--record-length", true, apply_record_length},
    {"--linear", false, apply_linear},
    {"--entry", true, apply_entry},
    {"--skip", true, apply_skip},
    {"--quiet", false, turn_on<settings, &settings::quiet>},
    {"--strict", false, turn_on<settings, &settings::strict>},
};

const char* start_prompt_format(const output_format& format) {
  return format.start_is_segment ? text::segment_prompt_format : text::address_prompt_format;
}

// Takes what the command line gives and prompts for the rest. input_ended
// when standard input ended at the input-name prompt, too_long when an
// answer ran on too long.
answer_status gather_settings(int argument_count, const char* const* arguments, std::FILE* answers,
                              output_stream& console, settings& chosen) {
  if (argument_count > most_arguments) return answer_status::answered;  // none is used
  if (argument_count >= 1) chosen.input_name = arguments[0];
  if (argument_count >= 2) chosen.output_name = arguments[1];
  if (argument_count >= 3) chosen.format_text = arguments[2];
  if (argument_count >= 4) chosen.start_text = arguments[3];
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
    status = ask_with_default(console, answers, text::format_prompt_format, chosen.format_text);
  }
  chosen.format = &output_format_for(chosen.format_text.empty() ? '\0' : chosen.format_text[0]);
  if (argument_count <= 3 && status != answer_status::too_long) {
    chosen.start_text = chosen.format->default_start_text;
    status = ask_with_default(console, answers, start_prompt_format(*chosen.format), chosen.start_text);
  }
  return status == answer_status::too_long ? status : answer_status::answered;
}

// The start offset as programmers type it: "0x" or "0X" in front is passed
// over, and at most the eight hex digits after it are read.
std::uint32_t parse_start_text(const std::string& start_text) {
  return parse_hex32(start_text.c_str() + (has_hex_prefix(start_text) ? 2 : 0));
}

// A number as an option's value takes it (1 to 8 hex digits after the
// prefix): read as typed, so no warning.
bool start_text_is_clean(const std::string& start_text) {
  std::uint32_t value = 0;
  return parse_hex_value(start_text, value);
}

// A format text of one digit 0 to 3 is read as typed, so no warning.
bool format_text_is_clean(const std::string& format_text) {
  return format_text.size() == 1 && output_format_for(format_text[0]).character == format_text[0];
}

// The warnings of a complete conversion, in their order: a format text
// and a start text that were read otherwise than typed, and a conversion
// without data. True when it printed any.
bool warn_of_lenient_readings(const settings& chosen, const binary_source& input, run_console& run) {
  bool warned = false;
  if (!format_text_is_clean(chosen.format_text)) {
    char warning[sizeof text::format_text_warning_format + 32];
    std::snprintf(warning, sizeof warning, text::format_text_warning_format, chosen.format->number,
                  chosen.format->name);
    print_message(run, warning);
    warned = true;
  }
  if (!start_text_is_clean(chosen.start_text)) {
    char warning[sizeof text::unclean_start_warning_format + most_start_digits];
    std::snprintf(warning, sizeof warning, text::unclean_start_warning_format,
                  static_cast<unsigned>(parse_start_text(chosen.start_text)));
    print_message(run, warning);
    warned = true;
  }
  if (input.handed_out == 0) {
    print_message(run, text::no_data_warning);
    warned = true;
  }
  return warned;
}

// The message between two bells.
int fail(run_console& run, const char* message) {
  print_message(run, (std::string(text::bell) + message + text::bell).c_str());
  return exit_failure;
}

// A failure that a system call caused: the message, then the system's reason.
int fail_for_system(run_console& run, const char* message, const std::string& name, int system_error) {
  fail(run, message);
  print_system_reason(run, name, system_error);
  return exit_failure;
}

// The failure a writer's result names, with the file whose system call
// failed; nullptr for success.
struct writer_failure {
  const char* message = nullptr;
  const std::string* name = nullptr;
  int system_error = 0;
};

writer_failure find_writer_failure(std::int16_t result, bool output_complete, const binary_source& input,
                                   const output_stream& output, const settings& chosen) {
  switch (result) {
    case seek_failed: return {text::start_set_error, &chosen.input_name, input.system_error};
    case write_short: return {text::disk_write_error, &chosen.output_name, output.system_error};
    case read_failed: return {text::input_read_error, &chosen.input_name, input.system_error};
    case address_space_exceeded: return {text::input_too_large, nullptr, 0};
    default:
      if (!output_complete) return {text::disk_write_error, &chosen.output_name, output.system_error};
      return {};
  }
}

// Turns the writer's result, and the closing of the output, into the final
// message and exit status. After a failure the output is removed, so the
// output name never holds part of the records; "Convert complete" only once
// the records have taken the name.
int report(std::int16_t result, binary_source& input, output_stream& output, output_file& file, const settings& chosen,
           run_console& run) {
  const bool output_complete = close_output(output);
  const writer_failure failure = find_writer_failure(result, output_complete, input, output, chosen);
  if (failure.message != nullptr) {
    discard_output_file(file);
    return failure.name == nullptr ? fail(run, failure.message)
                                   : fail_for_system(run, failure.message, *failure.name, failure.system_error);
  }
  if (warn_of_lenient_readings(chosen, input, run) && chosen.strict) {
    discard_output_file(file);
    fail(run, text::strict_refusal);
    return exit_warnings_refused;
  }
  switch (keep_output_file(file, text::program_name)) {
    case keep_result::kept: break;
    case keep_result::not_renamed:
      return fail_for_system(run, text::output_directory_error, chosen.output_name, file.system_error);
    case keep_result::not_copied:
      fail_for_system(run, text::disk_write_error, chosen.output_name, file.system_error);
      print_text(run.errors, file.kept_notice);
      return exit_failure;
  }
  print_progress(run, text::convert_complete_bell);
  return exit_success;
}

// Where the writer positions the input for the start: an Intel start is a
// segment of 16 bytes, multiplied in 32 bits as the writer multiplies it.
std::uint32_t find_start_position(const output_format& format, std::uint32_t start) {
  constexpr std::uint32_t paragraph = 16;
  return format.start_is_segment ? start * paragraph : start;
}

int convert(binary_source& input, const settings& chosen, run_console& run) {
  if (output_names_input(input.fd, chosen.output_name)) return fail(run, text::output_is_input);
  // What the command line and the input alone refuse comes before the
  // output is opened, so an output written in place stays as it was: the
  // start offset, and an input that is a folder (its first read fails with
  // its message where it always did; the records before it go to memory).
  const std::uint32_t start_offset = parse_start_text(chosen.start_text);
  if (start_offset > max_start_offset) return fail(run, text::start_too_large);
  if (find_start_position(*chosen.format, start_offset) > max_seek_offset) {
    print_progress(run, text::wait);  // where the writer's refusal stood
    return fail(run, text::start_set_error);
  }
  const bool folder_input = is_folder(input.fd);
  output_file file;
  if (!folder_input && !open_output_file(chosen.output_name, file)) {
    return fail_for_system(run, text::output_directory_error, chosen.output_name, file.system_error);
  }
  std::string unused;
  output_stream output = folder_input ? make_memory_output(unused) : make_fd_output(file.fd);
  output.at_offsets = !file.temporary_entry.empty();  // a new file of the run's own
  print_progress(run, text::wait);
  const std::int16_t result = chosen.format->write(input, output, chosen.plan, start_offset);
  return report(result, input, output, file, chosen, run);
}

}  // namespace

void end_image_to_hex_without_memory() { end_run_without_memory(text::program_name, text::insufficient_memory_bells); }

int run_image_to_hex(int argument_count, const char* const* arguments, std::FILE* answers, output_stream& console,
                     output_stream& errors) {
  const program_information information = {text::program_name, text::usage};
  if (answer_information_option(argument_count, arguments, information, console)) return exit_success;
  settings chosen;
  const option_scan scan = scan_options<settings>(argument_count, arguments, option_table, text::program_name, chosen);
  if (!scan.refusal.empty()) {
    print_text(errors, scan.refusal);
    return exit_failure;
  }
  remember_quiet_run(chosen.quiet);
  run_console run{console, errors, text::program_name, chosen.quiet};
  print_progress(run, text::banner);
  const answer_status gathered =
      gather_settings(argument_count - scan.options_taken, arguments + scan.options_taken, answers, console, chosen);
  if (gathered == answer_status::too_long) return fail(run, text::input_line_too_long);
  if (gathered == answer_status::input_ended) {
    print_progress(run, text::new_line);
    return fail(run, text::input_not_found);
  }
  const int input_fd = open_input_file(chosen.input_name);
  if (input_fd < 0) return fail_for_system(run, text::input_not_found, chosen.input_name, last_system_error());
  binary_source input = make_fd_binary_source(input_fd);
  const int status = convert(input, chosen, run);
  close_binary(input);  // unless the writer has closed it already
  return status;
}
