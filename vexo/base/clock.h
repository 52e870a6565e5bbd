// Time for the toolkit: every "now" and every timer comes from a Clock handed in, so that
// code reads the real SystemClock() in the program and a FakeClock that tests move by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vexo::base {

// The time line of Clock::Now: monotonic nanoseconds from an arbitrary origin. It is only a
// type: the current time is always asked of a Clock.
struct MonoClock {
  using rep = int64_t;
  using period = std::nano;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<MonoClock>;
  static constexpr bool is_steady = true;
};

namespace detail {
class TimerQueue;
class FakeTimerQueue;
struct TimerState;
}  // namespace detail

class Timer;

class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using Time = MonoClock::time_point;

  virtual ~Clock() = default;

  // Monotonic time: never goes back, unaffected by changes of the wall clock.
  virtual Time Now() const = 0;
  // Calendar time, for time stamps that are shown or stored.
  virtual std::chrono::system_clock::time_point WallNow() const = 0;

  // Calls fn once, d from now (as soon as possible when d <= 0). Where it runs depends on the
  // clock: the real clock runs it on its timer thread, so callbacks are short and post work
  // that belongs to the UI thread there themselves; the fake clock runs it inside Advance.
  virtual Timer AfterFunc(Duration d, std::function<void()> fn) = 0;

  Duration Since(Time t) const { return Now() - t; }
};

// A pending call made by Clock::AfterFunc. Copies refer to the same timer; dropping every
// handle does not stop it. A handle may outlive its clock (then it does nothing).
class Timer {
 public:
  // No timer: Stop returns false and Reset is a programming error.
  Timer() = default;

  // Prevents the call if it has not begun. True when this call stopped a pending timer; false
  // when it had already fired or been stopped. Does not wait for a call that is running.
  bool Stop();

  // Makes the call due d from now, whether the timer is pending, has fired or was stopped.
  // True when it was pending.
  bool Reset(Clock::Duration d);

 private:
  friend class detail::TimerQueue;
  explicit Timer(std::shared_ptr<detail::TimerState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::TimerState> state_;
};

// The real clock: steady and system time, timers on one shared thread that waits on a
// condition variable for the earliest deadline. Lives for the whole process.
Clock& SystemClock();

// A clock for tests: time moves only by Advance, and due timers run synchronously inside it.
class FakeClock final : public Clock {
 public:
  // Now() starts one hour into its time line (so zero is never a current time) and WallNow()
  // at 2024-01-02 03:04:05 UTC.
  FakeClock();
  explicit FakeClock(std::chrono::system_clock::time_point wallStart);
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  Time Now() const override;
  std::chrono::system_clock::time_point WallNow() const override;
  Timer AfterFunc(Duration d, std::function<void()> fn) override;

  // Moves time forward by d (d >= 0), running every timer that falls due, in deadline order and
  // for equal deadlines in creation order. While a callback runs, Now() is its deadline; timers
  // that callbacks set or reset run too when they fall due within d.
  void Advance(Duration d);

  // The number of pending timers.
  size_t Pending() const;
  // The number of timers made so far, each counted once it is pending: a test on another
  // thread moves time once the timer it means to fire is set.
  size_t Made() const { return made_.load(std::memory_order_acquire); }

 private:
  std::shared_ptr<detail::FakeTimerQueue> q_;
  std::atomic<size_t> made_{0};
  Time start_;
  std::chrono::system_clock::time_point wallStart_;
};

}  // namespace vexo::base
