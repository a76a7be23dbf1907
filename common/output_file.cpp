#include "output_file.h"

#include <vector>

#include "file_names.h"
#include "output_stream.h"
#include "run_console.h"

namespace {

constexpr char temporary_prefix[] = ".partial-";
constexpr std::size_t temporary_random_bytes = 8;  // 64 bits: no name to guess
// Names already taken before giving up: only a folder that answers "taken"
// to everything reaches it.
constexpr unsigned most_name_attempts = 1u << 16;
constexpr std::size_t copy_block_size = 64 * 1024;
// File capabilities are rights: a write drops them, and so does a replacement.
constexpr char capability_attribute[] = "security.capability";

std::string make_temporary_entry(const unsigned char* bytes, std::size_t count) {
  constexpr char digits[] = "0123456789abcdef";
  std::string entry = temporary_prefix;
  for (std::size_t i = 0; i < count; ++i) {
    entry += digits[bytes[i] >> 4];
    entry += digits[bytes[i] & 0xF];
  }
  return entry;
}

// Keeps why the call that just failed failed, for the message's reason line.
bool note_failure(output_file& file) {
  file.system_error = last_system_error();
  return false;
}

bool may_replace(const output_facts& facts) {
  return facts.regular && facts.named_directly && facts.owned_by_caller && facts.single_link;
}

// The extended attributes and ACLs of the replaced file, on the temporary.
bool copy_attributes(int from, int to) {
  std::vector<std::string> names;
  if (!list_attributes(from, names)) return false;
  for (const auto& name : names) {
    if (name != capability_attribute && !copy_attribute(from, to, name)) return false;
  }
  return true;
}

// The temporary made as fd becomes the output, held open by a second
// descriptor for the changes after the first is closed. False (the
// temporary removed) when it cannot be held.
bool take_temporary(output_file& file, int fd) {
  file.temporary_fd = duplicate_file(fd);
  if (file.temporary_fd >= 0) {
    file.fd = fd;
    return true;
  }
  note_failure(file);
  close_file(fd);
  remove_temporary(file.folder, file.temporary_entry);
  file.temporary_entry.clear();
  return false;
}

// The output written in place, through the system, as "> name" does.
bool open_in_place(output_file& file) {
  file.fd = create_entry(file.folder, file.folder.entry);
  if (file.fd < 0) return note_failure(file);
  drop_set_id_bits(file.fd);
  return true;
}

// An existing output, open as existing (nothing written through it): its
// replacement when it may be replaced and the temporary can be given what
// the file has, else the file itself in place.
bool open_existing_output(output_file& file, int existing) {
  if (!may_replace(find_output_facts(existing, file.folder)) || folder_keeps_every_entry(file.folder)) {
    return open_in_place(file);
  }
  entry_status status = entry_status::failed;
  const int temporary = create_temporary_file(file.folder, fill_random_bytes, file.temporary_entry, status);
  if (temporary < 0) {
    note_failure(file);
    file.temporary_entry.clear();
    // Only a folder that refuses the caller a new file has the file written
    // in place; a full disk or too long a name fails before anything is lost.
    return status == entry_status::refused && open_in_place(file);
  }
  if (copy_permissions(existing, temporary) && copy_attributes(existing, temporary)) {
    file.replaces = true;
    return take_temporary(file, temporary);
  }
  close_file(temporary);
  remove_temporary(file.folder, file.temporary_entry);
  file.temporary_entry.clear();
  return open_in_place(file);
}

bool open_new_output(output_file& file) {
  entry_status status = entry_status::failed;
  const int fd = create_temporary_file(file.folder, fill_random_bytes, file.temporary_entry, status);
  if (fd >= 0) return take_temporary(file, fd);
  file.temporary_entry.clear();
  return note_failure(file);
}

bool copy_all(int from, int to) {
  std::vector<char> block(copy_block_size);
  output_stream out = make_fd_output(to);
  for (;;) {
    const long count = read_bytes(from, block.data(), block.size());
    if (count == 0) return true;
    if (count < 0 || !write_fully(out, block.data(), static_cast<std::size_t>(count))) return false;
  }
}

// The complete temporary, read back through its own descriptor, copied
// into the output in place.
bool copy_into_place(output_file& file) {
  if (seek_to(file.temporary_fd, 0) != seek_result::positioned) return note_failure(file);
  const int to = create_entry(file.folder, file.folder.entry);
  bool copied = to >= 0 && copy_all(file.temporary_fd, to);
  if (to >= 0 && !close_file(to)) copied = false;
  if (!copied) note_failure(file);
  return copied;
}

// The complete temporary, ready to take the name: a new file gets the bits
// a new file gets, and the entry must still be the temporary itself (a
// swapped entry is no system's refusal, so it has no reason line).
bool make_ready_for_rename(output_file& file) {
  if (!file.replaces && !give_new_file_permissions(file.folder, file.temporary_fd)) return false;
  if (holds_file(file.folder, file.temporary_entry, file.temporary_fd)) return true;
  clear_system_error();
  return false;
}

void settle(output_file& file) {
  if (file.temporary_fd >= 0) close_file(file.temporary_fd);
  file.temporary_fd = -1;
  if (!file.temporary_entry.empty()) remove_temporary(file.folder, file.temporary_entry);
  file.temporary_entry.clear();
  close_output_folder(file.folder);
}

}  // namespace

