/*
 * Interprets the file names given to the programs before the platform layer opens or compares
 * them. The NUL test precedes the test for "-" when an input is opened.
 */
#include "file_names.h"

#include "platform.h"

std::string base_name(const std::string& name) {
  const std::size_t separator = name.find_last_of(folder_separators);
  const std::size_t own_part = separator == std::string::npos ? 0 : separator + 1;
  // The search starts after the last separator, so dots in folder names don't count; "a/.hex"
  // gives "a/".
  return name.substr(0, name.find('.', own_part));
}

bool names_no_file(const std::string& name) {
  if (name.find('\0') == std::string::npos) return false;
  clear_system_error();
  return true;
}

namespace {

constexpr char standard_stream_name[] = "-";

}  // namespace

bool names_standard_stream(const std::string& name) {
  return name == standard_stream_name && !names_existing_entry(name);
}

int open_input_file(const std::string& name) {
  if (names_no_file(name)) return -1;
  if (names_standard_stream(name)) return duplicate_standard_stream(standard_input_fd);
  return open_for_reading(name);
}

bool output_names_input(int input_fd, const std::string& output_name) {
  // Output to "-" goes to standard output, so that descriptor is compared instead of a name.
  if (names_standard_stream(output_name)) return are_same_file(input_fd, standard_output_fd);
  return names_same_file(input_fd, output_name);
}
