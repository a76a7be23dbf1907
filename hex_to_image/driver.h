// The run of hex-to-image: settings from the arguments and prompts, then a
// mode: the conversion (conversion.h) or --info (info.h).
#pragma once

#include <cstdio>

#include "output_stream.h"

// arguments are the command-line arguments after the program name; console
// is standard output, errors standard error. Returns the exit status.
int run_hex_to_image(int argument_count, const char* const* arguments, std::FILE* answers, output_stream& console,
                     output_stream& errors);

// Ends the run when memory cannot be had, in place of an uncaught
// exception: the message, no output left behind, exit status 1. For
// std::set_new_handler.
[[noreturn]] void end_hex_to_image_without_memory();
