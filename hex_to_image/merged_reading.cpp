/*
 * Reads one or more inputs into a single image and reports on each of them and on their overlaps.
 * read_merged_inputs first makes the inputs rereadable, because choosing the window, counting data
 * and listing regions may each need another pass. It then settles the window, reads the first
 * input straight into the result and lays each later one over it from a reading of its own. The
 * outcomes noted per input along the way feed report_merge, which runs last, when the window has
 * its final size. Steps that can fail return a status, and anything but exit_success ends the run
 * before the report.
 */
#include "merged_reading.h"

#include "file_summary.h"
#include "merge.h"
#include "messages.h"
#include "report.h"

namespace text = hex_to_image_text;

namespace {

// The window of the merge. deferred: BASE,all, read in the widest window
// and cut to the data afterwards, its fill put in then.
struct merge_window {
  full_address base = 0;
  std::uint32_t length = 0;
  bool deferred = false;
};

// What one input's reading left for the report.
struct input_outcome {
  reading_account account;
  input_reading_notes notes;
  std::uint64_t kept_offsets = 0;  // offsets of the window its stores wrote
  std::uint64_t excluded = 0;      // its stores that the excluded ranges took
};

// The data addresses of every input together, from a first reading each.
int find_data_range(std::vector<run_input>& inputs, const settings& chosen, run_console& run, address_range& data) {
  for (run_input& input : inputs) {
    address_range range;
    int system_error = 0;
    const input_result result = find_input_range(input, chosen.edits.excluded, range, system_error);
    if (result != input_result::read) return fail_reading(run, result, input, system_error);
    if (is_empty(range)) continue;
    if (range.lowest < data.lowest) data.lowest = range.lowest;
    if (is_empty(data) || range.highest > data.highest) data.highest = range.highest;
  }
  return exit_success;
}

// Too wide for one window: the regions that one window each holds, and no
// conversion.
int refuse_span(std::vector<run_input>& inputs, run_console& run) {
  std::vector<data_run> runs;
  if (collect_data_runs(inputs, runs)) print_region_notes(run, runs, {inputs.back().name});
  return fail(run, text::span_refusal);
}

// Settles base and length by case. A given base with a given length needs no reading; a given base
// with all is deferred at the widest length; a lowest base takes a first pass over the inputs,
// which also yields the length when all is asked for. No window option at all counts as lowest and
// all.
int choose_merge_window(std::vector<run_input>& inputs, const settings& chosen, run_console& run,
                        merge_window& window) {
  const option_settings& options = chosen.options;
  const bool lowest = !options.window_given || options.window_lowest;
  const bool all = !options.window_given || options.window_all;
  window = {options.window_base, options.window_length, false};
  if (!lowest) {
    window.deferred = all;
    if (all) window.length = most_window_length;
    return exit_success;
  }
  address_range data;
  const int status = find_data_range(inputs, chosen, run, data);
  if (status != exit_success) return status;
  // Without data below address_space_end there is no lowest address to start from, so the base is
  // 0.
  window.base = is_empty(data) || data.lowest >= address_space_end ? 0 : data.lowest;
  if (!all) return exit_success;
  if (is_empty(data) || data.lowest >= address_space_end) {
    window.length = 1;  // no data to hold
    return exit_success;
  }
  // Data beyond the address space does not stretch the window. Both ends are inclusive, hence the
  // + 1: data from 0x1000 to 0x10FF gives a length of 0x100. The span is compared as a
  // full_address before the cast, which could otherwise cut a too wide span down to a small one.
  const full_address highest = data.highest < address_space_end ? data.highest : address_space_end - 1;
  if (highest - window.base + 1 > most_window_length) return refuse_span(inputs, run);
  window.length = static_cast<std::uint32_t>(highest - window.base + 1);
  return exit_success;
}

// One input into its reading, its outcome noted.
int read_one(run_input& input, image_reading& reading, input_outcome& outcome, run_console& run) {
  int system_error = 0;
  const input_result result = read_run_input(input, reading, outcome.notes, system_error);
  if (result != input_result::read) return fail_reading(run, result, input, system_error);
  outcome.account = account_for(reading);
  // Stores that landed on an offset already written are taken off, so each offset counts once: 100
  // kept stores with 4 overwritten leave 96.
  outcome.kept_offsets = reading.image.kept - outcome.account.overwritten;
  // For the first input this sum must be taken before take_later_reading adds the later inputs'
  // drops to the same ranges.
  for (const excluded_range& range : reading.image.excluded) outcome.excluded += range.dropped;
  return exit_success;
}

// What the merged reading keeps of a later input's reading.
void take_later_reading(image_reading& reading, const image_reading& later) {
  if (later.extent > reading.extent) {
    reading.extent = later.extent;
    reading.extent_line = later.extent_line;
  }
  address_range& data = reading.notes.data_addresses;
  const address_range& more = later.notes.data_addresses;
  if (is_empty(more)) return;
  if (is_empty(data)) data = more;
  if (more.lowest < data.lowest) data.lowest = more.lowest;
  if (more.highest > data.highest) data.highest = more.highest;
  // Matching by index works because both images were given the same excluded ranges in the same
  // order.
  for (std::size_t i = 0; i < reading.image.excluded.size(); ++i) {
    reading.image.excluded[i].dropped += later.image.excluded[i].dropped;
  }
}

// The first input is read into reading itself, and start_merge follows at once because it takes
// the owners from what that input wrote. Later inputs are merged in order, so where two overlap
// the later one's bytes stay.
int read_every_input(std::vector<run_input>& inputs, const settings& chosen, const merge_window& window,
                     image_reading& reading, image_merge& merge, std::vector<input_outcome>& outcomes,
                     run_console& run) {
  // Every later reading uses the base and length that reading was started with, as the merge
  // copies bytes between equal offsets.
  const window_request request{window.base, window.length, true};
  outcomes.resize(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (i == 0) {
      const int status = read_one(inputs[0], reading, outcomes[0], run);
      if (status != exit_success) return status;
      start_merge(merge, reading.image, inputs.size());
      continue;
    }
    // Being local to the loop, it holds only one extra window at a time. Its fill never reaches
    // the result, since only written runs are copied.
    image_reading later;  // fill 0 from calloc: only the pages its data reaches are touched
    if (!start_reading(later, request, fill_zero)) return fail(run, text::insufficient_memory);
    exclude_ranges(later.image, chosen.edits.excluded);
    const int status = read_one(inputs[i], later, outcomes[i], run);
    if (status != exit_success) return status;
    merge_image(merge, reading.image, later.image, i);
    take_later_reading(reading, later);
  }
  return exit_success;
}

// BASE,all: the window cut to the data read, the fill put in where no
// store wrote.
int cut_deferred_window(std::vector<run_input>& inputs, const settings& chosen, image_reading& reading,
                        run_console& run) {
  const address_range& data = reading.notes.data_addresses;
  const full_address base = reading.image.base;
  // Data ending at or beyond address_space_end is not refused here; the length is capped below
  // instead.
  if (!is_empty(data) && data.highest < address_space_end && data.highest >= base &&
      data.highest - base + 1 > most_window_length) {
    return refuse_span(inputs, run);
  }
  // With base 0x100 and data up to 0x1FF the length is 0x100. No data, or data wholly below the
  // base, leaves 1, so the window is never empty.
  std::uint64_t length = !is_empty(data) && data.highest >= base ? data.highest - base + 1 : 1;
  if (reading.extent > length) length = reading.extent;
  if (length > reading.image.size) length = reading.image.size;
  reading.image.size = static_cast<std::uint32_t>(length);
  // Comes after the size is cut, so that the fill is put into the final window; until now the
  // unwritten bytes held fill_zero.
  fill_unwritten(reading.image, choose_fill(chosen));
  return exit_success;
}

// The addresses an input holds, an address written twice once, before any
// window: those its reading kept, or, where it lost some, a summary of its
// whole data.
std::uint64_t count_data_bytes(run_input& input, const input_outcome& outcome) {
  // A binary input has no gaps, so its range gives the count.
  if (input.binary) {
    const address_range& data = outcome.account.notes.data_addresses;
    return is_empty(data) ? 0 : data.highest - data.lowest + 1;
  }
  // Nothing was lost, so the count from the reading is complete and a second pass is spared.
  if (outcome.account.dropped == 0 && outcome.excluded == 0) return outcome.kept_offsets;
  file_summary summary;
  int system_error = 0;
  // If the second pass fails, the count falls back to what the window kept, and the report goes
  // on.
  if (rewind_input(input, system_error) != input_result::read) return outcome.kept_offsets;
  line_source first = make_fd_line_source(input.fd);
  if (summarize_input(first, {input.fd}, *input.format, summary, system_error) != summary_result::summarized) {
    return outcome.kept_offsets;
  }
  std::uint64_t bytes = 0;
  for (const data_run& data : summary.runs) bytes += data.highest - data.lowest + 1;
  return bytes;
}

// binary is tested first, so format is not looked at for a binary input.
const char* name_input_format(const run_input& input) {
  return input.binary ? text::binary_title : input.format->title;
}

bool print_overlaps(const std::vector<run_input>& inputs, const image_merge& merge, run_console& run) {
  bool warned = false;
  for (std::size_t later = 1; later < inputs.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      // The same index as in the merge: with three inputs, earlier 1 and later 2 give 1 * 3 + 2 =
      // 5.
      const std::size_t pair = earlier * inputs.size() + later;
      // The call stands before the ||, so every pair is printed even after one has warned; the
      // warnings in report_merge are joined the same way.
      warned = print_overlap(run, inputs[earlier].name, inputs[later].name, merge.different[pair], merge.same[pair]) ||
               warned;
    }
  }
  return warned;
}

