// The reading of several inputs into one image (--add, --add-binary), and
// of a window of LENGTH all: the window found, each input read (the first
// into the image, each later one into an image of its own laid over it),
// and what every reading and every overlap gave told.
#pragma once

#include <vector>

#include "inputs.h"
#include "readers.h"
#include "run_console.h"
#include "run_settings.h"

// Whether the settings read this way.
bool reads_merged(const settings& chosen);

// Reads inputs (open, in reading order) into reading and tells what each
// gave; warned is set when a warning was printed. Returns the exit status
// so far. progress: "Wait..." and the banner, as a conversion prints them.
int read_merged_inputs(std::vector<run_input>& inputs, const settings& chosen, image_reading& reading, run_console& run,
                       bool& warned, bool progress);

// The ascending data runs of the inputs together (each read again from its
// start), for the region notes. False when an input cannot be read again.
bool collect_data_runs(std::vector<run_input>& inputs, std::vector<data_run>& runs);
