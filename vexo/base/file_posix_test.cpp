/*
 * Checks the file layer where POSIX matters: permission bits and the umask, renaming by hard link,
 * endless and size-less files, symbolic links and system error numbers. The fixture makes a
 * temporary folder before a test and removes it afterwards, so a test can compare the folder's
 * exact listing. Special conditions are set up with direct system calls, and results are read back
 * through the file layer.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/file_posix.h"

namespace vexo::base {
namespace {

using ::testing::ElementsAre;

class FilePosixTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MkdirTemp("", "vexo-file-test-").value(); }
  void TearDown() override { EXPECT_TRUE(RemoveAll(dir_)); }
  std::string P(std::string_view name) const { return JoinPath(dir_, name); }
  std::string dir_;
};

mode_t currentUmask() {
  // The mask can only be read by setting it, so it is cleared and put back at once. It belongs to
  // the whole process: a file made by another thread in between would get unmasked bits.
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

TEST_F(FilePosixTest, PermissionBitsOfNewAndExistingFiles) {
  std::string target = P("f");
  ASSERT_TRUE(WriteFileAtomic(target, "1"));
  // With a umask of 022 this expects 0644, with 077 it expects 0600.
  EXPECT_EQ(Stat(target)->Mode, 0644u & ~currentUmask());
  ASSERT_TRUE(CreateExclusive(P("g"), "1"));
  EXPECT_EQ(Stat(P("g"))->Mode, 0644u & ~currentUmask());

  // A replaced file keeps its bits exactly, umask or not.
  for (uint32_t mode : {0600u, 0640u, 0666u, 0444u}) {
    ASSERT_TRUE(Chmod(target, mode));
    auto w = NewAtomicWriter(target);
    ASSERT_TRUE(w);
    ASSERT_TRUE((*w)->Write("content"));
    ASSERT_TRUE((*w)->Commit());
    EXPECT_EQ(Stat(target)->Mode, mode) << std::oct << mode;
  }
}

TEST_F(FilePosixTest, LinkFallbackOfNoReplaceRename) {
  ASSERT_TRUE(WriteFileAtomic(P("a"), "A"));
  ASSERT_TRUE(WriteFileAtomic(P("b"), "B"));
  auto r = detail::renameNoReplaceByLink(P("a"), P("b"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrExist));
  EXPECT_EQ(ReadFile(P("a")).value(), "A");
  EXPECT_EQ(ReadFile(P("b")).value(), "B");
  FileIdentity id = IdentityOf(P("a")).value();
  ASSERT_TRUE(detail::renameNoReplaceByLink(P("a"), P("c")));
  // A hard link names the same file object, so the identity survives the move.
  EXPECT_EQ(IdentityOf(P("c")).value(), id);
  EXPECT_EQ(ReadDir(dir_).value(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(FilePosixTest, ReadFileCapHoldsForEndlessAndSizelessFiles) {
  // /dev/zero never ends; the cap stops it after one byte more than allowed.
  auto zero = ReadFile("/dev/zero", 1 << 20);
  ASSERT_FALSE(zero);
  EXPECT_TRUE(Is(zero.error(), ErrTooLarge));
  // /proc files report size 0 but have content.
  auto status = ReadFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status) << status.error().Message();
  EXPECT_NE(status->find("Pid:"), std::string::npos);
  // The reported size of 0 is below the cap, so only counting the bytes read can refuse this.
  EXPECT_FALSE(ReadFile("/proc/self/status", 10));
}

TEST_F(FilePosixTest, RemoveAllDoesNotFollowLinks) {
  std::string outside = P("outside");
  ASSERT_TRUE(MkdirAll(outside));
  ASSERT_TRUE(WriteFileAtomic(JoinPath(outside, "keep"), "k"));
  std::string tree = P("tree");
  ASSERT_TRUE(MkdirAll(JoinPath(tree, "sub")));
  // A removal that followed this link would delete "keep" outside the tree.
  ASSERT_EQ(::symlink(outside.c_str(), JoinPath(tree, "sub/link").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent", JoinPath(tree, "dangling").c_str()), 0);
  ASSERT_TRUE(RemoveAll(tree));
  EXPECT_FALSE(Exists(tree).value());
  EXPECT_EQ(ReadFile(JoinPath(outside, "keep")).value(), "k");
}

TEST_F(FilePosixTest, ReadOnlyFolderKeepsOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  std::string target = P("doc");
  ASSERT_TRUE(WriteFileAtomic(target, "old"));
  ASSERT_TRUE(Chmod(dir_, 0555));
  auto r = WriteFileAtomic(target, "new");
  // Restored before the assertions, which may leave the test early; TearDown could not delete
  // "doc" from a folder without write permission.
  ASSERT_TRUE(Chmod(dir_, 0755));
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrPermission)) << r.error().Message();
  EXPECT_EQ(ReadFile(target).value(), "old");
  EXPECT_THAT(ReadDir(dir_).value(), ElementsAre("doc"));
}

TEST_F(FilePosixTest, SystemTextAndNumberAreKept) {
  auto r = ReadFile(P("missing"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), fmt::format("vexo: reading {}: no such file or directory", P("missing")));
  ASSERT_NE(As<SystemError>(r.error()), nullptr);
  EXPECT_EQ(As<SystemError>(r.error())->Code, ENOENT);
  EXPECT_FALSE(Is(r.error(), ErrInUse));
}

}  // namespace
}  // namespace vexo::base
