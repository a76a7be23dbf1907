// The system interface on Windows: the C library's descriptors in binary
// mode for files, standard output left in text mode (the console gets CR LF),
// and names turned into UTF-16 for the wide-character calls, so any name the
// user can type is opened.
#include "platform.h"

#include <climits>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>
#include <shellapi.h>

namespace {

// The UTF-16 text of bytes in the given code page; empty when they are not
// valid text of it.
std::wstring widen(const std::string& text, UINT code_page, DWORD flags) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int wide_size = ::MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
  if (wide_size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  ::MultiByteToWideChar(code_page, flags, text.data(), size, wide.data(), wide_size);
  return wide;
}

// A name from the command line is UTF-8; a name typed at a prompt comes in
// the console's code page (or, through a pipe, perhaps as UTF-8). Text that
// is valid UTF-8 is read as UTF-8, anything else in the console's code page,
// or the system's where there is no console.
std::wstring windows_name(const std::string& name) {
  std::wstring wide = widen(name, CP_UTF8, MB_ERR_INVALID_CHARS);
  if (!wide.empty() || name.empty()) return wide;
  const UINT console_page = ::GetConsoleCP();
  return widen(name, console_page != 0 ? console_page : CP_ACP, 0);
}

std::string narrow(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();  // the terminator
  return text;
}

// A name that turns into no UTF-16 text (or an empty one) opens nothing.
int open_named(const std::string& name, int flags) {
  const std::wstring wide = windows_name(name);
  if (wide.empty()) {
    ::SetLastError(ERROR_INVALID_NAME);
    return -1;
  }
  return ::_wopen(wide.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

// Reads and writes take an unsigned int count.
unsigned int clamp_count(std::size_t length) {
  return length < static_cast<std::size_t>(INT_MAX) ? static_cast<unsigned int>(length) : INT_MAX;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool get_identity(HANDLE file, BY_HANDLE_FILE_INFORMATION& identity) {
  return file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &identity) != 0;
}

}  // namespace

int open_for_reading(const std::string& name) { return open_named(name, _O_RDONLY); }

int create_for_writing(const std::string& name) { return open_named(name, _O_WRONLY | _O_CREAT | _O_TRUNC); }

long read_bytes(int fd, char* data, std::size_t length) { return ::_read(fd, data, clamp_count(length)); }

// A console shows UTF-16, so UTF-8 bytes (a name from the command line in a
// prompt) go to it as UTF-16; text that is no valid UTF-8 came in the
// console's code page and goes back as it came.
long write_bytes(int fd, const char* data, std::size_t length) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (fd == standard_output_fd && is_console(handle)) {
    const std::wstring wide = widen(std::string(data, length), CP_UTF8, MB_ERR_INVALID_CHARS);
    if (!wide.empty() && wide.size() <= MAXDWORD) {
      DWORD written = 0;
      const bool whole = ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0 &&
                         written == wide.size();
      return whole ? static_cast<long>(length) : -1;
    }
  }
  return ::_write(fd, data, clamp_count(length));
}

// Only a file on a disk has a position: a pipe or a console cannot seek,
// whatever the C library's seek would answer for it.
seek_result seek_to(int fd, std::uint64_t offset) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_DISK) {
    ::SetLastError(ERROR_SEEK_ON_DEVICE);
    return seek_result::cannot_seek;
  }
  const bool positioned = offset <= static_cast<std::uint64_t>(LLONG_MAX) &&
                          ::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) >= 0;
  return positioned ? seek_result::positioned : seek_result::refused;
}

bool close_file(int fd) { return ::_close(fd) == 0; }

int last_system_error() { return static_cast<int>(::GetLastError()); }

void clear_system_error() { ::SetLastError(ERROR_SUCCESS); }

std::string describe_system_error(int error_code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error_code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string described = length == 0 ? "error " + std::to_string(error_code) : narrow(text);
  ::LocalFree(text);
  while (!described.empty() && (described.back() == '\n' || described.back() == '\r' || described.back() == ' ')) {
    described.pop_back();
  }
  return described;
}

bool names_existing_entry(const std::string& name) {
  const std::wstring wide = windows_name(name);
  return !wide.empty() && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The volume serial number and the file index name one file on Windows, as
// device and inode do on POSIX. The named file is opened for no access and
// shared in every way, so opening it disturbs nothing.
bool names_same_file(int fd, const std::string& name) {
  BY_HANDLE_FILE_INFORMATION open_identity{};
  BY_HANDLE_FILE_INFORMATION named_identity{};
  if (!get_identity(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), open_identity)) return false;
  const std::wstring wide = windows_name(name);
  if (wide.empty()) return false;
  const HANDLE named = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool known = get_identity(named, named_identity);
  if (named != INVALID_HANDLE_VALUE) ::CloseHandle(named);
  return known && open_identity.dwVolumeSerialNumber == named_identity.dwVolumeSerialNumber &&
         open_identity.nFileIndexHigh == named_identity.nFileIndexHigh &&
         open_identity.nFileIndexLow == named_identity.nFileIndexLow;
}

