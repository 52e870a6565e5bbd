/*
 * Exercises the Linux watcher on real files and the kernel's real queue: how the watch limit is
 * reported, several targets on one descriptor, and a queue that overflows. Collector stores
 * notices under a mutex and can block the callback to stall delivery. It is declared before the
 * watcher in each test that uses it, so it outlives the callback that points to it.
 */
#include "vexo/internal/watchdriver/inotify.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "vexo/base/file.h"

namespace vexo::watchdriver {
namespace {

using platform::FileWatchNotice;

// Calls the mapping directly, so no real limit has to be used up.
TEST(Inotify, WatchLimitIsReportedAsSuch) {
  auto e = detail::inotifyAddError(ENOSPC, "/w");
  EXPECT_TRUE(base::Is(e, ErrWatchLimit()));
  EXPECT_EQ(e.Message(), "watch /w: inotify watch limit reached; raise fs.inotify.max_user_watches");
  auto other = detail::inotifyAddError(ENOENT, "/w");
  EXPECT_FALSE(base::Is(other, ErrWatchLimit()));
  EXPECT_TRUE(base::Is(other, base::ErrNotExist));
}

struct Collector {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<FileWatchNotice> got;
  bool held = false;  // while set, the driver thread waits in the callback
  Notify fn() {
    return [this](const FileWatchNotice& n) {
      std::unique_lock lock(mu);
      // Waiting releases mu, so the test can still lock it to clear held.
      cv.wait(lock, [&] { return !held; });
      got.push_back(n);
      // Wakes waitFor, which shares this condition variable with a held callback.
      cv.notify_all();
    };
  }
  template <typename P>
  bool waitFor(P pred) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(30), [&] { return pred(got); });
  }
};

void touch(const std::string& p, std::string_view bytes) {
  FILE* f = std::fopen(p.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST(Inotify, HardLinksShareOneWatch) {
  auto dir = base::MkdirTemp("", "inotify").value();
  Collector c;
  auto w = NewNative(c.fn()).value();
  auto a = base::JoinPath(dir, "a"), b = base::JoinPath(dir, "b");
  touch(a, "x");
  ASSERT_TRUE(base::Link(a, b));
  ASSERT_TRUE(w->Add({.ID = 1, .Path = a}));
  ASSERT_TRUE(w->Add({.ID = 2, .Path = b}));
  // Written through b, but both names are one inode, so targets 1 and 2 must each get a change.
  touch(b, "y");
  auto both = [](const std::vector<FileWatchNotice>& got) {
    bool one = false, two = false;
    for (const auto& n : got) {
      one |= n.Target == 1 && n.Kind == 1;
      two |= n.Target == 2 && n.Kind == 1;
    }
    return one && two;
  };
  EXPECT_TRUE(c.waitFor(both));
  // Dropping one target keeps the shared watch for the other.
  w->Remove(1);
  ASSERT_TRUE(w->Add({.ID = 3, .Path = dir, .Directory = true}));  // after the removal
  {
    std::lock_guard lock(c.mu);
    // Target 2's notices from the first write would otherwise satisfy the wait below.
    c.got.clear();
  }
  touch(a, "z");
  EXPECT_TRUE(c.waitFor([](const auto& got) {
    for (const auto& n : got) {
      if (n.Target == 2 && n.Kind == 1) return true;
    }
    return false;
  }));
  w->Close();
  std::lock_guard lock(c.mu);
  for (const auto& n : c.got) EXPECT_NE(n.Target, 1u);
  (void)base::RemoveAll(dir);
}

TEST(Inotify, LostNoticesAreReportedAsOverflow) {
  auto dir = base::MkdirTemp("", "inotify").value();
  Collector c;
  auto w = NewNative(c.fn()).value();
  ASSERT_TRUE(w->Add({.ID = 1, .Path = dir, .Directory = true}));
  // Hold the driver in its callback so the kernel's queue (16384 events by default) fills.
  {
    std::lock_guard lock(c.mu);
    c.held = true;
  }
  // This write gives the driver a notice to deliver, and the callback then blocks on it.
  touch(base::JoinPath(dir, "first"), "x");
  int64_t limit = 16384;
  if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    long v = 0;
    if (std::fscanf(f, "%ld", &v) == 1 && v > 0) limit = v;
    std::fclose(f);
  }
  ASSERT_LE(limit, 1 << 20) << "queue too large to overflow in a test";
  auto p = base::JoinPath(dir, "churn");
  // Each round queues at least a creation and a removal. With a limit of 16384 that is 8208 rounds
  // and 16416 events or more, past what the queue holds.
  for (int64_t i = 0; i < limit / 2 + 16; ++i) {
    touch(p, "");
    ASSERT_TRUE(base::Remove(p));
  }
  {
    std::lock_guard lock(c.mu);
    c.held = false;
  }
  // The held callback waits without a deadline, so clearing held has to be followed by a wake-up.
  c.cv.notify_all();
  EXPECT_TRUE(c.waitFor([](const auto& got) {
    for (const auto& n : got) {
      if (n.Err && base::Is(*n.Err, ErrOverflow())) return true;
    }
    return false;
  }));
  w->Close();
  (void)base::RemoveAll(dir);
}

}  // namespace
}  // namespace vexo::watchdriver
