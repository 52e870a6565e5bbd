/*
 * Takes one variable of the real process environment through set, emptied and removed, then checks
 * that the program's path names an existing file and the working folder's path a folder.
 */
#include "vexo/base/env.h"

#include <gtest/gtest.h>

#include "vexo/base/file.h"

namespace vexo::base {
namespace {

TEST(EnvTest, SetLookUpAndRemove) {
  const std::string name = "VEXO_ENV_TEST_VARIABLE";
  ASSERT_TRUE(Setenv(name, "ünïcode value"));
  EXPECT_EQ(LookupEnv(name), "ünïcode value");
  ASSERT_TRUE(Setenv(name, ""));
  EXPECT_EQ(LookupEnv(name), "");  // set, but empty
  ASSERT_TRUE(Unsetenv(name));
  // LookupEnv tells this state from the empty value above; Getenv returns "" for both.
  EXPECT_EQ(LookupEnv(name), std::nullopt);
  EXPECT_EQ(Getenv(name), "");
  EXPECT_TRUE(Unsetenv(name));  // removing what is not there is no error
}

TEST(EnvTest, ProgramAndWorkingFolderExist) {
  auto exe = ExecutablePath();
  ASSERT_TRUE(exe) << exe.error().Message();
  auto info = Stat(*exe);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->IsDir);
  auto wd = WorkingDir();
  ASSERT_TRUE(wd);
  EXPECT_TRUE(Stat(*wd)->IsDir);
}

}  // namespace
}  // namespace vexo::base
