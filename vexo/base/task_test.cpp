/*
 * Drives the pools and WaitGroup through chosen interleavings, with latches instead of sleeps. A
 * latch holds the lone worker inside a task, so the test knows how full the queue is before it
 * offers more work. Results that tasks leave in plain vectors are read after Shutdown has joined
 * the workers. Tasks capture the test's locals by reference, so a test has to wait for its tasks
 * before it returns.
 */
#include "vexo/base/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/base/latch_test.h"

namespace vexo::base {
namespace {

using namespace std::chrono_literals;

// Waits for wg, giving up after a generous real-time bound so that a deadlock fails the test
// instead of hanging it.
bool waitBounded(WaitGroup& wg) { return wg.WaitFor(60s); }

// A wait of 0ns is a poll: it answers from the count as it stands, without blocking the test's
// thread.
TEST(WaitGroup, WaitForAnswersWhetherTheCountReachedZero) {
  WaitGroup wg;
  EXPECT_TRUE(wg.WaitFor(0ns));
  wg.Add(2);
  EXPECT_FALSE(wg.WaitFor(0ns));
  wg.Done();
  wg.Done();
  EXPECT_TRUE(wg.WaitFor(0ns));
}

TEST(TaskPool, BoundedQueueRunsInOrderAndRefusesWhenFull) {
  TaskPool pool(1, 2);
  base::testing::Latch gate(1);
  // Guards ran in case a task runs on the calling thread, the behaviour that "d" below is there to
  // rule out.
  std::mutex mu;
  std::vector<std::string> ran;
  auto record = [&](std::string name) {
    return [&, name] {
      std::lock_guard lock(mu);
      ran.push_back(name);
    };
  };
  base::testing::Latch started(1);
  ASSERT_TRUE(pool.Go([&] {
    started.count_down();
    gate.wait();
    record("a")();
  }));
  started.wait();  // the worker holds "a"; the queue is empty
  EXPECT_TRUE(pool.TryGo(record("b")));
  EXPECT_TRUE(pool.Go(record("c")));
  EXPECT_FALSE(pool.TryGo(record("x")));  // two waiting: full
  // A caller from outside waits for room instead of running the task itself.
  std::thread outside([&] { EXPECT_TRUE(pool.Go(record("d"))); });
  // Whether outside reaches Go before or after the gate opens, "d" joins the queue behind "b" and
  // "c", so the order is the same.
  gate.count_down();
  outside.join();
  pool.Shutdown();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(TaskPool, TaskCallingGoOnFullPoolRunsInline) {
  TaskPool pool(1, 1);
  std::vector<std::string> ran;  // one worker, and inline calls happen on it
  WaitGroup wg;
  wg.Add();
  ASSERT_TRUE(pool.Go([&] {
    // The only worker is busy with this task, so the first Go takes the single queue slot and its
    // function waits until the parent ends.
    EXPECT_TRUE(pool.Go([&] { ran.push_back("queued"); }));
    EXPECT_TRUE(pool.Go([&] { ran.push_back("inline"); }));  // queue full: runs here
    ran.push_back("parent");
    wg.Done();
  }));
  ASSERT_TRUE(waitBounded(wg));
  pool.Shutdown();
  EXPECT_EQ(ran, (std::vector<std::string>{"inline", "parent", "queued"}));
}

TEST(TaskPool, RecursiveFanOutNeverDeadlocks) {
  TaskPool pool(2, 2);
  WaitGroup wg;
  std::atomic<int> count{0};
  std::function<void(int)> spawn = [&](int depth) {
    count.fetch_add(1);
    if (depth > 0) {
      for (int i = 0; i < 2; ++i) {
        // Add comes before Go, and the parent's own Done after its spawn, so the count can't touch
        // zero while descendants are still to come. depth is copied because the queued task can
        // outlive this call.
        wg.Add();
        ASSERT_TRUE(pool.Go([&, depth] {
          spawn(depth - 1);
          wg.Done();
        }));
      }
    }
  };
  wg.Add();
  ASSERT_TRUE(pool.Go([&] {
    spawn(10);
    wg.Done();
  }));
  ASSERT_TRUE(waitBounded(wg));
  // Depth 10 with two children per call gives 1 + 2 + 4 + ... + 1024 = 2047 calls.
  EXPECT_EQ(count.load(), 2047);
}

TEST(TaskPool, ShutdownDrainsThenRefuses) {
  TaskPool pool(3, 64);
  std::atomic<int> done{0};
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(pool.Go([&] { done.fetch_add(1); }));
  pool.Shutdown();
  EXPECT_EQ(done.load(), 50);
  bool ran = false;
  EXPECT_FALSE(pool.Go([&] { ran = true; }));
  EXPECT_FALSE(pool.TryGo([&] { ran = true; }));
  EXPECT_FALSE(GoThen(pool, [] { return 1; }, [&](int) { ran = true; }));
  pool.Shutdown();  // again: nothing
  EXPECT_FALSE(ran);
}

TEST(TaskPool, CallerWaitingForRoomGetsTheTruthFromShutdown) {
  auto pool = std::make_unique<TaskPool>(1, 1);
  base::testing::Latch gate(1), started(1);
  ASSERT_TRUE(pool->Go([&] {
    started.count_down();
    gate.wait();
  }));
  started.wait();
  ASSERT_TRUE(pool->Go([] {}));  // queue now full
  std::atomic<bool> accepted{false}, ran{false};
  std::thread waiter([&] { accepted = pool->Go([&] { ran = true; }); });
  std::thread stopper([&] { pool->Shutdown(); });
  // Whichever wins, an accepted task runs in the drain and a refused one never does.
  gate.count_down();
  // Both threads use the pool, so they are joined before it is destroyed; after that no task can
  // change ran.
  waiter.join();
  stopper.join();
  pool.reset();
  EXPECT_EQ(ran.load(), accepted.load());
}

TEST(TaskPool, MisuseIsFatal) {
  EXPECT_EQ(CatchFatal([] { TaskPool p(0, 1); }), "base: TaskPool of 0 workers and 1 queued tasks");
  EXPECT_EQ(CatchFatal([] { TaskPool p(1, 0); }), "base: TaskPool of 1 workers and 0 queued tasks");
  TaskPool pool(1, 1);
  EXPECT_EQ(CatchFatal([&] { pool.Go(nullptr); }), "base: Go with an empty function");
  WaitGroup wg;
  EXPECT_EQ(CatchFatal([&] { wg.Done(); }), "base: WaitGroup count below zero");
}

TEST(DefaultPool, RunsWorkAndHandsBackResults) {
  int workers = DefaultPool().Workers();
  EXPECT_GE(workers, 2);
  EXPECT_LE(workers, 16);
  WaitGroup wg;
  std::atomic<int64_t> sum{0};
  for (int i = 1; i <= 100; ++i) {
    wg.Add();
    ASSERT_TRUE(GoThen(DefaultPool(), [i] { return int64_t{i} * i; }, [&](int64_t sq) {
      // The square is added before Done, so a count of zero means that the sum is whole: 100 * 101
      // * 201 / 6 = 338350.
      sum.fetch_add(sq);
      wg.Done();
    }));
  }
  std::atomic<int> sideEffect{0};
  wg.Add();
  ASSERT_TRUE(GoThen([&] { sideEffect = 7; }, [&] { wg.Done(); }));
  wg.Add();
  ASSERT_TRUE(Go([&] { wg.Done(); }));
  ASSERT_TRUE(waitBounded(wg));
  EXPECT_EQ(sum.load(), 338350);
  EXPECT_EQ(sideEffect.load(), 7);
}

TEST(WaitGroup, WaitReturnsFalseWhenStopped) {
  WaitGroup wg;
  wg.Add(2);
  std::stop_source src;
  // Stop is requested before the wait begins, so the call returns with the count still at 2.
  src.request_stop();
  EXPECT_FALSE(wg.Wait(src.get_token()));
  wg.Add(-2);
  EXPECT_TRUE(wg.Wait(std::stop_source().get_token()));
  wg.Wait();
}

}  // namespace
}  // namespace vexo::base
