// The system interface on Windows: the C library's descriptors in binary
// mode for files, standard output left in text mode (the console gets CR LF),
// and names turned into UTF-16 for the wide-character calls, so any name the
// user can type is opened.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <climits>

#include "platform.h"

// windows.h first: the headers after it build on its definitions.
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>
// clang-format on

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
      const bool whole =
          ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0 &&
          written == wide.size();
      return whole ? static_cast<long>(length) : -1;
    }
  }
  return ::_write(fd, data, clamp_count(length));
}

// Only a file on a disk has a position: a pipe or a console cannot seek,
// whatever the C library's seek would answer for it.
// The CRT keeps no position of its own for a handle written through
// WriteFile at an offset, so a run on Windows writes its records in order.
bool writes_at_offsets() { return false; }

long write_bytes_at(int, const char*, std::size_t, std::uint64_t) {
  ::SetLastError(ERROR_NOT_SUPPORTED);
  return -1;
}

bool reads_at_offsets() { return false; }

long read_bytes_at(int, char*, std::size_t, std::uint64_t) {
  ::SetLastError(ERROR_NOT_SUPPORTED);
  return -1;
}

bool reserve_file_space(int, std::uint64_t) { return false; }

bool cut_file(int fd, std::uint64_t length) {
  return length <= static_cast<std::uint64_t>(LLONG_MAX) && ::_chsize_s(fd, static_cast<long long>(length)) == 0;
}

bool find_file_position(int fd, std::uint64_t& position) {
  const __int64 at = ::_lseeki64(fd, 0, SEEK_CUR);
  if (at < 0) return false;
  position = static_cast<std::uint64_t>(at);
  return true;
}

seek_result seek_to(int fd, std::uint64_t offset) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_DISK) {
    ::SetLastError(ERROR_SEEK_ON_DEVICE);
    return seek_result::cannot_seek;
  }
  const bool positioned =
      offset <= static_cast<std::uint64_t>(LLONG_MAX) && ::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) >= 0;
  return positioned ? seek_result::positioned : seek_result::refused;
}

bool close_file(int fd) { return ::_close(fd) == 0; }

int last_system_error() { return static_cast<int>(::GetLastError()); }

void clear_system_error() { ::SetLastError(ERROR_SUCCESS); }

std::string describe_system_error(int error_code) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(error_code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string described = length == 0 ? "error " + std::to_string(error_code) : narrow(text);
  ::LocalFree(text);
  while (!described.empty() && (described.back() == '\n' || described.back() == '\r' || described.back() == ' ')) {
    described.pop_back();
  }
  return described;
}

