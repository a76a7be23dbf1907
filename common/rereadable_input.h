// An input that a run reads more than once (from its start each time),
// whatever it is: a file is read again through the system; an input that
// cannot be positioned back (a pipe, a terminal, a socket) is first copied
// whole into an unnamed temporary file (platform.h:
// create_unnamed_temporary), which is then read as often as needed. Memory
// stays at one copy block, however long the stream is; the temporary has no
// name, so nothing of it stays behind, whatever ends the run.
#pragma once

#include <string>

enum class reread_status {
  ready,         // fd reads the input from its start
  read_error,    // reading the input failed (system_error says why)
  no_temporary,  // the input cannot go back and no temporary could be made or filled (system_error says why)
};

struct rereadable_input {
  int fd = -1;          // what to read: the input itself, or its copy
  bool copied = false;  // fd is the copy, closed by close_rereadable_input
  int system_error = 0;
  std::string failed_name;  // after no_temporary: the temporary folder, for the reason line
};

// Makes the input open as input_fd (at its start: just opened) readable
// again and again from its start: the input itself when the system can
// position it back, else a temporary copy of all it holds, at its start.
// An input read this way is never read through input_fd again.
reread_status make_input_rereadable(int input_fd, rereadable_input& input);

// Closes the copy, if one was made; the input itself stays open.
void close_rereadable_input(rereadable_input& input);
