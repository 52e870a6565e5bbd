#include "vexo/base/source_path.h"

#include <gtest/gtest.h>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/scope.h"

namespace vexo::base {
namespace {

// A test binary started by hand, from any folder and without the variable CTest sets, still
// finds the tree's files.
TEST(SourcePathTest, FoundThroughTheBuildFolderWithoutTheVariable) {
  auto saved = LookupEnv("VEXO_SOURCE_DIR");
  ScopeExit restore([&] {
    (void)(saved ? Setenv("VEXO_SOURCE_DIR", *saved) : Unsetenv("VEXO_SOURCE_DIR"));
  });
  ASSERT_TRUE(Unsetenv("VEXO_SOURCE_DIR"));
  auto found = Exists(SourcePath("vexo/base/source_path.h"));
  ASSERT_TRUE(found);
  EXPECT_TRUE(*found) << SourcePath("vexo/base/source_path.h");
  // The variable still wins.
  ASSERT_TRUE(Setenv("VEXO_SOURCE_DIR", "elsewhere"));
  EXPECT_EQ(SourcePath("a/b.txt"), "elsewhere/a/b.txt");
}

TEST(SourcePathTest, TheNearestCacheAboveTheProgramNamesTheTree) {
  auto tmp = MkdirTemp("", "source-path");
  ASSERT_TRUE(tmp);
  ScopeExit clean([&] { (void)RemoveAll(*tmp); });
  const std::string build = JoinPath(*tmp, "build"), nested = JoinPath(build, "sub/pkg");
  ASSERT_TRUE(MkdirAll(nested));
  const std::string program = JoinPath(nested, "pkg_test");
  // Without a cache anywhere above: nothing.
  EXPECT_EQ(SourceRootOfBuild(program), "");

  ASSERT_TRUE(WriteFileAtomic(JoinPath(build, "CMakeCache.txt"),
                              "# This is the CMakeCache file.\r\n"
                              "CMAKE_BUILD_TYPE:STRING=Debug\r\n"
                              "CMAKE_HOME_DIRECTORY:INTERNAL=/src/tree\r\n"
                              "OTHER:INTERNAL=x\r\n"));
  // A tree without a drive sits on the program's drive, when the program has one.
  std::string drive = program.size() > 1 && program[1] == ':' ? program.substr(0, 2) : "";
  EXPECT_EQ(SourceRootOfBuild(program), drive + "/src/tree");

  // A cache without the entry ends the search: an outer build folder is another tree's.
  ASSERT_TRUE(WriteFileAtomic(JoinPath(nested, "CMakeCache.txt"), "# empty\n"));
  EXPECT_EQ(SourceRootOfBuild(program), "");
}

}  // namespace
}  // namespace vexo::base
