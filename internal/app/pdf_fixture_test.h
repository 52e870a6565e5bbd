// Helpers of the PDF tests: a host whose updates wait for the test's thread, and settling
// the PDF worker.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/app/app.h"

namespace plenith::app::testing {

// A host whose updates wait for the test's thread, as the UI thread's would.
struct workerHost : Host {
  void Changed(const doc::Canvas&) override {}
  std::string Title() override { return "PDFs"; }
  void Update(std::function<void()> fn) override {
    std::lock_guard l(mu);
    fns.push_back(std::move(fn));
  }
  std::shared_ptr<vexo::window::Window> Window() override { return nullptr; }
  // Runs the updates that arrived; false when none had.
  bool drain() {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard l(mu);
      now.swap(fns);
    }
    for (auto& fn : now) fn();
    return !now.empty();
  }
  std::mutex mu;
  std::vector<std::function<void()>> fns;
};

// Lets the worker run out of jobs and runs their results here, until nothing more comes.
inline void settle(App& a, workerHost& h) {
  for (;;) {
    if (std::shared_ptr<pdfQueue> q = a.pdf.queue) {
      for (;;) {
        {
          std::lock_guard l(q->mu);
          if (!q->started) break;
        }
        std::this_thread::yield();
      }
    }
    if (!h.drain()) return;
  }
}

}  // namespace plenith::app::testing
