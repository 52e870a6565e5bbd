/*
 * Timers wait in a map ordered by deadline and creation, shared by a real and a fake clock that
 * differ in how time passes and who runs the callbacks. Arming a timer puts it in the map; the
 * real clock's thread or the fake clock's Advance takes it out when due and calls it with the
 * mutex released. Handles and the map share each timer's state, while the state refers weakly to
 * its queue, so a handle can outlive the clock.
 */
#include "vexo/base/clock.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "vexo/base/error.h"

namespace vexo::base {

using Duration = Clock::Duration;
using Time = Clock::Time;

namespace detail {

struct TimerState {
  std::function<void()> fn;  // never changed after creation
  uint64_t id = 0;           // creation order, for equal deadlines
  std::weak_ptr<TimerQueue> queue;
  // Together with id this is the timer's key in the map, so both must change under the same lock.
  std::optional<Time> due;  // set while pending; guarded by the queue's mutex
};

// Pending timers of one clock, ordered by deadline and creation.
class TimerQueue : public std::enable_shared_from_this<TimerQueue> {
 public:
  virtual ~TimerQueue() = default;

  Timer add(Duration d, std::function<void()> fn) {
    if (!fn) fatal("base: AfterFunc with an empty function");
    auto s = std::make_shared<TimerState>();
    s->fn = std::move(fn);
    s->queue = weak_from_this();
    std::lock_guard lock(mu_);
    s->id = nextId_++;
    arm(s, d);
    return Timer(s);
  }

  bool stop(TimerState& s) {
    std::lock_guard lock(mu_);
    if (!s.due) return false;
    pending_.erase({*s.due, s.id});
    s.due.reset();
    return true;
  }

  // The id stays the same, so a timer set again keeps its creation rank among equal deadlines.
  bool reset(const std::shared_ptr<TimerState>& s, Duration d) {
    std::lock_guard lock(mu_);
    bool was = s->due.has_value();
    if (was) pending_.erase({*s->due, s->id});
    arm(s, d);
    return was;
  }

  size_t pending() const {
    std::lock_guard lock(mu_);
    return pending_.size();
  }

 protected:
  // With mu_ held.
  virtual Time nowLocked() const = 0;
  // The earliest deadline may have moved; with mu_ held.
  virtual void changed() {}

  // Takes out the earliest timer due at or before t; with mu_ held.
  std::optional<std::pair<std::shared_ptr<TimerState>, Time>> popDue(Time t) {
    if (pending_.empty() || pending_.begin()->first.first > t) return std::nullopt;
    auto node = pending_.extract(pending_.begin());
    // Cleared before the callback runs: from here Stop returns false, and the callback may Reset
    // its own timer.
    node.mapped()->due.reset();
    return std::pair{std::move(node.mapped()), node.key().first};
  }

  mutable std::mutex mu_;
  std::map<std::pair<Time, uint64_t>, std::shared_ptr<TimerState>> pending_;

 private:
  void arm(const std::shared_ptr<TimerState>& s, Duration d) {
    // A negative delay counts as zero, so the timer is due now and never in the past.
    Time due = nowLocked() + std::max(d, Duration::zero());
    s->due = due;
    // The map's own reference keeps a pending timer alive after its last handle is dropped.
    pending_.emplace(std::pair{due, s->id}, s);
    changed();
  }

  uint64_t nextId_ = 0;
};

class FakeTimerQueue final : public TimerQueue {
 public:
  explicit FakeTimerQueue(Time start) : now_(start) {}

  Time now() const {
    std::lock_guard lock(mu_);
    return now_;
  }

  void advance(Duration d) {
    if (d < Duration::zero()) fatal("base: FakeClock advanced by a negative duration");
    std::unique_lock lock(mu_);
    // The target is fixed before any callback runs. Advancing by 100 ms with a timer at 30 ms that
    // sets another 50 ms ahead also runs that one, at 80 ms; one set 80 ms ahead, due at 110 ms,
    // stays pending.
    Time target = now_ + d;
    while (auto due = popDue(target)) {
      // A callback may call Advance itself and move time beyond this deadline or the target;
      // taking the maximum keeps time from going back.
      now_ = std::max(now_, due->second);
      // Callbacks may read the clock or set and stop timers, which lock the same mutex.
      lock.unlock();
      due->first->fn();
      lock.lock();
    }
    now_ = std::max(now_, target);
  }

