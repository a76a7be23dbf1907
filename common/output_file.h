// The output file of a run, made so that the output name holds either the
// complete result or what it held before, whatever happens to the run.
//
// A missing output, or a regular file, is written to a new temporary file in
// the same folder, which takes the output name (in one rename) only once it
// is complete, flushed and closed; after a failure or an interruption the
// temporary is removed. A symbolic link as the output name is followed: the
// file it names is replaced and the link kept. A replaced file keeps its
// permission bits. Outputs that are no regular file (the null device, a
// FIFO, a terminal), and an existing file in a folder that takes no new
// file, are written in place.
#pragma once

#include <string>

struct output_file {
  int fd = -1;
  std::string final_name;      // the file the result goes to, links followed
  std::string temporary_name;  // empty when written in place
};

// False when the output can be neither made nor opened.
bool open_output_file(const std::string& name, output_file& file);

// Once the descriptor is closed with everything written: the result takes
// the output name. False when it cannot (the temporary is then removed).
bool keep_output_file(output_file& file);

// After a failure, with the descriptor closed: the temporary is removed, so
// an earlier file of the output name stays as it was.
void discard_output_file(output_file& file);
