#include "conversion.h"

#include <system_error>
#include <thread>

#include "format_guess.h"
#include "merged_reading.h"
#include "messages.h"
#include "platform.h"
#include "report.h"
#include "rereadable_input.h"

namespace text = hex_to_image_text;

namespace {

window_request choose_window(const option_settings& options) {
  if (!options.window_given) return {};
  return {options.window_lowest ? 0 : options.window_base, options.window_length, true};
}

input_prefix keep_prefix(line_source& input) {
  read_ahead(input);  // the block the first line would read anyway
  const std::size_t available = input.end - input.start;
  const std::size_t kept = available < guess_byte_limit ? available : guess_byte_limit;
  return {std::string(input.data + input.start, kept), input.exhausted && !input.read_error && kept == available};
}

// The hint of a reading, or the region notes in its place where the data
// is too wide for one window (the input read again for its runs, when it
// can be).
void print_hint(std::vector<run_input>& inputs, const image_reading& reading, const reading_source& source,
                run_console& run) {
  const reading_account account = account_for(reading);
  if (!is_misplaced(account)) return;
  if (!needs_region_notes(account.notes.data_addresses)) {
    print_window_hint(run, account.notes.data_addresses, source);
    return;
  }
  std::vector<data_run> runs;
  if (collect_data_runs(inputs, runs)) print_region_notes(run, runs, source);
}

// How a reading ended before its image could be written.
enum class reading_result { read, read_error, cannot_read_twice };

// The window at the lowest address: a first reading finds it, and the
// input is read again from its start.
reading_result read_at_lowest(int input_fd, const hex_format& format, const settings& chosen, image_reading& reading,
                              int& system_error) {
  line_source first = make_fd_line_source(input_fd);
  const full_address lowest = find_lowest_address(first, format, chosen.edits.excluded);
  end_line_source(first);  // a reader that stopped at its end record leaves no read running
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

// One input through its reader into the image, then what the reader
// passed over.
int read_input(std::vector<run_input>& inputs, const settings& chosen, image_reading& reading, run_console& run,
               bool& warned) {
  const int input_fd = inputs.back().fd;
  const hex_format& format = *inputs.back().format;
  const bool at_lowest = chosen.options.window_given && chosen.options.window_lowest;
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
    const char* message = result == reading_result::read_error ? text::input_read_error : text::input_read_twice_error;
    return fail_for_system(run, message, chosen.input_name, system_error);
  }
  edit_report report;
  report_excluded_ranges(reading.image, report);
  print_edit_messages(run, report);
  const reading_source source{chosen.input_name};
  const reading_account account = account_for(reading);
  const reading_request asked{fill_text_misread(chosen), chosen.options.window_length_given};
  warned = print_reading_warnings(run, account, source, asked) || warned;
  print_hint(inputs, reading, source, run);
  print_format_note(run, account, input.next_line_number - 1, prefix, format, source);
  return exit_success;
}

// A file made longer than its output by a reservation is cut to the
// output's length; a refusal fails the run as a failed write does.
bool cut_to_output(output_stream& output, std::uint64_t reserved, std::uint32_t written) {
  if (reserved <= written || output.failed || cut_file(output.fd, written)) return true;
  output.failed = true;
  output.system_error = last_system_error();
  return false;
}

int write_output(const image_reading& reading, const settled_output& settled, const settings& chosen,
                 std::uint64_t reserved, output_stream& output, run_console& run) {
  const std::uint32_t written = settled.length;
  const std::size_t chunk = reading.full_addresses ? window_chunk_size : image_chunk_size;
  if ((written != 0 && !write_image(reading.image, 0, written - 1, output, chunk)) ||
      !cut_to_output(output, reserved, written) || !close_output(output)) {
    close_output(output);  // the reason of the first failure stays
    return fail_for_system(run, text::disk_full_bell, chosen.output_name, output.system_error);
  }
  if (!settled.after_writing.empty()) print_message(run, settled.after_writing.c_str());
  return exit_success;
}

// The bytes of a window that the input can fill: a hex file holds at most
// one data byte for each two of its characters, so what is prepared for a
// window much wider than its input stays within that. 0 for a pipe (its
// length is not known).
std::uint64_t find_fillable_length(int input_fd) {
  std::uint64_t input_size = 0;
  return find_regular_file_size(input_fd, input_size) ? input_size / 2 : 0;
}

// The pages of the image that the input can fill, made present ahead of
// its stores.
page_preparer_handle prepare_fillable_pages(const image_buffer& image, int input_fd, std::uint8_t fill) {
  if (fill != fill_zero) return nullptr;
  return start_preparing_pages(image, find_fillable_length(input_fd));
}

}  // namespace

