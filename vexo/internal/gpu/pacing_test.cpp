// Presentation without a device: the buffer sizes a window's frames ask for, and the pacing of
// presents through a fake swap chain whose waitable object signals when the test says, with
// tasks and posted work run by hand and time on a fake clock: frame times in, waits and
// presents out.
#include "vexo/internal/gpu/pacing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexo::gpu {
namespace {

struct fakeObject : Waitable {
  int signals = 0;
  std::vector<std::chrono::nanoseconds> waits;  // the time-outs asked for
  bool Wait(std::chrono::nanoseconds timeout) override {
    waits.push_back(timeout);
    if (signals == 0) return false;
    --signals;
    return true;
  }
};

struct fakeChain : Presenter {
  std::vector<int> presents;  // sync intervals
  int flushes = 0;
  bool fail = false;
  base::Result<void> Present(int sync) override {
    presents.push_back(sync);
    if (fail) return base::Fail(base::NewError("d3d11: present failed: 0x887a0005"));
    return {};
  }
  void Flush() override { ++flushes; }
};

// One renderer's presentation: the gate over a fake object, tasks and posts queued.
struct rig {
  std::shared_ptr<fakeObject> object = std::make_shared<fakeObject>();
  fakeChain chain;
  Latency gate;
  std::shared_ptr<Pacer> pacer = std::make_shared<Pacer>(chain, gate);
  std::deque<std::function<void()>> tasks, posts;
  int wakes = 0;
  int refreshes = 0;

