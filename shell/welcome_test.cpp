#include "shell/welcome.h"

#include <gtest/gtest.h>

#include <optional>

#include "shell/import_export.h"
#include "internal/welcome/welcome.h"
#include "shell/shell_fixture_test.h"
#include "vexo/base/file.h"

namespace plenith {
namespace {

using testing::logged;
using testing::scratch;

std::string localized(std::string_view tag) {
  return welcome::Localize(welcome::Canvas(), tag).value();
}

std::string markerOf(std::string_view bytes, std::string_view lang) {
  return welcomeSignature(bytes) + "\n" + std::string(lang);
}

std::optional<std::string> contents(const std::string& path) {
  auto r = vexo::base::ReadFile(path);
  return r ? std::optional(*r) : std::nullopt;
}

TEST(WelcomeTest, SignatureIsLengthAndSHA256) {
  // The expectations come from sha256sum (tools/welcome-signature.sh for the canvas).
  EXPECT_EQ(welcomeSignature("abc"),
            "3:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(welcomeSignature(welcome::Canvas()),
            "50667:218876aadcfdfe85228f62e1614ed6b529faccdc86173445995e7f7330403691");
}

// The managed canvas follows the language, in both directions; the source language installs
// the built-in bytes unchanged.
TEST(WelcomeTest, AManagedCanvasFollowsTheLanguage) {
  scratch s;
  std::string welcomePath = s.path(kWelcomeFile), marker = s.path(kWelcomeMarker);
  struct step {
    std::string tag;
    bool installed;
    std::string lang;  // what is on disk after it
  };
  for (const auto& st : std::vector<step>{{"de-DE", true, "de"},
                                          {"de", false, "de"},
                                          {"ja", true, "ja"},
                                          {"de", true, "de"},
                                          {"zh-Hans", true, "zh-Hans"},
                                          {"pt-BR", true, "pt"},
                                          {"tlh", true, "en"}}) {
    SCOPED_TRACE(st.tag);
    EXPECT_EQ(seed(s.dir, st.tag), st.installed);
    std::string want = localized(st.lang);
    EXPECT_EQ(contents(welcomePath), want);
    EXPECT_EQ(contents(marker), markerOf(want, st.lang));
    EXPECT_EQ(vexo::base::ReadDir(s.dir).value().size(), 2u);
  }
  EXPECT_EQ(localized("zh-Hans"), welcome::Canvas());
}

// What a language switch does in each state on disk: only a never seeded library or a managed,
// unchanged canvas is written.
TEST(WelcomeTest, TheFiveStates) {
  const std::string de = localized("de");
  const std::string ja = localized("ja");
  struct row {
    std::string name;
    std::optional<std::string> welcome, marker;  // before; none: missing
    bool installed;
    std::optional<std::string> wantWelcome, wantMarker;
  };
  for (const auto& r : std::vector<row>{
           {"never seeded", std::nullopt, std::nullopt, true, ja, markerOf(ja, "ja")},
           {"managed", de, markerOf(de, "de"), true, ja, markerOf(ja, "ja")},
           {"edited", de + " ", markerOf(de, "de"), false, de + " ", markerOf(de, "de")},
           {"deleted", std::nullopt, markerOf(de, "de"), false, std::nullopt, markerOf(de, "de")},
           {"unmanaged", "mine", "", false, "mine", ""},
           {"found without a marker", "mine", std::nullopt, false, "mine", ""},
       }) {
    SCOPED_TRACE(r.name);
    scratch s;
    std::string welcomePath = s.path(kWelcomeFile), marker = s.path(kWelcomeMarker);
    if (r.welcome) {
      ASSERT_TRUE(vexo::base::WriteFileAtomic(welcomePath, *r.welcome));
    }
    if (r.marker) {
      ASSERT_TRUE(vexo::base::WriteFileAtomic(marker, *r.marker));
    }
    EXPECT_TRUE(logged([&] { EXPECT_EQ(seed(s.dir, "ja"), r.installed); }).empty());
    EXPECT_EQ(contents(welcomePath), r.wantWelcome);
    EXPECT_EQ(contents(marker), r.wantMarker);
    // Nothing is left beside them.
    EXPECT_EQ(vexo::base::ReadDir(s.dir).value().size(),
              size_t(r.wantWelcome.has_value()) + size_t(r.wantMarker.has_value()));
  }
}

// Where the file system has no hard links (FAT, exFAT) the first install creates the file
// itself, without a log line, and the next start finds it managed; a welcome file that appears
// meanwhile is never replaced.
TEST(WelcomeTest, FirstInstallWithoutHardLinks) {
  auto noLinks = [](const std::string&, const std::string&) -> vexo::base::Result<> {
    return vexo::base::Fail(vexo::base::NewError("link: operation not permitted"));
  };
  scratch s;
  std::string welcomePath = s.path(kWelcomeFile), marker = s.path(kWelcomeMarker);
  EXPECT_TRUE(logged([&] { EXPECT_TRUE(seed(s.dir, "fr", noLinks)); }).empty());
  EXPECT_EQ(contents(welcomePath), localized("fr"));
  EXPECT_EQ(contents(marker), markerOf(localized("fr"), "fr"));
  EXPECT_EQ(vexo::base::ReadDir(s.dir).value().size(), 2u);
  EXPECT_FALSE(seed(s.dir, "fr", noLinks));
  EXPECT_TRUE(seed(s.dir, "es", noLinks));

  scratch race;
  std::string theirs = race.path(kWelcomeFile);
  auto appears = [&](const std::string& from, const std::string& to) -> vexo::base::Result<> {
    EXPECT_TRUE(vexo::base::CreateExclusive(to, "theirs"));
    return vexo::base::Link(from, to);
  };
  auto lines = logged([&] { EXPECT_FALSE(seed(race.dir, "fr", appears)); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("plenith: welcome guide: ")) << lines[0];
  EXPECT_EQ(contents(theirs), "theirs");
  EXPECT_EQ(vexo::base::ReadDir(race.dir).value(), std::vector<std::string>{std::string(kWelcomeFile)});
}

}  // namespace
}  // namespace plenith