int read_inputs(std::vector<run_input>& inputs, const settings& chosen, image_reading& reading, run_console& run,
                bool& warned) {
  if (reads_merged(chosen)) return read_merged_inputs(inputs, chosen, reading, run, warned, true);
  const int input_fd = inputs.back().fd;
  const hex_format& format = *inputs.back().format;
  print_progress(run, text::wait);
  if (!start_reading(reading, choose_window(chosen.options), choose_fill(chosen))) {
    return fail(run, text::insufficient_memory);
  }
  exclude_ranges(reading.image, chosen.edits.excluded);
  const page_preparer_handle prepared = prepare_fillable_pages(reading.image, input_fd, choose_fill(chosen));
  print_progress(run, text::new_line);
  // The window at the lowest address reads the input twice: an input that
  // cannot go back to its start (a pipe) is read from a temporary copy.
  rereadable_input input;
  input.fd = input_fd;
  const reread_status ready = chosen.options.window_given && chosen.options.window_lowest
                                  ? make_input_rereadable(input_fd, input)
                                  : reread_status::ready;
  if (ready == reread_status::read_error) {
    return fail_for_system(run, text::input_read_error, chosen.input_name, input.system_error);
  }
  if (ready == reread_status::no_temporary) {
    return fail_for_system(run, text::input_read_twice_error, input.failed_name, input.system_error);
  }
  print_progress(run, format.banner);
  const int original_fd = inputs.back().fd;
  inputs.back().fd = input.fd;  // the copy, where one was made
  const int status = read_input(inputs, chosen, reading, run, warned);
  inputs.back().fd = original_fd;
  close_rereadable_input(input);
  return status;
}

int settle_image(image_reading& reading, const settings& chosen, bool warned, run_console& run,
                 settled_output& settled) {
  settled.length = chosen.options.pad ? reading.image.size : reading.extent;
  edit_report report;
  const edit_status edited = edit_image(reading.image, settled.length, choose_fill(chosen), chosen.edits, report);
  warned = print_edit_messages(run, report) || warned;
  if (edited != edit_status::edited) {
    return fail(run, edited == edit_status::refused ? report.failure.c_str() : text::insufficient_memory);
  }
  settled.after_writing = report.after_writing;
  if (warned && chosen.options.strict) {
    print_message(run, text::strict_refusal);
    return exit_warnings_refused;
  }
  return exit_success;
}

namespace {

// The space of a large window's output, reserved in the run's own new
// output file on a second thread while the input is read: the system then
// finds the file's memory or blocks while the parse runs, not while the
// output is written (about half the time of writing a new file of the
// system's memory). As for the image's pages, at most what the input can
// fill; a file left longer than the output is cut to it once it is
// written.
struct space_reserver {
  std::thread thread;
  std::uint64_t length = 0;
  bool reserved = false;  // the thread's result, read once it is joined
  ~space_reserver() {
    if (thread.joinable()) thread.join();
  }
};

void reserve_space(space_reserver& reserver, int fd) {
  keep_ending_signals_from_this_thread();
  reserver.reserved = reserve_file_space(fd, reserver.length);
}

void start_reserving_space(space_reserver& reserver, const std::vector<run_input>& inputs, const output_stream& output,
                           const settings& chosen) {
  const option_settings& options = chosen.options;
  if (!output.at_offsets || reads_merged(chosen) || !options.window_given || options.window_all) return;
  const std::uint64_t fillable = find_fillable_length(inputs.back().fd);
  reserver.length = fillable < options.window_length ? fillable : options.window_length;
  if (reserver.length < large_image_size) return;
  try {  // the standard library's only way to say that no thread can be made: then nothing is reserved
    reserver.thread = std::thread(reserve_space, std::ref(reserver), output.fd);
  } catch (const std::system_error&) {
  }
}

// Waits for the reservation: the length the file was made, 0 for none.
std::uint64_t finish_reserving_space(space_reserver& reserver) {
  if (reserver.thread.joinable()) reserver.thread.join();
  return reserver.reserved ? reserver.length : 0;
}

}  // namespace

int convert(std::vector<run_input>& inputs, output_stream& output, const settings& chosen, run_console& run) {
  image_reading reading;
  bool warned = false;
  settled_output settled;
  space_reserver reserver;
  start_reserving_space(reserver, inputs, output, chosen);
  int status = read_inputs(inputs, chosen, reading, run, warned);
  if (status == exit_success) status = settle_image(reading, chosen, warned, run, settled);
  const std::uint64_t reserved = finish_reserving_space(reserver);
  if (status != exit_success) {
    close_output(output);
    return status;
  }
  return write_output(reading, settled, chosen, reserved, output, run);
}