  explicit rig(bool withObject = true) {
    auto spawn = [this](std::function<void()> f) { tasks.push_back(std::move(f)); };
    gate.Reset(withObject ? object : nullptr, spawn);
    pacer->post = [this](std::function<void()> f) { posts.push_back(std::move(f)); };
    pacer->spawn = spawn;
    pacer->refreshWait = [this] { ++refreshes; };
  }
  ~rig() {
    // The gate waits for a task it started.
    runTasks();
    gate.Release();
  }
  void runTasks() {
    while (!tasks.empty()) {
      auto f = std::move(tasks.front());
      tasks.pop_front();
      f();
    }
  }
  void runPosts() {
    while (!posts.empty()) {
      auto f = std::move(posts.front());
      posts.pop_front();
      f();
    }
  }
  bool ready() {
    return pacer->Ready([this] { ++wakes; });
  }
  void frame(bool drawn = true, bool resized = false) {
    ASSERT_TRUE(pacer->Begin());
    ASSERT_TRUE(pacer->End(drawn, resized));
  }
};

TEST(Sizer, BuffersFollowTheWindowAndSettle) {
  using namespace std::chrono_literals;
  base::FakeClock clk;
  Sizer s{.Chain2 = true};
  auto t0 = clk.Now();
  struct row {
    std::chrono::milliseconds at;
    int64_t w, h;
    Fit::Kind what;
    int64_t bw, bh;
    int count;
    bool arm;
  };
  // The first frame exact; 810 x 600 oversized with 3 buffers; 1000 x 700 fits them; 1100 x
  // 700 does not; 400 ms after the change the buffers stay, at 600 ms they shrink.
  const row rows[] = {
      {0ms, 800, 600, Fit::Buffers, 800, 600, 2, false},
      {100ms, 810, 600, Fit::Buffers, 1076, 814, 3, true},
      {200ms, 1000, 700, Fit::Source, 1076, 814, 0, true},
      {300ms, 1100, 700, Fit::Buffers, 1439, 939, 3, true},
      {700ms, 1100, 700, Fit::None, 1439, 939, 0, false},
      {900ms, 1100, 700, Fit::Buffers, 1100, 700, 2, false},
      {1000ms, 1100, 700, Fit::None, 1100, 700, 0, false},
  };
  for (const row& r : rows) {
    Fit f = s.Next(r.w, r.h, t0 + r.at);
    SCOPED_TRACE(std::to_string(r.at.count()) + " ms");
    EXPECT_EQ(f.What, r.what);
    EXPECT_EQ(f.Arm, r.arm);
    EXPECT_EQ(s.BW, r.bw);
    EXPECT_EQ(s.BH, r.bh);
    if (f.What == Fit::Buffers) {
      EXPECT_EQ(f.BW, r.bw);
      EXPECT_EQ(f.BH, r.bh);
      EXPECT_EQ(f.Count, r.count);
    }
    EXPECT_EQ(s.W, r.w);
  }
  // The source size: the window's for a stretched window chain, the buffers' otherwise.
  Sizer grown{.Chain2 = true};
  grown.Next(800, 600, t0);
  grown.Next(810, 600, t0);
  EXPECT_EQ(grown.SourceSize(), (std::pair<int64_t, int64_t>{810, 600}));
  grown.Unscaled = true;
  EXPECT_EQ(grown.SourceSize(), (std::pair<int64_t, int64_t>{1076, 814}));
  grown.Composed = true;
  EXPECT_FALSE(grown.SetsSource());
}

TEST(Sizer, WithoutASourceSizeEveryChangeIsExact) {
  base::FakeClock clk;
  Sizer s;
  s.Next(800, 600, clk.Now());
  Fit f = s.Next(810, 600, clk.Now());
  EXPECT_EQ(f.What, Fit::Buffers);
  EXPECT_EQ(f.BW, 810);
  EXPECT_EQ(f.Count, 2);
  EXPECT_FALSE(f.Arm);
  EXPECT_FALSE(s.Resizing);
}

TEST(Pacer, WithoutAWaitableObjectEveryPresentIsAtOnce) {
  rig r(false);
  EXPECT_FALSE(r.gate.Has());
  r.frame();
  r.frame();
  EXPECT_EQ(r.chain.presents, (std::vector<int>{1, 1}));
  EXPECT_TRUE(r.ready());
  EXPECT_TRUE(r.tasks.empty());
}

TEST(Pacer, AClosedGateDefersThePresentUntilTheObjectSignals) {
  rig r;
  r.object->signals = 1;
  r.frame();
  EXPECT_EQ(r.chain.presents.size(), 1u);
  // The swap chain's queue is full: the frame waits, and the host with it.
  r.frame();
  EXPECT_EQ(r.chain.presents.size(), 1u);
  EXPECT_TRUE(r.pacer->pending);
  EXPECT_FALSE(r.ready());
  ASSERT_EQ(r.tasks.size(), 1u);
  r.object->signals = 1;
  r.runTasks();
  EXPECT_EQ(r.object->waits.back(), Latency::TaskWait);
  EXPECT_EQ(r.chain.presents.size(), 1u);  // only posted so far
  r.runPosts();
  EXPECT_EQ(r.chain.presents, (std::vector<int>{1, 1}));
  EXPECT_EQ(r.wakes, 1);
  EXPECT_TRUE(r.ready());
  // The present spent the task's signal without waiting again.
  EXPECT_EQ(r.object->waits.size(), 3u);
}

TEST(Pacer, APresentWaitsOneRefreshPeriodAtMostThenSkips) {
  rig r;
  r.pacer->period = 8ms;
  r.object->signals = 1;
  r.frame();
  // A size change presents at once, but the gate has no signal left: it waits one period, then
  // leaves the frame to the gate instead of holding the UI thread.
  r.frame(true, true);
  EXPECT_EQ(r.object->waits.back(), 8ms);
  EXPECT_EQ(r.chain.presents.size(), 1u);
  EXPECT_EQ(r.chain.flushes, 0);
  EXPECT_EQ(r.pacer->skipped, 1);
  EXPECT_TRUE(r.pacer->pending);
  // The task's wait lapses (no signal within 1000 ms): the next take does not wait again.
  r.runTasks();
  EXPECT_TRUE(r.gate.Lapsed());
  size_t waited = r.object->waits.size();
  r.runPosts();
  EXPECT_EQ(r.object->waits.size(), waited);
  EXPECT_EQ(r.chain.presents, (std::vector<int>{1, 1}));
  EXPECT_FALSE(r.gate.Lapsed());
  // With a signal the size change presents with sync 0 and waits for the compositor.
  r.object->signals = 1;
  r.frame(true, true);
  EXPECT_EQ(r.chain.presents.back(), 0);
  EXPECT_EQ(r.chain.flushes, 1);
}

TEST(Pacer, NothingDrawnWaitsForTheRefresh) {
  rig r;
  r.object->signals = 5;
  r.frame(false);
  EXPECT_TRUE(r.chain.presents.empty());
  EXPECT_TRUE(r.pacer->refreshing);
  EXPECT_FALSE(r.ready());
  // A second empty frame starts no second wait.
  r.frame(false);
  ASSERT_EQ(r.tasks.size(), 1u);
  r.runTasks();
  EXPECT_EQ(r.refreshes, 1);
  EXPECT_FALSE(r.ready());  // only posted
  r.runPosts();
  EXPECT_EQ(r.wakes, 1);
  EXPECT_TRUE(r.ready());
  // Without a post function nothing waits.
  r.pacer->post = nullptr;
  r.frame(false);
  EXPECT_TRUE(r.tasks.empty());
}

TEST(Pacer, AFailedDeferredPresentIsReturnedByTheNextFrame) {
  rig r;
  r.frame();  // no signal: deferred
  ASSERT_TRUE(r.pacer->pending);
  r.chain.fail = true;
  r.object->signals = 1;
  r.runTasks();
  r.runPosts();
  auto b = r.pacer->Begin();
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Message(), "d3d11: present failed: 0x887a0005");
  // Only once.
  EXPECT_TRUE(r.pacer->Begin());
  // An immediate failure is returned at once.
  r.object->signals = 1;
  auto e = r.pacer->End(true, false);
  ASSERT_FALSE(e);
}

