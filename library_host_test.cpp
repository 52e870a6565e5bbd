#include "library_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "internal/doc/file.h"
#include "shell_fixture_test.h"
#include "startup.h"
#include "vexo/app/app.h"
#include "vexo/base/file.h"
#include "vexo/base/task.h"

namespace plenith {
namespace {

using testing::appFixture;

// Runs then on the UI thread once done() holds, or once 10 s went by without it.
void whenDone(appFixture& f, std::function<bool()> done, std::function<void()> then,
              std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() +
                                                            std::chrono::seconds(10)) {
  f.a->Loop().Post([&f, done = std::move(done), then = std::move(then), until]() mutable {
    if (done() || std::chrono::steady_clock::now() >= until) {
      then();
    } else {
      whenDone(f, std::move(done), std::move(then), until);
    }
  });
}

// Occupies every worker of the process pool at once, so that the tasks queued before have
// ended once all of them have started: Quiet tells that, Release lets them go.
class poolBarrier {
 public:
  poolBarrier() : s_(std::make_shared<state>()) {
    s_->workers = vexo::base::DefaultPool().Workers();
    for (int i = 0; i < s_->workers; ++i) {
      vexo::base::Go([s = s_] {
        std::unique_lock lock(s->mu);
        ++s->started;
        s->cv.wait_for(lock, std::chrono::seconds(10), [&] { return s->released; });
      });
    }
  }
  ~poolBarrier() { Release(); }
  bool Quiet() const {
    std::lock_guard lock(s_->mu);
    return s_->started == s_->workers;
  }
  void Release() {
    std::lock_guard lock(s_->mu);
    s_->released = true;
    s_->cv.notify_all();
  }

 private:
  struct state {
    std::mutex mu;
    std::condition_variable cv;
    int workers = 0, started = 0;
    bool released = false;
  };
  std::shared_ptr<state> s_;
};

// Once n documents are open, records their paths, sorted, and quits after the tasks that
// opened them have ended.
void quitOnceOpen(appFixture& f, size_t n, std::vector<std::string>& opened,
                  std::optional<poolBarrier>& barrier) {
  whenDone(
      f, [&f, n] { return f.docs().List().size() >= n; },
      [&] {
        for (const auto& d : f.docs().List()) opened.push_back(d->Path());
        std::sort(opened.begin(), opened.end());
        barrier.emplace();
        whenDone(f, [&] { return barrier->Quiet(); }, [&] { f.a->Quit(); });
      });
}

// New documents take the first free name of their kind, numbered past files already there
// (which stay as they were), appear in the listing and open; refused kinds and a missing
// folder leave nothing behind.
TEST(LibraryHostTest, NewSavesUnderAFreeNameAndOpens) {
  appFixture f(true);
  shell().libraryDir = f.files.dir;
  std::string kept = f.files.path("Untitled Markdown.vellumor");
  ASSERT_TRUE(vexo::base::WriteFileAtomic(kept, "keep"));

  struct row {
    std::string folder, kind, err;  // folder in the scratch folder
  };
  const std::vector<row> rows = {
      {"", "", ""},
      {"", "", ""},
      {"", "markdown", ""},
      {"", "pdf", "unsupported Library document type \"pdf\""},
      {"", "notebook", "unsupported Library document type \"notebook\""},
      {"gone", "", "Untitled.vellumor"},  // the missing folder's error names the file
  };
  std::vector<std::string> errs, listed, opened;
  std::optional<poolBarrier> barrier;
  f.a->WhenReady([&] {
    for (const auto& r : rows) {
      auto got = libHost().New(r.folder.empty() ? f.files.dir : f.files.path(r.folder), r.kind);
      errs.push_back(got ? "" : got.error().Message());
    }
    listed = shell().libraryModel->Names();
    quitOnceOpen(f, 3, opened, barrier);
  });
  ASSERT_TRUE(f.a->Run());
  barrier.reset();

  ASSERT_EQ(errs.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    if (rows[i].err.empty()) {
      EXPECT_EQ(errs[i], "");
    } else {
      EXPECT_NE(errs[i].find(rows[i].err), std::string::npos) << errs[i];
    }
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"Untitled", "Untitled 2", "Untitled Markdown",
                                              "Untitled Markdown 2"}));
  EXPECT_EQ(vexo::base::ReadFile(kept).value(), "keep");
  EXPECT_EQ(libraryNames(f.files.dir), listed);

  EXPECT_EQ(opened, (std::vector<std::string>{f.files.path("Untitled 2.vellumor"),
                                              f.files.path("Untitled Markdown 2.vellumor"),
                                              f.files.path("Untitled.vellumor")}));
  auto canvas = doc::Read(vexo::base::ReadFile(f.files.path("Untitled.vellumor")).value());
  ASSERT_TRUE(canvas);
  EXPECT_TRUE(doc::Equal(*canvas, doc::New()));
  auto markdown =
      doc::Read(vexo::base::ReadFile(f.files.path("Untitled Markdown 2.vellumor")).value());
  ASSERT_TRUE(markdown);
  EXPECT_EQ(markdown->Presentation().Kind, doc::Kind::Markdown);
}

}  // namespace
}  // namespace plenith
