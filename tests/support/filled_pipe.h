// A pipe holding the given bytes with its writing end closed, as a shell
// pipeline leaves it: the reading end, or -1 when the system gives no pipe
// that holds that many bytes. One source per system (filled_pipe_posix.cpp,
// filled_pipe_win32.cpp).
#pragma once

#include <string>

int make_filled_pipe(const std::string& bytes);
