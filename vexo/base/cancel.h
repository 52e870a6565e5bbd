// Cancellation and deadlines: std::stop_token underneath, deadlines on an injectable Clock,
// and a condition-variable wait that also ends on cancellation.
#pragma once

#include <condition_variable>
#include <memory>
#include <optional>
#include <stop_token>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"

namespace vexo::base {

// The error of work that was cancelled.
inline const Error& ErrCanceled = NewSentinel("vexo: operation canceled");
// The error of work whose deadline passed.
inline const Error& ErrDeadlineExceeded = NewSentinel("vexo: deadline exceeded");

// A point in time on a clock, which must outlive the deadline.
class Deadline {
 public:
  Deadline(Clock& clock, Clock::Time at) : clock_(&clock), at_(at) {}
  static Deadline After(Clock& clock, Clock::Duration d) { return {clock, clock.Now() + d}; }

  Clock& GetClock() const { return *clock_; }
  Clock::Time At() const { return at_; }
  bool Expired() const { return clock_->Now() >= at_; }
  // Time left; zero once expired.
  Clock::Duration Remaining() const;

 private:
  Clock* clock_;
  Clock::Time at_;
};

namespace detail {
struct CancelState;
}

// A handle to one cancellable piece of work: a stop source, an optional deadline and the
// cause that ended it. Copies share the same state, so a copy handed to a task sees Cancel.
class CancelScope {
 public:
  // Ends only by Cancel.
  CancelScope();
  // Ends by Cancel or when the deadline passes.
  explicit CancelScope(Deadline deadline);
  // Ends by Cancel, when parent stops (as ErrCanceled) or when the deadline passes.
  explicit CancelScope(std::stop_token parent, std::optional<Deadline> deadline = std::nullopt);

  // A scope inside this one: it ends when this one does, with the same cause, by its own
  // Cancel (which leaves this one running), and at the earlier of the two deadlines. Both
  // deadlines must be on the same clock.
  CancelScope Child(std::optional<Deadline> deadline = std::nullopt) const;

  void Cancel() const;

  // Success while the work may go on, else ErrCanceled or ErrDeadlineExceeded: the first
  // cause stays. Reads the clock, so an expired deadline counts even before its timer fires.
  Result<> Err() const;
  bool Cancelled() const { return !Err(); }

  // Stops on Cancel, on the parent's stop and when the deadline's timer fires.
  std::stop_token Token() const;
  std::optional<Deadline> GetDeadline() const;

 private:
  explicit CancelScope(std::shared_ptr<detail::CancelState> s) : s_(std::move(s)) {}
  std::shared_ptr<detail::CancelState> s_;
};

// Waits on cv, whose mutex lock holds, until pred() is true (success) or scope ends (its
// error). Wakes on notifications, on Cancel and when the deadline's timer fires.
template <typename Lock, typename Pred>
Result<> Wait(std::condition_variable_any& cv, Lock& lock, const CancelScope& scope, Pred pred) {
  if (cv.wait(lock, scope.Token(), std::move(pred))) return {};
  if (auto err = scope.Err(); !err) return err;
  return Fail(ErrCanceled);  // the token was stopped by someone else
}

}  // namespace vexo::base
