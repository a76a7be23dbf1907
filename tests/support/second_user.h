// A second user for one test, for what root cannot show (a file the user may
// not read, a folder the user may not write, what another user can reach):
// made with useradd where the test runs as root, removed afterwards. Where
// it cannot be made, reason says why.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "program_runner.h"

struct second_user {
  second_user();
  ~second_user();
  second_user(const second_user&) = delete;
  second_user& operator=(const second_user&) = delete;

  // Does what act does as this user, in a process of its own.
  bool act(const std::function<bool()>& what) const;
  // Options for a run of a program as this user in working_folder.
  run_options options_in(const std::string& working_folder) const;
  // The program, or, when this user cannot reach it (the build lies below
  // a folder closed to others, such as /root), a copy in a folder it can.
  std::string reachable(const std::string& program);

  std::string name;
  std::string reason;
  bool made = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string copies_folder;  // made for the copies of reachable, removed with the user
};