  void clear() {
    std::lock_guard lock(mu_);
    // Surviving handles still share these states, so they must agree with the emptied map.
    for (auto& [key, s] : pending_) s->due.reset();
    pending_.clear();
  }

 private:
  Time nowLocked() const override { return now_; }
  Time now_;
};

namespace {

Time steadyNow() {
  return Time(std::chrono::duration_cast<Duration>(
      std::chrono::steady_clock::now().time_since_epoch()));
}

class RealTimerQueue final : public TimerQueue {
 private:
  Time nowLocked() const override { return steadyNow(); }

  // Runs with the mutex held, so two first timers cannot both start the thread, and the new thread
  // blocks in run until arming is done.
  void changed() override {
    // The thread starts with the first timer and serves the process from then on.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
  }

  [[noreturn]] void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (pending_.empty()) {
        wake_.wait(lock);
        continue;
      }
      if (auto due = popDue(steadyNow())) {
        lock.unlock();
        due->first->fn();
        lock.lock();
        continue;
      }
      // A timer added during the wait may be earlier than this one; its notification ends the wait
      // and the loop picks the first deadline afresh. Spurious wake-ups are harmless for the same
      // reason.
      Time first = pending_.begin()->first.first;
      wake_.wait_until(lock, std::chrono::steady_clock::time_point(
                                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     first.time_since_epoch())));
    }
  }

  std::condition_variable wake_;
  std::thread thread_;
};

class RealClock final : public Clock {
 public:
  Time Now() const override { return steadyNow(); }
  std::chrono::system_clock::time_point WallNow() const override {
    return std::chrono::system_clock::now();
  }
  Timer AfterFunc(Duration d, std::function<void()> fn) override {
    return q_->add(d, std::move(fn));
  }

 private:
  std::shared_ptr<RealTimerQueue> q_ = std::make_shared<RealTimerQueue>();
};

}  // namespace
}  // namespace detail

bool Timer::Stop() {
  if (!state_) return false;
  // The lock fails once the clock's queue is gone, and the call then returns false.
  auto q = state_->queue.lock();
  return q && q->stop(*state_);
}

bool Timer::Reset(Clock::Duration d) {
  if (!state_) fatal("base: Reset of a Timer that AfterFunc did not make");
  auto q = state_->queue.lock();
  return q && q->reset(state_, d);
}

Clock& SystemClock() {
  // Never destroyed: its timer thread may be running a callback while the process exits.
  static auto* clock = new detail::RealClock();
  return *clock;
}

FakeClock::FakeClock()
    : FakeClock(std::chrono::sys_days(std::chrono::year(2024) / 1 / 2) + std::chrono::hours(3) +
                std::chrono::minutes(4) + std::chrono::seconds(5)) {}

FakeClock::FakeClock(std::chrono::system_clock::time_point wallStart)
    : q_(std::make_shared<detail::FakeTimerQueue>(Time(std::chrono::hours(1)))),
      start_(Time(std::chrono::hours(1))),
      wallStart_(wallStart) {}

// Calls still pending are dropped without running, which also releases what they captured.
FakeClock::~FakeClock() { q_->clear(); }

Time FakeClock::Now() const { return q_->now(); }

std::chrono::system_clock::time_point FakeClock::WallNow() const {
  // Wall time moves in step with the fake time: after Advance(5s), Now() is 1 h 5 s and this is
  // wallStart_ plus 5 s.
  return wallStart_ +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(Now() - start_);
}

Timer FakeClock::AfterFunc(Duration d, std::function<void()> fn) {
  Timer t = q_->add(d, std::move(fn));
  // Counted only after add has made the timer pending; the release pairs with the acquire in Made,
  // so a thread that sees the new count can rely on that.
  made_.fetch_add(1, std::memory_order_release);
  return t;
}

void FakeClock::Advance(Duration d) { q_->advance(d); }

size_t FakeClock::Pending() const { return q_->pending(); }

}  // namespace vexo::base