// The arguments as Windows keeps them, in UTF-16 (the narrow argv has lost
// every character outside the system's code page).
std::vector<std::string> get_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return {argv + (argc > 0 ? 1 : 0), argv + argc};
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(narrow(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

// The safe output on Windows: the temporary beside the output is made with
// CreateFileW so that it can be deleted while open (an interruption removes
// it from the console's handler thread), and replaces the output with
// MoveFileExW, which renames over an existing file in one step.
namespace {

constexpr unsigned most_name_attempts = 100;  // names already taken before giving up
constexpr wchar_t temporary_prefix[] = L".partial-";
constexpr wchar_t null_device[] = L"NUL";

// The one piece of process-wide state: the name of the temporary that the
// console's control handler (Ctrl-C, Ctrl-Break, the window closed) removes.
// The lock keeps the handler and the rename or removal from overlapping; the
// handler keeps it to the end, so no rename follows it.
struct pending_temporary_state {
  SRWLOCK lock = SRWLOCK_INIT;
  std::wstring name;  // empty when there is none
};
pending_temporary_state pending;

BOOL WINAPI end_interrupted_run(DWORD) {
  ::AcquireSRWLockExclusive(&pending.lock);
  if (!pending.name.empty()) ::DeleteFileW(pending.name.c_str());
  return FALSE;  // the next handler, the system's, ends the process
}

void forget_temporary() {
  pending.name.clear();
  ::ReleaseSRWLockExclusive(&pending.lock);
}

bool is_open_fd(int fd) {
  const intptr_t handle = ::_get_osfhandle(fd);
  return handle != -1 && handle != -2;  // -2: a standard stream with no handle
}

void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (is_open_fd(fd)) continue;
    const int opened = ::_wopen(null_device, (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (opened < 0) continue;
    if (opened != fd) {
      ::_dup2(opened, fd);
      ::_close(opened);
    }
  }
}

// The folder part of a name, its last "\" or "/" included (or the "C:" of a
// drive-relative name); empty for a name in the current folder.
std::wstring folder_part(const std::wstring& name) {
  const std::size_t separator = name.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return name.substr(0, separator + 1);
  if (name.size() >= 2 && name[1] == L':') return name.substr(0, 2);
  return {};
}

}  // namespace

void prepare_process() {
  open_closed_standard_descriptors();
  ::SetConsoleCtrlHandler(end_interrupted_run, TRUE);
}

output_kind find_output_kind(const std::string& name) {
  const std::wstring wide = windows_name(name);
  if (wide.empty()) return output_kind::other;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? output_kind::missing : output_kind::other;
  }
  // A read-only file is opened in place, and refused there, as always.
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return output_kind::other;
  }
  // NUL, CON, COM1 and the like have attributes of their own: only a file
  // on a disk is regular.
  const HANDLE file = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return output_kind::other;
  const bool on_disk = ::GetFileType(file) == FILE_TYPE_DISK;
  ::CloseHandle(file);
  return on_disk ? output_kind::regular : output_kind::other;
}

// A symbolic link (a reparse point) leads to the final path of the file it
// names; any other name leads to itself.
std::string follow_links(const std::string& name) {
  const std::wstring wide = windows_name(name);
  if (wide.empty()) return name;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return name;
  const HANDLE file = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return name;
  std::wstring target(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()), 0);
  if (length >= target.size()) {
    target.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()), 0);
  }
  ::CloseHandle(file);
  if (length == 0 || length >= target.size()) return name;
  target.resize(length);
  return narrow(target.c_str());
}

int create_temporary_beside(const std::string& final_name, std::string& temporary_name) {
  const std::wstring wide = windows_name(final_name);
  if (wide.empty()) return -1;
  const std::wstring stem = folder_part(wide) + temporary_prefix + std::to_wstring(::GetCurrentProcessId()) + L"-";
  ::AcquireSRWLockExclusive(&pending.lock);
  for (unsigned attempt = 0; attempt < most_name_attempts; ++attempt) {
    const std::wstring candidate = stem + std::to_wstring(attempt);
    const HANDLE file = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      break;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(file);
      ::DeleteFileW(candidate.c_str());
      break;
    }
    pending.name = candidate;
    temporary_name = narrow(candidate.c_str());
    ::ReleaseSRWLockExclusive(&pending.lock);
    return fd;
  }
  ::ReleaseSRWLockExclusive(&pending.lock);
  return -1;
}

bool replace_with_temporary(const std::string& temporary_name, const std::string& final_name) {
  const std::wstring from = windows_name(temporary_name);
  const std::wstring to = windows_name(final_name);
  ::AcquireSRWLockExclusive(&pending.lock);
  const bool replaced = !from.empty() && !to.empty() &&
                        ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (replaced) {
    forget_temporary();
  } else {
    ::ReleaseSRWLockExclusive(&pending.lock);
  }
  return replaced;
}

void remove_temporary(const std::string& temporary_name) {
  const std::wstring wide = windows_name(temporary_name);
  ::AcquireSRWLockExclusive(&pending.lock);
  if (!wide.empty()) ::DeleteFileW(wide.c_str());
  forget_temporary();
}

void remove_pending_temporary() {
  ::AcquireSRWLockExclusive(&pending.lock);
  if (!pending.name.empty()) ::DeleteFileW(pending.name.c_str());
  forget_temporary();
}
