/*
 * Exercises the main loop against a headless back end, with the test's own thread as the UI
 * thread. Work is posted to the loop, the back end is pumped through Drain or Step, and its
 * dispatches call the loop's Drain, which runs the callbacks. Tests that block use a step wait of
 * an hour, so a lost signal or wake shows as a hang instead of being hidden by a timeout.
 */
#include "vexo/loop/loop.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"
#include "vexo/internal/headless/handlers.h"

namespace vexo::loop {
namespace {

// Wires back end, handler and loop together as an application would. The dispatch hook captures
// this, so the fixture must outlive any pumping of its back end; a test may replace the hook but
// must then call loop.Drain itself.
struct fixture {
  std::shared_ptr<headless::Backend> backend;
  std::shared_ptr<headless::RecordingAppHandler> handler =
      std::make_shared<headless::RecordingAppHandler>();
  MainLoop loop{[this]() -> platform::Backend& { return *backend; }};

  explicit fixture(headless::Options o = {}) : backend(headless::New(std::move(o))) {
    handler->OnDispatch = [this] { loop.Drain(); };
    EXPECT_TRUE(backend->Init(handler, {.Name = "Test"}));
  }
};

TEST(MainLoopTest, PostsFromAnotherThreadRunInOrderInOneDispatch) {
  fixture f;
  std::vector<int> ran;
  // Joined before anything is pumped, so both callbacks are queued when the first dispatch comes.
  // Only the first post signals, since the second finds the queue non-empty.
  std::thread([&] {
    EXPECT_TRUE(f.loop.Post([&] { ran.push_back(1); }));
    EXPECT_TRUE(f.loop.Post([&] { ran.push_back(2); }));
  }).join();
  std::vector<size_t> afterEachDispatch;
  f.handler->OnDispatch = [&] {
    f.loop.Drain();
    afterEachDispatch.push_back(ran.size());
  };
  f.backend->Drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  // The first dispatch ran both; the one the drain asked for while more remained finds none.
  EXPECT_EQ(afterEachDispatch, (std::vector<size_t>{2, 2}));
}

TEST(MainLoopTest, WhatACallbackPostsWaitsForTheNextDispatch) {
  // A producer that posts as fast as the UI thread runs it must not hold the thread in one
  // dispatch, away from input and frames.
  fixture f;
  int runs = 0;
  std::function<void()> again = [&] {
    if (++runs < 5) f.loop.Post(again);
  };
  f.loop.Post(again);
  // Drained directly, not through a dispatch: the callback posts itself again, but that copy lands
  // in the queue after this call took its one batch, so runs stays at 1.
  f.loop.Drain();
  EXPECT_EQ(runs, 1);
  int dispatches = 0;
  f.handler->OnDispatch = [&] {
    ++dispatches;
    f.loop.Drain();
  };
  f.backend->Drain();
  EXPECT_EQ(runs, 5);
  // The four remaining runs need a dispatch each. The bound is a minimum because a dispatch may
  // also find nothing to run.
  EXPECT_GE(dispatches, 4);
}

TEST(MainLoopTest, NestedPostsAndInlineOnMain) {
  fixture f;
  std::vector<std::string> ran;
  f.loop.Post([&] {
    ran.push_back("a");
    f.loop.Post([&] { ran.push_back("posted by a"); });
    f.loop.OnMain([&] { ran.push_back("inline in a"); });  // on the UI thread: at once
  });
  f.loop.Post([&] { ran.push_back("b"); });
  f.backend->Drain();
  // "a" and "b" are taken in one batch, so what "a" posts comes after "b", while OnMain on the UI
  // thread skips the queue.
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "inline in a", "b", "posted by a"}));
}

TEST(MainLoopTest, AwaitOnTheUIThreadLetsLaterCallbacksRun) {
  // Step would wait an hour without a message: only Wake can end the wait in time.
  fixture f({.StepWait = std::chrono::hours(1)});
  std::vector<std::string> ran;
  ResultChannel<int> box;
  std::thread closer;
  // Both callbacks belong to one batch. Before running this one, Drain signals for the other, so
  // the Step inside Await can dispatch a nested Drain that runs it.
  f.loop.Post([&] {
    ran.push_back("box opens");
    int answer = f.loop.Await(box);
    ran.push_back("box closed with " + std::to_string(answer));
  });
  f.loop.Post([&] {
    ran.push_back("queued behind the box");
    // The answer is sent only from the second callback, so Await could never return if waiting
    // held up the rest of the batch.
    closer = std::thread([&] { f.loop.Deliver(box, 7); });
  });
  f.backend->Drain();
  closer.join();
  EXPECT_EQ(ran, (std::vector<std::string>{"box opens", "queued behind the box",
                                           "box closed with 7"}));
}

