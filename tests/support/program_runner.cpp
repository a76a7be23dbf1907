#include "program_runner.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void become_program(const std::string& program, const std::vector<std::string>& arguments,
                                 const run_options& options, int input_fd, int output_fd) {
  if (options.close_standard_input) {
    ::close(STDIN_FILENO);
  } else {
    ::dup2(input_fd, STDIN_FILENO);
  }
  ::dup2(output_fd, STDOUT_FILENO);
  if (::chdir(options.working_folder.c_str()) != 0) ::_exit(127);
  if (options.file_size_limit >= 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

program_run run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const run_options& options) {
  // Standard input comes from a file, so a large input never blocks.
  char input_name[] = "/tmp/program-input-XXXXXX";
  const int input_fd = ::mkstemp(input_name);
  ::unlink(input_name);
  if (::write(input_fd, options.standard_input.data(), options.standard_input.size()) < 0) return {};
  ::lseek(input_fd, 0, SEEK_SET);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    become_program(program, arguments, options, input_fd, pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  ::close(input_fd);
  program_run run;
  char chunk[4096];
  ssize_t count;
  while ((count = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0) run.console.append(chunk, static_cast<std::size_t>(count));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
