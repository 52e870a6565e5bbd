/*
 * Runs the Windows folder guard against a real temporary folder: ordinary use first, then names
 * that climb out, then a link that leads out. A file placed beside the guarded folder is the bait
 * that must stay unreachable.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/utf16.h"
#include "vexo/internal/update/rooted.h"

namespace vexo::update {
namespace {

// Gives each test a fresh tmp_ holding "root", the guarded folder, and "secret", which lies just
// outside it.
class RootedWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = base::MkdirTemp(base::TempDir(), "rooted-").value();
    root_ = base::JoinPath(tmp_, "root");
    ASSERT_TRUE(base::MkdirAll(root_));
    ASSERT_TRUE(base::WriteFileAtomic(base::JoinPath(tmp_, "secret"), "outside"));
    r_ = OpenRooted(root_).value();
  }
  void TearDown() override {
    // The guard keeps a handle on root open, so it is released before the folder is deleted.
    r_.reset();
    (void)base::RemoveAll(tmp_);
  }
  std::string tmp_, root_;
  std::unique_ptr<Rooted> r_;
};

TEST_F(RootedWindows, FilesAndFolders) {
  ASSERT_TRUE(r_->MkdirAll("a/b", 0755));
  auto f = r_->Create("a/b/f.txt", 0644);
  ASSERT_TRUE(f) << f.error().Message();
  ASSERT_TRUE((*f)->Write("hello"));
  ASSERT_TRUE((*f)->Close());
  auto g = r_->OpenFile("a/b/f.txt");
  ASSERT_TRUE(g) << g.error().Message();
  char buf[8] = {};
  // From offset 1 only four of the five bytes of "hello" remain, so the count stays below the
  // buffer's eight.
  EXPECT_EQ((*g)->ReadAt({buf, 8}, 1).value(), 4u);
  EXPECT_EQ(std::string(buf, 4), "ello");
  EXPECT_FALSE(r_->Create("a/b/f.txt", 0644));  // exclusive
  EXPECT_TRUE(base::Is(r_->OpenFile("a").error(), ErrNotRegular));
  // A device name is a plain file under the \\?\ prefix, never the console.
  auto con = r_->Create("CON", 0644);
  if (con) {
    EXPECT_TRUE((*con)->Close());
  }
}

TEST_F(RootedWindows, ClimbingOutIsRefused) {
  for (const char* rel : {"../secret", "a/../../secret", "/secret", "a\\..\\..\\secret", "C:secret"}) {
    auto f = r_->OpenFile(rel);
    ASSERT_FALSE(f) << rel;
    // The names are refused as text before the disk is asked, so the error is ErrOutside even
    // where folder a does not exist.
    EXPECT_TRUE(base::Is(f.error(), ErrOutside)) << rel << ": " << f.error().Message();
    EXPECT_FALSE(r_->Create(rel, 0644)) << rel;
  }
}

TEST_F(RootedWindows, ReparsePointsAreRefused) {
  // The link "up" inside root points to its parent, so "up/secret" would reach the bait if links
  // were followed.
  std::u16string link = base::ToUTF16(base::JoinPath(root_, "up"));
  std::u16string target = base::ToUTF16(tmp_);
  if (!CreateSymbolicLinkW(reinterpret_cast<LPCWSTR>(link.c_str()), reinterpret_cast<LPCWSTR>(target.c_str()),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "no directory links here (error " << GetLastError() << ")";
  }
  // Windows refuses the link as a reparse point; Wine 8 makes a link that does not resolve at
  // all. Either way nothing is read or made outside the folder.
  auto f = r_->OpenFile("up/secret");
  EXPECT_FALSE(f);
  (void)r_->Create("up/new", 0644);
  (void)r_->MkdirAll("up/made", 0755);
  // The exact listing shows that neither "new" nor "made" appeared beside root.
  EXPECT_EQ(base::ReadDir(tmp_).value(), (std::vector<std::string>{"root", "secret"}));
}

}  // namespace
}  // namespace vexo::update