// Where bytes were lost: the window that holds them all, or the regions.
void print_merged_hint(std::vector<run_input>& inputs, const address_range& data, run_console& run) {
  const reading_source source{inputs.back().name};
  if (!needs_region_notes(data)) {
    print_window_hint(run, data, source);
    return;
  }
  std::vector<data_run> runs;
  if (collect_data_runs(inputs, runs)) print_region_notes(run, runs, source);
}

// Gives the read lines first, when there are several inputs, then the excluded ranges, each
// input's warnings and format note, the overlaps, and at most one hint for all inputs together.
// Returns whether any part warned.
bool report_merge(std::vector<run_input>& inputs, const std::vector<input_outcome>& outcomes,
                  const image_reading& reading, const image_merge& merge, const settings& chosen, run_console& run) {
  const bool several = inputs.size() > 1;
  for (std::size_t i = 0; several && i < inputs.size(); ++i) {
    print_read_line(run, inputs[i].name, name_input_format(inputs[i]), inputs[i].guessed,
                    count_data_bytes(inputs[i], outcomes[i]));
  }
  edit_report excluded;
  // These are totals over the inputs, as take_later_reading added the later drops to the first
  // reading's ranges.
  report_excluded_ranges(reading.image, excluded);
  print_edit_messages(run, excluded);
  bool warned = false;
  bool misplaced = false;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    reading_account account = outcomes[i].account;
    // The account was noted before a deferred window was cut, so it gets the final size here.
    account.window_size = reading.image.size;
    const reading_source source{inputs[i].name, several};
    // The fill belongs to the whole run, so a misread fill is raised with the first input only.
    const reading_request asked{i == 0 && fill_text_misread(chosen), chosen.options.window_length_given};
    warned = print_reading_warnings(run, account, source, asked) || warned;
    misplaced = misplaced || is_misplaced(account);
    if (!inputs[i].binary)
      print_format_note(run, account, outcomes[i].notes.lines_read, outcomes[i].notes.prefix, *inputs[i].format,
                        source);
  }
  warned = print_overlaps(inputs, merge, run) || warned;
  if (misplaced) print_merged_hint(inputs, reading.notes.data_addresses, run);
  return warned;
}

}  // namespace

