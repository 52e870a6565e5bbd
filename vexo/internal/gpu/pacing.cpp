/*
 * Sizes a swap chain's buffers for the window and decides when a drawn frame is presented. A drawn
 * frame goes from Pacer::End through the latency gate to the chain; if the gate is shut it stays
 * pending, and a background wait posts it back for another try. Latency shares its flags with that
 * background task under one mutex, while the pacer's own flags change only in direct calls and
 * posted work.
 */
#include "vexo/internal/gpu/pacing.h"

#include "vexo/base/task.h"

namespace vexo::gpu {

namespace {

void start(const Latency::Spawn& spawn, std::function<void()> task) {
  if (spawn) {
    spawn(std::move(task));
  } else {
    base::Go(std::move(task));
  }
}

// A flag that a task or a timer raises and one thread waits for.
struct latch {
  std::mutex mu;
  std::condition_variable cv;
  bool up = false;
  void raise() {
    std::lock_guard lock(mu);
    up = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu);
    // The predicate keeps a raise that came before the wait from being lost.
    cv.wait(lock, [&] { return up; });
  }
};

}  // namespace

void WaitRefresh(base::Clock& clock, std::function<void()> flush, const Latency::Spawn& spawn) {
  auto t0 = clock.Now();
  // Shared ownership, because the flush or the timer may still raise the latch after this function
  // has returned.
  auto shown = std::make_shared<latch>();
  start(spawn, [shown, flush = std::move(flush)] {
    flush();
    shown->raise();
  });
  base::Timer late = clock.AfterFunc(MaxRefresh, [shown] { shown->raise(); });
  shown->wait();
  late.Stop();
  auto spent = clock.Since(t0);
  if (spent >= MinRefresh) return;
  // A compositor that returns at once (occluded, or none) would let the host spin.
  auto rest = std::make_shared<latch>();
  // A flush done after 5 ms leaves about 11.7 ms to wait here.
  base::Timer t = clock.AfterFunc(MinRefresh - spent, [rest] { rest->raise(); });
  rest->wait();
}

Fit Sizer::Next(int64_t w, int64_t h, base::Clock::Time now) {
  auto exact = [&] {
    W = BW = w;
    H = BH = h;
    return Fit{.What = Fit::Buffers, .BW = w, .BH = h, .Count = 2};
  };
  if (!Made) {
    Made = true;
    Resizing = false;
    return exact();
  }
  if (w == W && h == H) {
    if (Resizing && now - ResizedAt >= SettleTime / 2) {
      Resizing = false;
      return exact();
    }
    return {};
  }
  // Without a source size, oversized buffers would show their spare pixels.
  if (!Chain2) return exact();
  ResizedAt = now;
  W = w;
  H = h;
  // Only an ongoing resize reuses the buffers. The first change from an exact size reallocates
  // even when shrinking: 800 x 600 to 790 x 600 gives 1051 x 814.
  if (Resizing && w <= BW && h <= BH) return {.What = Fit::Source, .Arm = true};
  Resizing = true;
  BW = w + w / 4 + 64;
  BH = h + h / 4 + 64;
  return {.What = Fit::Buffers, .BW = BW, .BH = BH, .Count = 3, .Arm = true};
}

void Latency::Reset(std::shared_ptr<Waitable> object, Spawn spawn) {
  // Must come before the lock, which Release takes itself, and before the swap, so that no task
  // still waits on the old object.
  Release();
  std::lock_guard lock(mu_);
  object_ = std::move(object);
  spawn_ = std::move(spawn);
  token_ = waiting_ = lapsed_ = false;
}

bool Latency::Ready() {
  if (!object_) return true;
  std::lock_guard lock(mu_);
  // Wait consumes the signal, so it is kept in token_ for the Take that follows.
  if (!token_ && !waiting_ && object_->Wait(0ns)) token_ = true;
  return token_;
}

