/*
 * Checks how writeFileSafely deals with POSIX permission bits: the mode a replaced file ends up
 * with, and the choice between refusing and writing in place when the folder takes no new files.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "vexo/document/fake_host_test.h"
#include "vexo/document/stamp.h"

namespace vexo::document {
namespace {

using testing::bytes;
using testing::tempDirTest;

class SafeWritePosixTest : public tempDirTest {};

TEST_F(SafeWritePosixTest, ThePermissionBitsOfTheOriginalAreKept) {
  std::string p = P("a.vellumor");
  ASSERT_TRUE(writeFileSafely(p, bytes("old")));
  // The mode is set between two saves because the second save replaces the file object; 0640
  // survives only if it is carried over to the replacement.
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  ASSERT_TRUE(writeFileSafely(p, bytes("new")));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SafeWritePosixTest, AFolderWithoutRoomForNewFilesIsWrittenInPlaceOnlyWhenAsked) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  std::string sub = P("locked");
  ASSERT_TRUE(base::MkdirAll(sub));
  std::string p = base::JoinPath(sub, "a.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(p, "a longer original"));
  // Taking the write bit from the folder blocks new entries, while the file in it stays writable.
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  // A silent autosave refuses; its work goes to a recovery copy instead.
  EXPECT_FALSE(writeFileSafely(p, bytes("new"), {.InPlace = false}));
  EXPECT_EQ(Read(p), "a longer original");
  auto r = writeFileSafely(p, bytes("new"));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(Read(p), "new");
  EXPECT_EQ(r->Size, 3);
  ::chmod(sub.c_str(), 0755);
}

}  // namespace
}  // namespace vexo::document
