#include "shell/library_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "internal/doc/file.h"
#include "shell/shell_fixture_test.h"
#include "shell/startup.h"
#include "vexo/app/app.h"
#include "vexo/base/file.h"
#include "vexo/base/fspath.h"
#include "vexo/document/app_host.h"
#include "vexo/base/task.h"

namespace plenith {
namespace {

using testing::appFixture;
using testing::await;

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
      {"", "pdf", "open Untitled: not a PDF file"},
      {"", "notebook", ""},
      {"gone", "", "Untitled.vellumor"},  // the missing folder's error names the file
  };
  std::vector<std::string> errs, listed, opened;
  std::optional<poolBarrier> barrier;
  f.a->WhenReady([&] {
    for (const auto& r : rows) {
      auto got = libHost().New(r.folder.empty() ? f.files.dir : f.files.path(r.folder), r.kind);
      errs.push_back(got ? "" : got.error().Message());
    }
    shell().libraryModel->order = library::kByName;
    shell().libraryModel->refresh(nullptr);  // listed at once, not on a task
    for (const auto& e : shell().libraryModel->entries) listed.push_back(e.Name);
    quitOnceOpen(f, 4, opened, barrier);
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
                                              "Untitled Markdown 2", "Untitled Notebook"}));
  EXPECT_EQ(vexo::base::ReadFile(kept).value(), "keep");
  EXPECT_EQ(testing::libraryNames(f.files.dir), listed);

  EXPECT_EQ(opened, (std::vector<std::string>{f.files.path("Untitled 2.vellumor"),
                                              f.files.path("Untitled Markdown 2.vellumor"),
                                              f.files.path("Untitled Notebook.vellumor"),
                                              f.files.path("Untitled.vellumor")}));
  auto canvas = doc::Read(vexo::base::ReadFile(f.files.path("Untitled.vellumor")).value());
  ASSERT_TRUE(canvas);
  EXPECT_TRUE(doc::Equal(*canvas, doc::New()));
  auto markdown =
      doc::Read(vexo::base::ReadFile(f.files.path("Untitled Markdown 2.vellumor")).value());
  ASSERT_TRUE(markdown);
  EXPECT_EQ(markdown->Presentation().Kind, doc::Kind::Markdown);
}

// A new canvas from a canvas window (Ctrl+N) is made in the folder the library shows and opens
// from there, never as an untitled document; a folder that went away is said in the library's
// error line, and without a library nothing happens.
TEST(LibraryHostTest, NewCanvasFromAWindowGoesIntoTheLibrary) {
  {
    appFixture f(true);
    shell().libraryDir = f.files.dir;
    ASSERT_TRUE(vexo::base::MkdirAll(f.files.path("Ideas")));
    std::vector<std::string> opened;
    std::optional<poolBarrier> barrier;
    f.a->WhenReady([&] {
      shell().libraryModel->folder = f.files.path("Ideas");
      newCanvas();
      newCanvas();
      quitOnceOpen(f, 2, opened, barrier);
    });
    ASSERT_TRUE(f.a->Run());
    barrier.reset();
    EXPECT_EQ(opened, (std::vector<std::string>{f.files.path("Ideas/Untitled 2.vellumor"),
                                                f.files.path("Ideas/Untitled.vellumor")}));
  }
  {
    appFixture f(true);
    shell().libraryDir = f.files.dir;
    f.a->WhenReady([&] {
      shell().libraryModel->folder = f.files.path("gone");
      newCanvas();
      f.a->Loop().Post([&f] { f.a->Quit(); });
    });
    ASSERT_TRUE(f.a->Run());
    EXPECT_TRUE(f.docs().List().empty());
    EXPECT_NE(shell().libraryModel->err.find("Untitled.vellumor"), std::string::npos)
        << shell().libraryModel->err;
  }
  {
    appFixture f;
    f.a->WhenReady([&] {
      newCanvas();
      f.a->Loop().Post([&f] { f.a->Quit(); });
    });
    ASSERT_TRUE(f.a->Run());
    EXPECT_TRUE(f.docs().List().empty());
  }
}

