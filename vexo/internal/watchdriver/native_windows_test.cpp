// What only the Windows watcher does: reads into a buffer of its own, which changes overflow, and a close that does not wait for reads the system never finishes.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "vexo/base/file.h"
#include "vexo/internal/watchdriver/watchdriver.h"

namespace vexo::watchdriver {
namespace {

TEST(WindowsWatch, ABurstThatOverflowsTheBufferAsksForARescanAndTheWatchGoesOn) {
  // Smaller than one record of the long names below, larger than one of a single letter.
  SetReadBufferBytesForTests(64);
  const std::string dir = base::MkdirTemp("", "overflow").value();
  std::mutex mu;
  std::condition_variable cv;
  int overflows = 0;
  bool after = false;
  auto w = NewNative([&](const platform::FileWatchNotice& n) {
    std::lock_guard lock(mu);
    if (n.Err && base::Is(*n.Err, ErrOverflow())) {
      EXPECT_EQ(n.Target, 0u);
      overflows++;
    }
    if (n.Target == 1 && n.Name.starts_with("z")) after = true;
    cv.notify_all();
  });
  ASSERT_TRUE(w);
  ASSERT_TRUE((*w)->Add({.ID = 1, .Path = dir, .Directory = true}));
  SetReadBufferBytesForTests(0);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(base::CreateExclusive(base::JoinPath(dir, "file-with-a-longish-name-" + std::to_string(i)), "x"));
  }
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return overflows > 0; }));
  }
  // A change made now may still be swallowed by a later overflow of the burst (the system drops
  // its whole queue then); that overflow asks for a rescan too. Whatever happens, a new change
  // comes through once the burst is spent.
  for (int k = 0; k < 20; ++k) {
    std::unique_lock lock(mu);
    if (after) break;
    const int seen = overflows;
    lock.unlock();
    ASSERT_TRUE(base::CreateExclusive(base::JoinPath(dir, "z" + std::to_string(k)), "x"));
    lock.lock();
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return after || overflows > seen; }));
  }
  {
    std::lock_guard lock(mu);
    EXPECT_TRUE(after);
  }
  (*w)->Close();
  (void)base::RemoveAll(dir);
}

}  // namespace
}  // namespace vexo::watchdriver