TEST(MainLoopTest, OnMainFromAnotherThreadWaitsForTheLoop) {
  fixture f({.StepWait = std::chrono::hours(1)});
  std::atomic<bool> returned = false;
  // Needs no atomic: the callback that writes it runs inside Step, on the same thread that reads
  // it in the loop condition.
  bool ranOnUI = false;
  std::thread t([&] {
    int v = f.loop.OnMainValue([&] {
      ranOnUI = f.backend->IsMainThread();
      return 42;
    });
    EXPECT_EQ(v, 42);
    returned = true;
  });
  while (!ranOnUI) f.backend->Step();
  t.join();
  EXPECT_TRUE(returned);
}

TEST(MainLoopTest, AfterShutdownWorkIsRefused) {
  fixture f;
  std::vector<std::string> ran;
  f.loop.Post([&] {
    ran.push_back("queued");
    f.loop.Post([&] { ran.push_back("posted during shutdown"); });
  });
  // Shutdown drains until nothing is left and only then closes the loop, so the post made by the
  // first callback is still accepted and run.
  f.loop.Shutdown();
  EXPECT_EQ(ran, (std::vector<std::string>{"queued", "posted during shutdown"}));
  EXPECT_TRUE(f.loop.Stopped());
  EXPECT_FALSE(f.loop.Post([&] { ran.push_back("late"); }));
  // Away from the UI thread the refused post makes OnMain return without running or waiting, and
  // OnMainValue gives the zero value, 0 and not 5.
  std::thread([&] {
    f.loop.OnMain([&] { ran.push_back("late onMain"); });
    EXPECT_EQ(f.loop.OnMainValue([] { return 5; }), 0);
  }).join();
  // On the UI thread OnMain runs inline without asking whether the loop is closed, which makes
  // this the third and last entry.
  f.loop.OnMain([&] { ran.push_back("onMain on the UI thread"); });
  f.backend->Drain();
  EXPECT_EQ(ran.back(), "onMain on the UI thread");
  EXPECT_EQ(ran.size(), 3u);
}

TEST(MainLoopTest, OffMainRunsElsewhereWhileTheQueueKeepsRunning) {
  fixture f({.StepWait = std::chrono::hours(1)});
  // Without this OffMain would run its work inline, and the check for another thread would fail.
  f.loop.SetInitialized(true);
  std::vector<std::string> ran;
  f.loop.Post([&] {
    f.loop.OffMain([&] {
      EXPECT_FALSE(f.backend->IsMainThread());
      // Blocking work that needs the UI thread itself must not deadlock.
      f.loop.OnMain([&] { ran.push_back("from the worker"); });
    });
    ran.push_back("offMain returned");
  });
  f.backend->Drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"from the worker", "offMain returned"}));
  // Before the application is initialised it simply runs inline.
  fixture g;
  bool inline_ = false;
  g.loop.OffMain([&] { inline_ = g.backend->IsMainThread(); });
  EXPECT_TRUE(inline_);
}

TEST(MainLoopTest, EightPostingThreadsKeepOrderAndLoseNothing) {
  fixture f({.StepWait = std::chrono::hours(1)});
  constexpr int kThreads = 8, kPosts = 20000;
  // Each inner list is filled by callbacks on the UI thread alone, so the posting threads share no
  // unguarded data.
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> total = 0;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t) {
    ts.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        // t and i are captured by value because the callback runs after the loops have moved on.
        ASSERT_TRUE(f.loop.Post([&, t, i] {
          seen[t].push_back(i);
          ++total;
        }));
      }
    });
  }
  while (total < kThreads * kPosts) f.backend->Step();
  for (auto& t : ts) t.join();
  for (int t = 0; t < kThreads; ++t) {
    // Size and position together reveal lost, doubled or swapped callbacks of one thread. How the
    // threads interleave is left open.
    ASSERT_EQ(seen[t].size(), size_t(kPosts)) << "thread " << t;
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

}  // namespace
}  // namespace vexo::loop
