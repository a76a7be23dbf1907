#include <fcntl.h>
#include <io.h>

#include <climits>

#include "filled_pipe.h"

int make_filled_pipe(const std::string& bytes) {
  if (bytes.size() >= UINT_MAX / 2) return -1;
  const auto size = static_cast<unsigned int>(bytes.size());
  int ends[2];
  // Room for every byte, so that writing them all does not wait for a reader.
  if (::_pipe(ends, size + 4096, _O_BINARY) != 0) return -1;
  const bool written = bytes.empty() || ::_write(ends[1], bytes.data(), size) == static_cast<int>(size);
  ::_close(ends[1]);
  if (written) return ends[0];
  ::_close(ends[0]);
  return -1;
}
