// An autosaving document killed at random moments never leaves a torn or empty file: a child
// process opens the document, edits it so that it grows and lets its autosave timer write it,
// again and again, until the parent kills it with SIGKILL; the file must then hold exactly the
// last version the child reported written, or the one it was finishing.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <charconv>
#include <random>

#include "vexo/base/scope.h"
#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using namespace std::chrono_literals;

// Every save flushes the file and its folder to disk, some milliseconds each: 300 saves and
// 100 kills keep the test near ten seconds. The base file layer's own crash test runs its
// thousand saves on the same writing path.
constexpr int kMinSaves = 300;
constexpr int kMinKills = 100;

std::string version(uint64_t seq) {
  std::string body(2048 + (seq % 512) * 256, static_cast<char>('a' + seq % 26));
  return fmt::format("version {} size {}\n{}\nend\n", seq, body.size(), body);
}

std::optional<uint64_t> parseVersion(std::string_view content) {
  constexpr std::string_view prefix = "version ";
  if (!content.starts_with(prefix)) return std::nullopt;
  uint64_t seq = 0;
  auto [end, ec] = std::from_chars(content.data() + prefix.size(),
                                   content.data() + content.size(), seq);
  if (ec != std::errc() || content != version(seq)) return std::nullopt;
  return seq;
}

[[noreturn]] void autosaveForever(const std::string& dir, const std::string& target,
                                  uint64_t seq, int ackFd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  testing::textKind k(dir);
  auto d = k.docs->Open(target);
  if (!d) _exit(2);
  for (;; ++seq) {
    (*d)->Set(version(seq));
    k.host.clock.Advance(5s);  // the autosave timer fires and writes
    k.host.Drain();
    if ((*d)->IsEdited()) _exit(3);
    if (::write(ackFd, &seq, sizeof seq) != sizeof seq) _exit(4);
  }
}

TEST(DocumentCrash, KilledAutosavesLeaveOneCompleteVersion) {
  std::string dir = base::MkdirTemp("", "vexo-document-crash-").value();
  std::string target = base::JoinPath(dir, "canvas.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(target, version(0)));
  uint64_t seed = std::random_device{}();
  std::mt19937_64 rng(seed);
  SCOPED_TRACE(fmt::format("seed {}", seed));
  pid_t pid = -1;
  base::ScopeExit cleanup([&] {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    (void)base::RemoveAll(dir);
  });

  uint64_t shown = 0;
  int saves = 0, kills = 0;
  double perSave = 2000, childMicros = 0;
  while (saves < kMinSaves || kills < kMinKills) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    uint64_t first = shown + 1;
    auto born = std::chrono::steady_clock::now();
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      autosaveForever(dir, target, first, fds[1]);
    }
    ::close(fds[1]);
    // A random number of whole saves, then a random part of one more.
    std::uniform_int_distribution<int> before(0, 7);
    std::uniform_int_distribution<long> delay(0, static_cast<long>(perSave));
    std::vector<uint64_t> acked;
    uint64_t seq = 0;
    for (int n = before(rng); static_cast<int>(acked.size()) < n &&
                              ::read(fds[0], &seq, sizeof seq) == sizeof seq;) {
      acked.push_back(seq);
    }
    long us = delay(rng);
    struct timespec ts{us / 1000000, (us % 1000000) * 1000};
    ::nanosleep(&ts, nullptr);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    pid = -1;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with status " << status;
    ++kills;
    while (::read(fds[0], &seq, sizeof seq) == sizeof seq) acked.push_back(seq);
    ::close(fds[0]);
    for (size_t i = 0; i < acked.size(); ++i) ASSERT_EQ(acked[i], first + i);
    saves += static_cast<int>(acked.size());

    auto content = base::ReadFile(target);
    ASSERT_TRUE(content) << content.error().Message();
    auto got = parseVersion(*content);
    ASSERT_TRUE(got) << "torn file after kill " << kills << ": " << content->size()
                     << " bytes, starting " << content->substr(0, 30);
    uint64_t last = acked.empty() ? shown : acked.back();
    ASSERT_TRUE(*got == last || *got == last + 1)
        << "the file holds version " << *got << " but the last written was " << last;
    shown = *got;
    childMicros +=
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - born).count();
    if (saves > 0) perSave = childMicros / saves;
  }
  std::printf("document crash test: %d autosaves, %d kills\n", saves, kills);
  EXPECT_GE(saves, kMinSaves);
}

}  // namespace
}  // namespace vexo::document
