#include "shell/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shell/doc_window.h"
#include "internal/doc/file.h"
#include "internal/library/library.h"
#include "shell/shell_fixture_test.h"
#include "vexo/base/task.h"

namespace plenith {
namespace {

using testing::appFixture;
using testing::logged;
using testing::scopedEnv;
using testing::scratch;

// One command line through every kind of argument: only regular canvas files are kept, in
// order; canvas paths that are no regular file are logged, other arguments pass in silence.
TEST(StartupTest, CanvasArgsKeepRegularCanvasFiles) {
  scratch s;
  ASSERT_TRUE(vexo::base::WriteFileAtomic(s.path("A.VELLUMOR"), "{}"));
  ASSERT_TRUE(vexo::base::WriteFileAtomic(s.path("b.vellumor"), "{}"));
  ASSERT_TRUE(vexo::base::WriteFileAtomic(s.path("notes.txt"), "text"));
  ASSERT_TRUE(vexo::base::MkdirAll(s.path("x.vellumor")));
  // A pipe with no writer: opening it would block, so a hang here means it was opened.
  ASSERT_EQ(mkfifo(s.path("pipe.vellumor").c_str(), 0600), 0);
  struct row {
    std::string arg;
    bool kept;
    bool logged;
  };
  std::vector<row> rows = {
      {s.path("A.VELLUMOR"), true, false},     // the extension in capitals
      {s.path("x.vellumor"), false, true},     // a folder
      {s.path("pipe.vellumor"), false, true},  // a pipe
      {s.path("gone.vellumor"), false, true},  // missing
      {s.path("notes.txt"), false, false},     // not a canvas: the toolkit's business
      {"https://example.com/a", false, false},
      {s.path("b.vellumor"), true, false},
      {s.path("A.VELLUMOR"), true, false},  // repeats are kept
  };
  std::vector<std::string> args = {"vellumor"}, wantKept, wantLog;
  for (const auto& r : rows) {
    args.push_back(r.arg);
    if (r.kept) wantKept.push_back(r.arg);
    if (r.logged) wantLog.push_back("plenith: can't open " + r.arg);
  }
  std::vector<std::string> kept;
  EXPECT_EQ(logged([&] { kept = canvasArgs(args); }), wantLog);
  EXPECT_EQ(kept, wantKept);
}

TEST(StartupTest, IsCanvasLooksAtTheLastElementOnly) {
  struct row {
    std::string path;
    bool canvas;
  };
  for (const auto& r : std::vector<row>{
           {"a.vellumor", true},
           {"C:\\notes\\A.VeLLuMoR", true},
           {"/x.vellumor/notes", false},
           {"dir.vellumor\\notes", false},
           {"a.vellumor.txt", false},
           {"vellumor", false},
           {".vellumor", true},
           {"a.vellumo", false},
       }) {
    EXPECT_EQ(library::IsCanvas(r.path), r.canvas) << r.path;
  }
}

TEST(StartupTest, ReadRefusesOtherExtensions) {
  std::string canvas = R"({"version": 8, "nodes": []})";
  struct row {
    std::string name;
    std::string data;
    std::string err;  // empty: read
  };
  for (const auto& r : std::vector<row>{
           {"", canvas, ""},
           {"/a/b/Note.VELLUMOR", canvas, ""},
           {"/a.b/notes", canvas, ""},
           {"/a/notes.txt", canvas, "Select a .vellumor document."},
           {"a.vellumor", "not json", "*"},
       }) {
    auto c = readVellumorDocument(r.data, r.name);
    if (r.err.empty()) {
      EXPECT_TRUE(c) << r.name << ": " << c.error().Message();
    } else {
      ASSERT_FALSE(c) << r.name;
      if (r.err != "*") {
        EXPECT_EQ(c.error().Message(), r.err);
      }
    }
  }
}

// Where the library lives: under APPDATA when it is set, else under the home folder; with no
// home folder there is no library.
TEST(StartupTest, LibraryFolder) {
  scratch s;
  ASSERT_TRUE(vexo::base::WriteFileAtomic(s.path("file"), ""));
  struct row {
    std::optional<std::string> home, appData;
    std::string dir;  // empty: no library
  };
  std::string roaming = s.path("home/AppData/Roaming/Plenith/Canvases");
  for (const auto& r : std::vector<row>{
           {s.path("home"), std::nullopt, roaming},
           {s.path("home"), "", roaming},
           {s.path("home"), s.path("appdata"), s.path("appdata/Plenith/Canvases")},
           {std::nullopt, s.path("appdata"), ""},
           {s.path("file"), std::nullopt, ""},  // cannot be created
       }) {
    scopedEnv env{{"HOME", r.home}, {"APPDATA", r.appData}, {"XDG_CACHE_HOME", s.path("cache")}};
    shell() = {};
    auto lines = logged(startLibrary);
    EXPECT_EQ(shell().libraryDir, r.dir);
    EXPECT_EQ(shell().libraryModel != nullptr, !r.dir.empty());
    if (r.dir.empty()) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].starts_with("plenith: no library: ")) << lines[0];
      continue;
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(vexo::base::Stat(r.dir).value().IsDir);
    EXPECT_EQ(library::StateDir(r.dir), r.dir.substr(0, r.dir.size() - 9));
    EXPECT_EQ(shell().coverDir, s.path("cache/Plenith/Previews"));
  }
  shell() = {};
}

