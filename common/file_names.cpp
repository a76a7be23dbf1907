#include "file_names.h"

#include "platform.h"

std::string base_name(const std::string& name) { return name.substr(0, name.find('.')); }

bool names_open_file(int input_fd, const std::string& output_name) {
  return names_same_file(input_fd, output_name);
}

namespace {

// A typed name with a NUL byte in it names no file: opening the part before
// the NUL would open some other file.
bool names_no_file(const std::string& name) {
  if (name.find('\0') == std::string::npos) return false;
  clear_system_error();
  return true;
}

}  // namespace

int open_input_file(const std::string& name) {
  if (names_no_file(name)) return -1;
  return open_for_reading(name);
}

int create_output_file(const std::string& name) {
  if (names_no_file(name)) return -1;
  return create_for_writing(name);
}
