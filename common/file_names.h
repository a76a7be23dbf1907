// What both drivers do with the names they are given, above what the
// system layer does with them.
#pragma once

#include <string>

// The name up to, not including, the first "." of its own part (after the
// last folder separator): "../fw.v1.2.hex" gives "../fw"; the whole name
// when its own part has none.
std::string base_name(const std::string& name);

// A typed name with a NUL byte in it names no file: opening the part before
// the NUL would open some other file. The one place of that rule, for the
// input and the output; it leaves no reason of the system's behind.
bool names_no_file(const std::string& name);

// "-", when no file of that name exists: standard input as the input,
// standard output (written in place) as the output.
bool names_standard_stream(const std::string& name);

// Opening exactly the file named, unless it names no file: no search, no
// expansion; "-" is standard input. -1 on failure.
int open_input_file(const std::string& name);

// True when the output name names the file open as input_fd, so that
// creating the output would truncate the input.
bool output_names_input(int input_fd, const std::string& output_name);
