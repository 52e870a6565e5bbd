// One suite for every build's native watcher; what a platform cannot do is named in one table.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "vexo/base/file.h"
#include "vexo/internal/platform/errors.h"
#include "vexo/internal/watchdriver/watchdriver.h"

namespace vexo::watchdriver {
namespace {

using platform::FileWatchNotice;

// Read once at start-up; a test that depends on an ability checks for the refusal or skips where
// its flag is false.
const NativeTraits kCan = Traits();

// Each test gets its own temporary folder and watcher. The callback appends to got_ under mu_, so
// a test that reads got_ directly must take mu_ too.
class NativeWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = base::MkdirTemp("", "watchdriver").value();
    auto w = NewNative([this](const FileWatchNotice& n) {
      {
        std::lock_guard lock(mu_);
        got_.push_back(n);
      }
      cv_.notify_all();
    });
    ASSERT_TRUE(w) << w.error().Message();
    watch_ = *w;
  }
  void TearDown() override {
    // mu_, cv_ and got_ are declared after watch_ and so destroyed before it. The callback uses
    // all three, so the watcher is closed here and not left to its destructor.
    watch_->Close();
    (void)base::RemoveAll(dir_);
  }

  std::string path(std::string_view name) const { return base::JoinPath(dir_, name); }

  // Waits, with a deadline, for a notice of target id with kind and name.
  bool saw(uint64_t id, int64_t kind, std::string_view name) {
    std::unique_lock lock(mu_);
    // The condition is tested before the first wait, so a notice that came earlier counts at once.
    // Nothing empties got_, so a test has to wait for a kind and name it has not already caused.
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] {
      for (const auto& n : got_) {
        if (n.Target == id && n.Kind == kind && n.Name == name && !n.Err) return true;
      }
      return false;
    });
  }

  // What arrived, for failure messages.
  std::string dump() {
    std::lock_guard lock(mu_);
    std::string s;
    for (const auto& n : got_) {
      s += fmt::format("[{} {} {:?}{}] ", n.Target, n.Kind, n.Name, n.Err ? " " + n.Err->Message() : "");
    }
    return s;
  }

  // Opening with "ab" creates a missing file, so the first call for a name causes a creation and
  // later ones a change. A failed assertion here leaves only this function, not the test.
  static void append(const std::string& p, std::string_view bytes) {
    FILE* f = std::fopen(p.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  platform::FileWatchTarget dirTarget(uint64_t id, const std::string& p) const {
    return {.ID = id, .Path = p, .Directory = true};
  }

  std::string dir_;
  std::shared_ptr<platform::FileWatch> watch_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<FileWatchNotice> got_;
};

TEST_F(NativeWatch, FolderTargetReportsItsEntries) {
  ASSERT_TRUE(watch_->Add(dirTarget(7, dir_)));
  append(path("a"), "x");
  // Kinds told apart below: 2 for a new entry, 1 for a change, 4 and 5 for the old and new name of
  // a rename, 3 for a removal.
  EXPECT_TRUE(saw(7, 2, "a"));
  append(path("a"), "more");
  EXPECT_TRUE(saw(7, 1, "a"));
  ASSERT_TRUE(base::Rename(path("a"), path("b")));
  EXPECT_TRUE(saw(7, 4, "a")) << dump();
  EXPECT_TRUE(saw(7, 5, "b"));
  ASSERT_TRUE(base::Remove(path("b")));
  EXPECT_TRUE(saw(7, 3, "b")) << dump();
}

TEST_F(NativeWatch, MissingOrReplacedFoldersAreRefused) {
  auto missing = watch_->Add(dirTarget(1, path("nowhere")));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), base::ErrNotExist)) << missing.error().Message();

  ASSERT_TRUE(base::MkdirAll(path("d")));
  auto id = base::IdentityOf(path("d")).value();
  auto t = dirTarget(2, path("d"));
  // Same volume but the next index, as if the folder had been swapped after the caller recorded
  // it. The true pair is then accepted under the same ID.
  t.Info.Identity = std::pair{id.Volume, id.Index + 1};
  EXPECT_FALSE(watch_->Add(t));
  t.Info.Identity = std::pair{id.Volume, id.Index};
  EXPECT_TRUE(watch_->Add(t));
}

