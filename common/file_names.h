// What both drivers do with the names they are given, above what the
// system layer does with them.
#pragma once

#include <string>

// The name up to, not including, its first "." (wherever it stands, also in
// a directory part); the whole name when it has none.
std::string base_name(const std::string& name);

// A typed name with a NUL byte in it names no file: opening the part before
// the NUL would open some other file. The one place of that rule, for the
// input and the output; it leaves no reason of the system's behind.
bool names_no_file(const std::string& name);

// Opening exactly the file named, unless it names no file: no search, no
// expansion. -1 on failure.
int open_input_file(const std::string& name);
