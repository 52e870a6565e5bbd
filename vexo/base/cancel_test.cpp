#include "vexo/base/cancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vexo::base {
namespace {

using namespace std::chrono_literals;

// The error a scope reports, as its sentinel: nullptr while running.
const Error* causeOf(const CancelScope& s) {
  auto r = s.Err();
  if (r) return nullptr;
  if (Is(r.error(), ErrCanceled)) return &ErrCanceled;
  if (Is(r.error(), ErrDeadlineExceeded)) return &ErrDeadlineExceeded;
  ADD_FAILURE() << "unexpected error " << r.error().Message();
  return nullptr;
}

TEST(Deadline, ExpiresOnItsClock) {
  FakeClock clock;
  Deadline d = Deadline::After(clock, 100ms);
  EXPECT_EQ(d.At(), clock.Now() + 100ms);
  EXPECT_FALSE(d.Expired());
  clock.Advance(99ms);
  EXPECT_EQ(d.Remaining(), 1ms);
  EXPECT_FALSE(d.Expired());
  clock.Advance(1ms);
  EXPECT_TRUE(d.Expired());
  clock.Advance(1s);
  EXPECT_EQ(d.Remaining(), 0ms);
}

TEST(CancelScope, CancelStopsTokenAndReportsCanceled) {
  CancelScope s;
  EXPECT_TRUE(s.Err().has_value());
  EXPECT_FALSE(s.Cancelled());
  EXPECT_FALSE(s.GetDeadline().has_value());
  CancelScope copy = s;
  copy.Cancel();
  EXPECT_TRUE(s.Token().stop_requested());
  ASSERT_TRUE(s.Cancelled());
  EXPECT_EQ(s.Err().error().Message(), "vexo: operation canceled");
  EXPECT_EQ(causeOf(s), &ErrCanceled);
}

TEST(CancelScope, DeadlineStopsTokenAndFirstCauseStays) {
  FakeClock clock;
  CancelScope s(Deadline::After(clock, 50ms));
  clock.Advance(49ms);
  EXPECT_FALSE(s.Cancelled());
  EXPECT_FALSE(s.Token().stop_requested());
  clock.Advance(1ms);
  EXPECT_TRUE(s.Token().stop_requested());  // the deadline's timer fired
  EXPECT_EQ(causeOf(s), &ErrDeadlineExceeded);
  EXPECT_EQ(s.Err().error().Message(), "vexo: deadline exceeded");
  s.Cancel();
  EXPECT_EQ(causeOf(s), &ErrDeadlineExceeded);

  CancelScope early(Deadline::After(clock, 50ms));
  early.Cancel();
  clock.Advance(1s);
  EXPECT_EQ(causeOf(early), &ErrCanceled);

  // A deadline already past ends the scope at once, without waiting for a timer.
  CancelScope past(Deadline(clock, clock.Now() - 1ms));
  EXPECT_TRUE(past.Token().stop_requested());
  EXPECT_EQ(causeOf(past), &ErrDeadlineExceeded);
}

TEST(CancelScope, ExpiredDeadlineCountsBeforeItsTimerRuns) {
  // A clock whose time moves without running timers, like the real one between two wake-ups.
  struct Lagging : Clock {
    FakeClock inner;
    Clock::Duration skew{0};
    Time Now() const override { return inner.Now() + skew; }
    std::chrono::system_clock::time_point WallNow() const override { return inner.WallNow(); }
    Timer AfterFunc(Duration d, std::function<void()> fn) override {
      return inner.AfterFunc(d, std::move(fn));
    }
  } clock;
  CancelScope s(Deadline::After(clock, 10ms));
  clock.skew = 10ms;
  EXPECT_EQ(causeOf(s), &ErrDeadlineExceeded);
  EXPECT_TRUE(s.Token().stop_requested());
}

TEST(CancelScope, ChildrenFollowParents) {
  FakeClock clock;
  {
    CancelScope parent;
    CancelScope child = parent.Child();
    child.Cancel();
    EXPECT_FALSE(parent.Cancelled());
    CancelScope other = parent.Child();
    parent.Cancel();
    EXPECT_EQ(causeOf(other), &ErrCanceled);
    // A child of an ended scope starts ended.
    EXPECT_EQ(causeOf(parent.Child()), &ErrCanceled);
  }
  {
    // The earlier deadline rules, and the parent's expiry reaches the child as a deadline.
    CancelScope parent(Deadline::After(clock, 100ms));
    CancelScope longer = parent.Child(Deadline::After(clock, 1h));
    CancelScope shorter = parent.Child(Deadline::After(clock, 10ms));
    EXPECT_EQ(longer.GetDeadline()->At(), parent.GetDeadline()->At());
    clock.Advance(10ms);
    EXPECT_EQ(causeOf(shorter), &ErrDeadlineExceeded);
    EXPECT_EQ(causeOf(parent), nullptr);
    EXPECT_EQ(causeOf(longer), nullptr);
    clock.Advance(90ms);
    EXPECT_EQ(causeOf(parent), &ErrDeadlineExceeded);
    EXPECT_EQ(causeOf(longer), &ErrDeadlineExceeded);
  }
  {
    std::stop_source src;
    CancelScope s(src.get_token());
    CancelScope grandchild = s.Child().Child();
    src.request_stop();
    EXPECT_EQ(causeOf(s), &ErrCanceled);
    EXPECT_EQ(causeOf(grandchild), &ErrCanceled);
  }
  FakeClock other;
  CancelScope onOther(Deadline::After(other, 1s));
  EXPECT_EQ(CatchFatal([&] { (void)onOther.Child(Deadline::After(clock, 1s)); }),
            "base: a child scope's deadline is on another clock than its parent's");
}

TEST(CancelScope, EndedScopesLeaveNoTimersBehind) {
  FakeClock clock;
  {
    CancelScope s(Deadline::After(clock, 1h));
    CancelScope c = s.Child();
    EXPECT_EQ(clock.Pending(), 2u);
  }
  EXPECT_EQ(clock.Pending(), 0u);
}

TEST(Wait, EndsOnConditionCancelOrDeadline) {
  FakeClock clock;
  std::mutex mu;
  std::condition_variable_any cv;
  bool ready = false;

  // A waiter on its own thread, ended by `end` on this one. Whether the waiter is already
  // asleep or not yet waiting when `end` runs, the outcome is the same.
  auto waitWhile = [&](CancelScope s, auto end) {
    Result<> got = Fail(NewError("unset"));
    std::thread t([&] {
      std::unique_lock lock(mu);
      got = Wait(cv, lock, s, [&] { return ready; });
    });
    end(s);
    t.join();
    return got;
  };

  Result<> got = waitWhile(CancelScope(), [](CancelScope& s) { s.Cancel(); });
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), ErrCanceled));

  got = waitWhile(CancelScope(Deadline::After(clock, 5s)),
                  [&](CancelScope&) { clock.Advance(5s); });
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), ErrDeadlineExceeded));

  got = waitWhile(CancelScope(Deadline::After(clock, 5s)), [&](CancelScope&) {
    {
      std::lock_guard lock(mu);
      ready = true;
    }
    cv.notify_all();
  });
  EXPECT_TRUE(got.has_value());
}

// A cancel that runs the waiter's wake-up while the waiter, already awake, takes its stop
// callback down: the cross build's library semaphores once lost that hand-over and the
// waiter hung for ever. Many rounds, so that the two meet.
TEST(Wait, CancelRacingTheWakeUpNeverHangs) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::atomic<int> waiting{-1};
  constexpr int kRounds = 2000;
  std::vector<CancelScope> scopes(kRounds);
  std::thread waiter([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::unique_lock lock(mu);
      waiting.store(i);
      auto got = Wait(cv, lock, scopes[i], [] { return false; });
      EXPECT_FALSE(got);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    while (waiting.load() < i) std::this_thread::yield();
    scopes[i].Cancel();
  }
  waiter.join();
}

}  // namespace
}  // namespace vexo::base