TEST_F(NativeWatch, SubtreeTargetsWhereThePlatformHasThem) {
  ASSERT_TRUE(base::MkdirAll(path("sub")));
  auto t = dirTarget(3, dir_);
  t.Subtree = true;
  auto r = watch_->Add(t);
  if (!kCan.subtreeTargets) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), platform::NotSupported()));
    return;
  }
  ASSERT_TRUE(r) << r.error().Message();
  if (!kCan.subtreeNotices) GTEST_SKIP() << "subtree notices are not delivered here";
  append(path("sub/x"), "x");
  // The name is relative to the watched root, with a forward slash between its parts.
  EXPECT_TRUE(saw(3, 2, "sub/x")) << dump();
}

TEST_F(NativeWatch, FileTargetsWhereThePlatformHasThem) {
  append(path("f"), "x");
  auto r = watch_->Add({.ID = 4, .Path = path("f")});
  if (!kCan.fileTargets) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), platform::NotSupported()));
    return;
  }
  ASSERT_TRUE(r) << r.error().Message();
  append(path("f"), "y");
  // The target is the file itself, so the notice has no entry name.
  EXPECT_TRUE(saw(4, 1, ""));
}

TEST_F(NativeWatch, RemovedFolderLosesItsTarget) {
  if (!kCan.lostTargets) GTEST_SKIP() << "a watched folder is not removed while watched here";
  ASSERT_TRUE(base::MkdirAll(path("gone")));
  ASSERT_TRUE(watch_->Add(dirTarget(5, dir_)));
  ASSERT_TRUE(watch_->Add(dirTarget(6, path("gone"))));
  ASSERT_TRUE(base::Remove(path("gone")));
  EXPECT_TRUE(saw(5, 3, "gone"));
  // One removal is seen twice: the parent's target 5 gets kind 3 with the entry's name, the
  // folder's own target 6 gets kind 6 with none.
  EXPECT_TRUE(saw(6, 6, "")) << dump();
}

TEST_F(NativeWatch, RemovedTargetsGoQuiet) {
  ASSERT_TRUE(base::MkdirAll(path("a")));
  ASSERT_TRUE(base::MkdirAll(path("b")));
  ASSERT_TRUE(watch_->Add(dirTarget(1, path("a"))));
  ASSERT_TRUE(watch_->Add(dirTarget(2, path("b"))));
  watch_->Remove(1);
  watch_->Remove(99);  // unknown: ignored
  ASSERT_TRUE(watch_->Add(dirTarget(3, dir_)));  // runs after the queued removals
  append(path("a/x"), "x");
  append(path("b/y"), "y");
  // a was written first; once b's notice is here, one for a would have come before it.
  EXPECT_TRUE(saw(2, 2, "y")) << dump();
  std::lock_guard lock(mu_);
  for (const auto& n : got_) EXPECT_NE(n.Target, 1u) << n.Name;
}

TEST_F(NativeWatch, AddingAnIDAgainMovesItsWatch) {
  ASSERT_TRUE(base::MkdirAll(path("a")));
  ASSERT_TRUE(base::MkdirAll(path("b")));
  ASSERT_TRUE(watch_->Add(dirTarget(1, path("a"))));
  ASSERT_TRUE(watch_->Add(dirTarget(1, path("b"))));
  append(path("a/x"), "x");
  append(path("b/y"), "y");
  EXPECT_TRUE(saw(1, 2, "y")) << dump();
  std::lock_guard lock(mu_);
  // Notices from either folder would carry ID 1, so the file name shows which one they came from.
  for (const auto& n : got_) EXPECT_FALSE(n.Target == 1 && n.Name == "x");
}

}  // namespace
}  // namespace vexo::watchdriver
