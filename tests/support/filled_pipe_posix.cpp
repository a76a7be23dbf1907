/*
 * Writes everything before anyone reads, so the pipe must have room for all the bytes or the write
 * would block; the granted size is read back.
 */
#include <fcntl.h>
#include <unistd.h>

#include "filled_pipe.h"

int make_filled_pipe(const std::string& bytes) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(bytes.size()));
  const int room = ::fcntl(ends[1], F_GETPIPE_SZ);
  const bool written = room >= static_cast<int>(bytes.size()) &&
                       ::write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(ends[1]);
  if (written) return ends[0];
  ::close(ends[0]);
  return -1;
}
