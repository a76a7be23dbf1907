#include "output_file.h"

#include "file_names.h"
#include "platform.h"

bool open_output_file(const std::string& name, output_file& file) {
  file = output_file{};
  if (name.find('\0') != std::string::npos) return false;  // names no file
  file.final_name = follow_links(name);
  const output_kind kind = find_output_kind(file.final_name);
  if (kind != output_kind::other) {
    file.fd = create_temporary_beside(file.final_name, file.temporary_name);
    if (file.fd >= 0) return true;
    file.temporary_name.clear();
    if (kind == output_kind::missing) return false;
  }
  file.fd = create_output_file(name);
  return file.fd >= 0;
}

bool keep_output_file(output_file& file) {
  if (file.temporary_name.empty()) return true;
  const bool kept = replace_with_temporary(file.temporary_name, file.final_name);
  if (!kept) remove_temporary(file.temporary_name);
  file.temporary_name.clear();
  return kept;
}

void discard_output_file(output_file& file) {
  if (file.temporary_name.empty()) return;
  remove_temporary(file.temporary_name);
  file.temporary_name.clear();
}