int create_temporary_file(const output_folder& folder, random_bytes_source source, std::string& entry,
                          entry_status& status) {
  status = entry_status::failed;
  for (unsigned attempt = 0; attempt < most_name_attempts; ++attempt) {
    unsigned char bytes[temporary_random_bytes];
    if (!source(bytes, sizeof bytes)) return -1;
    entry = make_temporary_entry(bytes, sizeof bytes);
    const int fd = create_temporary_entry(folder, entry, status);
    if (fd >= 0 || status != entry_status::exists) return fd;
  }
  return -1;
}

bool open_output_file(const std::string& name, output_file& file) {
  file = output_file{};
  file.name = name;
  if (names_no_file(name)) return false;
  if (names_standard_stream(name)) {  // written in place, as /dev/stdout is
    file.fd = duplicate_standard_stream(standard_output_fd);
    return file.fd >= 0 || note_failure(file);
  }
  if (!open_output_folder(name, file.folder)) return note_failure(file);
  entry_status status = entry_status::failed;
  const int existing = open_existing_entry(file.folder, file.folder.entry, status);
  bool opened;
  if (existing >= 0) {
    opened = open_existing_output(file, existing);
    close_file(existing);
  } else if (status == entry_status::no_reader) {
    opened = open_in_place(file);  // as "> name" opens it: the system decides, and a reader may come
  } else if (status != entry_status::missing) {
    opened = note_failure(file);  // the system refuses it: so would "> name"
  } else if (holds_entry(file.folder, file.folder.entry) || folder_keeps_every_entry(file.folder)) {
    // A link to nothing (the system decides whether it may be followed), or
    // a folder that would keep a temporary.
    opened = open_in_place(file);
  } else {
    opened = open_new_output(file);
  }
  if (!opened) close_output_folder(file.folder);
  return opened;
}

namespace {

// The temporary as a name beside the output's, for the user.
std::string name_temporary(const output_file& file) {
  return file.name.substr(0, file.name.size() - file.folder.entry.size()) + file.temporary_entry;
}

// The copy into place after a refused rename: until it has finished, the
// complete temporary is kept whatever ends the run; after a failed copy it
// stays, and the notice says where.
keep_result copy_or_keep(output_file& file, const char* program_name) {
  const std::string notice =
      std::string(program_name) + ": " + quote_name_for_line(name_temporary(file)) + ": " + kept_result_note + "\n";
  keep_temporary_if_interrupted(notice);
  if (copy_into_place(file)) return keep_result::kept;
  leave_temporary();
  file.temporary_entry.clear();  // nothing removes it now
  file.kept_notice = notice;
  return keep_result::not_copied;
}

}  // namespace

keep_result keep_output_file(output_file& file, const char* program_name) {
  keep_result result = keep_result::kept;
  if (!file.temporary_entry.empty()) {
    // A new file is the caller's alone until it is complete.
    const rename_status renamed =
        make_ready_for_rename(file) ? rename_temporary(file.folder, file.temporary_entry) : rename_status::failed;
    if (renamed == rename_status::renamed) {
      file.temporary_entry.clear();
    } else if (renamed == rename_status::failed) {
      note_failure(file);
      result = keep_result::not_renamed;
    } else {
      result = copy_or_keep(file, program_name);
    }
  }
  settle(file);
  return result;
}

void discard_output_file(output_file& file) { settle(file); }
