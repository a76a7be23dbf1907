// What the options and prompts of a hex-to-image run chose, and the exit
// statuses of a run (exit_status.h): shared by the driver and its modes.
#pragma once

#include <cstdint>
#include <string>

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
  bool pad = false;                  // the output is the whole window
  bool fill_given = false;           // the fill byte, in place of the fill choice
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
