// A conversion, as a short pipeline: every input read into one image, the
// image settled, the output written.
#pragma once

#include "output_stream.h"
#include "readers.h"
#include "run_console.h"
#include "run_settings.h"

// Reads the input into a new image of the chosen window and tells what
// its reader passed over; warned is set when a warning was printed.
// Returns the exit status so far.
int read_inputs(int input_fd, const hex_format& format, const settings& chosen, image_reading& reading,
                run_console& run, bool& warned);

// The read image made final before it is written: the step where the image
// may still change, and then the rule of --strict on what was warned.
// Returns the exit status so far.
int settle_image(image_reading& reading, const settings& chosen, bool warned, run_console& run);

// From the image allocation to the closed output.
int convert(int input_fd, output_stream& output, const hex_format& format, const settings& chosen, run_console& run);