void Latency::WaitThen(std::function<void()> then) {
  std::shared_ptr<Waitable> object;
  {
    std::lock_guard lock(mu_);
    then_ = std::move(then);
    // A task already running picks up the replaced then_ when its wait ends, so one task is
    // enough.
    if (waiting_ || !object_) return;
    waiting_ = true;
    object = object_;
  }
  start(spawn_, [this, object] {
    bool signalled = object->Wait(TaskWait);
    std::function<void()> then;
    {
      std::lock_guard lock(mu_);
      if (signalled) token_ = true;
      // A lapse lets one Take through without a signal, so an object that stays silent cannot hold
      // frames back forever.
      lapsed_ = !token_;
      waiting_ = false;
      then = std::move(then_);
      then_ = nullptr;
      done_.notify_all();
    }
    // Called outside the lock and from a local, as a waiting Release may already have returned.
    if (then) then();
  });
}

bool Latency::Take(std::chrono::nanoseconds most) {
  if (!object_) return true;
  std::lock_guard lock(mu_);
  if (waiting_) return false;
  if (token_ || lapsed_ || object_->Wait(most)) {
    token_ = lapsed_ = false;
    return true;
  }
  return false;
}

void Latency::Release() {
  std::unique_lock lock(mu_);
  then_ = nullptr;
  done_.wait(lock, [&] { return !waiting_; });
  object_.reset();
  token_ = false;
}

bool Latency::Waiting() {
  std::lock_guard lock(mu_);
  return waiting_;
}

bool Latency::Lapsed() {
  std::lock_guard lock(mu_);
  return lapsed_;
}

base::Result<void> Pacer::Begin() {
  if (pending) presentPending();
  if (failed_) {
    base::Error e = std::move(*failed_);
    failed_.reset();
    return base::Fail(std::move(e));
  }
  return {};
}

base::Result<void> Pacer::End(bool drawn, bool resized) {
  if (!drawn) {
    // Paces a host that keeps asking for frames by the display.
    if (!post || refreshing || !refreshWait) return {};
    refreshing = true;
    auto self = shared_from_this();
    auto task = [self, keep = owner.lock(), wait = refreshWait, p = post] {
      wait();
      p([self, keep] { self->refreshed(); });
    };
    start(spawn, std::move(task));
    return {};
  }
  if (resized) {
    // The new size and the window's new frame reach the screen together.
    auto r = present(0);
    if (!r) return base::Fail(r.error());
    // False means the present was skipped and is pending, so there is nothing to flush yet.
    if (*r) chain_.Flush();
    return {};
  }
  if (post && !gate_.Ready()) {
    pending = true;
    defer();
    return {};
  }
  auto r = present(1);
  if (!r) return base::Fail(r.error());
  return {};
}

base::Result<bool> Pacer::present(int sync) {
  // Take comes first so that a signal is spent even without post; in that case the present goes
  // ahead whatever the answer.
  if (!gate_.Take(period) && post) {
    // The UI thread waits one refresh period at most; the frame goes out when the gate opens.
    ++skipped;
    pending = true;
    defer();
    return false;
  }
  ++presents;
  TRY(chain_.Present(sync));
  return true;
}

void Pacer::defer() {
  auto self = shared_from_this();
  gate_.WaitThen([self, keep = owner.lock(), p = post] {
    p([self, keep] { self->presentPending(); });
  });
}

void Pacer::presentPending() {
  // Begin may have presented the frame before the posted call arrives, which then finds nothing
  // pending.
  if (!pending || released) return;
  pending = false;
  auto r = present(1);
  if (!r && !failed_) failed_ = r.error();
  // present sets pending again when it skips; the host then stays asleep until a later try.
  if (!pending) wakeUp();
}

void Pacer::refreshed() {
  if (!refreshing || released) return;
  refreshing = false;
  wakeUp();
}

void Pacer::wakeUp() {
  if (!wake_) return;
  // Moved out first, so that a wake calling Ready again can store a new one.
  auto w = std::move(wake_);
  wake_ = nullptr;
  w();
}

bool Pacer::Ready(std::function<void()> wake) {
  if (!pending && !refreshing) return true;
  wake_ = std::move(wake);
  return false;
}

void Pacer::Release() {
  released = true;
  pending = refreshing = false;
  wake_ = nullptr;
}

}  // namespace vexo::gpu
