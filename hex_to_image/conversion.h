// A conversion, as a short pipeline: every input read into one image, the
// image settled, the output written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inputs.h"
#include "output_stream.h"
#include "readers.h"
#include "run_console.h"
#include "run_settings.h"

// Reads the inputs (open, in reading order, INPUT last) into a new image
// of the chosen window and tells what their readers passed over; warned is
// set when a warning was printed. Returns the exit status so far.
int read_inputs(std::vector<run_input>& inputs, const settings& chosen, image_reading& reading, run_console& run,
                bool& warned);

// What a settled image gives the output: image offsets 0 to length - 1,
// and a note to print once they are written.
struct settled_output {
  std::uint32_t length = 0;
  std::string after_writing;
};

// The read image made final before it is written: the edits made (they say
// what they did), then the rule of --strict on everything warned so far.
// Returns the exit status so far.
int settle_image(image_reading& reading, const settings& chosen, bool warned, run_console& run,
                 settled_output& settled);

// From the image allocation to the closed output.
int convert(std::vector<run_input>& inputs, output_stream& output, const settings& chosen, run_console& run);
