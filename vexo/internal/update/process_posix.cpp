/*
 * Starts a program with posix_spawn without waiting for it, and gives the process id and an
 * immediate exit.
 */
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vexo/internal/update/install.h"

extern char** environ;

namespace vexo::update {

int64_t ProcessID() { return static_cast<int64_t>(getpid()); }

base::Result<> StartDetached(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  // The pointers borrow from program and args, which outlive the call; the list must end in a
  // null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets /dev/null as standard input, output and error, so it does not hold on to this
  // process's terminal or pipes.
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself; errno is not the place to look.
  if (rc != 0) return base::Fail(base::Errorf("vexo: starting {}: {}", program, std::strerror(rc)));
  return {};
}

void ExitNow(int status) { std::_Exit(status); }

}  // namespace vexo::update
