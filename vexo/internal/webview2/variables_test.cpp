/*
 * Checks the release rule on the engine's variables at three levels: the decision made from two
 * plain strings, the command-line splitter, and the functions that read and rewrite the process
 * environment. The first two run from tables and touch no global state. The environment tests use
 * a fixture that clears the variables before the test body and puts the earlier values back
 * afterwards, so neither a developer's own settings nor a previous test can change a result.
 */
#include "vexo/internal/webview2/variables.h"

#include <optional>

#include <gtest/gtest.h>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/internal/webview2/runtime.h"

namespace vexo::webview2 {
namespace {

TEST(BrowserVariables, Table) {
  struct Case {
    std::string name;
    std::string folder, arguments;
    bool release;
    std::string wantArguments;
    std::vector<std::string> wantDropped;
    std::vector<std::string> wantLog;
  };
  // In the fourth row a quoted switch is recognised by its value without the quotes, while the
  // arguments that stay are joined again as written, so "--user-agent=a b" keeps its quotes.
  // --remote-allow-origins survives because its name does not start with "remote-debugging". The
  // row before it shows that with nothing to drop the text is not rebuilt at all: its two blanks
  // remain.
  const std::vector<Case> cases = {
      {"nothing set", "", "", true, "", {}, {}},
      {"a development build keeps remote debugging and logs nothing", "D:\\rt",
       "--remote-debugging-port=9222", false, "--remote-debugging-port=9222", {}, {}},
      {"release: harmless arguments pass verbatim and are logged", "",
       "--lang=de  --disable-gpu", true, "--lang=de  --disable-gpu", {},
       {"vexo: WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=\"--lang=de  --disable-gpu\": the web "
        "engine's browser starts with these arguments"}},
      {"release: every prefix, any case, quoted, dropped; the rest kept as written", "",
       "--remote-debugging-port=9222 --lang=de -remote-debugging-pipe "
       "/Remote-Debugging-Address=0.0.0.0 \"--remote-debugging-port=1\" \"--user-agent=a b\" "
       "--remote-allow-origins=*",
       true, "--lang=de \"--user-agent=a b\" --remote-allow-origins=*",
       {"--remote-debugging-port=9222", "-remote-debugging-pipe",
        "/Remote-Debugging-Address=0.0.0.0", "--remote-debugging-port=1"},
       {"vexo: WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=\"--remote-debugging-port=9222 --lang=de "
        "-remote-debugging-pipe /Remote-Debugging-Address=0.0.0.0 "
        "\\\"--remote-debugging-port=1\\\" \\\"--user-agent=a b\\\" --remote-allow-origins=*\": "
        "dropped --remote-debugging-port=9222 -remote-debugging-pipe "
        "/Remote-Debugging-Address=0.0.0.0 --remote-debugging-port=1: a release build takes no "
        "remote debugging from the environment"}},
      {"release: a quote inside a value does not hide a switch", "",
       "--a=\"x y\"\t--remote-debugging-pipe", true, "--a=\"x y\"",
       {"--remote-debugging-pipe"},
       {"vexo: WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=\"--a=\\\"x y\\\"\\t--remote-debugging-pipe\": "
        "dropped --remote-debugging-pipe: a release build takes no remote debugging from the "
        "environment"}},
      {"release: the folder variable is logged", "D:\\fixed runtime", "", true, "", {},
       {"vexo: WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=\"D:\\\\fixed runtime\": the web engine is "
        "loaded from that folder"}},
  };
  for (const Case& c : cases) {
    BrowserVariables v = browserVariables(c.folder, c.arguments, c.release);
    EXPECT_EQ(v.Arguments, c.wantArguments) << c.name;
    EXPECT_EQ(v.Dropped, c.wantDropped) << c.name;
    EXPECT_EQ(v.Log, c.wantLog) << c.name;
  }
}

TEST(SplitArguments, WindowsRules) {
  struct Case {
    std::string line;
    std::vector<std::string> want;
  };
  // Read these through two layers of escaping. The fourth row is the line a\\"b c": two
  // backslashes before a quote give one, and the quote opens, so the blank belongs to the value
  // a\b c. The row after it has three, which give one backslash and a literal quote.
  const std::vector<Case> cases = {
      {"", {}},
      {"  a\tb  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\\\\"b c\"", {"a\\b c"}},    // 2n backslashes: n, and the quote opens
      {"a\\\\\\\"b", {"a\\\"b"}},      // 2n+1: n and a literal quote
      {"a\\b\\\\c", {"a\\b\\\\c"}},    // backslashes before no quote stay
      {"\"unterminated x", {"unterminated x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const Argument& a : splitArguments(c.line)) got.push_back(a.Value);
    EXPECT_EQ(got, c.want) << c.line;
  }
}

}  // namespace
}  // namespace vexo::webview2

namespace vexo::webview2 {
namespace {

// The process environment as the engine's variables leave it, restored afterwards.
class EngineVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::string_view name : {kFolderVariable, kArgumentsVariable, kUserDataVariable}) {
      // The old value is kept as an optional, so that a variable that was unset can be told from
      // one that was set to empty text.
      saved_.emplace_back(std::string(name), base::LookupEnv(std::string(name)));
      // A fatal failure here skips the test body, while TearDown still runs and restores what was
      // saved so far.
      ASSERT_TRUE(base::Unsetenv(std::string(name)));
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        (void)base::Setenv(name, *value);
      } else {
        (void)base::Unsetenv(name);
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EngineVariables, WithoutTheLoader) {
  ASSERT_TRUE(base::Setenv(std::string(kArgumentsVariable), "--lang=de --remote-debugging-port=9222"));
  ASSERT_TRUE(base::Setenv(std::string(kUserDataVariable), "data"));
  std::vector<std::string> log;
  std::string folder = "F", arguments = "--a";
  engineVariables(folder, arguments, false, true, "C:\\app",
                  [&](const std::string& line) { log.push_back(line); });
  // The relative user-data folder replaces the caller's "F", resolved against the program's
  // folder, while the variable's arguments are appended to the caller's own after a blank.
  EXPECT_EQ(folder, base::JoinPath("C:\\app", "data"));
  EXPECT_EQ(arguments, "--a --lang=de");
  EXPECT_TRUE(log.empty());  // the start-up said it
  // The start-up lines still quote the full value, switch included, which also shows that without
  // the loader engineVariables leaves the process environment as it was.
  EXPECT_EQ(startupVariableLines(true),
            browserVariables("", "--lang=de --remote-debugging-port=9222", true).Log);
  EXPECT_EQ(startupVariableLines(true).size(), 1u);

  // A development build applies the arguments whole and logs nothing.
  log.clear();
  // Starting from empty arguments also checks that no blank is put in front of the variable's
  // text.
  folder = "F", arguments = "";
  engineVariables(folder, arguments, false, false, "C:\\app",
                  [&](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(arguments, "--lang=de --remote-debugging-port=9222");
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(startupVariableLines(false).empty());
}

// With the loader nothing is applied here; a release build takes the switches out of the
// variable the loader reads, and removes it when nothing is left.
TEST_F(EngineVariables, WithTheLoader) {
  ASSERT_TRUE(base::Setenv(std::string(kArgumentsVariable), "--lang=de --remote-debugging-port=9222"));
  std::string folder = "F", arguments = "--a";
  // The log function is null here, so this path has to get by without one.
  engineVariables(folder, arguments, true, true, "C:\\app", nullptr);
  EXPECT_EQ(folder, "F");
  EXPECT_EQ(arguments, "--a");
  EXPECT_EQ(base::LookupEnv(std::string(kArgumentsVariable)), "--lang=de");

  ASSERT_TRUE(base::Setenv(std::string(kArgumentsVariable), "--remote-debugging-pipe"));
  engineVariables(folder, arguments, true, true, "C:\\app", nullptr);
  // The lookup must give nullopt, not empty text: the variable is gone.
  EXPECT_EQ(base::LookupEnv(std::string(kArgumentsVariable)), std::nullopt);

  ASSERT_TRUE(base::Setenv(std::string(kArgumentsVariable), "--remote-debugging-pipe"));
  engineVariables(folder, arguments, true, false, "C:\\app", nullptr);
  EXPECT_EQ(base::LookupEnv(std::string(kArgumentsVariable)), "--remote-debugging-pipe");
}

}  // namespace
}  // namespace vexo::webview2
