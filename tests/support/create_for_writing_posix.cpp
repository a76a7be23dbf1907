// The tests' file creation on POSIX, where no program creates a file by its
// name (the Windows layer defines its own, which it uses).
#include <fcntl.h>

#include "platform.h"

int create_for_writing(const std::string& name) {
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
