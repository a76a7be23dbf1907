// What the programs ask of the system for a safe run: standard descriptors
// that no file can borrow, signals that leave no partial file, and an output
// that replaces its name in one step. One source per system
// (platform_posix.cpp here); nothing outside these sources asks the system
// for any of it.
//
// Names are bytes as the user gave them; files are descriptors (int, -1 for
// none).
#pragma once

#include <string>

// At the start of a run: each of the standard descriptors 0, 1 and 2 that
// is closed is opened on the null device, so that no file the program opens
// later takes a standard stream's place; the file-size signal is ignored, so
// a file-size limit shows as a failed write; interruption (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE) removes the temporary output, if there is one,
// and then ends the process as the signal would have. A signal that was
// ignored when the program started stays ignored.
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
// interruption handler, which removes the file if a signal ends the run.
// -1 when the folder takes no new file.
int create_temporary_beside(const std::string& final_name, std::string& temporary_name);

// Renames the closed temporary over final_name in one step: final_name
// then holds the new file, never a mixture. False when the system refuses
// (the temporary is then still there). The handler forgets the temporary.
bool replace_with_temporary(const std::string& temporary_name, const std::string& final_name);

// Removes the temporary; the handler forgets it.
void remove_temporary(const std::string& temporary_name);

// For a run that must end at once (memory cannot be had): removes the
// temporary output the handler knows of, if there is one, as an
// interruption would.
void remove_pending_temporary();
