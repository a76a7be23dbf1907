// Everything the two programs ask of the system, in one small set of
// functions with one source per system: platform_posix.cpp (Linux and other
// POSIX systems) and platform_win32.cpp (Windows), chosen by the build.
//
// Files are the C library's descriptors (int, -1 for none). Names are bytes
// as the user gave them: on POSIX they name the file as they are; on Windows
// they are UTF-8 (from the UTF-16 command line) or, typed at a prompt, the
// console's code page, and are turned into the UTF-16 name Windows opens.
// Files are always opened in binary mode: no byte is translated.
//
// Answers to the prompts are not read here: the C library reads them from
// standard input (console.h), the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int standard_input_fd = 0;
constexpr int standard_output_fd = 1;
constexpr int standard_error_fd = 2;

// The characters that end the folder part of a name.
#ifdef _WIN32
constexpr char folder_separators[] = "\\/";
#else
constexpr char folder_separators[] = "/";
#endif

// Opening exactly the file named: no search, no expansion. -1 on failure.
int open_for_reading(const std::string& name);
// Creates the file or truncates an existing one. -1 on failure. Windows
// writes an output in place through it; on POSIX the programs make every
// file through output_file.h, and the tests' own definition stands in
// tests/support/.
int create_for_writing(const std::string& name);

// One read of at most length bytes: the count read, 0 at the end of the
// input, -1 when the read failed. An interrupted read is tried again.
long read_bytes(int fd, char* data, std::size_t length);
// One write: the count written (perhaps fewer than length), -1 on failure.
// On Windows standard output is the console in text mode, so "\n" reaches it
// as CR LF, as every Windows console program writes it.
long write_bytes(int fd, const char* data, std::size_t length);
// One write at offset, leaving the file position alone, so that threads may
// write parts of one file at once: the count written, -1 on failure. Only
// where writes_at_offsets() (POSIX; on Windows a run writes in order).
bool writes_at_offsets();
long write_bytes_at(int fd, const char* data, std::size_t length, std::uint64_t offset);
// One read at offset, leaving the file position alone, so that threads may
// read parts of one file at once: as read_bytes. Only where
// reads_at_offsets() (POSIX; on Windows a file is read in order).
bool reads_at_offsets();
long read_bytes_at(int fd, char* data, std::size_t length, std::uint64_t offset);
// Reserves the space of the first length bytes of a new, empty file, so
// that writing them later takes no more of the system's memory or blocks:
// false, with the file left empty, where the system cannot (only Linux
// can). The file's length becomes length.
bool reserve_file_space(int fd, std::uint64_t length);
// Cuts the file to length bytes; false when the system refuses.
bool cut_file(int fd, std::uint64_t length);
// The file's position, false when it has none (a pipe, a console).
bool find_file_position(int fd, std::uint64_t& position);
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

// An unnamed temporary file, open for reading and writing at its start, for
// an input that must be read more than once: it has no name anyone can open
// or that could stay behind. POSIX: O_TMPFILE in the temporary folder, else
// a file made there and removed at once; Windows: a file in the temporary
// folder that the system deletes when it is closed. -1 on failure.
int create_unnamed_temporary();
// The temporary folder: $TMPDIR (POSIX) or TMP/TEMP (Windows), else the
// system's.
std::string temporary_folder_name();

// True when the file open as fd is a folder: every read of it fails.
bool is_folder(int fd);

// True when the file open as fd is a regular file (Windows: a file on a
// disk, not a folder): a read of it never waits for anyone else.
bool is_regular_file(int fd);
// The length of the regular file open as fd; false for anything else.
bool find_regular_file_size(int fd, std::uint64_t& size);

// Makes the pages of memory from start, length bytes long (both page
// aligned), present and writable at once, without changing a byte, so that
// writing them later takes no page faults (Linux 5.14 and later:
// MADV_POPULATE_WRITE). False where the system cannot (Windows; an older
// kernel), and nothing changes.
bool make_pages_present(void* start, std::size_t length);

// True when something of that name exists (a file, a folder, a link that
// leads nowhere).
bool names_existing_entry(const std::string& name);

// A descriptor of its own, in binary mode, for standard input or output
// (standard_input_fd or standard_output_fd); -1 on failure.
int duplicate_standard_stream(int fd);
// True when the two descriptors are open on one file (as names_same_file).
bool are_same_file(int fd, int other_fd);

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
// later takes a standard stream's place; a signal that would end the process
// removes the temporary output, if there is one, and then ends the process
// as it would have. On POSIX that is every signal whose default action ends
// the process (all but SIGKILL and SIGSTOP, the ones that dump core and the
// real-time ones included) whose action is still the default when the run
// starts; SIGPIPE is ignored, so a console that went away fails a write and
// does not end the run, and so is the file-size signal, so a file-size limit
// shows as a failed write. On Windows the interruptions are the console's
// control events (Ctrl-C, Ctrl-Break, the console closed), seen by a console
// control handler.
void prepare_process();

// For a helper thread: the signals that prepare_process handles are kept
// from it, so they reach the thread that runs the program, as without it.
// Nothing to do on Windows.
void keep_ending_signals_from_this_thread();

