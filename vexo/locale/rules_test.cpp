/*
 * Checks the locale rules with literal inputs, mostly as tables whose rows name themselves when
 * they fail. The rules are called directly, without a back end or a running application. Several
 * expected values, such as week starts and hour cycles, come from the i18n data, so a change there
 * can show up here.
 */
#include "vexo/locale/rules.h"

#include <gtest/gtest.h>

namespace vexo::locale {
namespace {

TEST(RulesTest, ResolveLocale) {
  struct Case {
    const char* name;
    std::string chosen;
    std::vector<std::string> preferred;
    std::vector<std::string> langs;
    std::string want;
  };
  const std::vector<std::string> enDeFr{"en", "de", "fr"};
  // The rows walk down the order of precedence: pseudo-locale, choice, preferred list, first
  // application language. With "ja" chosen and no such catalog, "fr-CA" decides and gives "fr".
  const Case cases[] = {
      {"choice first", "fr", {"de-DE"}, enDeFr, "fr"},
      {"preferred when no choice", "", {"de-AT", "fr"}, enDeFr, "de"},
      {"choice without catalog falls to preferred", "ja", {"fr-CA"}, enDeFr, "fr"},
      {"nothing matches: first language", "", {"ko"}, enDeFr, "en"},
      {"nothing at all", "", {}, enDeFr, "en"},
      {"pseudo-locale shown without a catalog", "en-XA", {"de"}, enDeFr, "en-XA"},
      {"only en declared", "de", {"fr"}, {"en"}, "en"},
      {"script variants", "", {"zh-TW"}, {"en", "zh-Hans", "zh-Hant"}, "zh-Hant"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveLocale(c.chosen, c.preferred, c.langs), c.want) << c.name;
  }
}

TEST(RulesTest, NormalizeTagsAndWebLanguages) {
  // "en_US" becomes "en-US" and absorbs the later repeat; "" and "!!" normalise to nothing.
  EXPECT_EQ(normalizeTags({"en_US", "", "!!", "en-US", "de"}),
            (std::vector<std::string>{"en-US", "de"}));
  EXPECT_EQ(webLanguages("de", {"en-US", "DE", "fr"}),
            (std::vector<std::string>{"de", "en-US", "fr"}));
}

TEST(RulesTest, RegionLocaleAndCode) {
  struct Case {
    // "RG" checks that keys ignore case and are found behind another keyword. "rg=a" is too short
    // for a region code, and an unusable base gives an empty result whatever rg says.
    std::string in, want;
  } const cases[] = {
      {"en-US@rg=gbzzzz", "en-GB"},
      {"en@rg=gbzzzz", "en-GB"},
      {"en-US@calendar=gregorian", "en-US"},
      {"en-US@calendar=gregorian;RG=dezzzz", "en-DE"},
      {"en-US@rg=a", "en-US"},
      {"de_DE", "de-DE"},
      {"", ""},
      {"not a locale@rg=gbzzzz", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(regionLocale(c.in), c.want) << c.in;
  EXPECT_EQ(regionCode("sr-Latn-RS"), "RS");
  EXPECT_EQ(regionCode("es-419"), "419");
  // "Hant" is a script of four letters, so no region is found.
  EXPECT_EQ(regionCode("zh-Hant"), "");
  EXPECT_EQ(regionCode("en"), "");
}

TEST(RulesTest, RegionFillsWhatThePlatformLeftOpen) {
  // A week start outside 0..6 and an hour cycle of 0 come from the locale's data.
  auto r = regionOf({.Locale = "de-DE", .FirstWeekday = 7, .HourCycle = 0}, {});
  EXPECT_EQ(r, (i18n::Region{"de-DE", 1, 24}));
  r = regionOf({.Locale = "en-US", .FirstWeekday = -1, .HourCycle = 5}, {});
  // 5 is neither 12 nor 24, so both values come from the en-US data: Sunday and 12 hours.
  EXPECT_EQ(r, (i18n::Region{"en-US", 0, 12}));
  // Reported values inside their ranges are kept.
  r = regionOf({.Locale = "en-US", .FirstWeekday = 3, .HourCycle = 24}, {});
  // 3 and 24 differ from the 0 and 12 of the en-US data, which shows that the report wins.
  EXPECT_EQ(r, (i18n::Region{"en-US", 3, 24}));
  // No locale: the first preferred language, else Monday and 24 hours.
  EXPECT_EQ(regionOf({.Locale = "", .FirstWeekday = 9}, {"en-US"}).Locale, "en-US");
  EXPECT_EQ(regionOf({.Locale = "", .FirstWeekday = 9}, {}), (i18n::Region{"", 1, 24}));
}

TEST(RulesTest, MissingTranslationsNamesTheLanguage) {
  // Only "ja-JP" yields a line: it matches the package "ja", which the catalog lacks, while "en"
  // and "de" match no package.
  auto lines = missingTranslations({"en", "ja-JP", "de"}, {"ja", "zh-Hans"}, {"en", "zh-Hans"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with(
      "vexo: the app is written in ja-JP, but Vexo's own strings are in English there: "))
      << lines[0];
  EXPECT_NE(lines[0].find("locales/ja"), std::string::npos);
  EXPECT_TRUE(lines[0].ends_with("or translate them with keys \"vexo.<key>\" in the app's catalog"));
  EXPECT_TRUE(missingTranslations({"ja"}, {"ja"}, {"en", "ja"}).empty());
}

}  // namespace
}  // namespace vexo::locale