// What start-up opens: the command-line canvases that can be read, each failure logged, and the
// initial window (the library, or an untitled canvas without one) only when nothing opened.
TEST(StartupTest, ReadyOpensArgumentsOrTheInitialWindow) {
  struct row {
    std::string name;
    bool library;
    std::vector<std::string> args;  // in the scratch folder
    size_t logLines;
    size_t docs;
    bool libraryWindow;
  };
  for (const auto& r : std::vector<row>{
           {"no arguments with a library", true, {}, 0, 0, true},
           {"no arguments without a library", false, {}, 0, 1, false},
           {"two of three fail", true, {"bad.vellumor", "good.vellumor", "gone.vellumor"}, 2, 1,
            false},
           {"all fail with a library", true, {"bad.vellumor", "gone.vellumor"}, 2, 0, true},
           {"all fail without a library", false, {"gone.vellumor"}, 1, 1, false},
       }) {
    SCOPED_TRACE(r.name);
    appFixture f(r.library);
    ASSERT_TRUE(vexo::base::WriteFileAtomic(f.files.path("good.vellumor"),
                                            doc::Write(doc::New()).value()));
    ASSERT_TRUE(vexo::base::WriteFileAtomic(f.files.path("bad.vellumor"), "not json"));
    if (r.library) shell().libraryDir = f.files.dir;
    std::vector<std::string> args;
    for (const auto& a : r.args) args.push_back(f.files.path(a));

    size_t docs = 0, windows = 0;
    bool libraryWindow = false;
    auto finish = [&] {
      docs = f.docs().List().size();
      auto all = vexo::window::Windows();
      windows = all.size();
      for (const auto& w : all) {
        if (!docWindows().contains(w.get())) libraryWindow = true;
      }
      f.a->Quit();
    };
    f.a->WhenReady([&] {
      if (args.empty()) {
        ready(*f.a, {});
        f.a->Loop().Post(finish);
        return;
      }
      vexo::base::Go([&] {
        openCanvasArgs(*f.a, args);
        f.a->Loop().Post(finish);
      });
    });
    std::vector<std::string> lines = logged([&] { ASSERT_TRUE(f.a->Run()); });
    EXPECT_EQ(lines.size(), r.logLines);
    for (const auto& l : lines) {
      EXPECT_TRUE(l.starts_with("plenith: " + f.files.dir)) << l;
    }
    EXPECT_EQ(docs, r.docs);
    EXPECT_EQ(libraryWindow, r.libraryWindow);
    EXPECT_EQ(windows, 1u);
  }
}

// An activation with no window open opens the initial window; with one open it does nothing.
TEST(StartupTest, ActivationWithoutWindowsOpensTheInitialWindow) {
  appFixture f(true);
  ASSERT_TRUE(vexo::base::WriteFileAtomic(f.files.path("Plan.vellumor"), "{}"));
  ASSERT_TRUE(vexo::base::WriteFileAtomic(f.files.path("notes.txt"), ""));
  shell().libraryDir = f.files.dir;
  EXPECT_EQ(testing::libraryNames(f.files.dir), std::vector<std::string>{"Plan"});
  size_t withOne = 0, afterClose = 0, reopened = 0;
  f.a->WhenReady([&] {
    ready(*f.a, {});
    f.a->Loop().Post([&] {
      f.backend->Handler()->Activated(false);
      withOne = vexo::window::Windows().size();
      vexo::window::Windows().front()->Destroy();
      afterClose = vexo::window::Windows().size();
      f.backend->Handler()->Activated(false);
      reopened = vexo::window::Windows().size();
      f.a->Quit();
    });
  });
  // The activation subscription keeps the application running when the last window closes.
  f.a->OnWindowAllClosed([] {});
  ASSERT_TRUE(f.a->Run());
  EXPECT_EQ(withOne, 1u);
  EXPECT_EQ(afterClose, 0u);
  EXPECT_EQ(reopened, 1u);
}

}  // namespace
}  // namespace plenith
