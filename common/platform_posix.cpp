// The system layer on POSIX systems (see platform.h).
#include <fcntl.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#endif
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

// Every signal whose default action ends the process, but KILL and STOP,
// which cannot be caught. The real-time signals are added at run time: their
// numbers are known only then.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
constexpr mode_t new_file_mode = 0666;         // less the user's umask, as the system applies it
constexpr mode_t temporary_mode = 0600;        // the caller alone, from the start
constexpr mode_t kept_permission_bits = 0777;  // setuid, setgid and sticky are never passed on
constexpr mode_t permission_bits = 07777;
constexpr mode_t set_id_bits = S_ISUID | S_ISGID;
constexpr char random_device[] = "/dev/urandom";
constexpr char default_acl_attribute[] = "system.posix_acl_default";
constexpr char access_acl_attribute[] = "system.posix_acl_access";
constexpr std::size_t most_temporary_entry = 64;  // the temporaries' names are short

// The one piece of process-wide state. A signal handler receives nothing
// but the signal number, so the temporary it must remove has to be stored
// where it can find it, beforehand and in a fixed buffer (the handler may
// neither allocate nor lock): its folder's descriptor and its short name in
// it. It is set and cleared only while the handled signals are blocked, so
// the handler never sees half a name.
// While a complete temporary is copied into the output in place, the
// temporary is kept instead, and a notice that says where it is goes to
// standard error.
char pending_entry[most_temporary_entry];
volatile std::sig_atomic_t pending_folder = -1;  // -1 when no temporary is pending
constexpr std::size_t most_kept_notice = 8192;
char kept_notice[most_kept_notice];
volatile std::sig_atomic_t kept_notice_length = 0;  // 0: the temporary is removed

// Removes the pending temporary, or leaves it and says where it is.
void settle_pending_temporary() {
  if (pending_folder < 0) return;
  if (kept_notice_length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, kept_notice, static_cast<std::size_t>(kept_notice_length));
    static_cast<void>(written);  // nothing more can be done about a standard error that fails
  } else {
    ::unlinkat(pending_folder, pending_entry, 0);
  }
}

extern "C" void end_signalled_run(int signal_number) {
  settle_pending_temporary();
  // The handler was installed with SA_RESETHAND, so the signal, delivered
  // again once the handler returns, now takes its default action.
  ::raise(signal_number);
}

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : ending_signals) sigaddset(&set, signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) sigaddset(&set, signal_number);
  return set;
}

// Holds the handled signals back while the stored name changes.
struct signals_blocked {
  sigset_t previous;
  signals_blocked() {
    const sigset_t set = handled_set();
    sigprocmask(SIG_BLOCK, &set, &previous);
  }
  ~signals_blocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  signals_blocked(const signals_blocked&) = delete;
  signals_blocked& operator=(const signals_blocked&) = delete;
};

void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open, so the null device lands on fd.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// Only where the default action still stands: a signal ignored when the run
// started stays ignored, and a handler someone installed before (a
// sanitizer's) stays in place.
void install_handler(int signal_number, const struct sigaction& action) {
  struct sigaction previous {};
  if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) return;
  ::sigaction(signal_number, &action, nullptr);
}

void install_ending_handlers() {
  struct sigaction action {};
  action.sa_handler = end_signalled_run;
  action.sa_mask = handled_set();
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  for (const int signal_number : ending_signals) install_handler(signal_number, action);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) install_handler(signal_number, action);
}

entry_status status_of(int error) {
  switch (error) {
    case ENOENT: return entry_status::missing;
    case EEXIST: return entry_status::exists;
    case EACCES:
    case EPERM:
    case EROFS: return entry_status::refused;
    case ENXIO: return entry_status::no_reader;
    default: return entry_status::failed;
  }
}

bool read_random_device(unsigned char* bytes, std::size_t count) {
  const int fd = ::open(random_device, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < count) {
    const long count_read = read_bytes(fd, reinterpret_cast<char*>(bytes + got), count - got);
    if (count_read <= 0) break;
    got += static_cast<std::size_t>(count_read);
  }
  ::close(fd);
  return got == count;
}

}  // namespace