TEST(Pacer, WorkPostedAfterReleaseDoesNothingAndKeepsItsOwner) {
  auto owner = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owner;
  {
    rig r;
    r.pacer->owner = owner;
    r.frame();  // deferred: the gate's task holds the owner through its posted work
    owner.reset();
    EXPECT_FALSE(watch.expired());
    r.object->signals = 1;
    r.runTasks();
    r.pacer->Release();
    r.gate.Release();
    r.runPosts();
    EXPECT_TRUE(r.chain.presents.empty());
    EXPECT_EQ(r.wakes, 0);
  }
  EXPECT_TRUE(watch.expired());
}

// A waitable object whose wait blocks until the test opens it.
struct blockingObject : Waitable {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false, entered = false;
  bool Wait(std::chrono::nanoseconds) override {
    std::unique_lock lock(mu);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    return true;
  }
  void waitEntered() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return entered; });
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

TEST(Latency, ReleaseWaitsForARunningTaskAndDropsItsCall) {
  auto object = std::make_shared<blockingObject>();
  Latency gate;
  std::thread task;
  gate.Reset(object, [&](std::function<void()> f) { task = std::thread(std::move(f)); });
  int called = 0;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> call = held;
  gate.WaitThen([&, held] { ++called; });
  held.reset();
  object->waitEntered();
  // A running task: take neither waits for it nor for the object.
  EXPECT_FALSE(gate.Take(1ms));
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    gate.Release();
    released = true;
  });
  // Release drops the call first (its captures go), then waits for the task.
  while (!call.expired()) std::this_thread::yield();
  EXPECT_FALSE(released);
  object->release();
  task.join();
  releaser.join();
  EXPECT_TRUE(released);
  EXPECT_EQ(called, 0);
  EXPECT_FALSE(gate.Has());
}

// The refresh wait on a fake clock: DwmFlush on a task of its own, the waiter on a thread.
struct refreshRig {
  base::FakeClock clk;
  std::mutex mu;
  std::condition_variable cv;
  bool flushing = false, shown = false, done = false;
  std::thread flusher, waiter;
  explicit refreshRig(bool blocks) {
    waiter = std::thread([this, blocks] {
      WaitRefresh(
          clk,
          [this, blocks] {
            std::unique_lock lock(mu);
            flushing = true;
            cv.notify_all();
            if (blocks) cv.wait(lock, [&] { return shown; });
          },
          [this](std::function<void()> f) { flusher = std::thread(std::move(f)); });
      std::lock_guard lock(mu);
      done = true;
    });
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return flushing; });
  }
  bool finished() {
    std::lock_guard lock(mu);
    return done;
  }
  void show() {
    std::lock_guard lock(mu);
    shown = true;
    cv.notify_all();
  }
  ~refreshRig() {
    show();
    if (waiter.joinable()) waiter.join();
    flusher.join();
  }
};

TEST(Refresh, AWaitLastsOneRefreshAtLeastAndAboutFourAtMost) {
  {
    // The compositor returns at once: the rest of 16.7 ms is slept.
    refreshRig r(false);
    // The waiter sets the rest of the wait from the time it read just before: time moves once
    // that timer is set (the late one, then the rest).
    while (r.clk.Made() < 2) std::this_thread::yield();
    r.clk.Advance(16ms);
    EXPECT_FALSE(r.finished());
    r.clk.Advance(1ms);
    r.waiter.join();
    EXPECT_TRUE(r.finished());
  }
  {
    // The compositor blocks: the wait ends at 66.7 ms, the flush later, unobserved.
    refreshRig r(true);
    while (r.clk.Pending() == 0) std::this_thread::yield();
    r.clk.Advance(66ms);
    EXPECT_FALSE(r.finished());
    r.clk.Advance(1ms);
    r.waiter.join();
    EXPECT_TRUE(r.finished());
  }
  {
    // Shown at 30 ms: no further sleep.
    refreshRig r(true);
    while (r.clk.Pending() == 0) std::this_thread::yield();
    r.clk.Advance(30ms);
    r.show();
    r.waiter.join();
    EXPECT_TRUE(r.finished());
    EXPECT_EQ(r.clk.Pending(), 0u);
  }
}

}  // namespace
}  // namespace vexo::gpu
