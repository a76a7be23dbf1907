/*
 * Walks two inputs over the same address windows and turns byte-by-byte verdicts into address
 * ranges, which are printed once the whole walk is done. Side 0 is OTHER and side 1 is INPUT in
 * the vector of inputs, in the per-side arrays and in the warnings, so the order must hold
 * throughout. One comparison object gathers the ranges and counts across windows. Each input is
 * read several times (for its range, for each window, and again to find a line number), so both
 * are made rereadable before anything else reads them. Failures return an exit status at once, and
 * the inputs are closed on that path too.
 */
#include "compare.h"

#include <string>
#include <vector>

#include "console.h"
#include "format_guess.h"
#include "inputs.h"
#include "messages.h"
#include "options.h"
#include "readers.h"
#include "report.h"

namespace text = hex_to_image_text;

namespace {

constexpr int most_compare_arguments = 2;  // INPUT and FORMAT
constexpr std::size_t most_range_lines = 20;

// none covers both equal bytes and an address neither side holds; as the kind of the open range it
// means that no range is open.
enum class difference { none, differ, only_other, only_input };

// The bytes and held flags describe the lowest address only. Extending a range moves highest and
// leaves them, so a printed line shows the first difference of its range.
struct compared_range {
  difference kind = difference::none;
  full_address lowest = 0;
  full_address highest = 0;
  std::uint8_t other_byte = 0;
  std::uint8_t input_byte = 0;
  bool other_held = false;  // at lowest
  bool input_held = false;
};

// range_count goes on counting after ranges is full: with 25 ranges, 20 are kept and printed and
// the closing line reports 5 more.
struct comparison {
  std::vector<compared_range> ranges;  // the first most_range_lines
  std::uint64_t range_count = 0;
  std::uint64_t same = 0;  // addresses compared and found equal
  compared_range open;     // the range being extended
  // Of each side (0 OTHER, 1 INPUT): what its readings kept and stored.
  std::uint64_t kept[2] = {};
  std::uint64_t overwritten[2] = {};
  reading_account account[2];
};

void close_range(comparison& result) {
  if (result.open.kind == difference::none) return;
  if (result.ranges.size() < most_range_lines) result.ranges.push_back(result.open);
  ++result.range_count;
  result.open = {};
}

// Needs addresses in ascending order. If 0x10 and 0x11 differ, 0x12 is equal and 0x13 differs, the
// calls give two ranges, 0x10 to 0x11 and 0x13 alone. A change of kind also ends a range, even
// without a gap. The open range outlives a window, so one that crosses a window boundary stays
// whole.
void note_address(comparison& result, const compared_range& here) {
  if (here.kind == result.open.kind && here.kind != difference::none && here.lowest == result.open.highest + 1) {
    result.open.highest = here.lowest;
    return;
  }
  close_range(result);
  if (here.kind != difference::none) result.open = here;
}

// One window of both sides, offset by offset.
void compare_window(const image_buffer& other, const image_buffer& input, const option_settings& options,
                    comparison& result) {
  for (std::uint32_t offset = 0; offset < input.size; ++offset) {
    const bool in_other = is_written(other, offset);
    const bool in_input = is_written(input, offset);
    // Settled before the fill is considered: an address neither side holds is not counted as same,
    // even with a fill given, and it ends the open range.
    if (!in_other && !in_input) {
      note_address(result, {});
      continue;
    }
    const std::uint8_t a = in_other ? other.bytes[offset] : options.fill;
    const std::uint8_t b = in_input ? input.bytes[offset] : options.fill;
    difference kind = difference::none;
    // A given fill stands in for the missing byte, so only differ can result: with fill FF, an FF
    // held by one side alone counts as same, and a 00 there differs. Without a given fill, an
    // address held by one side is a difference whatever its byte.
    if (!options.fill_given && !in_input)
      kind = difference::only_other;
    else if (!options.fill_given && !in_other)
      kind = difference::only_input;
    else if (a != b)
      kind = difference::differ;
    if (kind == difference::none) ++result.same;
    const full_address address = input.base + offset;
    note_address(result, {kind, address, address, a, b, in_other, in_input});
  }
}

// Reads one side from its start for a single window; the rewind is needed because the range search
// or the window before has already consumed the input. The zero fill never decides a verdict,
// since compare_window takes the option's fill where nothing was written.
int read_side(run_input& side, const window_request& window, image_reading& reading, run_console& run) {
  int system_error = 0;
  input_result result = rewind_input(side, system_error);
  if (result == input_result::read) {
    if (!start_reading(reading, window, fill_zero)) return fail(run, text::insufficient_memory);
    input_reading_notes notes;
    result = read_run_input(side, reading, notes, system_error);
  }
  if (result != input_result::read) return fail_reading(run, result, side, system_error);
  start_written_bits(reading.image);  // one bit an offset, for the comparison
  return exit_success;
}

void take_account(comparison& result, std::size_t side, const image_reading& reading, bool first) {
  result.kept[side] += reading.image.kept;
  result.overwritten[side] += count_overwritten(reading.image);
  if (!first) return;
  result.account[side] = account_for(reading);
  // Every window reads the whole input again, so adding up dropped would count a store once for
  // each window that missed it. The first window's total is kept instead, and print_comparison
  // takes off what all windows kept: 100 stores, with 60 kept in the first window and 30 in the
  // second, leave 10 dropped.
  result.account[side].dropped = reading.image.kept + reading.image.dropped;  // every store, for now
  result.account[side].extent = 0;
}

// The windows to compare: the one given, or every address the two hold.
int compare_inputs(std::vector<run_input>& sides, const option_settings& options, comparison& result,
                   full_address& base, std::uint64_t& length, run_console& run) {
  address_range data;
  for (run_input& side : sides) {
    address_range range;
    int system_error = 0;
    const input_result found = find_input_range(side, {}, range, system_error);
    if (found != input_result::read) return fail_reading(run, found, side, system_error);
    // An empty side adds nothing to the bounds, so the other side alone sets them.
    if (is_empty(range)) continue;
    if (is_empty(data) || range.lowest < data.lowest) data.lowest = range.lowest;
    if (is_empty(data) || range.highest > data.highest) data.highest = range.highest;
  }
  const full_address highest =
      is_empty(data) ? 0 : (data.highest < address_space_end ? data.highest : address_space_end - 1);
  // With no window, data at 0x100 to 0x1FF and 0x180 to 0x27F gives base 0x100 and length 0x180. A
  // window from 0x200 over all gives length 0x80, and one whose base lies above the data gives 0
  // rather than wrapping below zero.
  base = options.window_given && !options.window_lowest ? options.window_base : (is_empty(data) ? 0 : data.lowest);
  length =
      options.window_given && !options.window_all ? options.window_length : (highest >= base ? highest - base + 1 : 0);
  // With no data, highest and base can both be 0, which the formula above counts as one address;
  // only an explicit window length survives here.
  if (is_empty(data)) length = options.window_given && !options.window_all ? length : 0;
  // The last piece may be shorter than the others. Both readings live inside the loop, so their
  // images are released before the next piece is read.
  for (std::uint64_t done = 0; done < length; done += most_window_length) {
    const std::uint64_t piece = length - done < most_window_length ? length - done : most_window_length;
    const window_request window{base + done, static_cast<std::uint32_t>(piece), true};
    image_reading other;
    image_reading input;
    int status = read_side(sides[0], window, other, run);
    if (status == exit_success) status = read_side(sides[1], window, input, run);
    if (status != exit_success) return status;
    take_account(result, 0, other, done == 0);
    take_account(result, 1, input, done == 0);
    compare_window(other.image, input.image, options, result);
  }
  // A range that reaches the last compared address is still open here and would otherwise be
  // missing from the output.
  close_range(result);
  return exit_success;
}

// "NAME line L" of the record that holds address, "NAME offset X" of a raw
// file, "NAME (fill)" where the side holds nothing there.
std::string locate(run_input& side, full_address address, bool held) {
  char place[600];
  if (!held) {
    std::snprintf(place, sizeof place, text::compare_fill_format, side.name.c_str());
  } else if (side.binary) {
    std::snprintf(place, sizeof place, text::compare_offset_format, side.name.c_str(),
                  static_cast<unsigned long long>(address - side.address));
  } else {
    image_reading reading;
    int system_error = 0;
    input_reading_notes notes;
    std::uint64_t line = 0;
    if (rewind_input(side, system_error) == input_result::read && start_reading(reading, {address, 1, true}, 0) &&
        read_run_input(side, reading, notes, system_error) == input_result::read) {
      line = reading.extent_line;
    }
    std::snprintf(place, sizeof place, text::compare_line_format, side.name.c_str(),
                  static_cast<unsigned long long>(line));
  }
  return place;
}

void print_range(run_console& run, std::vector<run_input>& sides, const compared_range& range) {
  // Room for two places of up to 599 characters each, with about 400 left for the rest of the
  // line.
  char line[1600];
  const auto lowest = static_cast<unsigned>(range.lowest);
  const auto highest = static_cast<unsigned>(range.highest);
  const auto count = static_cast<unsigned long long>(range.highest - range.lowest + 1);
  if (range.kind == difference::differ) {
    const std::string other = locate(sides[0], range.lowest, range.other_held);
    const std::string input = locate(sides[1], range.lowest, range.input_held);
    std::snprintf(line, sizeof line, text::compare_differ_format, lowest, highest, count, range.other_byte,
                  other.c_str(), range.input_byte, input.c_str());
  } else {
    const std::string& name = sides[range.kind == difference::only_other ? 0 : 1].name;
    std::snprintf(line, sizeof line, text::compare_only_format, name.c_str(), lowest, highest, count);
  }
  print_text(run.console, line);
}

int print_comparison(run_console& run, std::vector<run_input>& sides, comparison& result,
                     const option_settings& options, full_address base, std::uint64_t length) {
  char line[256];
  if (result.range_count == 0) {
    std::snprintf(line, sizeof line, text::compare_same_format, static_cast<unsigned long long>(result.same));
    print_text(run.console, line);
  }
  for (const compared_range& range : result.ranges) print_range(run, sides, range);
  if (result.range_count > result.ranges.size()) {
    std::snprintf(line, sizeof line, text::compare_more_format,
                  static_cast<unsigned long long>(result.range_count - result.ranges.size()));
    print_text(run.console, line);
  }
  bool warned = false;
  for (std::size_t side = 0; side < 2; ++side) {
    reading_account account = result.account[side];
    account.dropped -= result.kept[side];  // the stores no window compared
    account.overwritten = result.overwritten[side];
    account.window_base = base;
    account.window_size = static_cast<std::uint32_t>(length > 0 ? length : 1);
    // The call stands before the || so that the second side's warnings are printed even when the
    // first side has warned.
    warned =
        print_reading_warnings(run, account, {sides[side].name, true}, {false, options.window_length_given}) || warned;
  }
  // Tested before the differences: under strict, a warning decides the exit status even when
  // ranges were found and printed.
  if (warned && options.strict) return exit_warnings_refused;
  return result.range_count == 0 ? exit_success : exit_files_differ;
}

// The format letter applies to INPUT; OTHER gets it only as its fallback. Without a letter,
// INPUT's format is guessed from its content, and the guess then replaces the first table entry as
// OTHER's fallback.
int compare_opened(std::vector<run_input>& sides, const std::string& letter, const settings& chosen, run_console& run) {
  const hex_format* format = letter.empty() ? nullptr : find_format(letter[0]);
  if (!letter.empty() && format == nullptr) return fail(run, text::format_type_error);
  if (!make_inputs_rereadable(sides, run)) return exit_failure;
  run_input& input = sides[1];
  input.format = format;
  input.guess = format == nullptr;
  sides[0].fallback = format != nullptr ? format : &hex_formats[0];
  if (format == nullptr) {
    line_source source = make_fd_line_source(input.fd);
    input.format = find_format(guess_input_format(source));
    if (input.format == nullptr) return fail(run, text::format_not_guessed);
    int system_error = 0;
    // Guessing has consumed part of the input, so it goes back to the start.
    const input_result rewound = rewind_input(input, system_error);
    if (rewound != input_result::read) return fail_reading(run, rewound, input, system_error);
    if (letter.empty()) sides[0].fallback = input.format;
  }
  comparison result;
  full_address base = 0;
  std::uint64_t length = 0;
  const int status = compare_inputs(sides, chosen.options, result, base, length, run);
  if (status != exit_success) return status;
  return print_comparison(run, sides, result, chosen.options, base, length);
}

}  // namespace

int run_compare(int argument_count, const char* const* arguments, std::FILE* answers, settings& chosen,
                run_console& run) {
  const int taken = take_input_name(argument_count, arguments, most_compare_arguments, text::compare_arguments_problem,
                                    answers, chosen, run);
  if (taken != exit_success) return taken;
  std::vector<run_input> sides(2);
  sides[0].name = chosen.other.name;
  sides[0].binary = chosen.other.binary;
  sides[0].address = chosen.other.address;
  sides[0].guess = !chosen.other.binary;
  sides[1].name = chosen.input_name;
  int status = open_inputs(sides, run) ? exit_success : exit_failure;
  if (status == exit_success) status = compare_opened(sides, argument_count == 2 ? arguments[1] : "", chosen, run);
  // Reached after a failed open as well, so an input that did open is not left open.
  close_inputs(sides);
  return status;
}
