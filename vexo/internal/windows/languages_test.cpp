#include "vexo/base/env.h"
#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

// Wine takes the user's locale from the host's LANG when a process starts: the package's
// locale run (tools/wine-locales.sh) starts the tests once per row and names the row.
TEST(LanguagesTest, TheUsersLocaleAsTheSystemGivesIt) {
  struct Row {
    std::string lang;
    std::vector<std::string> languages;
    platform::Region region;
  } rows[] = {
      // Wine: first day 6 (Sunday), "h:mm:ss tt".
      {"en_US", {"en-US"}, {.Locale = "en-US", .FirstWeekday = 0, .HourCycle = 12}},
      // "0" (Monday), "HH:mm:ss".
      {"de_DE", {"de-DE"}, {.Locale = "de-DE", .FirstWeekday = 1, .HourCycle = 24}},
      // 6 (Sunday), "H:mm:ss".
      {"ja_JP", {"ja-JP"}, {.Locale = "ja-JP", .FirstWeekday = 0, .HourCycle = 24}},
  };
  std::string row = base::Getenv("VEXO_LOCALE_ROW");
  if (row.empty()) GTEST_SKIP() << "run by the locale run only";
  const Row* r = nullptr;
  for (const auto& c : rows)
    if (c.lang == row) r = &c;
  ASSERT_NE(r, nullptr) << "no row " << row;
  EXPECT_EQ(preferredLanguages(), r->languages) << row;
  platform::Region got = userRegion();
  EXPECT_EQ(got.Locale, r->region.Locale) << row;
  EXPECT_EQ(got.FirstWeekday, r->region.FirstWeekday) << row;
  EXPECT_EQ(got.HourCycle, r->region.HourCycle) << row;
}

using LanguagesAppTest = WinTest;

TEST_F(LanguagesAppTest, TheApplicationsLanguagesReachTheSystemOncePerChange) {
  std::vector<std::u16string> set;
  hooks().PreferredUILanguages = [&](const std::u16string& names) { set.push_back(names); };
  auto& ctl = backend->App();
  ctl.SetLanguages({"de-DE", "en-US"}, false);
  ctl.SetLanguages({"de-DE", "en-US"}, false);
  ctl.SetLanguages({"fr-FR"}, false);
  ctl.SetLanguages({}, false);
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0], std::u16string(u"de-DE\0en-US\0\0", 13));
  EXPECT_EQ(set[1], std::u16string(u"fr-FR\0\0", 7));
  EXPECT_EQ(set[2], std::u16string(1, u'\0'));
  EXPECT_TRUE(backend->languages.empty());
  ctl.SetLanguages({"ja"}, false);
  EXPECT_EQ(backend->languages, std::vector<std::string>{"ja"});

  EXPECT_FALSE(ctl.SavedLocale());
  EXPECT_FALSE(ctl.SaveLocale("de-DE"));
  EXPECT_FALSE(ctl.SavedLocale());
  // Whatever the prefix's locale, the system answers with names and a known week and clock.
  EXPECT_FALSE(ctl.PreferredLanguages().empty());
  platform::Region r = ctl.Region();
  EXPECT_FALSE(r.Locale.empty());
  EXPECT_GE(r.FirstWeekday, 0);
  EXPECT_TRUE(r.HourCycle == 12 || r.HourCycle == 24) << r.HourCycle;
}

}  // namespace
}  // namespace vexo::windows::detail
