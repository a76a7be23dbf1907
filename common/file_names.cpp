#include "file_names.h"

#include "platform.h"

std::string base_name(const std::string& name) { return name.substr(0, name.find('.')); }

bool names_no_file(const std::string& name) {
  if (name.find('\0') == std::string::npos) return false;
  clear_system_error();
  return true;
}

int open_input_file(const std::string& name) {
  if (names_no_file(name)) return -1;
  return open_for_reading(name);
}
