// The session lock between processes: a running instance's folder is never claimed, and it is
// claimed as soon as that instance is gone, however it ended.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "vexo/base/scope.h"
#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

TEST(RecoveryProcessTest, ALiveInstanceIsNeverClaimed) {
  std::string dir = base::MkdirTemp("", "vexo-document-instances-").value();
  pid_t pid = -1;
  base::ScopeExit cleanup([&] {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    (void)base::RemoveAll(dir);
  });
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(fds[0]);
    testing::textKind first(dir);
    auto d = first.docs->New();
    d->Set("work of the first instance");
    d->backup();
    char ok = 1;
    if (::write(fds[1], &ok, 1) != 1) _exit(2);
    for (;;) ::pause();
  }
  ::close(fds[1]);
  char ok = 0;
  ASSERT_EQ(::read(fds[0], &ok, 1), 1);
  ::close(fds[0]);
  {
    testing::textKind second(dir);
    second.host.Launch();
    ASSERT_EQ(second.docs->List().size(), 1u);
    EXPECT_EQ(second.docs->List()[0]->Content(), "");  // its own untitled document only
  }
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  pid = -1;
  testing::textKind third(dir);
  third.host.Launch();
  ASSERT_EQ(third.docs->List().size(), 1u);
  EXPECT_EQ(third.docs->List()[0]->Content(), "work of the first instance");
}

}  // namespace
}  // namespace vexo::document
