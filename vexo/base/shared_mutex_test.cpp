#include "vexo/base/shared_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace vexo::base {
namespace {

TEST(SharedMutex, TryLocksSeeWhoHoldsIt) {
  SharedMutex mu;
  {
    std::shared_lock a(mu);
    std::shared_lock b(mu, std::try_to_lock);
    EXPECT_TRUE(b.owns_lock());
    EXPECT_FALSE(mu.try_lock());
  }
  std::unique_lock w(mu);
  EXPECT_FALSE(mu.try_lock_shared());
  EXPECT_FALSE(mu.try_lock());
  w.unlock();
  EXPECT_TRUE(mu.try_lock_shared());
  mu.unlock_shared();
}

// A writer changes two plain words one after the other; a reader that ever sees them differ
// was let in beside the writer.
TEST(SharedMutex, ReadersNeverSeeAWriteHalfDone) {
  SharedMutex mu;
  long first = 0;
  long second = 0;
  std::atomic<bool> done = false;
  std::atomic<int> torn = 0;
  std::atomic<int> readers = 0;
  std::vector<std::jthread> threads;
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&] {
      ++readers;
      while (!done.load()) {
        {
          std::shared_lock lock(mu);
          long a = first;
          std::atomic_signal_fence(std::memory_order_seq_cst);
          long b = second;
          if (a != b) ++torn;
        }
        // A lock that lets readers in while a writer waits (glibc's) would otherwise keep the
        // writer out for minutes on two cores.
        std::this_thread::yield();
      }
    });
  }
  while (readers.load() < 4) std::this_thread::yield();
  for (int i = 0; i < 100000; ++i) {
    std::unique_lock lock(mu);
    ++first;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ++second;
  }
  done = true;
  threads.clear();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(first, 100000);
}

}  // namespace
}  // namespace vexo::base
