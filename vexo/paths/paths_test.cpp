/*
 * Checks the path rules against a System whose answers come from a temporary folder, so that
 * neither the user's real folders nor the environment decide the results.
 */
#include "vexo/paths/paths.h"

#include <gtest/gtest.h>

#include "vexo/base/file.h"

namespace vexo::paths {
namespace {

// The lambdas capture this, so a fixture must stay where it was built. root comes first because
// home and config are initialised from it.
struct fixture {
  std::string root = base::MkdirTemp("", "paths").value();
  std::string home = base::JoinPath(root, "home");
  std::string config = base::JoinPath(root, "Roaming");
  System sys{
      .Executable = [this]() -> base::Result<std::string> {
        return base::JoinPath(root, "app/Vellumor.exe");
      },
      .Home = [this]() -> base::Result<std::string> { return home; },
      .ConfigDir = [this]() -> base::Result<std::string> { return config; },
      .CacheDir = []() -> base::Result<std::string> {
        // Fails on purpose: a test can then tell whether the cache folder was asked for at all.
        return base::Fail(base::NewError("no cache folder"));
      },
      .WorkingDir = [this]() -> base::Result<std::string> { return root; },
      .TempDir = [] { return std::string("/tmp-folder"); },
  };
  ~fixture() { (void)base::RemoveAll(root); }
};

TEST(PathsTest, UserDataIsCreatedOnceAndReturnedAgain) {
  fixture f;
  auto want = base::JoinPath(f.config, "Vellumor");
  auto got = Path(PathName::UserData, "Vellumor", "", f.sys);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, want);
  EXPECT_TRUE(base::Stat(want)->IsDir);
  // The second call meets an existing folder, which must count as success.
  EXPECT_EQ(Path(PathName::UserData, "Vellumor", "", f.sys).value(), want);
}

TEST(PathsTest, OnlyTheApplicationsOwnFoldersAreCreated) {
  fixture f;
  EXPECT_EQ(Path(PathName::Home, "Vellumor", "", f.sys).value(), f.home);
  // home was only named, never made, so its absence shows that looking it up created nothing.
  EXPECT_FALSE(base::Exists(f.home).value());
  auto logs = Path(PathName::Logs, "Vellumor", "", f.sys);
  ASSERT_TRUE(logs);
  EXPECT_EQ(*logs, base::JoinPath(base::JoinPath(f.config, "Vellumor"), "logs"));
  EXPECT_TRUE(base::Stat(*logs)->IsDir);
  EXPECT_EQ(Path(PathName::Documents, "Vellumor", "", f.sys).value(),
            base::JoinPath(f.home, "Documents"));
  EXPECT_EQ(Path(PathName::Temp, "Vellumor", "", f.sys).value(), "/tmp-folder");
  // An override wins and creates nothing.
  EXPECT_EQ(Path(PathName::Cache, "Vellumor", "/elsewhere", f.sys).value(), "/elsewhere");
}

TEST(PathsTest, Errors) {
  fixture f;
  // Names are compared exactly: the listed one is "documents", so the capital letter makes this
  // one unknown.
  auto unknown = Path(PathName("Documents"), "Vellumor", "", f.sys);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Message(), "vexo: unknown path \"Documents\"");
  auto cache = Path(PathName::Cache, "Vellumor", "", f.sys);
  ASSERT_FALSE(cache);
  // The lookup's own error arrives unchanged.
  EXPECT_EQ(cache.error().Message(), "no cache folder");
  // A file where the folder should be.
  ASSERT_TRUE(base::WriteFileAtomic(f.config, "not a folder"));
  // The folder would have to lie below a regular file, so creating it fails and Path passes the
  // failure on.
  EXPECT_FALSE(Path(PathName::UserData, "Vellumor", "", f.sys));
}

TEST(PathsTest, ResourcesDir) {
  struct {
    std::string exe, want;
  } cases[] = {
      {"/opt/Vellumor/vellumor", "/opt/Vellumor"},
      {"/work/build/windows/vellumor.exe", base::JoinPath("/work/src", "resources")},
      {"/work/build-x/a/b/vellumor", base::JoinPath("/work/src", "resources")},
      {"/work/builds/a/b/c/vellumor", "/work/builds/a/b/c"},  // too far up to count
      {"/Apps/V.app/Contents/MacOS/v", base::JoinPath("/Apps/V.app/Contents", "Resources")},
  };
  // None of these programs needs to exist: where the path can't be resolved, ResourcesDir works on
  // the text as given.
  for (const auto& c : cases) EXPECT_EQ(ResourcesDir(c.exe, "/work/src"), c.want) << c.exe;
}

}  // namespace
}  // namespace vexo::paths