// The C library does not open a folder, so this is for completeness.
bool is_folder(int fd) {
  BY_HANDLE_FILE_INFORMATION identity{};
  return get_identity(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), identity) &&
         (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_regular_file(int fd) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION identity{};
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK && get_identity(handle, identity) &&
         (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool find_regular_file_size(int fd, std::uint64_t& size) {
  LARGE_INTEGER length{};
  if (!is_regular_file(fd) || !::GetFileSizeEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &length)) return false;
  size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

// Windows makes a page present on its first write only.
bool make_pages_present(void*, std::size_t) { return false; }

bool names_existing_entry(const std::string& name) {
  const std::wstring wide = windows_name(name);
  return !wide.empty() && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The volume serial number and the file index name one file on Windows, as
// device and inode do on POSIX. The named file is opened for no access and
// shared in every way, so opening it disturbs nothing.
int duplicate_standard_stream(int fd) {
  const int copy = ::_dup(fd);
  if (copy >= 0) ::_setmode(copy, _O_BINARY);
  return copy;
}

bool are_same_file(int fd, int other_fd) {
  BY_HANDLE_FILE_INFORMATION identity{};
  BY_HANDLE_FILE_INFORMATION other_identity{};
  return get_identity(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), identity) &&
         get_identity(reinterpret_cast<HANDLE>(::_get_osfhandle(other_fd)), other_identity) &&
         identity.dwVolumeSerialNumber == other_identity.dwVolumeSerialNumber &&
         identity.nFileIndexHigh == other_identity.nFileIndexHigh &&
         identity.nFileIndexLow == other_identity.nFileIndexLow;
}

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
// MoveFileExW, which renames over an existing file in one step. Windows has
// no calls relative to a folder handle, so the folder is kept as the folder
// part of the name.
namespace {

constexpr wchar_t null_device[] = L"NUL";
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The one piece of process-wide state: the name of the temporary that the
// console's control handler (Ctrl-C, Ctrl-Break, the window closed) removes.
// The lock keeps the handler and the rename or removal from overlapping; the
// handler keeps it to the end, so no rename follows it.
struct pending_temporary_state {
  SRWLOCK lock = SRWLOCK_INIT;
  std::wstring name;   // empty when there is none
  std::string notice;  // while the complete temporary is copied in place: it is kept, and this says where
};
pending_temporary_state pending;

// Holds the lock for as long as it lives, as signals_blocked holds the
// signals back on POSIX.
struct pending_locked {
  pending_locked() { ::AcquireSRWLockExclusive(&pending.lock); }
  ~pending_locked() { ::ReleaseSRWLockExclusive(&pending.lock); }
  pending_locked(const pending_locked&) = delete;
  pending_locked& operator=(const pending_locked&) = delete;
};

// Removes the pending temporary, or leaves it and says where it is.
void settle_pending_temporary() {
  if (pending.name.empty()) return;
  if (pending.notice.empty()) {
    ::DeleteFileW(pending.name.c_str());
    return;
  }
  DWORD written = 0;
  const DWORD length = pending.notice.size() < MAXDWORD ? static_cast<DWORD>(pending.notice.size()) : MAXDWORD;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), pending.notice.data(), length, &written, nullptr);
}

// Takes the lock and never gives it back: the process ends after it.
BOOL WINAPI end_interrupted_run(DWORD) {
  ::AcquireSRWLockExclusive(&pending.lock);
  settle_pending_temporary();
  return FALSE;  // the next handler, the system's, ends the process
}

// No temporary pending any more (the lock held).
void forget_temporary() {
  pending.name.clear();
  pending.notice.clear();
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
std::size_t folder_part_length(const std::string& name) {
  const std::size_t separator = name.find_last_of("\\/");
  if (separator != std::string::npos) return separator + 1;
  if (name.size() >= 2 && name[1] == ':') return 2;
  return 0;
}

std::wstring entry_name(const output_folder& folder, const std::string& entry) {
  return windows_name(folder.prefix + entry);
}

entry_status status_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return entry_status::missing;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return entry_status::exists;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return entry_status::refused;
    default: return entry_status::failed;
  }
}

int descriptor_of(HANDLE file, int flags) {
  if (file == INVALID_HANDLE_VALUE) return -1;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), flags | _O_BINARY);
  if (fd < 0) ::CloseHandle(file);
  return fd;
}

}  // namespace

void prepare_process() {
  open_closed_standard_descriptors();
  ::SetConsoleCtrlHandler(end_interrupted_run, TRUE);
}

void keep_ending_signals_from_this_thread() {}

bool open_output_folder(const std::string& name, output_folder& folder) {
  folder = output_folder{};
  const std::size_t length = folder_part_length(name);
  folder.prefix = name.substr(0, length);
  folder.entry = name.substr(length);
  if (folder.entry.empty()) return false;
  if (folder.prefix.empty() || (folder.prefix.size() == 2 && folder.prefix[1] == ':')) return true;
  const std::wstring wide = windows_name(folder.prefix);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void close_output_folder(output_folder& folder) { folder = output_folder{}; }

bool folder_keeps_every_entry(const output_folder&) { return false; }

// Shared in every way, so that holding it open keeps no one from renaming
// over the file or writing it.
int open_existing_entry(const output_folder& folder, const std::string& entry, entry_status& status) {
  const std::wstring wide = entry_name(folder, entry);
  if (wide.empty()) {
    status = entry_status::failed;
    return -1;
  }
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    status = status_of(::GetLastError());
    return -1;
  }
  status = entry_status::done;
  return descriptor_of(file, _O_WRONLY);
}

int create_entry(const output_folder& folder, const std::string& entry) {
  return create_for_writing(folder.prefix + entry);
}

bool holds_entry(const output_folder& folder, const std::string& entry) {
  return names_existing_entry(folder.prefix + entry);
}

// A reparse point (a symbolic link) is no file named directly; NUL, CON,
// COM1 and the like are no file on a disk.
output_facts find_output_facts(int fd, const output_folder& folder) {
  output_facts facts;
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION identity{};
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK || !get_identity(handle, identity)) {
    return facts;
  }
  const std::wstring wide = entry_name(folder, folder.entry);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
  facts.regular = (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  facts.named_directly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  facts.owned_by_caller = true;
  facts.single_link = identity.nNumberOfLinks == 1;
  return facts;
}

