// Documents following their files through a real watcher in a running application: changes
// reload, renames within the folder carry the document along, and a save that moves the old
// file to a backup name keeps the document on its path.
#include <gtest/gtest.h>

#include <condition_variable>

#include "vexo/document/app_fixture_test.h"

namespace vexo::document {
namespace {

using namespace std::chrono_literals;
using testing::appFixture;

// Wakes the test's task whenever something it may wait for happened.
struct waker {
  std::mutex mu;
  std::condition_variable cv;
  void bump() {
    std::lock_guard lock(mu);
    cv.notify_all();
  }
  // True once pred holds; false after 20 s without it.
  bool until(const std::function<bool()>& pred) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 20s, pred);
  }
};

TEST(DocumentWatchTest, ChangesReloadAndRenamesAreFollowed) {
  appFixture f({}, &base::SystemClock());
  waker w;
  std::mutex mu;
  std::vector<std::string> watching;
  f.reg->watching = [&](const std::string& p) {
    {
      std::lock_guard lock(mu);
      watching.push_back(p);
    }
    w.bump();
  };
  auto watched = [&](const std::string& p) {
    std::lock_guard lock(mu);
    return std::count(watching.begin(), watching.end(), p) > 0;
  };
  std::string a = base::JoinPath(f.dir, "a.vellumor"), b = base::JoinPath(f.dir, "b.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(a, "v0"));
  f.a->WhenReady([&] {
    f.a->Loop().OffMain([&] {
      auto opened = f.docs->Open(a);
      ASSERT_TRUE(opened);
      auto d = *opened;
      d->OnReload([&] { w.bump(); });
      d->OnStateChange([&](const DocumentState&) { w.bump(); });
      ASSERT_TRUE(w.until([&] { return watched(a); }));

      ASSERT_TRUE(base::OverwriteFile(a, "changed in place"));
      EXPECT_TRUE(w.until([&] { return d->Content() == "changed in place"; }));

      ASSERT_TRUE(base::Rename(a, b));
      ASSERT_TRUE(w.until([&] { return d->Path() == b && watched(b); }));
      EXPECT_EQ(f.reg->watchedPaths(), std::vector<std::string>{b});
      EXPECT_EQ(f.a->RecentDocuments(), std::vector<std::string>{b});
      ASSERT_TRUE(base::OverwriteFile(b, "changed after the rename"));
      EXPECT_TRUE(w.until([&] { return d->Content() == "changed after the rename"; }));

      // An editor's save: the old file becomes the backup, a new file takes the name.
      ASSERT_TRUE(base::Rename(b, b + "~"));
      ASSERT_TRUE(base::CreateExclusive(b, "saved by another program"));
      EXPECT_TRUE(w.until([&] { return d->Content() == "saved by another program"; }));
      EXPECT_EQ(d->Path(), b);
      EXPECT_FALSE(d->HasConflict());

      f.a->Loop().OnMain([&] { window::Windows().front()->Destroy(); });
      EXPECT_TRUE(f.reg->watchedPaths().empty());
    });
    f.a->Quit();
  });
  ASSERT_TRUE(f.a->Run());
}

// Documents at one path share its watch: it ends with the last of them.
TEST(DocumentWatchTest, OnePathOneWatch) {
  appFixture f({}, &base::SystemClock());
  std::string a = base::JoinPath(f.dir, "a.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(a, "v0"));
  f.reg->watchPath("", a);
  f.reg->watchPath("", a);
  EXPECT_EQ(f.reg->watchedPaths(), std::vector<std::string>{a});
  f.reg->watchPath(a, "");
  EXPECT_EQ(f.reg->watchedPaths(), std::vector<std::string>{a});
  f.reg->watchPath(a, "");
  EXPECT_TRUE(f.reg->watchedPaths().empty());
}

}  // namespace
}  // namespace vexo::document
