// Helpers of the PDF tests: a host whose updates wait for the test's thread, and settling
// the PDF worker.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "internal/app/app.h"
#include "internal/app/view_fixture_test.h"

namespace plenith::app::testing {

// A host whose updates wait for the test's thread, as the UI thread's would.
struct workerHost : fakeHost {
  workerHost() { hold = true; }
  void Changed(const doc::Canvas&) override {}
  std::string Title() override { return "PDFs"; }
  // Runs the updates that arrived; false when none had.
  bool drain() { return runHeld(); }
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
