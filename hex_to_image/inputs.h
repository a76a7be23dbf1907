// The inputs of a run that reads several files (--add, --add-binary,
// --compare) or a window of LENGTH all: each opened, its format settled,
// its data addresses found by a first reading, and read into an image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "readers.h"
#include "report.h"
#include "rereadable_input.h"
#include "run_console.h"
#include "run_settings.h"

constexpr std::size_t binary_piece_size = 1 << 20;  // a raw input is read this much at a time

struct run_input {
  std::string name;
  int fd = -1;
  bool binary = false;
  std::uint32_t address = 0;             // a raw input's first address
  const hex_format* format = nullptr;    // a hex input's reader, once settled
  const hex_format* fallback = nullptr;  // the run's letter, where the guess names none
  bool guess = false;                    // the format is guessed (an added file)
  bool guessed = false;                  // and the guess named one
  rereadable_input again;                // INPUT or its temporary copy, once made rereadable
};

// INPUT's name for a mode that writes no image (--info, --compare), which
// takes at most most_arguments positional arguments (INPUT and FORMAT): from
// the command line, or asked for. exit_success when taken; otherwise what
// was printed ends the run with the status returned.
int take_input_name(int argument_count, const char* const* arguments, int most_arguments, const char* problem,
                    std::FILE* answers, settings& chosen, run_console& run);

// The inputs of the settings in reading order: the added files in the
// order given, then INPUT. None is opened yet, no format settled.
std::vector<run_input> list_inputs(const settings& chosen);

// The run's format: INPUT's, and the added files' where no guess names one.
void give_run_format(std::vector<run_input>& inputs, const hex_format& format);

// Opens every input not yet open, INPUT first; on a failure prints "Input
// HEX file not found!" with the reason naming the file. False after a
// failure.
bool open_inputs(std::vector<run_input>& inputs, run_console& run);

// Makes every input readable again and again from its start (a pipe
// through a temporary copy, read from then on); on a failure prints why.
// False after a failure.
bool make_inputs_rereadable(std::vector<run_input>& inputs, run_console& run);

void close_inputs(std::vector<run_input>& inputs);

enum class input_result { read, read_error, cannot_read_twice, too_large };

// Prints what ended a reading; returns exit_failure.
int fail_reading(run_console& run, input_result result, const run_input& input, int system_error);

// The full addresses of the input's data (a first reading, the input then
// back at its start), without the excluded ranges.
input_result find_input_range(run_input& input, const std::vector<excluded_range>& excluded, address_range& range,
                              int& system_error);

// What one reading of an input leaves for the report.
struct input_reading_notes {
  input_prefix prefix;
  std::uint64_t lines_read = 0;
};

// Reads the input from its start into reading (started, its window set).
input_result read_run_input(run_input& input, image_reading& reading, input_reading_notes& notes, int& system_error);

// Puts the input back at its start for another reading.
input_result rewind_input(const run_input& input, int& system_error);
