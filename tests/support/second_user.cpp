/*
 * Adds a system user and lends its identity to child processes, while the test process itself
 * stays root. Construction leaves either made with uid and gid set, or a reason; check made first,
 * since the ids are otherwise 0, which is root. act switches user in a forked child, and
 * options_in hands the same ids to the program runner.
 */
#include "second_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// Up to 100 tries with 50 ms pauses wait about five seconds in all before giving up.
constexpr int most_attempts = 100;
constexpr auto attempt_pause = std::chrono::milliseconds(50);

// Tests beside this one may hold the user database's lock for a moment.
bool run_until_done(const std::string& command) {
  for (int attempt = 0; attempt < most_attempts; ++attempt) {
    if (std::system(command.c_str()) == 0) return true;
    std::this_thread::sleep_for(attempt_pause);
  }
  return false;
}

}  // namespace

second_user::second_user() {
  if (::geteuid() != 0) {
    reason = "a second user needs root to make it";
    return;
  }
  // The process id keeps tests running side by side from choosing the same name.
  name = "hexout" + std::to_string(::getpid());
  made = run_until_done("useradd --no-create-home --user-group --shell /usr/sbin/nologin " + name + " 2>/dev/null");
  const passwd* entry = made ? ::getpwnam(name.c_str()) : nullptr;
  if (entry == nullptr) {
    reason = "useradd could not make a second user";
    made = false;
    return;
  }
  uid = entry->pw_uid;
  gid = entry->pw_gid;
}

second_user::~second_user() {
  if (!copies_folder.empty()) std::filesystem::remove_all(copies_folder);
  if (made) run_until_done("userdel " + name + " 2>/dev/null");
}

// The access check runs inside act, because root's own answer would say nothing about this user.
// If no copy can be made, the original path comes back.
std::string second_user::reachable(const std::string& program) {
  if (act([&program] { return ::access(program.c_str(), X_OK) == 0; })) return program;
  if (copies_folder.empty()) {
    char folder[] = "/tmp/second-user-XXXXXX";
    // mkdtemp makes a folder only its owner can enter, so it is opened to others.
    if (::mkdtemp(folder) == nullptr || ::chmod(folder, 0755) != 0) return program;
    copies_folder = folder;
  }
  const std::string copy = copies_folder + "/" + std::filesystem::path(program).filename().string();
  std::error_code failed;
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing, failed);
  return failed ? program : copy;
}

// what runs in a copy of the process: its result returns only as the exit status, and changes it
// makes to memory are lost. _exit skips the cleanup that belongs to the parent.
bool second_user::act(const std::function<bool()>& what) const {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool became = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
    ::_exit(became && what() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

run_options second_user::options_in(const std::string& working_folder) const {
  run_options options = in_folder(working_folder);
  options.user_id = static_cast<long>(uid);
  options.group_id = static_cast<long>(gid);
  return options;
}
