/*
 * Each scope keeps one shared state, and Cancel, the parent's stop and the deadline's timer all
 * end it through the same step, where the first cause wins and the stop source then wakes waiters.
 * A child holds its parent's state and listens to its token, so an ending travels down but not up.
 * Err also reads the clock and can end the scope itself.
 */
#include "vexo/base/cancel.h"

#include <algorithm>
#include <atomic>
#include <functional>

namespace vexo::base {

Clock::Duration Deadline::Remaining() const {
  return std::max(at_ - clock_->Now(), Clock::Duration::zero());
}

namespace detail {

enum Cause : int { kRunning = 0, kCanceled = 1, kDeadline = 2 };

struct CancelState {
  std::stop_source source;
  std::optional<Deadline> deadline;
  std::atomic<int> cause{kRunning};
  std::shared_ptr<CancelState> parent;  // kept for its cause
  // Destroyed before the members above it; its destructor waits out a callback running on another
  // thread, so the raw pointer that newState captures stays valid.
  std::optional<std::stop_callback<std::function<void()>>> onParentStop;
  Timer timer;

  // Dropping the handle would leave the call pending on the clock.
  ~CancelState() { timer.Stop(); }

  // The cause is set before the stop, so whoever sees the stop also sees why.
  void finish(int c) {
    int running = kRunning;
    cause.compare_exchange_strong(running, c);
    source.request_stop();
  }
};

namespace {

std::shared_ptr<CancelState> newState(std::stop_token parentToken,
                                      std::shared_ptr<CancelState> parent,
                                      std::optional<Deadline> deadline) {
  auto s = std::make_shared<CancelState>();
  s->parent = std::move(parent);
  s->deadline = deadline;
  if (parentToken.stop_possible()) {
    CancelState* raw = s.get();
    // The parent must be set by now: if the token has already stopped, emplace runs this callback
    // at once. A bare token has no cause to pass on, so its stop counts as kCanceled.
    s->onParentStop.emplace(std::move(parentToken), [raw] {
      int c = raw->parent ? raw->parent->cause.load() : kRunning;
      raw->finish(c == kRunning ? kCanceled : c);
    });
  }
  if (deadline) {
    if (deadline->Expired()) {
      s->finish(kDeadline);
    } else {
      // The clock keeps the callback until it fires; a shared pointer in it would keep an
      // abandoned scope's state alive until then.
      std::weak_ptr<CancelState> weak = s;
      s->timer = deadline->GetClock().AfterFunc(deadline->At() - deadline->GetClock().Now(),
                                                [weak] {
                                                  if (auto st = weak.lock()) st->finish(kDeadline);
                                                });
    }
  }
  return s;
}

}  // namespace
}  // namespace detail

CancelScope::CancelScope() : CancelScope(std::stop_token(), std::nullopt) {}

CancelScope::CancelScope(Deadline deadline) : CancelScope(std::stop_token(), deadline) {}

CancelScope::CancelScope(std::stop_token parent, std::optional<Deadline> deadline)
    : s_(detail::newState(std::move(parent), nullptr, deadline)) {}

CancelScope CancelScope::Child(std::optional<Deadline> deadline) const {
  // With the parent due at 100 ms, a child asking for 1 h gets 100 ms, while one asking for 10 ms
  // keeps 10 ms.
  if (s_->deadline) {
    if (!deadline) {
      deadline = s_->deadline;
    } else if (&deadline->GetClock() != &s_->deadline->GetClock()) {
      fatal("base: a child scope's deadline is on another clock than its parent's");
    } else if (s_->deadline->At() < deadline->At()) {
      deadline = s_->deadline;
    }
  }
  return CancelScope(detail::newState(s_->source.get_token(), s_, deadline));
}

void CancelScope::Cancel() const { s_->finish(detail::kCanceled); }

Result<> CancelScope::Err() const {
  int c = s_->cause.load();
  if (c == detail::kRunning && s_->deadline && s_->deadline->Expired()) {
    s_->finish(detail::kDeadline);
    c = s_->cause.load();
  }
  if (c == detail::kRunning) return {};
  return Fail(c == detail::kDeadline ? ErrDeadlineExceeded : ErrCanceled);
}

std::stop_token CancelScope::Token() const { return s_->source.get_token(); }

std::optional<Deadline> CancelScope::GetDeadline() const { return s_->deadline; }

}  // namespace vexo::base
