/*
 * Runs the runtime search against fakes: a map stands for the registry and a set of paths for the
 * file system, so no installation is needed. The table test builds its cases first, then runs find
 * on each and compares the folder and its origin, or the exact error text. Further tests pin the
 * order of registry reads, the not-supported wrapping of the error and the version forms that are
 * accepted.
 */
#include "vexo/internal/webview2/runtime.h"

#include <map>
#include <optional>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/internal/platform/errors.h"

namespace vexo::webview2 {
namespace {

constexpr std::string_view kStable = kChannels[0];
constexpr std::string_view kBeta = kChannels[1];
const std::string kBase = "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\";
const std::string kUserBase = "C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\";

// A registration: (machine-wide, channel) -> folder.
using Registrations = std::map<std::pair<bool, std::string_view>, std::string>;

// Joined by the same functions as in the code under test, so the fake paths match whichever
// separator the platform uses.
std::string library(const std::string& folder) { return base::JoinPath(folder, ClientLibraryPath()); }

// The files of a complete runtime in folder, or only its browser executable.
void install(std::set<std::string>& files, const std::string& folder, bool withLibrary = true) {
  files.insert(base::JoinPath(folder, kBrowserExecutable));
  if (withLibrary) files.insert(library(folder));
}

// A case with want set expects success and leaves wantError unused; without want, the search must
// fail with exactly wantError.
struct Case {
  std::string name;
  Registrations registry;
  std::set<std::string> files;
  // Empty stands for an unset variable.
  std::string variable;  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
  std::optional<Runtime> want;
  std::string wantError;
};

TEST(Find, Table) {
  const std::string stable1 = kBase + "120.0.1", stable10 = kBase + "120.0.10";
  const std::string user10 = kUserBase + "120.0.10", user9 = kUserBase + "120.0.9";
  // beta10 is the same text as stable10; only the channel it is registered under makes it a beta.
  const std::string beta10 = kBase + "120.0.10", fixed = "D:\\fixed runtime";
  std::vector<Case> cases;
  {
    Case c{.name = "no runtime"};
    c.wantError = "the Microsoft Edge WebView2 Runtime is not installed; get it from " +
                  std::string(kDownloadLink);
    cases.push_back(c);
  }
  {
    Case c{.name = "a runtime without the client library"};
    c.registry[{true, kStable}] = stable1;
    // With the executable alone, ClientDLL passes its first check and fails the second, so the
    // folder counts as broken rather than absent.
    install(c.files, stable1, false);
    c.wantError = "the WebView2 Runtime registered at " + stable1 +
                  " is missing or incomplete; reinstall it from " + std::string(kDownloadLink);
    cases.push_back(c);
  }
  {
    Case c{.name = "a registered folder that does not exist, the first broken one named"};
    // No files are installed, so both registrations are broken; stable is read before beta, which
    // is why stable1 is named.
    c.registry[{true, kStable}] = stable1;
    c.registry[{false, kBeta}] = user10;
    c.wantError = "the WebView2 Runtime registered at " + stable1 +
                  " is missing or incomplete; reinstall it from " + std::string(kDownloadLink);
    cases.push_back(c);
  }
  {
    Case c{.name = "two channels: the first one wins over a newer beta"};
    c.registry[{true, kStable}] = stable1;
    c.registry[{true, kBeta}] = beta10;
    install(c.files, stable1);
    install(c.files, beta10);
    // 120.0.1 wins over 120.0.10 because beta is not looked at once stable has a usable folder.
    c.want = Runtime{stable1, false};
    cases.push_back(c);
  }
  {
    Case c{.name = "a broken stable registration falls through to beta"};
    c.registry[{true, kStable}] = stable1;
    c.registry[{true, kBeta}] = beta10;
    // Only beta's files exist. The broken stable folder is remembered but not reported, as a later
    // channel succeeds.
    install(c.files, beta10);
    c.want = Runtime{beta10, false};
    cases.push_back(c);
  }
  {
    Case c{.name = "a per-user runtime newer than the machine's"};
    c.registry[{true, kStable}] = stable1;
    c.registry[{false, kStable}] = user10;
    install(c.files, stable1);
    install(c.files, user10);
    // The first two parts are equal and 10 is greater than 1 in the third, so the user's folder
    // replaces the machine's.
    c.want = Runtime{user10, false};
    cases.push_back(c);
  }
  {
    Case c{.name = "versions compare as numbers, not as text"};
    c.registry[{true, kStable}] = stable10;
    c.registry[{false, kStable}] = user9;
    install(c.files, stable10);
    install(c.files, user9);
    // As text "9" would sort after "10"; as numbers the third parts are 10 and 9, so the machine's
    // folder stays.
    c.want = Runtime{stable10, false};
    cases.push_back(c);
  }
  {
    Case c{.name = "equal versions keep the machine's"};
    c.registry[{true, kStable}] = stable10;
    c.registry[{false, kStable}] = user10;
    install(c.files, stable10);
    install(c.files, user10);
    // Replacement needs a strictly newer version, so the folder read first is kept.
    c.want = Runtime{stable10, false};
    cases.push_back(c);
  }
  {
    Case c{.name = "a trailing separator and a missing component count as 0"};
    c.registry[{true, kStable}] = kBase + "120.0.1.0\\";
    c.registry[{false, kStable}] = kUserBase + "120.0.1";
    install(c.files, kBase + "120.0.1.0\\");
    install(c.files, kUserBase + "120.0.1");
    // The names parse to 120, 0, 1, 0 and 120, 0, 1, which compare as equal. The folder is
    // returned as registered, with its trailing separator.
    c.want = Runtime{kBase + "120.0.1.0\\", false};
    cases.push_back(c);
  }
  {
    Case c{.name = "the environment-variable folder, registry not read"};
    c.registry[{true, kStable}] = stable10;
    // The registered runtime is complete too, so only the variable's precedence explains the
    // result.
    install(c.files, stable10);
    install(c.files, fixed);
    c.variable = fixed;
    c.want = Runtime{fixed, true};
    cases.push_back(c);
  }
  {
    Case c{.name = "an environment-variable folder without a runtime, one installed"};
    c.registry[{true, kStable}] = stable10;
    // A usable registration is present to show that a bad variable is an error and not a reason to
    // fall back.
    install(c.files, stable10);
    install(c.files, fixed, false);
    c.variable = fixed;
    c.wantError = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=" + fixed +
                  " holds no WebView2 Runtime: no msedgewebview2.exe, or no " +
                  base::JoinPath(base::JoinPath("EBWebView", "x64"), "EmbeddedBrowserWebView.dll");
    cases.push_back(c);
  }

  for (const Case& c : cases) {
    // Records each registry read, so that a case with a variable can prove there were none.
    std::vector<std::tuple<bool, std::string, std::string>> reads;
    RegistryReader registry = [&](bool machine, const std::string& key, const std::string& value) {
      reads.emplace_back(machine, key, value);
      for (const auto& [where, folder] : c.registry) {
        // Hive, full key and value name must all match; a wrong one reads as empty, just like a
        // missing registration.
        if (where.first == machine && key == std::string(kClientStateKey) + std::string(where.second))
          return value == "EBWebView" ? folder : std::string();
      }
      return std::string();
    };
    auto isFile = [&](const std::string& path) { return c.files.contains(path); };
    auto got = find(c.variable, registry, isFile);
    if (c.want) {
      // A failed ASSERT leaves the whole test, so the cases after it do not run; the name tells
      // which one stopped it.
      ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
      EXPECT_EQ(got->Folder, c.want->Folder) << c.name;
      EXPECT_EQ(got->FromVariable, c.want->FromVariable) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name << ": found " << got->Folder;
      EXPECT_EQ(got.error().Message(), c.wantError) << c.name;
    }
    if (!c.variable.empty()) {
      EXPECT_TRUE(reads.empty()) << c.name;
    }
  }
}

// The machine-wide hive first, then the user's, channel by channel, stopping at a find.
TEST(Find, ReadOrder) {
  std::vector<std::pair<bool, std::string>> reads;
  const std::string beta = kBase + "121.0.1";
  RegistryReader registry = [&](bool machine, const std::string& key, const std::string&) {
    reads.emplace_back(machine, key);
    // Only the user's beta key answers, so three empty reads must come before the find.
    return !machine && key.ends_with(kBeta) ? beta : std::string();
  };
  std::set<std::string> files;
  install(files, beta);
  auto got = find("", registry, [&](const std::string& p) { return files.contains(p); });
  ASSERT_TRUE(got) << got.error().Message();
  const std::string key = std::string(kClientStateKey);
  std::vector<std::pair<bool, std::string>> want = {{true, key + std::string(kStable)},
                                                    {false, key + std::string(kStable)},
                                                    {true, key + std::string(kBeta)},
                                                    {false, key + std::string(kBeta)}};
  // Comparing the whole list also proves that the dev and canary channels are not read after the
  // find.
  EXPECT_EQ(reads, want);
}

// What web operations answer without a runtime: find's reason, which callers that test for
// "not supported" still recognise.
TEST(Find, NotInstalledIsNotSupported) {
  // An empty registry gives the plain "not installed" reason.
  auto missing = find("", [](bool, const std::string&, const std::string&) { return std::string(); },
                      [](const std::string&) { return false; });
  ASSERT_FALSE(missing);
  base::Error e = NotInstalled(missing.error());
  EXPECT_EQ(e.Message(), "vexo: the Microsoft Edge WebView2 Runtime is not installed; get it from " +
                             std::string(kDownloadLink));
  // The message is the reason's own, so the link to not-supported has to be tested through the
  // error chain.
  EXPECT_TRUE(base::Is(e, platform::NotSupported()));
}

TEST(ParseVersion, Forms) {
  EXPECT_EQ(parseVersion("86.0.616.0"), (std::vector<int64_t>{86, 0, 616, 0}));
  EXPECT_EQ(parseVersion("120"), (std::vector<int64_t>{120}));
  // Covers empty parts in each position, a sign, letters, a trailing blank and a part of 19
  // digits, one more than is accepted.
  for (std::string_view bad : {"", "1..2", "1.2.", ".1", "1.2a", "-1.0", "1.0 ", "Application",
                               "1234567890123456789.0"}) {
    EXPECT_TRUE(parseVersion(bad).empty()) << bad;
  }
}

}  // namespace
}  // namespace vexo::webview2
