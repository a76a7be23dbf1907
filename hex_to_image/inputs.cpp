/*
 * Carries the inputs of a run from their names to their bytes in an image. Callers list them, open
 * them, make them rereadable, may measure an input's data range, read it, and close them all at
 * the end; run_input keeps the descriptor and the settled format between these steps. A raw input
 * is copied piece by piece to its address, while a hex input goes through a line source to its
 * format's reader. A reading starts at the descriptor's position, so a second one needs a rewind
 * first.
 */
#include "inputs.h"

#include <cstring>
#include <memory>
#include <utility>

#include "console.h"
#include "file_names.h"
#include "format_guess.h"
#include "messages.h"
#include "options.h"
#include "platform.h"

namespace text = hex_to_image_text;

namespace {

// Copies the buffered bytes without moving input.start, so the reader still gets them. The last
// field is true only when the copy is the whole rest of the input: its end reached, no read error
// and nothing cut at guess_byte_limit.
input_prefix keep_prefix(line_source& input) {
  read_ahead(input);  // the block the first line would read anyway
  const std::size_t available = input.end - input.start;
  const std::size_t kept = available < guess_byte_limit ? available : guess_byte_limit;
  return {std::string(input.data + input.start, kept), input.exhausted && !input.read_error && kept == available};
}

// The format of a hex input, from its first lines where it is guessed.
void settle_format(run_input& input, line_source& source) {
  // A format once settled stays, so the measuring pass and the real reading of an input use the
  // same one.
  if (input.format != nullptr) return;
  input.format = find_format(guess_input_format(source));
  input.guessed = input.format != nullptr;
  // give_run_format must have set the fallback by now, or a failed guess would leave the callers
  // to reach a reader through a null pointer.
  if (input.format == nullptr) input.format = input.fallback;
}

// Stores the bytes of a raw input at their full addresses, as a reader
// would: the bytes in the window stored, the others counted as dropped, the
// extent raised.
void store_binary_piece(image_reading& reading, full_address address, const char* bytes, std::size_t count) {
  image_buffer& image = reading.image;
  // Both ranges are half-open and overlap from first to last_end. With a window of 0x100 bytes at
  // 0x100, a piece of 32 bytes at 0xF0 overlaps from 0x100 to 0x110: its last 16 bytes go to
  // offset 0 and its first 16 count as dropped.
  const full_address end = address + count;
  const full_address window_end = image.base + image.size;
  const full_address first = address > image.base ? address : image.base;
  const full_address last_end = end < window_end ? end : window_end;
  // With exclusions the bytes are passed on one at a time, since a single memcpy would also write
  // the excluded addresses.
  if (image.excluding) {
    for (std::size_t i = 0; i < count; ++i) store_image_byte(image, address + i, static_cast<std::uint8_t>(bytes[i]));
  } else if (first < last_end) {
    const auto offset = static_cast<std::uint32_t>(first - image.base);
    const auto inside = static_cast<std::uint32_t>(last_end - first);
    std::memcpy(image.bytes.get() + offset, bytes + (first - address), inside);
    mark_written(image, offset, inside);
    image.dropped += count - inside;
  } else {
    image.dropped += count;
  }
  if (first < last_end && last_end - image.base > reading.extent) {
    reading.extent = static_cast<std::uint32_t>(last_end - image.base);
  }
  // This range has inclusive ends and takes in dropped bytes too. It relies on count being above
  // 0, as read_binary ensures; with 0, end - 1 would fall below address.
  address_range& data = reading.notes.data_addresses;
  if (is_empty(data)) data = {address, end - 1};
  if (address < data.lowest) data.lowest = address;
  if (end - 1 > data.highest) data.highest = end - 1;
}

// A raw input, a piece at a time; too_large where it runs past 2^32.
input_result read_binary(const run_input& input, image_reading* reading, address_range& range, int& system_error) {
  const std::unique_ptr<char[]> piece(new char[binary_piece_size]);
  full_address address = input.address;
  for (;;) {
    const long count = read_bytes(input.fd, piece.get(), binary_piece_size);
    if (count < 0) {
      system_error = last_system_error();
      return input_result::read_error;
    }
    if (count == 0) break;
    // Tested before the piece is stored. The last address still fits: 16 bytes at 0xFFFFFFF0 end
    // exactly at 2^32 and pass, 17 do not.
    if (address + static_cast<full_address>(count) > address_space_end) return input_result::too_large;
    if (reading != nullptr) store_binary_piece(*reading, address, piece.get(), static_cast<std::size_t>(count));
    address += static_cast<full_address>(count);
  }
  if (address > input.address) range = {input.address, address - 1};
  return input_result::read;
}

}  // namespace

int take_input_name(int argument_count, const char* const* arguments, int most_arguments, const char* problem,
                    std::FILE* answers, settings& chosen, run_console& run) {
  if (argument_count > most_arguments) {
    print_text(run.errors, format_refusal(text::program_name, arguments[most_arguments], problem));
    return exit_failure;
  }
  if (argument_count >= 1) {
    chosen.input_name = arguments[0];
    return exit_success;
  }
  const answer_status status = ask_until_answered(run.console, answers, text::input_prompt, chosen.input_name);
  if (status == answer_status::answered) return exit_success;
  return fail(run, status == answer_status::too_long ? text::input_line_too_long : text::input_not_found);
}

