// What both drivers do with the names they are given.
#pragma once

#include <string>

// The name up to, not including, its first "." (wherever it stands, also in
// a directory part); the whole name when it has none.
std::string base_name(const std::string& name);

// True when output_name already names the file open as input_fd (the same
// file through any of its names), so creating the output would
// truncate the input.
bool names_open_file(int input_fd, const std::string& output_name);

// Opening exactly the file named: no search, no expansion. -1 on failure.
int open_input_file(const std::string& name);
int create_output_file(const std::string& name);
