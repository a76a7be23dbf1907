// Everything the two programs ask of the system, in one small set of
// functions with one source per system: platform_posix.cpp (Linux and other
// POSIX systems) and platform_win32.cpp (Windows), chosen by the build.
//
// Files are the C library's descriptors (int, -1 for none). Names are bytes
// as the user gave them: on POSIX they name the file as they are; on Windows
// they are UTF-8 (from the UTF-16 command line) or, typed at a prompt, the
// console's code page, and are turned into the UTF-16 name Windows opens.
// Files are always opened in binary mode: no byte is translated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int standard_output_fd = 1;
constexpr int standard_error_fd = 2;

// Opening exactly the file named: no search, no expansion. -1 on failure.
int open_for_reading(const std::string& name);
// Creates the file or truncates an existing one. -1 on failure.
int create_for_writing(const std::string& name);

// One read of at most length bytes: the count read, 0 at the end of the
// input, -1 when the read failed. An interrupted read is tried again.
long read_bytes(int fd, char* data, std::size_t length);
// One write: the count written (perhaps fewer than length), -1 on failure.
// On Windows standard output is the console in text mode, so "\n" reaches it
// as CR LF, as every Windows console program writes it.
long write_bytes(int fd, const char* data, std::size_t length);
// Positions the file at offset from its beginning. An input that has no
// position (a pipe, a console) cannot seek: its reader reads its way to the
// offset instead.
enum class seek_result {
  positioned,
  cannot_seek,  // POSIX: ESPIPE; Windows: no file on a disk
  refused,      // the system refuses the offset
};
seek_result seek_to(int fd, std::uint64_t offset);
bool close_file(int fd);

// Why the call of this layer that just failed failed: the system's error
// code (POSIX: errno; Windows: the system error code, for the C library's
// calls too). Read it right after the failure, before any other call.
int last_system_error();
// For a failure that made no system call: last_system_error() then gives 0,
// "no reason of the system's".
void clear_system_error();
// The system's own text for an error code, without a line end.
std::string describe_system_error(int error_code);

// True when something of that name exists (a file, a folder, a link that
// leads nowhere).
bool names_existing_entry(const std::string& name);

// True when name already names the file open as fd, through any name of it
// (POSIX: same device and inode; Windows: same volume serial number and
// file index, so other spellings, letter case and hard links count too).
bool names_same_file(int fd, const std::string& name);

// The command-line arguments after the program name, as the user typed
// them (on Windows from the UTF-16 command line, as UTF-8).
std::vector<std::string> get_arguments(int argc, char** argv);

// A safe run, and an output never left half written.

// At the start of a run: each of the standard descriptors 0, 1 and 2 that
// is closed is opened on the null device, so that no file the program opens
// later takes a standard stream's place; an interruption removes the
// temporary output, if there is one, and then ends the process as it would
// have. On POSIX the file-size signal is ignored, so a file-size limit shows
// as a failed write, and the interruptions are SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE (a signal ignored when the program started stays
// ignored); on Windows they are the console's control events (Ctrl-C,
// Ctrl-Break, the console closed), seen by a console control handler.
void prepare_process();

// What an output name names, through any symbolic links.
enum class output_kind {
  missing,  // nothing: a new file is to be made
  regular,  // a regular file: replaced as a whole
  other,    // a device, a FIFO, a terminal, a folder: written in place
};
output_kind find_output_kind(const std::string& name);

// The name of the file that name leads to: name itself, or, for a symbolic
// link, what the link (and any link it names) points to, so that replacing
// it keeps the link. A dangling link leads to the missing file it names.
std::string follow_links(const std::string& name);

// Creates a new, empty file exclusively in the folder of final_name, under
// a name no other file has, writable by the caller, with the permission bits
// of the regular file final_name when there is one (otherwise those a new
// file gets). Its name goes into temporary_name, and is also kept for the
// interruption handler, which removes the file if an interruption ends the
// run. -1 when the folder takes no new file.
int create_temporary_beside(const std::string& final_name, std::string& temporary_name);

// Renames the closed temporary over final_name in one step (POSIX: rename;
// Windows: MoveFileExW with MOVEFILE_REPLACE_EXISTING): final_name then
// holds the new file, never a mixture. False when the system refuses (the
// temporary is then still there). The handler forgets the temporary.
bool replace_with_temporary(const std::string& temporary_name, const std::string& final_name);

// Removes the temporary; the handler forgets it.
void remove_temporary(const std::string& temporary_name);

// For a run that must end at once (memory cannot be had): removes the
// temporary output the handler knows of, if there is one, as an
// interruption would.
void remove_pending_temporary();
