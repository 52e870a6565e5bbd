#include "vexo/base/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::base {
namespace {

using namespace std::chrono_literals;

TEST(FakeClock, MovesOnlyWhenAdvanced) {
  FakeClock clock;
  Clock::Time t0 = clock.Now();
  auto w0 = clock.WallNow();
  EXPECT_GT(t0.time_since_epoch(), 0ns);
  EXPECT_EQ(clock.Now(), t0);
  clock.Advance(1500ms);
  EXPECT_EQ(clock.Now() - t0, 1500ms);
  EXPECT_EQ(clock.WallNow() - w0, 1500ms);
  EXPECT_EQ(clock.Since(t0), 1500ms);
  EXPECT_EQ(CatchFatal([&] { clock.Advance(-1ns); }),
            "base: FakeClock advanced by a negative duration");
  EXPECT_EQ(clock.Now() - t0, 1500ms);
}

TEST(FakeClock, FiresDueTimersInDeadlineThenCreationOrder) {
  FakeClock clock;
  Clock::Time t0 = clock.Now();
  std::vector<std::string> fired;
  auto at = [&](Clock::Duration d, std::string name) {
    return clock.AfterFunc(d, [&, name, d] {
      // While a callback runs, the clock reads its deadline.
      EXPECT_EQ(clock.Now() - t0, std::max(d, Clock::Duration(0))) << name;
      fired.push_back(name);
    });
  };
  at(30ms, "c1");
  at(10ms, "a");
  at(30ms, "c2");
  at(-5ms, "now");
  at(20ms, "b");
  at(31ms, "late");
  at(30ms, "c3");
  clock.Advance(0ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"now"}));
  clock.Advance(30ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "a", "b", "c1", "c2", "c3"}));
  EXPECT_EQ(clock.Now() - t0, 30ms);
  EXPECT_EQ(clock.Pending(), 1u);
  clock.Advance(1ms);
  EXPECT_EQ(fired.back(), "late");
  EXPECT_EQ(clock.Pending(), 0u);
}

TEST(FakeClock, StopAndReset) {
  FakeClock clock;
  int a = 0, b = 0;
  Timer ta = clock.AfterFunc(10ms, [&] { ++a; });
  Timer tb = clock.AfterFunc(10ms, [&] { ++b; });
  Timer copy = ta;
  EXPECT_TRUE(copy.Stop());  // copies are the same timer
  EXPECT_FALSE(ta.Stop());
  EXPECT_TRUE(tb.Reset(50ms));  // pending: moved, not added
  clock.Advance(49ms);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  clock.Advance(1ms);
  EXPECT_EQ(b, 1);
  EXPECT_FALSE(tb.Stop());  // already fired
  EXPECT_FALSE(tb.Reset(5ms));  // fired: armed again
  EXPECT_FALSE(ta.Reset(5ms));  // stopped: armed again
  clock.Advance(1h);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(clock.Made(), 2u);  // resets arm the timers made, and make none

  Timer none;
  EXPECT_FALSE(none.Stop());
  EXPECT_EQ(CatchFatal([&] { none.Reset(1s); }),
            "base: Reset of a Timer that AfterFunc did not make");
}

TEST(FakeClock, CallbacksMayScheduleStopAndResetDuringAdvance) {
  FakeClock clock;
  Clock::Time t0 = clock.Now();
  std::vector<int64_t> ticks;  // milliseconds since t0
  Timer tick;
  // A periodic timer that re-arms itself: every period inside one Advance runs.
  tick = clock.AfterFunc(100ms, [&] {
    ticks.push_back((clock.Now() - t0) / 1ms);
    if (ticks.size() < 4) tick.Reset(100ms);
  });
  // A timer due together with a later tick is stopped by an earlier callback.
  bool victimRan = false;
  Timer victim = clock.AfterFunc(250ms, [&] { victimRan = true; });
  clock.AfterFunc(200ms, [&] { EXPECT_TRUE(victim.Stop()); });
  // A callback that sets a timer already due runs it in the same Advance, after itself.
  bool chained = false;
  clock.AfterFunc(50ms, [&] { clock.AfterFunc(0ms, [&] { chained = true; }); });
  clock.Advance(1s);
  EXPECT_EQ(ticks, (std::vector<int64_t>{100, 200, 300, 400}));
  EXPECT_FALSE(victimRan);
  EXPECT_TRUE(chained);
  EXPECT_EQ(clock.Now() - t0, 1s);
}

TEST(FakeClock, TimerHandlesOutliveTheClock) {
  Timer t;
  bool ran = false;
  {
    FakeClock clock;
    t = clock.AfterFunc(1s, [&] { ran = true; });
  }
  EXPECT_FALSE(t.Stop());
  EXPECT_FALSE(t.Reset(1s));
  EXPECT_FALSE(ran);
}

TEST(SystemClock, FiresOnItsTimerThread) {
  Clock& clock = SystemClock();
  Clock::Time t0 = clock.Now();
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int> fired;
  auto record = [&](int v) {
    return [&, v] {
      std::lock_guard lock(mu);
      fired.push_back(v);
      cv.notify_all();
    };
  };
  Timer far = clock.AfterFunc(1h, record(0));
  clock.AfterFunc(2ms, record(2));
  clock.AfterFunc(1ms, record(1));
  {
    std::unique_lock lock(mu);
    // A generous bound against a hang, not a timing check.
    ASSERT_TRUE(cv.wait_for(lock, 60s, [&] { return fired.size() >= 2; }));
    std::sort(fired.begin(), fired.end());
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
  }
  EXPECT_TRUE(far.Stop());
  EXPECT_GE(clock.Now(), t0);
}

}  // namespace
}  // namespace vexo::base