std::vector<run_input> list_inputs(const settings& chosen) {
  std::vector<run_input> inputs;
  for (const added_input& added : chosen.added) {
    run_input input;
    input.name = added.name;
    input.binary = added.binary;
    input.address = added.address;
    input.guess = !added.binary;
    inputs.push_back(input);
  }
  run_input last;
  last.name = chosen.input_name;
  inputs.push_back(last);
  return inputs;
}

void give_run_format(std::vector<run_input>& inputs, const hex_format& format) {
  // The inputs keep pointers to the caller's format, which must outlive them. INPUT also gets it
  // as its settled format below, so settle_format does not guess for it.
  for (run_input& input : inputs) input.fallback = &format;
  inputs.back().format = &format;
}

static bool open_input(run_input& input, run_console& run) {
  // Lets the loop in open_inputs pass over INPUT, which was opened ahead of it.
  if (input.fd >= 0) return true;
  input.fd = open_input_file(input.name);
  if (input.fd >= 0) return true;
  fail_for_system(run, text::input_not_found, input.name, last_system_error());
  return false;
}

bool open_inputs(std::vector<run_input>& inputs, run_console& run) {
  if (!open_input(inputs.back(), run)) return false;  // INPUT first, as a run of one input opens it
  for (run_input& input : inputs) {
    if (!open_input(input, run)) return false;
  }
  return true;
}

bool make_inputs_rereadable(std::vector<run_input>& inputs, run_console& run) {
  for (run_input& input : inputs) {
    if (input.again.fd >= 0) continue;
    switch (make_input_rereadable(input.fd, input.again)) {
      case reread_status::ready: break;
      case reread_status::read_error:
        return fail_for_system(run, text::input_read_error, input.name, input.again.system_error) == exit_success;
      case reread_status::no_temporary:
        return fail_for_system(run, text::input_read_twice_error, input.again.failed_name, input.again.system_error) ==
               exit_success;
    }
    std::swap(input.fd, input.again.fd);  // the copy is read from now on; the input itself stays to be closed
  }
  return true;
}

void close_inputs(std::vector<run_input>& inputs) {
  for (run_input& input : inputs) {
    // Undoes the swap of make_inputs_rereadable, so that close_rereadable_input finds the copy in
    // again.fd and the input's own descriptor is closed below.
    if (input.again.copied) std::swap(input.fd, input.again.fd);
    close_rereadable_input(input.again);
    if (input.fd >= 0) close_file(input.fd);
    input.fd = -1;
  }
}

int fail_reading(run_console& run, input_result result, const run_input& input, int system_error) {
  switch (result) {
    case input_result::too_large: return fail(run, text::binary_too_large);
    case input_result::cannot_read_twice:
      return fail_for_system(run, text::input_read_twice_error, input.name, system_error);
    default: return fail_for_system(run, text::input_read_error, input.name, system_error);
  }
}

input_result rewind_input(const run_input& input, int& system_error) {
  // This moves the descriptor only; a line source made earlier keeps its old buffer, so each
  // reading makes a new one.
  if (seek_to(input.fd, 0) == seek_result::positioned) return input_result::read;
  system_error = last_system_error();
  return input_result::cannot_read_twice;
}

input_result find_input_range(run_input& input, const std::vector<excluded_range>& excluded, address_range& range,
                              int& system_error) {
  input_result result = input_result::read;
  if (input.binary) {
    result = read_binary(input, nullptr, range, system_error);
  } else {
    line_source source = make_fd_line_source(input.fd);
    settle_format(input, source);
    image_reading first;  // a window of no bytes: every store is dropped, and noted
    if (!start_reading(first, {0, 0, true}, fill_zero)) return input_result::read_error;
    exclude_ranges(first.image, excluded);
    input.format->reader(source, first);
    // The reader returns no status, so a read error shows only in the source; the range found up
    // to there is not handed out.
    if (source.read_error) {
      system_error = source.system_error;
      return input_result::read_error;
    }
    range = first.notes.data_addresses;
  }
  return result == input_result::read ? rewind_input(input, system_error) : result;
}

input_result read_run_input(run_input& input, image_reading& reading, input_reading_notes& notes, int& system_error) {
  if (input.binary) {
    address_range range;
    return read_binary(input, &reading, range, system_error);
  }
  line_source source = make_fd_line_source(input.fd);
  settle_format(input, source);
  // Must come before the reader, which uses up the buffered bytes.
  notes.prefix = keep_prefix(source);
  input.format->reader(source, reading);
  // next_line_number is one past the last line read: 5 means 4 lines.
  notes.lines_read = source.next_line_number - 1;
  if (source.read_error) {
    system_error = source.system_error;
    return input_result::read_error;
  }
  return input_result::read;
}