// A lone input comes this way too when its window length depends on its data.
bool reads_merged(const settings& chosen) { return !chosen.added.empty() || chosen.options.window_all; }

int read_merged_inputs(std::vector<run_input>& inputs, const settings& chosen, image_reading& reading, run_console& run,
                       bool& warned, bool progress) {
  if (progress) print_progress(run, text::wait);
  // A pipe among the inputs is read again (the window, the counts, the
  // regions) from a temporary copy.
  if (!make_inputs_rereadable(inputs, run)) return exit_failure;
  merge_window window;
  int status = choose_merge_window(inputs, chosen, run, window);
  if (status != exit_success) return status;
  // A deferred window starts with zeros, and cut_deferred_window puts in the chosen fill once the
  // length is known.
  const std::uint8_t fill = window.deferred ? fill_zero : choose_fill(chosen);
  if (!start_reading(reading, {window.base, window.length, true}, fill)) return fail(run, text::insufficient_memory);
  // The exclusions must be in place before the first store, so that the reading can drop and count
  // what falls in them.
  exclude_ranges(reading.image, chosen.edits.excluded);
  if (progress) {
    print_progress(run, text::new_line);
    print_progress(run, inputs.back().format->banner);
  }
  image_merge merge;
  std::vector<input_outcome> outcomes;
  status = read_every_input(inputs, chosen, window, reading, merge, outcomes, run);
  // Must come before the report, which takes the window size from the image.
  if (status == exit_success && window.deferred) status = cut_deferred_window(inputs, chosen, reading, run);
  if (status != exit_success) return status;
  warned = report_merge(inputs, outcomes, reading, merge, chosen, run) || warned;
  return exit_success;
}

// Lists the data of all inputs as joined runs, without regard to window or exclusions. On failure
// it returns false and leaves runs as it was.
bool collect_data_runs(std::vector<run_input>& inputs, std::vector<data_run>& runs) {
  std::vector<data_run> every;
  for (run_input& input : inputs) {
    int system_error = 0;
    if (rewind_input(input, system_error) != input_result::read) return false;
    if (input.binary) {
      address_range range;
      if (find_input_range(input, {}, range, system_error) != input_result::read) return false;
      if (!is_empty(range)) every.push_back({range.lowest, range.highest});
      continue;
    }
    file_summary summary;
    line_source first = make_fd_line_source(input.fd);
    // An input whose format is not settled yet is summarised, and from then on treated, as its
    // fallback format.
    if (input.format == nullptr) input.format = input.fallback;
    if (summarize_input(first, {input.fd}, *input.format, summary, system_error) != summary_result::summarized) {
      return false;
    }
    every.insert(every.end(), summary.runs.begin(), summary.runs.end());
  }
  runs = join_runs(every);
  return true;
}
