#include "vexo/plugins/updater/frontend/frontend.h"

namespace vexo::updater::frontend {
namespace {

// One lock for every signal: they close seldom, and a waiter may watch two at once.
std::mutex& signalLock() {
  static std::mutex mu;
  return mu;
}
std::condition_variable& signalCV() {
  static std::condition_variable cv;
  return cv;
}

}  // namespace

void Signal::Close() {
  {
    std::lock_guard lock(signalLock());
    closed_ = true;
  }
  signalCV().notify_all();
}

bool Signal::Closed() const {
  std::lock_guard lock(signalLock());
  return closed_;
}

void Signal::Wait() const {
  std::unique_lock lock(signalLock());
  signalCV().wait(lock, [&] { return closed_; });
}

bool WaitEither(const SignalRef& a, const SignalRef& b) {
  std::unique_lock lock(signalLock());
  signalCV().wait(lock, [&] { return a->closed_ || b->closed_; });
  return a->closed_;
}

void Show(Window& w, bool user, bool appActive) {
  if (user || appActive) {
    w.Show();
    w.Focus();
  } else {
    w.ShowInactive();
  }
}

}  // namespace vexo::updater::frontend
