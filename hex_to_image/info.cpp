#include "info.h"

#include <string>

#include "console.h"
#include "file_names.h"
#include "file_summary.h"
#include "format_guess.h"
#include "messages.h"
#include "options.h"
#include "platform.h"
#include "readers.h"
#include "report.h"

namespace text = hex_to_image_text;

namespace {

constexpr int most_info_arguments = 2;  // INPUT and FORMAT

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

}  // namespace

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
