// What the options and prompts of a hex-to-image run chose, and the exit
// statuses of a run (exit_status.h): shared by the driver and its modes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exit_status.h"
#include "image.h"
#include "image_edits.h"

constexpr std::uint32_t default_window_length = image_size;
constexpr std::uint32_t most_window_length = 0x10000000;  // also the widest window the hint names

// What the options ask for.
struct option_settings {
  bool window_given = false;
  bool window_lowest = false;  // the base is the lowest address that holds data
  std::uint32_t window_base = 0;
  std::uint32_t window_length = default_window_length;
  bool window_length_given = false;  // a crop the user asked for: what it drops is a note
  bool window_all = false;           // LENGTH all: up to one past the highest data address
  bool pad = false;                  // the output is the whole window
  bool fill_given = false;           // the fill byte, in place of the fill choice
  std::uint8_t fill = 0;
  bool quiet = false;   // standard output only for prompts; messages on standard error
  bool strict = false;  // a warning keeps the output from being kept
  bool info = false;    // tell what the input holds; write no file
};

// A file read into the same image before INPUT (--add, --add-binary), or
// the other side of --compare.
struct added_input {
  std::string name;
  bool binary = false;
  std::uint32_t address = 0;  // a raw file's first address
};

struct settings {
  option_settings options;
  edit_settings edits;
  std::vector<added_input> added;  // in the order given
  bool compare = false;            // --compare or --compare-binary: other is the other side
  added_input other;
  std::string input_name;
  std::string output_name;
  std::string format_letter;
  std::string fill_choice;
};

constexpr char fill_zero_choice = '1';
constexpr char fill_ones_choice = '2';

// The fill byte: --fill, else the fill choice (2: FF, anything else 00).
inline std::uint8_t choose_fill(const settings& chosen) {
  if (chosen.options.fill_given) return chosen.options.fill;
  return !chosen.fill_choice.empty() && chosen.fill_choice[0] == fill_ones_choice ? fill_ones : fill_zero;
}

// A fill text whose first character is neither 1 nor 2 (an empty argument
// too) is read as 1, as it always was; with --fill it is not read.
inline bool fill_text_misread(const settings& chosen) {
  if (chosen.options.fill_given) return false;
  return chosen.fill_choice.empty() ||
         (chosen.fill_choice[0] != fill_zero_choice && chosen.fill_choice[0] != fill_ones_choice);
}