// A canvas that cannot be opened is named in the library's error line, then the reason.
TEST(LibraryHostTest, OpenFailureNamesTheFile) {
  appFixture f(true);
  shell().libraryDir = f.files.dir;
  const std::string broken = f.files.path("Broken.vellumor");
  ASSERT_TRUE(vexo::base::WriteFileAtomic(broken, R"({"version": 8, "nodes": [)"));
  struct row {
    std::string path, want;
  };
  const std::vector<row> rows = {
      {broken, "open Broken.vellumor: plenith: json: unexpected end of input"},
      {f.files.path("Gone.vellumor"), "Gone.vellumor"},
  };
  std::vector<std::string> errs;
  // Outlives the run, so the steps reach it by reference.
  std::function<void(size_t)> next = [&](size_t i) {
    if (i == rows.size()) {
      f.a->Quit();
      return;
    }
    shell().libraryModel->err.clear();
    libHost().Open(rows[i].path);
    whenDone(
        f, [&] { return !shell().libraryModel->err.empty(); },
        [&, i] {
          errs.push_back(shell().libraryModel->err);
          next(i + 1);
        });
  };
  f.a->WhenReady([&] { next(0); });
  ASSERT_TRUE(f.a->Run());
  ASSERT_EQ(errs.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NE(errs[i].find(rows[i].want), std::string::npos) << errs[i];
    // Named once, not again by the wrapping.
    EXPECT_EQ(errs[i].find(library::baseOf(rows[i].path)), errs[i].rfind(library::baseOf(rows[i].path)))
        << errs[i];
  }
  EXPECT_TRUE(f.docs().List().empty());
}

// Writes a canvas file at rel in the scratch folder, with its folders; its path.
std::string canvasAt(appFixture& f, std::string_view rel) {
  std::string p = f.files.path(rel);
  EXPECT_TRUE(vexo::base::MkdirAll(library::dirOf(p)));
  EXPECT_TRUE(vexo::base::WriteFileAtomic(p, doc::Write(doc::New()).value()));
  return p;
}

void closeWindowOf(const std::shared_ptr<CanvasDocument>& d) {
  if (auto w = vexo::document::UnwrapWindow(d->Window())) w->Destroy();
}

