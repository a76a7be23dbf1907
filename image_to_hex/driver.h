// The run of image-to-hex: settings from the arguments and prompts, the two
// files, the start offset, one writer, the result turned into a message.
#pragma once

#include <cstdint>
#include <cstdio>

#include "output_stream.h"

// arguments are the command-line arguments after the program name; console
// is standard output, errors standard error. Returns the exit status.
int run_image_to_hex(int argument_count, const char* const* arguments, std::FILE* answers, output_stream& console,
                     output_stream& errors);

// Ends the run when memory cannot be had, in place of an uncaught
// exception: BEL, the message, BEL, exit status 1. For std::set_new_handler.
[[noreturn]] void end_image_to_hex_without_memory();
