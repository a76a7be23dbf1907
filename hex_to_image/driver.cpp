#include "driver.h"

#include <cstdio>
#include <string>

#include "compare.h"
#include "console.h"
#include "conversion.h"
#include "file_names.h"
#include "image_edits.h"
#include "info.h"
#include "information_options.h"
#include "inputs.h"
#include "messages.h"
#include "options.h"
#include "output_file.h"
#include "platform.h"
#include "readers.h"
#include "report.h"
#include "run_console.h"
#include "run_settings.h"

namespace text = hex_to_image_text;

namespace {

constexpr int most_arguments = 4;
constexpr char default_format_letter[] = "I";
constexpr char default_fill_choice[] = "1";
constexpr char output_extension[] = ".BIN";
constexpr std::size_t most_fill_digits = 2;

const char* apply_window(const std::string& value, settings& chosen) {
  const std::size_t comma = value.find(',');
  const std::string base_text = value.substr(0, comma);
  option_settings& options = chosen.options;
  options.window_lowest = base_text == text::lowest_word;
  if (!options.window_lowest && !parse_hex_value(base_text, options.window_base)) return text::window_base_problem;
  options.window_length = default_window_length;
  options.window_length_given = comma != std::string::npos;
  options.window_all = options.window_length_given && value.substr(comma + 1) == text::all_word;
  if (options.window_all) {
    options.window_length = most_window_length;
  } else if (comma != std::string::npos && (!parse_hex_value(value.substr(comma + 1), options.window_length) ||
                                            options.window_length == 0 || options.window_length > most_window_length)) {
    return text::window_length_problem;
  }
  options.window_given = true;
  return nullptr;
}

// A flag: its row turns on the setting among the options.
template <bool option_settings::*flag>
constexpr auto turn_on_option = turn_on<settings, &settings::options, flag>;

const char* apply_fill(const std::string& value, settings& chosen) {
  std::uint32_t fill = 0;
  if (value.size() > most_fill_digits || has_hex_prefix(value) || !parse_hex_value(value, fill)) {
    return text::fill_problem;
  }
  chosen.options.fill = static_cast<std::uint8_t>(fill);
  chosen.options.fill_given = true;
  return nullptr;
}

// ADDRESS,FILE: the first comma ends the address, so a name may hold
// commas.
const char* parse_binary_input(const std::string& value, added_input& input) {
  const std::size_t comma = value.find(',');
  if (comma == std::string::npos || comma + 1 == value.size() ||
      !parse_hex_value(value.substr(0, comma), input.address)) {
    return text::binary_input_problem;
  }
  input.name = value.substr(comma + 1);
  input.binary = true;
  return nullptr;
}

const char* apply_add(const std::string& value, settings& chosen) {
  chosen.added.push_back({value, false, 0});
  return nullptr;
}

const char* apply_add_binary(const std::string& value, settings& chosen) {
  added_input input;
  const char* problem = parse_binary_input(value, input);
  if (problem == nullptr) chosen.added.push_back(input);
  return problem;
}

const char* apply_compare(const std::string& value, settings& chosen) {
  chosen.compare = true;
  chosen.other = {value, false, 0};
  return nullptr;
}

const char* apply_compare_binary(const std::string& value, settings& chosen) {
  added_input input;
  const char* problem = parse_binary_input(value, input);
  if (problem != nullptr) return problem;
  chosen.compare = true;
  chosen.other = input;
  return nullptr;
}

// An edit of the image: its row puts the value into the edit settings.
template <const char* (*parse)(const std::string&, edit_settings&)>
const char* apply_edit(const std::string& value, settings& chosen) {
  return parse(value, chosen.edits);
}

constexpr option_row<settings> option_table[] = {
    {"--window", true, apply_window},
    {"--pad", false, turn_on_option<&option_settings::pad>},
    {"--fill", true, apply_fill},
    {"--quiet", false, turn_on_option<&option_settings::quiet>},
    {"--strict", false, turn_on_option<&option_settings::strict>},
    {"--info", false, turn_on_option<&option_settings::info>},
    {"--exclude", true, apply_edit<parse_exclude_value>},
    {"--set", true, apply_edit<parse_set_value>},
    {"--crc", true, apply_edit<parse_crc_value>},
    {"--swap", true, apply_edit<parse_swap_value>},
    {"--lane", true, apply_edit<parse_lane_value>},
    {"--add", true, apply_add},
    {"--add-binary", true, apply_add_binary},
    {"--compare", true, apply_compare},
    {"--compare-binary", true, apply_compare_binary},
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

// The result takes the output name, or is removed after a failure, so the
// name never holds a partial image; "Convert complete" only once it is there.
int settle_output(output_file& file, int status, const settings& chosen, run_console& run) {
  if (status != exit_success) {
    discard_output_file(file);
    return status;
  }
  switch (keep_output_file(file, text::program_name)) {
    case keep_result::kept: break;
    case keep_result::not_renamed:
      return fail_for_system(run, text::output_directory_error, chosen.output_name, file.system_error);
    case keep_result::not_copied:
      fail_for_system(run, text::disk_full_bell, chosen.output_name, file.system_error);
      print_text(run.errors, file.kept_notice);
      return exit_failure;
  }
  print_progress(run, text::convert_complete);
  return exit_success;
}

// Whether an input is a folder: its reading fails with its message, and
// nothing reaches the output.
bool is_any_folder(const std::vector<run_input>& inputs) {
  for (const run_input& input : inputs) {
    if (is_folder(input.fd)) return true;
  }
  return false;
}

// Whether creating the output would truncate one of the inputs.
bool output_names_an_input(const std::vector<run_input>& inputs, const std::string& output_name) {
  for (const run_input& input : inputs) {
    if (output_names_input(input.fd, output_name)) return true;
  }
  return false;
}

// From the named files to the kept output: the inputs opened, the output
// made beside them, the conversion, the result settled.
int convert_files(const settings& chosen, run_console& run) {
  std::vector<run_input> inputs = list_inputs(chosen);
  if (!open_inputs(inputs, run)) {
    close_inputs(inputs);
    return exit_failure;
  }
  if (output_names_an_input(inputs, chosen.output_name)) {
    close_inputs(inputs);
    return fail(run, text::output_is_input);
  }
  // What the command line and the input alone refuse comes before the
  // output is opened, so an output written in place stays as it was: a
  // format letter, and an input that is a folder (its reading fails with
  // its message where it always did; nothing reaches the output).
  const hex_format* format = find_format(chosen.format_letter.empty() ? '\0' : chosen.format_letter[0]);
  if (format == nullptr) {
    close_inputs(inputs);
    return fail(run, text::format_type_error);
  }
  const bool folder_input = is_any_folder(inputs);
  output_file file;
  if (!folder_input && !open_output_file(chosen.output_name, file)) {
    close_inputs(inputs);
    return fail_for_system(run, text::output_directory_error, chosen.output_name, file.system_error);
  }
  std::string unused;
  output_stream output = folder_input ? make_memory_output(unused) : make_fd_output(file.fd);
  output.at_offsets = !file.temporary_entry.empty();  // a new file of the run's own
  give_run_format(inputs, *format);
  const int status = convert(inputs, output, chosen, run);
  close_inputs(inputs);
  return settle_output(file, status, chosen, run);
}

// The conversion's run: the banner, the prompts, then the files.
int run_conversion(int argument_count, const char* const* arguments, std::FILE* answers, settings& chosen,
                   run_console& run) {
  print_progress(run, text::banner);
  const answer_status gathered = gather_settings(argument_count, arguments, answers, run.console, chosen);
  print_progress(run, text::new_line);
  if (gathered != answer_status::answered) {
    return fail(run, gathered == answer_status::too_long ? text::input_line_too_long : text::input_not_found);
  }
  return convert_files(chosen, run);
}

// What keeps a mode that writes no file (--info, --compare) from its
// options, or nullptr.
const char* find_mode_refusal(const settings& chosen) {
  const option_settings& options = chosen.options;
  const edit_settings& edits = chosen.edits;
  if (!chosen.compare) {
    if (options.window_given || options.pad || (options.fill_given && edits.checks.empty())) {
      return text::info_options_problem;
    }
    const bool edited =
        !edits.excluded.empty() || !edits.sets.empty() || edits.swap_width != 0 || edits.lane.count != 0;
    if (edited) return text::info_edits_problem;
    return chosen.added.empty() || edits.checks.empty() ? nullptr : text::info_added_problem;
  }
  if (!edits.excluded.empty() || has_image_edits(edits)) return text::compare_edits_problem;
  if (options.info) return text::compare_info_problem;
  if (options.pad || !chosen.added.empty()) return text::compare_options_problem;
  return nullptr;
}

}  // namespace

void end_hex_to_image_without_memory() { end_run_without_memory(text::program_name, text::insufficient_memory); }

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
  const int rest_count = argument_count - scan.options_taken;
  const char* const* rest = arguments + scan.options_taken;
  if (!chosen.options.info && !chosen.compare) return run_conversion(rest_count, rest, answers, chosen, run);
  const char* refused = find_mode_refusal(chosen);
  if (refused != nullptr) {
    print_text(errors, format_refusal(text::program_name, chosen.compare ? "--compare" : "--info", refused));
    return exit_failure;
  }
  if (chosen.compare) return run_compare(rest_count, rest, answers, chosen, run);
  return run_info(rest_count, rest, answers, chosen, run);
}
