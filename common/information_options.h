// --help, -h and --version: asked for when one of them is the only argument
// and no file of that name exists (a file named --help is still converted).
#pragma once

#include "output_stream.h"

constexpr char help_option[] = "--help";
constexpr char short_help_option[] = "-h";
constexpr char version_option[] = "--version";

struct program_information {
  const char* name;   // as the program is called, for its version line
  const char* usage;  // the whole usage text
};

// Prints the usage or the version line when the command line asks for one;
// true when it did, and the run is then over with status 0.
bool answer_information_option(int argument_count, const char* const* arguments, const program_information& information,
                               output_stream& console);
