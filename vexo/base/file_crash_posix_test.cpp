// A writer killed at random moments never leaves a damaged or missing file: child processes
// save alternating contents over their targets again and again and are killed with SIGKILL;
// after each kill every target must hold exactly one complete save, the last one its child
// reported done or the one it was finishing.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/scope.h"

namespace vexo::base {
namespace {

constexpr size_t kBody = 200 * 1024;
constexpr int kMinSaves = 1000;
constexpr int kMinKills = 200;
// Kills land on average after this many saves of a child.
constexpr int kSavesPerChild = 4;
constexpr int kWriters = 6;

std::string header(uint64_t seq) {
  return fmt::format("vexo crash test seq={} fill={} size={}\n", seq, seq % 2 ? 'B' : 'A', kBody);
}

// The sequence number of a complete save, or nothing when content is not exactly one.
std::optional<uint64_t> parseSave(std::string_view content) {
  constexpr std::string_view prefix = "vexo crash test seq=";
  if (!content.starts_with(prefix)) return std::nullopt;
  uint64_t seq = 0;
  auto [end, ec] = std::from_chars(content.data() + prefix.size(),
                                   content.data() + content.size(), seq);
  if (ec != std::errc()) return std::nullopt;
  std::string h = header(seq);
  if (content != h + std::string(kBody, seq % 2 ? 'B' : 'A') + "\nend\n") return std::nullopt;
  return seq;
}

// The child: saves seq, seq+1, … until killed, reporting each finished save on the pipe.
// Every fourth save goes through the streaming writer in pieces.
[[noreturn]] void saveForever(const std::string& target, uint64_t seq, int ackFd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (;; ++seq) {
    char fill = seq % 2 ? 'B' : 'A';
    Result<> r;
    if (seq % 4 == 0) {
      auto w = NewAtomicWriter(target);
      if (!w) _exit(2);
      r = (*w)->Write(header(seq));
      std::string piece(kBody / 8, fill);
      for (int i = 0; r && i < 8; ++i) r = (*w)->Write(piece);
      if (r) r = (*w)->Write("\nend\n");
      if (r) r = (*w)->Commit();
    } else {
      r = WriteFileAtomic(target, header(seq) + std::string(kBody, fill) + "\nend\n");
    }
    if (!r) {
      std::fprintf(stderr, "child: %s\n", r.error().Message().c_str());
      _exit(3);
    }
    if (::write(ackFd, &seq, sizeof seq) != sizeof seq) _exit(4);
  }
}

// The target of one writer, and what it is known to hold.
struct Writer {
  std::string target;
  uint64_t shown = 0;  // the save the target holds (0: none yet)
  uint64_t first = 0;  // the first save of the current child
  pid_t pid = -1;
  int ackFd = -1;
};

TEST(FileCrash, KilledWritersLeaveOneCompleteSave) {
  std::string dir = MkdirTemp("", "vexo-crash-test-").value();
  uint64_t seed = std::random_device{}();
  std::mt19937_64 rng(seed);
  SCOPED_TRACE(fmt::format("seed {}", seed));

  // Several writers share the folder: saving is bound by the disk's flush latency, which
  // parallel writers share, and their temporary names must not collide.
  std::vector<Writer> writers(kWriters);
  for (int i = 0; i < kWriters; ++i) writers[i].target = JoinPath(dir, fmt::format("canvas{}", i));
  // A failed assertion must not leave writers running.
  ScopeExit cleanup([&] {
    for (Writer& w : writers) {
      if (w.pid > 0) {
        ::kill(w.pid, SIGKILL);
        ::waitpid(w.pid, nullptr, 0);
      }
    }
    (void)RemoveAll(dir);
  });

  int saves = 0, kills = 0, rounds = 0, temporaries = 0;
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
  // Microseconds of a child's life per save, learnt as the test runs: the span of the random
  // delay.
  double perSave = 5000;
  double childMicros = 0;

  // Ends on counts, not on time: a loaded machine only makes saves slower, and a writer that
  // never finishes is caught by the test runner's timeout.
  while (saves < kMinSaves || kills < kMinKills) {
    ++rounds;
    auto born = std::chrono::steady_clock::now();
    for (Writer& w : writers) {
      int fds[2];
      ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
      w.first = w.shown + 1;
      w.pid = ::fork();
      ASSERT_GE(w.pid, 0);
      if (w.pid == 0) {
        ::close(fds[0]);
        saveForever(w.target, w.first, fds[1]);
      }
      ::close(fds[1]);
      w.ackFd = fds[0];
    }

    // Kill after a random number of saves of the first writer and a random part of one more
    // save, so that kills land in every step of a save whatever the machine's speed.
    std::uniform_int_distribution<int> savesBefore(0, 2 * kSavesPerChild - 1);
    std::uniform_int_distribution<long> delay(0, static_cast<long>(perSave));
    int wait = savesBefore(rng);
    std::vector<uint64_t> early;
    uint64_t seq = 0;
    while (static_cast<int>(early.size()) < wait &&
           ::read(writers[0].ackFd, &seq, sizeof seq) == sizeof seq) {
      early.push_back(seq);
    }
    long us = delay(rng);
    struct timespec ts{us / 1000000, (us % 1000000) * 1000};
    ::nanosleep(&ts, nullptr);
    for (Writer& w : writers) ASSERT_EQ(::kill(w.pid, SIGKILL), 0);
    int roundSaves = 0;
    for (Writer& w : writers) {
      int status = 0;
      ASSERT_EQ(::waitpid(w.pid, &status, 0), w.pid);
      w.pid = -1;
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
          << "the child ended by itself with status " << status;
      ++kills;

      std::vector<uint64_t> acked;
      if (&w == &writers[0]) acked.swap(early);
      while (::read(w.ackFd, &seq, sizeof seq) == sizeof seq) acked.push_back(seq);
      int acks = static_cast<int>(acked.size());
      for (int i = 0; i < acks; ++i) ASSERT_EQ(acked[i], w.first + i);
      ::close(w.ackFd);
      roundSaves += acks;

      auto content = ReadFile(w.target);
      if (!content) {
        // Missing is allowed only before the very first save finished.
        ASSERT_TRUE(Is(content.error(), ErrNotExist)) << content.error().Message();
        ASSERT_EQ(w.shown, 0u) << w.target << " vanished after save " << w.shown;
        ASSERT_EQ(acks, 0);
        continue;
      }
      std::optional<uint64_t> got = parseSave(*content);
      ASSERT_TRUE(got) << "damaged " << w.target << " after kill " << kills << ": "
                       << content->size() << " bytes, starting " << content->substr(0, 40);
      // The last reported save, or the next one whose rename happened before its report.
      uint64_t last = acks > 0 ? acked.back() : w.shown;
      ASSERT_TRUE(*got == last || *got == last + 1)
          << w.target << " holds save " << *got << " but the last finished save was " << last;
      w.shown = *got;
    }
    saves += roundSaves;
    childMicros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - born)
                       .count();
    if (saves > 0) perSave = childMicros * kWriters / saves;

    int removed = RemoveStaleTemporaries(dir).value();
    ASSERT_LE(removed, kWriters) << "a writer leaves at most one temporary file";
    temporaries += removed;
    std::vector<std::string> names = ReadDir(dir).value();
    for (const std::string& name : names) ASSERT_FALSE(IsWriteTemporary(name)) << name;
  }
  auto seconds = std::chrono::duration<double>(elapsed()).count();
  std::printf("crash test: %d saves, %d kills (%d rounds of %d writers), %d stray temporary "
              "files removed, %.1f s, %.1f ms per save and writer\n",
              saves, kills, rounds, kWriters, temporaries, seconds, perSave / 1000);
  RecordProperty("saves", saves);
  RecordProperty("kills", kills);
  RecordProperty("temporaries", temporaries);
  EXPECT_GE(saves, kMinSaves);
  EXPECT_GE(kills, kMinKills);
  EXPECT_GT(temporaries, 0) << "no kill landed inside a save";
}

}  // namespace
}  // namespace vexo::base