// Open canvases follow renames and moves of their files and folders, without a numbered name
// and never over another file; closed ones go by the library's rules. A path in another form
// of the same file finds the open document.
TEST(LibraryHostTest, OpenDocumentsFollowTheirFiles) {
  appFixture f(true);
  shell().libraryDir = f.files.dir;
  std::string plan = canvasAt(f, "Plan.vellumor");
  canvasAt(f, "Other.vellumor");
  canvasAt(f, "Sub/Renamed.vellumor");
  std::string closed = canvasAt(f, "Closed.vellumor");
  canvasAt(f, "Sub/Closed.vellumor");
  std::string deep = canvasAt(f, "Work/A/B/deep.vellumor");
  canvasAt(f, "Work/rest.vellumor");
  std::string moved = f.files.path("Moved");
  ASSERT_TRUE(vexo::base::MkdirAll(moved));

  std::shared_ptr<CanvasDocument> d1, d2;
  std::vector<std::string> errs;
  std::string viaDot, renamed, caseOnly, deepAfter, movedTo;
  auto note = [&](const vexo::base::Result<>& r) { errs.push_back(r ? "" : r.error().Message()); };
  f.a->WhenReady([&] {
    ASSERT_TRUE(vexo::base::Go([&] {
      d1 = f.docs().Open(plan).value();
      d2 = f.docs().Open(deep).value();
      f.a->Loop().Post([&] {
        libHost h;
        note(h.Rename(plan, "Renamed"));
        renamed = d1->Path();
        auto found = openDocument(f.files.path("./Renamed.vellumor"));
        viaDot = found ? found->Path() : "";
        note(h.Rename(renamed, "Other"));
        note(h.Move(renamed, f.files.path("Sub")));
        note(h.Move(closed, f.files.path("Sub")));
        // Only the letter case: a rename of its own where names are compared without case.
        note(h.RenameFolder(f.files.path("Work"), "WORK"));
        caseOnly = d2->Path();
        note(h.RenameFolder(f.files.path("WORK"), "Done"));
        deepAfter = d2->Path();
        note(h.Move(renamed, moved));
        movedTo = d1->Path();
        closeWindowOf(d1);
        closeWindowOf(d2);
        f.a->Quit();
      });
    }));
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_EQ(renamed, f.files.path("Renamed.vellumor"));
  EXPECT_EQ(viaDot, renamed);
  EXPECT_EQ(errs, (std::vector<std::string>{"", "a canvas with that name already exists",
                                            "Sub has a canvas named so already", "", "", "", ""}));
  EXPECT_EQ(caseOnly, f.files.path("WORK/A/B/deep.vellumor"));
  EXPECT_TRUE(vexo::base::Exists(f.files.path("Sub/Closed 2.vellumor")).value());
  EXPECT_EQ(deepAfter, f.files.path("Done/A/B/deep.vellumor"));
  EXPECT_TRUE(vexo::base::Exists(f.files.path("Done/rest.vellumor")).value());
  EXPECT_FALSE(vexo::base::Exists(f.files.path("Work")).value());
  EXPECT_EQ(movedTo, vexo::base::JoinPath(moved, "Renamed.vellumor"));
  EXPECT_TRUE(vexo::base::Exists(movedTo).value());
}

TEST(LibraryHostTest, DeletionTexts) {
  appFixture f;
  canvasAt(f, "One/a.vellumor");
  canvasAt(f, "Three/a.vellumor");
  canvasAt(f, "Three/x/b.VELLUMOR");
  canvasAt(f, "Three/x/y/c.vellumor");
  canvasAt(f, "Three/.hidden/d.vellumor");
  ASSERT_TRUE(vexo::base::MkdirAll(f.files.path("None")));
  std::filesystem::create_symlink(vexo::base::FSPath(f.files.path("One/a.vellumor")),
                                  vexo::base::FSPath(f.files.path("Three/link.vellumor")));
  auto one = deletionOf(f.files.path("One"));
  EXPECT_EQ(one.message, "Delete the folder “One”?");
  EXPECT_EQ(one.detail, "It and the 1 canvas in it go to the Trash.");
  auto three = deletionOf(f.files.path("Three"));
  EXPECT_EQ(three.detail, "It and the 3 canvases in it go to the Trash.");
  EXPECT_EQ(three.canvases.size(), 3u);
  EXPECT_EQ(deletionOf(f.files.path("None")).detail, "It goes to the Trash.");
  auto file = deletionOf(f.files.path("One/a.vellumor"));
  EXPECT_EQ(file.message, "Delete “a”?");
  EXPECT_TRUE(file.canvases.empty());
}

// The confirmation decides: a box that fails to appear or a Cancel deletes nothing; Delete
// closes the open document and sends the file to the recycle bin, or to ".Trash" when the bin
// refuses.
TEST(LibraryHostTest, DeleteAsksFirst) {
  appFixture f(true);
  shell().libraryDir = f.files.dir;
  std::string plan = canvasAt(f, "Plan.vellumor");
  std::string other = canvasAt(f, "Other.vellumor");
  auto& dialogs = f.backend->HeadlessDialogs();
  auto& sh = f.backend->HeadlessShell();
  bool keptAfterFailedBox = false, keptAfterCancel = false, openAfter = true, inTrash = false;
  std::vector<std::string> trashed;
  auto kept = [&] { return vexo::base::Exists(plan).value() && openDocument(plan) != nullptr; };
  auto boxes = [&](size_t n) { return await(f, [&] { return dialogs.MessageBoxes.size() >= n; }); };
  // Once the box was shown, the task has ended when every worker is free.
  auto settled = [&] {
    poolBarrier barrier;
    EXPECT_TRUE(await(f, [&] { return barrier.Quiet(); }));
  };
  std::thread driver;
  f.a->WhenReady([&] {
    driver = std::thread([&] {
      // The library window stays, so that closing the document leaves the program running.
      f.a->Loop().OnMain([] { showLibrary(); });
      ASSERT_TRUE(f.docs().Open(plan));
      auto del = [&](const std::string& p) { f.a->Loop().OnMain([&] { libHost().Delete(p); }); };
      del(plan);  // no answer: the box fails
      EXPECT_TRUE(boxes(1));
      settled();
      keptAfterFailedBox = f.a->Loop().OnMainValue(kept);
      f.a->Loop().OnMain([&] { dialogs.AnswerMessageBox(vexo::platform::MessageBoxResult{.Response = 1}); });
      del(plan);
      EXPECT_TRUE(boxes(2));
      settled();
      keptAfterCancel = f.a->Loop().OnMainValue(kept);
      f.a->Loop().OnMain([&] { dialogs.AnswerMessageBox(vexo::platform::MessageBoxResult{.Response = 0}); });
      del(plan);
      EXPECT_TRUE(await(f, [&] { return !sh.Trashed.empty(); }));
      openAfter = f.a->Loop().OnMainValue([&] { return openDocument(plan) != nullptr; });
      f.a->Loop().OnMain([&] {
        trashed = sh.Trashed;
        sh.FailNext = vexo::base::NewError("no bin here");
        dialogs.AnswerMessageBox(vexo::platform::MessageBoxResult{.Response = 0});
      });
      del(other);
      inTrash = await(f, [&] {
        return vexo::base::Exists(f.files.path(".Trash/Other.vellumor")).value();
      });
      settled();
      f.a->Loop().Post([&] { f.a->Quit(); });
    });
  });
  ASSERT_TRUE(f.a->Run());
  driver.join();
  EXPECT_TRUE(keptAfterFailedBox);
  EXPECT_TRUE(keptAfterCancel);
  ASSERT_EQ(dialogs.MessageBoxes.size(), 4u);
  const auto& box = dialogs.MessageBoxes[0];
  EXPECT_EQ(box.Message, "Delete “Plan”?");
  EXPECT_EQ(box.Detail, "It goes to the Trash.");
  EXPECT_EQ(box.Buttons, (std::vector<std::string>{"Delete", "Cancel"}));
  EXPECT_EQ(trashed, std::vector<std::string>{plan});
  EXPECT_FALSE(openAfter);
  EXPECT_TRUE(inTrash);
  EXPECT_FALSE(vexo::base::Exists(other).value());
}

// The current document goes into the library: a library canvas beside itself, an outside one
// into the library's root; the copy opens. An untitled document is not copied.
TEST(LibraryHostTest, DuplicateCurrentDocument) {
  appFixture f(true);
  std::string lib = f.files.path("lib");
  shell().libraryDir = lib;
  std::string inLib = canvasAt(f, "lib/Plan.vellumor");
  std::string outside = canvasAt(f, "elsewhere/Trip.vellumor");
  std::vector<std::string> opened;
  std::thread driver;
  f.a->WhenReady([&] {
    driver = std::thread([&] {
      f.a->Loop().OnMain([] { showLibrary(); });
      auto untitled = f.docs().New();
      auto a = f.docs().Open(inLib).value();
      auto b = f.docs().Open(outside).value();
      for (const auto& d : {untitled, a, b}) {
        f.a->Loop().OnMain([&] { duplicateCurrentDocument(vexo::document::UnwrapWindow(d->Window())); });
      }
      EXPECT_TRUE(await(f, [&] { return f.docs().List().size() == 5; }));
      f.a->Loop().OnMain([&] {
        for (const auto& d : f.docs().List()) opened.push_back(d->Path());
        for (const auto& d : f.docs().List()) closeWindowOf(d);
      });
      f.a->Loop().Post([&] { f.a->Quit(); });
    });
  });
  ASSERT_TRUE(f.a->Run());
  driver.join();
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"", outside, f.files.path("lib/Plan copy.vellumor"),
                                              inLib, f.files.path("lib/Trip.vellumor")}));
}

}  // namespace
}  // namespace plenith