void prepare_process() {
  open_closed_standard_descriptors();
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  install_ending_handlers();
}

void keep_ending_signals_from_this_thread() {
  const sigset_t set = handled_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool open_output_folder(const std::string& name, output_folder& folder) {
  folder = output_folder{};
  const std::size_t slash = name.rfind('/');
  folder.entry = slash == std::string::npos ? name : name.substr(slash + 1);
  if (folder.entry.empty()) return false;
  const std::string folder_name = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  folder.fd = ::open(folder_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder.fd >= 0;
}

bool folder_keeps_every_entry(const output_folder& folder) {
#ifdef FS_IOC_GETFLAGS
  int flags = 0;
  return ::ioctl(folder.fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
#else
  return false;
#endif
}

void close_output_folder(output_folder& folder) {
  if (folder.fd >= 0) ::close(folder.fd);
  folder.fd = -1;
}

int open_existing_entry(const output_folder& folder, const std::string& entry, entry_status& status) {
  const int fd = ::openat(folder.fd, entry.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  status = fd >= 0 ? entry_status::done : status_of(errno);
  return fd;
}

int create_entry(const output_folder& folder, const std::string& entry) {
  return ::openat(folder.fd, entry.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, new_file_mode);
}

bool holds_entry(const output_folder& folder, const std::string& entry) {
  struct stat status {};
  return ::fstatat(folder.fd, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

output_facts find_output_facts(int fd, const output_folder& folder) {
  struct stat opened {};
  struct stat named {};
  output_facts facts;
  if (::fstat(fd, &opened) != 0) return facts;
  facts.regular = S_ISREG(opened.st_mode);
  facts.named_directly = ::fstatat(folder.fd, folder.entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         !S_ISLNK(named.st_mode) && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
  facts.owned_by_caller = opened.st_uid == ::geteuid();
  facts.single_link = opened.st_nlink == 1;
  return facts;
}

bool fill_random_bytes(unsigned char* bytes, std::size_t count) {
  const ssize_t got = ::getrandom(bytes, count, 0);
  if (got == static_cast<ssize_t>(count)) return true;
  return read_random_device(bytes, count);
}

int create_temporary_entry(const output_folder& folder, const std::string& entry, entry_status& status) {
  if (entry.size() >= sizeof pending_entry) {
    status = entry_status::failed;
    return -1;
  }
  const signals_blocked blocked;
  const int fd = ::openat(folder.fd, entry.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, temporary_mode);
  if (fd < 0) {
    status = status_of(errno);
    return -1;
  }
  status = entry_status::done;
  std::memcpy(pending_entry, entry.c_str(), entry.size() + 1);
  pending_folder = folder.fd;
  return fd;
}

bool copy_permissions(int from, int to) {
  struct stat replaced {};
  struct stat made {};
  if (::fstat(from, &replaced) != 0 || ::fstat(to, &made) != 0) return false;
  if (made.st_gid != replaced.st_gid && ::fchown(to, static_cast<uid_t>(-1), replaced.st_gid) != 0) return false;
  return ::fchmod(to, replaced.st_mode & kept_permission_bits) == 0;
}

void drop_set_id_bits(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & set_id_bits) == 0) return;
  ::fchmod(fd, status.st_mode & permission_bits & ~set_id_bits);
}

bool list_attributes(int fd, std::vector<std::string>& names) {
  names.clear();
  const ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;  // a file system without attributes has none to keep
  std::vector<char> list(static_cast<std::size_t>(size));
  const ssize_t length = ::flistxattr(fd, list.data(), list.size());
  if (length < 0) return false;  // grown meanwhile: the file is written in place
  for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
    const std::string name(list.data() + at, ::strnlen(list.data() + at, static_cast<std::size_t>(length) - at));
    at += name.size() + 1;
    if (!name.empty()) names.push_back(name);
  }
  return true;
}

namespace {

// The value of one attribute; false when there is none or it cannot be read.
bool get_attribute(int fd, const std::string& name, std::vector<char>& value) {
  const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
  if (size < 0) return false;
  value.resize(static_cast<std::size_t>(size));
  const ssize_t length = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
  if (length < 0) return false;
  value.resize(static_cast<std::size_t>(length));
  return true;
}

// The ACL a file made with new_file_mode gets in a folder with this
// default ACL (the system's encoding: a version, then entries of tag,
// permissions and id, little-endian), as the system makes it: the owner,
// the other users and the mask (the owning group where there is none) get
// no more than new_file_mode gives them, and no umask applies. False when
// the default ACL is not in that encoding.
bool make_inherited_acl(std::vector<char>& acl) {
  constexpr std::size_t header = 4;
  constexpr std::size_t entry = 8;
  constexpr unsigned user_owner = 0x01, group_owner = 0x04, mask_entry = 0x10, others = 0x20;
  if (acl.size() < header || (acl.size() - header) % entry != 0 || acl[0] != 2) return false;
  const auto tag_at = [&](std::size_t at) { return static_cast<unsigned char>(acl[at]) | unsigned(acl[at + 1]) << 8; };
  bool has_mask = false;
  for (std::size_t at = header; at < acl.size(); at += entry) has_mask = has_mask || tag_at(at) == mask_entry;
  for (std::size_t at = header; at < acl.size(); at += entry) {
    const unsigned tag = tag_at(at);
    unsigned allowed = 7;
    if (tag == user_owner) allowed = (new_file_mode >> 6) & 7;
    if (tag == others) allowed = new_file_mode & 7;
    if (tag == mask_entry || (tag == group_owner && !has_mask)) allowed = (new_file_mode >> 3) & 7;
    acl[at + 2] = static_cast<char>(static_cast<unsigned char>(acl[at + 2]) & allowed);
  }
  return true;
}

}  // namespace

// In a folder with a default ACL a new file gets the ACL the system gives
// it from there (the umask does not apply); elsewhere 0666 less the umask.
bool give_new_file_permissions(const output_folder& folder, int fd) {
  std::vector<char> acl;
  if (get_attribute(folder.fd, default_acl_attribute, acl) && make_inherited_acl(acl)) {
    return ::fsetxattr(fd, access_acl_attribute, acl.data(), acl.size(), 0) == 0;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ::fchmod(fd, new_file_mode & ~mask) == 0;
}

// An attribute the temporary holds already with the same value (a security
// label it got at creation) is left as it is: setting it may need rights that
// keeping it does not.
bool copy_attribute(int from, int to, const std::string& name) {
  std::vector<char> value;
  std::vector<char> present;
  if (!get_attribute(from, name, value)) return false;
  if (get_attribute(to, name, present) && present == value) return true;
  return ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0;
}

rename_status rename_temporary(const output_folder& folder, const std::string& temporary_entry) {
  const signals_blocked blocked;
  if (::renameat(folder.fd, temporary_entry.c_str(), folder.fd, folder.entry.c_str()) == 0) {
    pending_folder = -1;
    kept_notice_length = 0;
    return rename_status::renamed;
  }
  return errno == EBUSY || errno == EPERM || errno == EXDEV ? rename_status::refused : rename_status::failed;
}

int duplicate_file(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

bool holds_file(const output_folder& folder, const std::string& entry, int fd) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(folder.fd, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         !S_ISLNK(named.st_mode) && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

void remove_temporary(const output_folder& folder, const std::string& temporary_entry) {
  const signals_blocked blocked;
  ::unlinkat(folder.fd, temporary_entry.c_str(), 0);
  pending_folder = -1;
  kept_notice_length = 0;
}

void keep_temporary_if_interrupted(const std::string& notice) {
  const signals_blocked blocked;
  const std::size_t length = notice.size() < most_kept_notice ? notice.size() : most_kept_notice;
  std::memcpy(kept_notice, notice.data(), length);
  kept_notice_length = static_cast<std::sig_atomic_t>(length);
}

void leave_temporary() {
  const signals_blocked blocked;
  pending_folder = -1;
  kept_notice_length = 0;
}

void remove_pending_temporary() {
  const signals_blocked blocked;
  settle_pending_temporary();
  pending_folder = -1;
  kept_notice_length = 0;
}

std::string temporary_folder_name() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

namespace {

// A system or file system without O_TMPFILE: a file made under a name no
// one can foresee and removed at once, before any byte is in it. The
// handled signals are held back meanwhile, so no name stays behind.
int create_removed_temporary(const std::string& folder) {
  std::string name = folder + "/.input-XXXXXX";
  const signals_blocked blocked;
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (::unlink(name.c_str()) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

int create_unnamed_temporary() {
  const std::string folder = temporary_folder_name();
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, temporary_mode);
  // EISDIR and EOPNOTSUPP: the system or the file system has no O_TMPFILE.
  if (fd >= 0 || (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL)) return fd;
#endif
  return create_removed_temporary(folder);
}

int open_for_reading(const std::string& name) { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); }

long read_bytes(int fd, char* data, std::size_t length) {
  ssize_t count;
  do {
    count = ::read(fd, data, length);
  } while (count < 0 && errno == EINTR);
  return static_cast<long>(count);
}

long write_bytes(int fd, const char* data, std::size_t length) {
  ssize_t count;
  do {
    count = ::write(fd, data, length);
  } while (count < 0 && errno == EINTR);
  return static_cast<long>(count);
}

bool writes_at_offsets() { return true; }

long write_bytes_at(int fd, const char* data, std::size_t length, std::uint64_t offset) {
  ssize_t count;
  do {
    count = ::pwrite(fd, data, length, static_cast<off_t>(offset));
  } while (count < 0 && errno == EINTR);
  return static_cast<long>(count);
}

bool reads_at_offsets() { return true; }

long read_bytes_at(int fd, char* data, std::size_t length, std::uint64_t offset) {
  ssize_t count;
  do {
    count = ::pread(fd, data, length, static_cast<off_t>(offset));
  } while (count < 0 && errno == EINTR);
  return static_cast<long>(count);
}

bool reserve_file_space(int fd, std::uint64_t length) {
#if defined(__linux__)
  if (::fallocate(fd, 0, 0, static_cast<off_t>(length)) == 0) return true;
  (void)::ftruncate(fd, 0);  // a refusal part way may have left it longer
#else
  (void)fd;
  (void)length;
#endif
  return false;
}

bool cut_file(int fd, std::uint64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)) == 0; }

bool find_file_position(int fd, std::uint64_t& position) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return false;
  position = static_cast<std::uint64_t>(at);
  return true;
}

seek_result seek_to(int fd, std::uint64_t offset) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0) return seek_result::positioned;
  return errno == ESPIPE ? seek_result::cannot_seek : seek_result::refused;
}

bool close_file(int fd) { return ::close(fd) == 0; }

int last_system_error() { return errno; }

void clear_system_error() { errno = 0; }

std::string describe_system_error(int error_code) { return std::strerror(error_code); }

bool is_folder(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_regular_file(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool find_regular_file_size(int fd, std::uint64_t& size) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool make_pages_present(void* start, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
  return ::madvise(start, length, MADV_POPULATE_WRITE) == 0;
#else
  (void)start;
  (void)length;
  return false;
#endif
}

bool names_existing_entry(const std::string& name) {
  struct stat status {};
  return ::lstat(name.c_str(), &status) == 0;
}

int duplicate_standard_stream(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, standard_error_fd + 1); }

bool are_same_file(int fd, int other_fd) {
  struct stat status {};
  struct stat other_status {};
  if (::fstat(fd, &status) != 0 || ::fstat(other_fd, &other_status) != 0) return false;
  return status.st_dev == other_status.st_dev && status.st_ino == other_status.st_ino;
}

bool names_same_file(int fd, const std::string& name) {
  struct stat open_status {};
  struct stat named_status {};
  if (::fstat(fd, &open_status) != 0) return false;
  if (::stat(name.c_str(), &named_status) != 0) return false;
  return open_status.st_dev == named_status.st_dev && open_status.st_ino == named_status.st_ino;
}

std::vector<std::string> get_arguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }
