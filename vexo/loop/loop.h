// The main loop: the one way to get work onto the UI thread. A first-in-first-out queue of
// callbacks, drained on the UI thread whenever the back end reports that work is waiting, and
// the calls built on it: run there and wait (OnMain), return a value computed there
// (OnMainValue), post without waiting (PostMain), and wait for an asynchronous result without
// freezing the UI thread (Await, Deliver, OffMain). After shutdown the queue refuses all work.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "vexo/internal/platform/backend.h"

namespace vexo::loop {

// The error of work that the main loop refused because the application has shut down.
inline const base::Error& ErrStopped = base::NewSentinel("vexo: the event loop has stopped");

// Carries results from any thread to one waiter. Sending never blocks.
template <typename T>
class ResultChannel {
 public:
  void Send(T value) {
    {
      std::lock_guard lock(mu_);
      values_.push_back(std::move(value));
    }
    cv_.notify_one();
  }
  std::optional<T> TryTake() {
    std::lock_guard lock(mu_);
    if (values_.empty()) return std::nullopt;
    T v = std::move(values_.front());
    values_.pop_front();
    return v;
  }
  T Take() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !values_.empty(); });
    T v = std::move(values_.front());
    values_.pop_front();
    return v;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> values_;
};

class MainLoop {
 public:
  // backend is asked for on each use, so its owner may create it lazily.
  explicit MainLoop(std::function<platform::Backend&()> backend);
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // Queues fn; false (and fn is dropped) once the loop is shut down. Any thread.
  bool Post(std::function<void()> fn);
  // Runs the callbacks queued when it starts, one at a time; those they post run at the next
  // dispatch, which their posting asked for. UI thread.
  void Drain();
  // Whether the loop has been shut down.
  bool Stopped() const;
  // Runs what is queued (also what that queues), then refuses all later work. UI thread.
  void Shutdown();

  bool IsMainThread();
  // Runs fn on the UI thread and returns when it has run: inline on the UI thread (also after
  // shutdown); elsewhere posted and waited for, or not run at all once the loop is shut down.
  void OnMain(const std::function<void()>& fn);
  // Runs fn on the UI thread and returns its result; the zero value when it could not run.
  template <typename F>
  std::invoke_result_t<F&> OnMainValue(F fn) {
    using T = std::invoke_result_t<F&>;
    T out{};
    OnMain([&] { out = fn(); });
    return out;
  }

  // The one result of ch. On the UI thread the wait keeps handling messages (so queued
  // callbacks run meanwhile); elsewhere it blocks.
  template <typename T>
  T Await(ResultChannel<T>& ch) {
    if (!IsMainThread()) return ch.Take();
    while (true) {
      if (auto v = ch.TryTake()) return std::move(*v);
      backend_().Step();
    }
  }
  // Hands a result over and wakes an Await pumping on the UI thread. Any thread.
  template <typename T>
  void Deliver(ResultChannel<T>& ch, T value) {
    ch.Send(std::move(value));
    backend_().Wake();
  }
  // Runs blocking work: on the UI thread of a running application, on a thread of its own
  // while the UI thread keeps handling messages; in every other case directly.
  void OffMain(const std::function<void()>& fn);

  // Whether the application has initialised its back end; OffMain pumps only then.
  void SetInitialized(bool on) { initialized_ = on; }

  platform::Backend& Backend() { return backend_(); }

 private:
  std::function<platform::Backend&()> backend_;
  mutable std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
  // UI thread only: callbacks taken off the queue and not yet run, oldest first, and whether
  // Drain asked for a dispatch that has not been delivered yet.
  std::deque<std::function<void()>> taken_;
  bool signalled_ = false;
  std::atomic<bool> initialized_ = false;
};

// The process's back end, created on first use by the factory set last, else the build's own:
// headless in the native build, the Win32 one in the Windows build. Tests choose the headless back end with SetNewBackend. The
// first use should be on the main thread: a back end takes the thread that creates it as its UI
// thread.
platform::Backend& ProcessBackend();
// Replaces the factory; only before the first use of ProcessBackend.
void SetNewBackend(std::function<std::shared_ptr<platform::Backend>()> factory);

// The process's main loop, over ProcessBackend.
MainLoop& Main();

// The package functions, on Main().
bool IsMainThread();
void PostMain(std::function<void()> fn);
void OnMain(const std::function<void()>& fn);
void RunOnMain(const std::function<void()>& fn);
template <typename F>
std::invoke_result_t<F&> OnMainValue(F fn) {
  return Main().OnMainValue(std::move(fn));
}
template <typename T>
T Await(ResultChannel<T>& ch) {
  return Main().Await(ch);
}
template <typename T>
void Deliver(ResultChannel<T>& ch, T value) {
  Main().Deliver(ch, std::move(value));
}
void OffMain(const std::function<void()>& fn);

}  // namespace vexo::loop
