/*
 * Forks a child that turns into the program under test, while the parent keeps the read end of a
 * pipe for standard output and an unnamed file for standard error. start_program prepares the
 * descriptors and forks, wait_for_console may then read part of the output, and finish_program
 * drains the rest before it waits, since a child stuck on a full pipe would not end. Both readers
 * append to the same console string, so nothing read early is lost. A folder, file, user or execv
 * that fails in the child shows as exit status 127.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

// Runs in the child after the chdir, so relative file names resolve in the working folder.
void set_standard_descriptors(const run_options& options, int input_fd, int output_fd, int errors_fd) {
  if (!options.standard_input_file.empty()) {
    const int fd = ::open(options.standard_input_file.c_str(), O_RDONLY);
    if (fd < 0) ::_exit(127);
    input_fd = fd;
  }
  ::dup2(input_fd, STDIN_FILENO);
  if (!options.standard_output_file.empty()) {
    const int fd = ::open(options.standard_output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) ::_exit(127);
    output_fd = fd;
  }
  ::dup2(output_fd, STDOUT_FILENO);
  ::dup2(errors_fd, STDERR_FILENO);
  // Descriptors 0 to 2 now belong to the program, so a source is closed only when it lies above
  // them.
  if (input_fd > STDERR_FILENO) ::close(input_fd);
  if (output_fd > STDERR_FILENO) ::close(output_fd);
  if (errors_fd > STDERR_FILENO) ::close(errors_fd);
  if (options.close_standard_input) ::close(STDIN_FILENO);
  if (options.close_standard_output) ::close(STDOUT_FILENO);
  if (options.close_standard_error) ::close(STDERR_FILENO);
}

[[noreturn]] void become_program(const std::string& program, const std::vector<std::string>& arguments,
                                 const run_options& options, int input_fd, int output_fd, int errors_fd) {
  if (::chdir(options.working_folder.c_str()) != 0) ::_exit(127);
  // Every signal at its default and none blocked, as a shell starts a
  // program; no core file lands in the working folder.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    // The system lets no process change these two.
    if (signal_number != SIGKILL && signal_number != SIGSTOP) std::signal(signal_number, SIG_DFL);
  }
  // The blocked mask and ignored signals survive execv, so both have to be reset before it.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  // Soft and hard limit are equal, so an unprivileged program cannot raise it again. 0 is a real
  // limit; only a negative value means none.
  if (options.file_size_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.address_space_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                       static_cast<rlim_t>(options.address_space_limit)};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  // The pointers borrow from program and arguments, which live until execv replaces the process;
  // execv needs the null at the end.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  set_standard_descriptors(options, input_fd, output_fd, errors_fd);
  // Groups change before the user, because an ordinary user may no longer change them. The
  // redirection files are already open by now, with the test's own rights.
  if (options.user_id >= 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(options.group_id)) != 0 ||
        ::setuid(static_cast<uid_t>(options.user_id)) != 0) {
      ::_exit(127);
    }
  }
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

// Appends one read of the console; false at its end.
bool read_console_once(started_program& started) {
  char chunk[4096];
  const ssize_t count = ::read(started.console_fd, chunk, sizeof chunk);
  // A read gives 0 once every copy of the write end is closed; an error counts as the end too.
  if (count <= 0) return false;
  started.console.append(chunk, static_cast<std::size_t>(count));
  return true;
}

// A file of no name: the program writes its standard error there without
// ever blocking, and the test reads it once the program has ended.
int make_unnamed_file() {
  char name[] = "/tmp/program-errors-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) ::unlink(name);
  return fd;
}

// The child's descriptor shares this file offset and leaves it after the last byte written, hence
// the rewind.
std::string read_whole_file(int fd) {
  std::string bytes;
  char chunk[4096];
  ::lseek(fd, 0, SEEK_SET);
  ssize_t count;
  while ((count = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(count));
  return bytes;
}

}  // namespace

started_program start_program(const std::string& program, const std::vector<std::string>& arguments,
                              const run_options& options) {
  // Standard input comes from a file, so a large input never blocks; or
  // from a pipe filled before the program starts.
  int input_fd = -1;
  // Nobody reads before the fork, so input larger than the pipe's buffer would block here for
  // good.
  if (options.standard_input_is_pipe) {
    int input_pipe[2];
    if (::pipe(input_pipe) != 0) return {};
    if (::write(input_pipe[1], options.standard_input.data(), options.standard_input.size()) < 0) return {};
    ::close(input_pipe[1]);
    input_fd = input_pipe[0];
  } else {
    char input_name[] = "/tmp/program-input-XXXXXX";
    input_fd = ::mkstemp(input_name);
    ::unlink(input_name);
    if (::write(input_fd, options.standard_input.data(), options.standard_input.size()) < 0) return {};
    ::lseek(input_fd, 0, SEEK_SET);
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const int errors_fd = make_unnamed_file();
  if (errors_fd < 0) return {};
  // After the fork the parent drops its own write end; while that stayed open, read_console_once
  // would never see the end.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    become_program(program, arguments, options, input_fd, pipe_fds[1], errors_fd);
  }
  ::close(pipe_fds[1]);
  ::close(input_fd);
  started_program started;
  started.pid = child;
  started.console_fd = pipe_fds[0];
  started.errors_fd = errors_fd;
  return started;
}

// Searches what is already held before reading, and searches all of it, so text split between two
// chunks is still found.
bool wait_for_console(started_program& started, const std::string& text) {
  while (started.console.find(text) == std::string::npos) {
    if (!read_console_once(started)) return false;
  }
  return true;
}

program_run finish_program(started_program& started) {
  while (read_console_once(started)) {
  }
  ::close(started.console_fd);
  int status = 0;
  ::waitpid(started.pid, &status, 0);
  program_run run;
  run.console = started.console;
  run.errors = read_whole_file(started.errors_fd);
  ::close(started.errors_fd);
  // The status holds either an exit code or a signal: exit(3) gives 3 and 0, an end by SIGXFSZ
  // gives -1 and that signal's number.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

program_run run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const run_options& options) {
  started_program started = start_program(program, arguments, options);
  return finish_program(started);
}
