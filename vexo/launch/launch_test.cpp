#include "vexo/launch/launch.h"

#include <gtest/gtest.h>

#include "vexo/base/env.h"
#include "vexo/base/file.h"

namespace vexo::launch {
namespace {

using Args = std::vector<std::string>;

TEST(LaunchTest, TakeLoginArg) {
  struct {
    Args in, want;
    bool found;
  } cases[] = {
      {{"prog", "--vexo-opened-at-login", "a.vellumor"}, {"prog", "a.vellumor"}, true},
      {{"prog", "--vexo-opened-at-login", "x", "--vexo-opened-at-login"},
       {"prog", "x", "--vexo-opened-at-login"},
       true},
      {{"--vexo-opened-at-login", "x"}, {"--vexo-opened-at-login", "x"}, false},
      {{"prog", "x"}, {"prog", "x"}, false},
      {{}, {}, false},
  };
  for (const auto& c : cases) {
    auto [got, found] = TakeLoginArg(c.in);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(found, c.found);
  }
}

TEST(LaunchTest, URLArgsNeedAHandledScheme) {
  Schemes registered;
  // This system builds in no scheme and registers none: nothing is a URL.
  EXPECT_TRUE(URLArgs({"C:\\Docs\\a.vellumor", "https://x.org", "vexo://a"}, Build(), registered)
                  .empty());
  BuildSettings build;
  build.URLSchemes = "Vellumor,,other";
  registered.Register("Reg+X.y-z");
  Args args = {"vellumor://open/1", "VELLUMOR:x", "c:\\drive\\letter.vellumor", "v:x",
               "1bad:x",            "reg+x.y-z:thing", "https://not.ours", "no-colon"};
  EXPECT_EQ(URLArgs(args, build, registered),
            (Args{"vellumor://open/1", "VELLUMOR:x", "reg+x.y-z:thing"}));
  EXPECT_TRUE(HandlesScheme("OTHER", build, registered));
  EXPECT_FALSE(HandlesScheme("", build, registered));
}

TEST(LaunchTest, FileArgs) {
  auto dir = base::MkdirTemp("", "launch");
  ASSERT_TRUE(dir);
  ASSERT_TRUE(base::WriteFileAtomic(base::JoinPath(*dir, "Plan.VELLUMOR"), "{}"));
  ASSERT_TRUE(base::WriteFileAtomic(base::JoinPath(*dir, "note.txt"), "x"));
  ASSERT_TRUE(base::MkdirAll(base::JoinPath(*dir, "folder.vellumor")));
  Args args = {"Plan.VELLUMOR", "folder.vellumor", "missing.vellumor", "note.txt",
               base::JoinPath(*dir, "Plan.VELLUMOR")};
  // Relative names resolve against the start folder, not against the current one.
  EXPECT_EQ(FileArgs(args, *dir, Build(), IsRegularFile),
            (Args{base::JoinPath(*dir, "Plan.VELLUMOR"), base::JoinPath(*dir, "Plan.VELLUMOR")}));
  (void)base::RemoveAll(*dir);

  // A file URL with a drive letter becomes a Windows path.
  std::vector<std::string> asked;
  auto exists = [&](const std::string& p) {
    asked.push_back(p);
    return true;
  };
  EXPECT_EQ(FileArgs({"file:///C:/Docs/My%20Plan.VELLUMOR", "dir.v/x", "a.vellumor.bak"}, "",
                     Build(), exists),
            (Args{"C:\\Docs\\My Plan.VELLUMOR"}));
  // A file URL names an absolute path or nothing: never a name in the start folder, never a
  // path cut short by a NUL or one no Windows file has.
  const std::pair<std::string, Args> urls[] = {
      {"file:////srv/share/Plan.vellumor", {"\\\\srv\\share\\Plan.vellumor"}},
      {"file://localhost/D:/Plan.vellumor", {"D:\\Plan.vellumor"}},
      {"file://elsewhere/share/Plan.vellumor", {}},
      {"file:///relative.vellumor", {}},
      {"file:///C:/cut%00.vellumor", {}},
      {"file:///C:/caf%FF.vellumor", {}},
  };
  for (const auto& [url, want] : urls) {
    asked.clear();
    EXPECT_EQ(FileArgs({url}, "/start", Build(), exists), want) << url;
    EXPECT_EQ(asked, want) << url;
  }
  // Without a start folder a relative name is taken unchanged.
  EXPECT_EQ(FileArgs({"b.vellumor"}, "", Build(), exists), (Args{"b.vellumor"}));
  BuildSettings none;
  none.DocumentExtensions = "";
  EXPECT_TRUE(FileArgs({"b.vellumor"}, "", none, exists).empty());
}

TEST(LaunchTest, DevMarkerLeavesTheEnvironment) {
  BuildSettings dev;
  dev.Production = "0";
  struct {
    std::optional<std::string> value;
    const BuildSettings& build;
    bool want;
  } cases[] = {
      {"1", Build(), false},  // a production build never takes it
      {"1", dev, true},
      {"true", dev, false},
      {std::nullopt, dev, false},
  };
  for (const auto& c : cases) {
    if (c.value) {
      ASSERT_TRUE(base::Setenv("VEXO_DEV", *c.value));
    }
    EXPECT_EQ(DevMarker(c.build), c.want);
    EXPECT_EQ(base::LookupEnv("VEXO_DEV"), std::nullopt);
  }
}

TEST(LaunchTest, ProcessInfoKnowsTheProgram) {
  const auto& p = ProcessInfo();
  ASSERT_FALSE(p.Args.empty());
  EXPECT_FALSE(p.Executable.empty());
  EXPECT_FALSE(p.StartDir.empty());
}

}  // namespace
}  // namespace vexo::launch
