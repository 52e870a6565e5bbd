/*
 * Runs the hint-only watcher against real temporary folders and compares its event batches as JSON
 * text. Each test builds its tree, starts the watch and then makes a change, so that what existed
 * before is not reported. Tests that depend on what the native driver can do ask for its traits
 * first and skip where the behaviour is absent.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "vexo/base/file.h"
#include "vexo/internal/watchdriver/watchdriver.h"
#include "vexo/watch/show_test.h"
#include "vexo/watch/watch.h"

namespace vexo::watch {
namespace {

using namespace std::chrono_literals;

// Appending creates the file if it is missing and otherwise makes it grow, so both cases produce a
// change.
void put(const std::string& p) {
  FILE* f = std::fopen(p.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fputc('x', f);
  std::fclose(f);
}

using testing::show;

class HintWatch : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = base::MkdirTemp("", "hints").value(); }
  void TearDown() override {
    // The watcher is null if the test stopped before watching. Otherwise it must have finished
    // before its folder is deleted.
    if (w_) {
      w_->Close();
      w_->WaitDone();
    }
    (void)base::RemoveAll(dir_);
  }
  void watch(const std::string& p, bool recursive) {
    FileWatchOptions o;
    o.HintsOnly = true;
    o.Recursive = recursive;
    o.Debounce = 10ms;
    auto w = WatchFiles(base::CancelScope(), p, o);
    ASSERT_TRUE(w) << w.error().Message();
    w_ = *w;
  }
  // An error comes back as its message, which lets a test compare the end of the watch with "EOF".
  std::string next() {
    auto evs = w_->Next(base::CancelScope(base::Deadline::After(base::SystemClock(), 30s)));
    return evs ? show(*evs) : evs.error().Message();
  }
  // Reads batches until one is want: a change's notices may come in more than one window.
  bool waitFor(const std::string& want) {
    // One deadline covers all the batches, so unrelated events cannot prolong the wait.
    auto deadline = base::CancelScope(base::Deadline::After(base::SystemClock(), 30s));
    while (true) {
      auto evs = w_->Next(deadline);
      if (!evs) return false;
      if (show(*evs) == want) return true;
    }
  }
  std::string path(std::string_view n) const { return base::JoinPath(dir_, n); }

  std::string dir_;
  std::shared_ptr<FileWatcher> w_;
};

TEST_F(HintWatch, WithoutRecursionEveryChangeHintsTheRoot) {
  ASSERT_TRUE(base::MkdirAll(path("sub")));
  watch(dir_, false);
  put(path("a"));
  EXPECT_EQ(next(), R"({"op":"hint","path":".","isDir":true})");
}

TEST_F(HintWatch, AWatchedFileIsHintedOnlyForItsOwnName) {
  put(path("doc"));
  watch(path("doc"), false);
  put(path("other"));
  put(path("doc"));
  EXPECT_EQ(next(), R"({"op":"hint","path":".","isDir":false})");
}

TEST_F(HintWatch, RecursiveHintsNameTheChangedFolder) {
  auto can = watchdriver::Traits();
  if (can.subtreeTargets && !can.subtreeNotices) GTEST_SKIP() << "no notices below the top here";
  ASSERT_TRUE(base::MkdirAll(path("a/b")));
  watch(dir_, true);
  put(path("a/b/x"));
  // With one target per folder the changed folder is named; a whole-tree target names it too.
  EXPECT_TRUE(waitFor(R"({"op":"hint","path":"a/b","isDir":true})"));
  // A new folder is an entry of the root, so the hint names "." and not "n".
  ASSERT_TRUE(base::MkdirAll(path("n")));
  EXPECT_TRUE(waitFor(R"({"op":"hint","path":".","isDir":true})"));
  put(path("n/y"));  // the new folder was registered by the update that reported it
  EXPECT_TRUE(waitFor(R"({"op":"hint","path":"n","isDir":true})"));
}

TEST_F(HintWatch, TheRootsRemovalEndsTheWatch) {
  if (!watchdriver::Traits().lostTargets) GTEST_SKIP() << "a watched folder stays until released here";
  ASSERT_TRUE(base::MkdirAll(path("r")));
  watch(path("r"), false);
  ASSERT_TRUE(base::RemoveAll(path("r")));
  std::string got;
  // Collecting every batch up to the end makes an additional event fail the comparison.
  for (std::string s; (s = next()) != "EOF";) got += s;
  EXPECT_EQ(got, R"({"op":"remove","path":".","isDir":true})");
}

}  // namespace
}  // namespace vexo::watch
