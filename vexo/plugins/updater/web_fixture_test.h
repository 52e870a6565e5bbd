// Helpers of the web dialog's tests: the UI thread's queue for the flow's main-thread work, and
// an updater whose sessions open the web dialog in windows of the headless back end.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "vexo/base/task.h"
#include "vexo/plugins/updater/session.h"
#include "vexo/plugins/updater/web.h"

namespace vexo::updater::testing {

// Work a flow thread hands the UI thread, run where the test pumps; on the UI thread, at once.
class mainQueue {
 public:
  void run(const std::function<void()>& fn) {
    if (std::this_thread::get_id() == ui_) return fn();
    std::promise<void> done;
    {
      std::lock_guard lock(mu_);
      q_.push_back([&] {
        fn();
        done.set_value();
      });
    }
    done.get_future().wait();
  }
  void post(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    q_.push_back(std::move(fn));
  }
  void drain() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mu_);
        if (q_.empty()) return;
        fn = std::move(q_.front());
        q_.pop_front();
      }
      fn();
    }
  }
  void setUI() { ui_ = std::this_thread::get_id(); }

 private:
  std::thread::id ui_ = std::this_thread::get_id();
  std::mutex mu_;
  std::deque<std::function<void()>> q_;
};

// The web front end's host over the queue; the check is the caller's.
inline Host webHost(mainQueue& q) {
  Host h;
  h.Locale = [] { return std::string("en-US"); };
  h.AppName = "Vellumor";
  h.Version = "1.0";
  h.Enabled = [] { return true; };
  h.Go = [](std::function<void()> fn) { base::Go(std::move(fn)); };
  h.RunOnMain = [&q](std::function<void()> fn) { q.run(fn); };
  h.PostMain = [&q](std::function<void()> fn) { q.post(std::move(fn)); };
  h.AppActive = [] { return true; };
  h.NewWindow = newPageWindow;
  return h;
}

// The web front end, opened on the UI thread as a host's front end is.
inline OpenFn webOpener(mainQueue& q) {
  return [&q](std::shared_ptr<frontend::Session> s) { q.run([&] { openWindow(s); }); };
}

}  // namespace vexo::updater::testing
