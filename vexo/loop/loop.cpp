#include "vexo/loop/loop.h"

#include <thread>

#include "vexo/base/error.h"
#include "vexo/base/scope.h"
#include "vexo/loop/internal.h"

namespace vexo::loop {

MainLoop::MainLoop(std::function<platform::Backend&()> backend) : backend_(std::move(backend)) {}

bool MainLoop::Post(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  queue_.push_back(std::move(fn));
  // Only the post that makes the queue non-empty signals; Drain signals again while more remain.
  // Under the lock: once the UI thread has run the callback it may destroy the loop, so a
  // poster's last touch of it must be the unlock. The back end's Signal never calls back in.
  if (queue_.size() == 1) backend_().Signal();
  return true;
}

void MainLoop::Drain() {
  // This call consumed the back end's pending dispatch, if there was one.
  signalled_ = false;
  bool took = false;
  while (true) {
    // Callbacks move to the UI thread's own list a batch at a time, one lock per batch; a
    // nested drain (a callback waiting in Await) continues from the same list, so the order
    // holds. One batch a call: what was posted meanwhile signalled for itself and waits for the
    // next dispatch, so a producer as fast as the UI thread cannot keep input and frames out.
    if (taken_.empty()) {
      if (took) return;
      std::lock_guard lock(mu_);
      if (queue_.empty()) return;
      taken_.swap(queue_);
      took = true;
    }
    auto fn = std::move(taken_.front());
    taken_.pop_front();
    // One pending dispatch lets the rest run inside a nested wait, until a nested drain takes
    // it. Posts made meanwhile signal for themselves.
    if (!taken_.empty() && !signalled_) {
      signalled_ = true;
      backend_().Signal();
    }
    fn();
  }
}

bool MainLoop::Stopped() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void MainLoop::Shutdown() {
  while (true) {
    Drain();
    std::lock_guard lock(mu_);
    if (queue_.empty() && taken_.empty()) {
      closed_ = true;
      return;
    }
  }
}

bool MainLoop::IsMainThread() { return backend_().IsMainThread(); }

namespace {
struct doneSignal {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  void fire() {
    {
      std::lock_guard lock(mu);
      done = true;
    }
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return done; });
  }
};
}  // namespace

void MainLoop::OnMain(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  auto done = std::make_shared<doneSignal>();
  bool accepted = Post([&fn, done] {
    base::ScopeExit fire([&] { done->fire(); });
    fn();
  });
  if (accepted) done->wait();
}

void MainLoop::OffMain(const std::function<void()>& fn) {
  if (!IsMainThread() || !initialized_ || Stopped()) {
    fn();
    return;
  }
  ResultChannel<bool> ch;
  // A thread of its own, not the pool: pool workers may themselves be waiting for the UI thread.
  std::thread worker([&] {
    base::ScopeExit deliver([&] { Deliver(ch, true); });
    fn();
  });
  Await(ch);
  worker.join();
}

namespace {
struct processBackend {
  std::mutex mu;
  std::function<std::shared_ptr<platform::Backend>()> factory = detail::newBuildBackend;
  std::shared_ptr<platform::Backend> backend;
  std::atomic<platform::Backend*> ready = nullptr;
};
processBackend& theBackend() {
  static processBackend p;
  return p;
}
}  // namespace

platform::Backend& ProcessBackend() {
  auto& p = theBackend();
  if (auto* b = p.ready.load(std::memory_order_acquire)) return *b;
  // A lock rather than a once flag: the build's factory may stop through fatal(), which a test
  // intercepts, and a later call must be able to try again.
  std::lock_guard lock(p.mu);
  if (!p.backend) {
    auto b = p.factory();
    if (!b) base::fatal("vexo: the back-end factory made no back end");
    p.backend = std::move(b);
    p.ready.store(p.backend.get(), std::memory_order_release);
  }
  return *p.backend;
}

void SetNewBackend(std::function<std::shared_ptr<platform::Backend>()> factory) {
  auto& p = theBackend();
  std::lock_guard lock(p.mu);
  if (p.backend) base::fatal("vexo: SetNewBackend called after the back end was created");
  p.factory = std::move(factory);
}

MainLoop& Main() {
  static MainLoop m([]() -> platform::Backend& { return ProcessBackend(); });
  return m;
}

bool IsMainThread() { return Main().IsMainThread(); }
void PostMain(std::function<void()> fn) { (void)Main().Post(std::move(fn)); }
void OnMain(const std::function<void()>& fn) { Main().OnMain(fn); }
void RunOnMain(const std::function<void()>& fn) { Main().OnMain(fn); }
void OffMain(const std::function<void()>& fn) { Main().OffMain(fn); }

}  // namespace vexo::loop
