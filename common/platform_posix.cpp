// The system layer on POSIX systems (see platform.h).
#include "platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int interruption_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int most_link_hops = 40;            // as the system's own limit on link chains
constexpr unsigned most_name_attempts = 100;  // names already taken before giving up
constexpr char temporary_prefix[] = ".partial-";
constexpr mode_t permission_bits = 07777;
constexpr mode_t new_file_mode = 0666;  // less the user's umask, as the system applies it

// The one piece of process-wide state. A signal handler receives nothing
// but the signal number, so the name of the temporary it must remove has to
// be stored where it can find it, beforehand and in a fixed buffer (the
// handler may neither allocate nor lock). It is set and cleared only while
// the interruption signals are blocked, so the handler never sees half a
// name.
char pending_temporary[PATH_MAX];
volatile std::sig_atomic_t temporary_pending = 0;

extern "C" void end_interrupted_run(int signal_number) {
  if (temporary_pending != 0) ::unlink(pending_temporary);
  // The handler was installed with SA_RESETHAND, so the signal, delivered
  // again once the handler returns, now takes its default action.
  ::raise(signal_number);
}

sigset_t interruption_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : interruption_signals) sigaddset(&set, signal_number);
  return set;
}

// Holds the interruption signals back while the stored name changes.
struct interruptions_blocked {
  sigset_t previous;
  interruptions_blocked() {
    const sigset_t set = interruption_set();
    sigprocmask(SIG_BLOCK, &set, &previous);
  }
  ~interruptions_blocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  interruptions_blocked(const interruptions_blocked&) = delete;
  interruptions_blocked& operator=(const interruptions_blocked&) = delete;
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

void install_interruption_handlers() {
  struct sigaction action {};
  action.sa_handler = end_interrupted_run;
  action.sa_mask = interruption_set();
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  for (const int signal_number : interruption_signals) {
    struct sigaction previous {};
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

// The folder part of name, "/" included; empty for a name in the current
// folder.
std::string folder_part(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

}  // namespace

void prepare_process() {
  open_closed_standard_descriptors();
  std::signal(SIGXFSZ, SIG_IGN);
  install_interruption_handlers();
}

output_kind find_output_kind(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return errno == ENOENT ? output_kind::missing : output_kind::other;
  // A regular file the caller may not write is opened in place too, and
  // refused there, as a read-only file always was.
  if (!S_ISREG(status.st_mode) || ::access(name.c_str(), W_OK) != 0) return output_kind::other;
  return output_kind::regular;
}

std::string follow_links(const std::string& name) {
  std::string current = name;
  for (int hop = 0; hop < most_link_hops; ++hop) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return current;
    const std::string link_text(target, static_cast<std::size_t>(length));
    current = link_text[0] == '/' ? link_text : folder_part(current) + link_text;
  }
  return current;
}

int create_temporary_beside(const std::string& final_name, std::string& temporary_name) {
  struct stat replaced {};
  const bool replaces = ::stat(final_name.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  const std::string stem = folder_part(final_name) + temporary_prefix + std::to_string(::getpid()) + "-";
  const interruptions_blocked blocked;
  for (unsigned attempt = 0; attempt < most_name_attempts; ++attempt) {
    temporary_name = stem + std::to_string(attempt);
    if (temporary_name.size() >= sizeof pending_temporary) return -1;
    const int fd = ::open(temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    if (replaces) ::fchmod(fd, replaced.st_mode & permission_bits);
    std::memcpy(pending_temporary, temporary_name.c_str(), temporary_name.size() + 1);
    temporary_pending = 1;
    return fd;
  }
  return -1;
}

bool replace_with_temporary(const std::string& temporary_name, const std::string& final_name) {
  const interruptions_blocked blocked;
  if (::rename(temporary_name.c_str(), final_name.c_str()) != 0) return false;
  temporary_pending = 0;
  return true;
}

void remove_temporary(const std::string& temporary_name) {
  const interruptions_blocked blocked;
  ::unlink(temporary_name.c_str());
  temporary_pending = 0;
}

void remove_pending_temporary() {
  const interruptions_blocked blocked;
  if (temporary_pending != 0) ::unlink(pending_temporary);
  temporary_pending = 0;
}

int open_for_reading(const std::string& name) { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); }

int create_for_writing(const std::string& name) {
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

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

seek_result seek_to(int fd, std::uint64_t offset) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0) return seek_result::positioned;
  return errno == ESPIPE ? seek_result::cannot_seek : seek_result::refused;
}

bool close_file(int fd) { return ::close(fd) == 0; }

int last_system_error() { return errno; }

void clear_system_error() { errno = 0; }

std::string describe_system_error(int error_code) { return std::strerror(error_code); }

bool names_existing_entry(const std::string& name) {
  struct stat status {};
  return ::lstat(name.c_str(), &status) == 0;
}

bool names_same_file(int fd, const std::string& name) {
  struct stat open_status {};
  struct stat named_status {};
  if (::fstat(fd, &open_status) != 0) return false;
  if (::stat(name.c_str(), &named_status) != 0) return false;
  return open_status.st_dev == named_status.st_dev && open_status.st_ino == named_status.st_ino;
}

std::vector<std::string> get_arguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }
