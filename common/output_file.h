// The output file of a run, made so that the output name holds either the
// complete result or what it held before, whatever happens to the run, and
// so that a run is never a way into a file the caller could not reach with
// "> name" in a shell.
//
// The system resolves every name: the output name is opened as it stands,
// and only what the system opened, and the entry itself, decide.
// - A regular file that the caller owns, with one link, named directly (no
//   symbolic link leads to it), is replaced: the result goes to a new
//   temporary file in its folder, which takes the name in one rename once it
//   is complete, flushed and closed. Before anything is written the
//   temporary gets the file's permission bits (setuid, setgid and sticky
//   left out), its group and its extended attributes and ACLs; when any of
//   these cannot be given, the file is written in place instead.
// - A name that names nothing gets the temporary, renamed to the name.
// - Anything else (a symbolic link, to anything; another user's file; a file
//   with hard links; a device, FIFO, terminal or socket) is written in place
//   through the system, as "> name" writes it, truncated when it is a regular
//   file. A link is written through, never replaced. A regular file written
//   in place loses setuid and setgid, as a write by someone without the right
//   to keep them makes it lose them. What the name is, is found without
//   waiting (a FIFO nobody reads does not hold the run there); the in-place
//   open is the one "> name" makes, with creation and truncation, so the
//   system's rules for FIFOs and files in sticky folders apply to it.
// A folder that keeps every entry made in it (append-only) would keep the
// temporary too: there the output is written in place from the start, a new
// one made as "> name" makes it.
// A folder that refuses the caller a new file (a permission refusal) has a
// writable existing file written in place; any other failure to make the
// temporary fails the run and leaves the earlier file as it was. After a
// failure or a signal the temporary is removed. Whoever may write the folder
// may swap the temporary's entry for something else during the run: its mode
// and contents are given through the descriptor that made it, and a temporary
// no longer under its name is not renamed; after the rename nothing is done
// to the name.
#pragma once

#include <cstddef>
#include <string>

#include "platform.h"

struct output_file {
  int fd = -1;
  output_folder folder;         // the output's folder, open until the run settles
  std::string temporary_entry;  // empty when written in place
  int temporary_fd = -1;        // the temporary, held open until the run settles: every change of it goes through
                                // this descriptor, never through its name, which others may change meanwhile
  bool replaces = false;        // the temporary replaces an existing file
  int system_error = 0;         // why the system refused the output, when it did
  std::string name;             // the output name, as given
  std::string kept_notice;      // after not_copied: the line that says where the complete result is
};

// After the name has refused the rename, the copy into it failed: the
// complete result stays in the temporary, which this line names.
constexpr char kept_result_note[] = "holds the complete result, which could not be copied into the output";

// False when the output can be neither made nor opened.
bool open_output_file(const std::string& name, output_file& file);

enum class keep_result {
  kept,         // the output name holds the result
  not_renamed,  // the result could not take the name; the earlier file stays
  not_copied,   // the name refused the rename and copying the result into it failed: the temporary
                // stays, with the complete result, and kept_notice says where
};

// Once the descriptor is closed with everything written: the result takes
// the output name, by a rename or, where the name refuses one (a file
// mounted on its own, another user's file in a sticky folder, a file held
// open on Windows), by copying the complete result into it. The temporary is
// removed, but where that copy fails or is interrupted (the output may then
// be cut): there it stays with the complete result, and a line on standard
// error, beginning with program_name, says where.
keep_result keep_output_file(output_file& file, const char* program_name);

// After a failure, with the descriptor closed: the temporary is removed, so
// an earlier file of the output name stays as it was.
void discard_output_file(output_file& file);

// Makes the temporary in folder under a name no one can foresee: a fixed
// prefix and random bytes from source in hex, a new name for every name
// already taken. Its name goes into entry. -1 and why in status on failure.
using random_bytes_source = bool (*)(unsigned char* bytes, std::size_t count);
int create_temporary_file(const output_folder& folder, random_bytes_source source, std::string& entry,
                          entry_status& status);
