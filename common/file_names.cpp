#include "file_names.h"

#include <fcntl.h>
#include <sys/stat.h>

std::string base_name(const std::string& name) { return name.substr(0, name.find('.')); }

bool names_open_file(int input_fd, const std::string& output_name) {
  struct stat input_status {};
  struct stat output_status {};
  if (::fstat(input_fd, &input_status) != 0) return false;
  if (::stat(output_name.c_str(), &output_status) != 0) return false;
  return input_status.st_dev == output_status.st_dev && input_status.st_ino == output_status.st_ino;
}

namespace {

// A typed name with a NUL byte in it names no file: opening the part before
// the NUL would open some other file.
bool names_no_file(const std::string& name) { return name.find('\0') != std::string::npos; }

}  // namespace

int open_input_file(const std::string& name) {
  if (names_no_file(name)) return -1;
  return ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
}

int create_output_file(const std::string& name) {
  if (names_no_file(name)) return -1;
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