bool fill_random_bytes(unsigned char* bytes, std::size_t count) {
  HCRYPTPROV provider = 0;
  if (::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT) == 0) {
    return false;
  }
  const bool filled = count <= MAXDWORD && ::CryptGenRandom(provider, static_cast<DWORD>(count), bytes) != 0;
  ::CryptReleaseContext(provider, 0);
  return filled;
}

// Shared for reading and deletion only, so the console's handler thread can
// delete it while it is open and nobody writes it meanwhile.
int create_temporary_entry(const output_folder& folder, const std::string& entry, entry_status& status) {
  const std::wstring wide = entry_name(folder, entry);
  if (wide.empty()) {
    status = entry_status::failed;
    return -1;
  }
  const pending_locked locked;
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    status = status_of(::GetLastError());
    return -1;
  }
  const int fd = descriptor_of(file, _O_RDWR);
  if (fd < 0) {
    ::DeleteFileW(wide.c_str());
    status = entry_status::failed;
  } else {
    pending.name = wide;
    status = entry_status::done;
  }
  return fd;
}

// A new file takes the folder's inherited permissions, as a file the
// output name got from "> name" would; there is nothing more to give.
bool copy_permissions(int, int) { return true; }

bool give_new_file_permissions(const output_folder&, int) { return true; }

void drop_set_id_bits(int) {}

bool list_attributes(int, std::vector<std::string>& names) {
  names.clear();
  return true;
}

bool copy_attribute(int, int, const std::string&) { return false; }

rename_status rename_temporary(const output_folder& folder, const std::string& temporary_entry) {
  const std::wstring from = entry_name(folder, temporary_entry);
  const std::wstring to = entry_name(folder, folder.entry);
  const pending_locked locked;
  const bool renamed = !from.empty() && !to.empty() &&
                       ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (renamed) {
    forget_temporary();
    return rename_status::renamed;
  }
  return status_of(::GetLastError()) == entry_status::refused ? rename_status::refused : rename_status::failed;
}

int duplicate_file(int fd) { return ::_dup(fd); }

// Opened for no access and shared in every way, the link itself and not its
// target (FILE_FLAG_OPEN_REPARSE_POINT), so looking disturbs nothing.
bool holds_file(const output_folder& folder, const std::string& entry, int fd) {
  BY_HANDLE_FILE_INFORMATION open_identity{};
  BY_HANDLE_FILE_INFORMATION named_identity{};
  if (!get_identity(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), open_identity)) return false;
  const std::wstring wide = entry_name(folder, entry);
  if (wide.empty()) return false;
  const HANDLE named = ::CreateFileW(wide.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const bool known = get_identity(named, named_identity);
  if (named != INVALID_HANDLE_VALUE) ::CloseHandle(named);
  return known && (named_identity.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
         open_identity.dwVolumeSerialNumber == named_identity.dwVolumeSerialNumber &&
         open_identity.nFileIndexHigh == named_identity.nFileIndexHigh &&
         open_identity.nFileIndexLow == named_identity.nFileIndexLow;
}

void remove_temporary(const output_folder& folder, const std::string& temporary_entry) {
  const std::wstring wide = entry_name(folder, temporary_entry);
  const pending_locked locked;
  if (!wide.empty()) ::DeleteFileW(wide.c_str());
  forget_temporary();
}

void remove_pending_temporary() {
  const pending_locked locked;
  settle_pending_temporary();
  forget_temporary();
}

void keep_temporary_if_interrupted(const std::string& notice) {
  const pending_locked locked;
  pending.notice = notice;
}

void leave_temporary() {
  const pending_locked locked;
  forget_temporary();
}

std::string temporary_folder_name() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return {};
  return narrow(folder);
}

// Deleted by the system when its last handle closes, however the process
// ends; shared with no one, so no one else reads or changes it meanwhile.
int create_unnamed_temporary() {
  constexpr std::size_t random_count = 8;
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  unsigned char bytes[random_count];
  if (length == 0 || length > MAX_PATH || !fill_random_bytes(bytes, sizeof bytes)) return -1;
  std::wstring name = folder;
  name += L"input-";
  constexpr wchar_t digits[] = L"0123456789abcdef";
  for (const unsigned char random : bytes) {
    name += digits[random >> 4];
    name += digits[random & 0xF];
  }
  name += L".tmp";
  const HANDLE file =
      ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  return descriptor_of(file, _O_RDWR);
}