// The folder of an output, opened once, and the output's own entry in it, so
// that the output, its temporary and the rename all name one folder however
// its name is changed meanwhile, and a long name works as far as the system
// opens the output itself. POSIX: a directory descriptor and the last
// component of the name; Windows: the folder part of the name and the rest.
struct output_folder {
  int fd = -1;         // POSIX: the folder's directory descriptor
  std::string prefix;  // Windows: the folder part of the name, its separator included
  std::string entry;   // the output's name in the folder
};
// False when the folder cannot be opened or the name ends in a separator.
bool open_output_folder(const std::string& name, output_folder& folder);
void close_output_folder(output_folder& folder);

// True when the folder lets new entries be made but none be removed or
// renamed (POSIX: the append-only attribute, chattr +a): a temporary made
// there could never be removed. Windows: never.
bool folder_keeps_every_entry(const output_folder& folder);

// How a call that makes or opens an entry of the folder went.
enum class entry_status {
  done,
  missing,    // no such entry (POSIX: ENOENT)
  exists,     // an exclusive creation met a name already taken (EEXIST)
  refused,    // the system refuses the caller (EACCES, EPERM, EROFS; Windows: access denied, sharing violation)
  no_reader,  // a FIFO or socket that no one reads (POSIX: ENXIO): opening it to write would wait for a reader
  failed,     // anything else: no space, no inode, too long a name, too many files open
};

// Opens the existing entry for writing through the system, which resolves
// any link in it and applies its own checks; nothing is created or
// truncated, and nothing is written through it: it only shows what the entry
// is. It never waits (POSIX: O_NONBLOCK), so a FIFO with no reader gives
// no_reader at once. -1 and why in status on failure.
int open_existing_entry(const output_folder& folder, const std::string& entry, entry_status& status);
// Opens the entry as "> name" in a shell does: created when missing,
// truncated when a regular file, through any link, with every check the
// system applies to that (protected links, FIFOs and files in sticky
// folders). -1 on failure.
int create_entry(const output_folder& folder, const std::string& entry);
// True when the folder holds something of that name, a link that leads
// nowhere included (the link itself is looked at, never followed).
bool holds_entry(const output_folder& folder, const std::string& entry);

// What an opened output is, for deciding whether it may be replaced.
struct output_facts {
  bool regular = false;          // a regular file (Windows: a file on a disk)
  bool named_directly = false;   // the entry itself is that file: no link leads there
  bool owned_by_caller = false;  // POSIX: its owner is the effective user; Windows: always
  bool single_link = false;      // no other hard link names it
};
output_facts find_output_facts(int fd, const output_folder& folder);

// Fills bytes with random bytes from the system; false when it has none.
bool fill_random_bytes(unsigned char* bytes, std::size_t count);

// Creates the entry exclusively, empty, readable and writable by the caller
// alone (POSIX: mode 0600 at creation, so nobody else can ever open it), and
// keeps it for the interruption handler, which removes it if a signal ends
// the run. -1 and why in status on failure.
int create_temporary_entry(const output_folder& folder, const std::string& entry, entry_status& status);
// Gives the temporary open as to the permission bits of the file open as
// from, without setuid, setgid and sticky bits, and its group. False when
// the system refuses any of it.
bool copy_permissions(int from, int to);
// Gives the temporary open as fd, made in folder, exactly the permission
// bits and ACL that a file the shell's "> name" made there would get (POSIX:
// 0666 less the umask, or, where the folder has a default ACL, the ACL the
// system derives from it), through the descriptor, never by a name that
// someone may have changed meanwhile. False when the system refuses.
bool give_new_file_permissions(const output_folder& folder, int fd);
// Takes setuid and setgid off the regular file open as fd, as the system
// itself does when someone without the right to keep them writes it (so a
// caller who may not change the file's mode leaves it to the system).
void drop_set_id_bits(int fd);
// The names of the extended attributes of the file open as fd (ACLs
// included: on POSIX they are the system.posix_acl_* attributes). False when
// they cannot be listed; a system without any lists none.
bool list_attributes(int fd, std::vector<std::string>& names);
// Copies one extended attribute; false when it cannot be read or set.
bool copy_attribute(int from, int to, const std::string& name);

// A second descriptor of the file open as fd (its position shared), so that
// a file stays reachable without a name after its first descriptor is
// closed; -1 on failure.
int duplicate_file(int fd);
// True when the folder's entry is the file open as fd itself: not a link to
// it, nor another file put in its place.
bool holds_file(const output_folder& folder, const std::string& entry, int fd);

enum class rename_status {
  renamed,
  refused,  // the entry cannot be replaced by a rename (POSIX: EBUSY, EPERM, EXDEV; Windows: a sharing violation,
            // access denied), though its file may still be written
  failed,
};
// Renames the closed temporary over the output entry in one step (POSIX:
// renameat, which never follows a link; Windows: MoveFileExW with
// MOVEFILE_REPLACE_EXISTING). The handler forgets the temporary once it has
// taken the name.
rename_status rename_temporary(const output_folder& folder, const std::string& temporary_entry);
// Removes the temporary; the handler forgets it.
void remove_temporary(const output_folder& folder, const std::string& temporary_entry);

// For a run that must end at once (memory cannot be had): removes the
// temporary output the handler knows of, if there is one, as an
// interruption would.
void remove_pending_temporary();
// While the complete temporary is copied into the output in place (which
// may then be cut): an interruption, or a run ended at once, leaves the
// temporary and writes notice (a whole line) on standard error, in place of
// removing it.
void keep_temporary_if_interrupted(const std::string& notice);
// The temporary stays where it is, holding the complete result; the handler
// forgets it.
void leave_temporary();
