// Language matching diffed against ICU's LocaleMatcher (an older CLDR release than ours).
#include <gtest/gtest.h>
#include <unicode/localematcher.h>
#include <unicode/locid.h>

#include <string>
#include <vector>

#include "vexo/internal/langtag/tag.h"

namespace vexo::langtag {
namespace {

// The offered tag ICU picks for the preferred tags, or -1 when none is close enough.
int icuBest(const std::vector<std::string>& preferred, const std::vector<std::string>& offered) {
  UErrorCode status = U_ZERO_ERROR;
  icu::LocaleMatcher::Builder builder;
  builder.setNoDefaultLocale();
  for (const auto& o : offered) builder.addSupportedLocale(icu::Locale::forLanguageTag(o, status));
  icu::LocaleMatcher matcher = builder.build(status);
  EXPECT_TRUE(U_SUCCESS(status));
  std::vector<icu::Locale> wants;
  for (const auto& p : preferred) wants.push_back(icu::Locale::forLanguageTag(p, status));
  icu::Locale::RangeIterator<std::vector<icu::Locale>::iterator> range(wants.begin(), wants.end());
  auto result = matcher.getBestMatchResult(range, status);
  EXPECT_TRUE(U_SUCCESS(status));
  return result.getSupportedIndex();
}

int ourBest(const std::vector<std::string>& preferred, const std::vector<std::string>& offered,
            Confidence& conf) {
  std::vector<Tag> wants, offers;
  for (const auto& p : preferred) wants.push_back(*Parse(p));
  for (const auto& o : offered) offers.push_back(*Parse(o));
  auto m = Matcher(offers).Best(wants);
  conf = m.confidence;
  return m.confidence == Confidence::No ? -1 : m.index;
}

TEST(MatchOracle, AgreesWithIcu) {
  const std::vector<std::string> offers[] = {
      {"en", "de", "fr", "es", "pt", "zh-Hans", "zh-Hant", "ja", "ar", "ru"},
      {"en-GB", "en-US", "es-419", "es", "pt-BR", "pt-PT", "fr-CA", "fr"},
      {"no", "sv", "da", "sr-Latn", "sr-Cyrl", "hr", "bs"},
      {"en"},
  };
  const std::vector<std::string> prefs[] = {
      {"de-AT"}, {"de-CH"}, {"zh-TW"}, {"zh-HK"}, {"zh-CN"}, {"zh-SG"}, {"zh"},
      {"en-AU"}, {"en-IN"}, {"en-CA"}, {"en-PH"}, {"en"}, {"es-MX"}, {"es-AR"}, {"es-ES"},
      {"pt-AO"}, {"pt-MZ"}, {"pt"}, {"fr-CH"}, {"fr-BE"}, {"nb"}, {"nn"}, {"sr-ME"}, {"sr"},
      {"hr"}, {"sh"}, {"ja-JP"}, {"ar-EG"}, {"ru-UA"}, {"uk"}, {"it"}, {"ko", "en"},
      {"fr-CA", "en"}, {"ja", "zh-TW"}, {"gsw"}, {"lb"}, {"af"}, {"tlh"},
  };
  int compared = 0;
  for (const auto& o : offers) {
    for (const auto& p : prefs) {
      Confidence conf;
      int ours = ourBest(p, o, conf);
      int icu = icuBest(p, o);
      // Intended differences: a match of low confidence ("af" finding "en") counts as none
      // for the callers here while ICU's threshold may take it; a language without likely
      // subtags ("tlh") is unrelated to everything here, while ICU treats it as undetermined
      // and takes the first offer; our newer CLDR release no longer relates "uk" to "ru"; and
      // "sh" stays a macro-language here, so its script is unknown and the usual Serbian form
      // wins where ICU first turns it into "sr-Latn".
      if (conf == Confidence::Low || p[0] == "tlh" || p[0] == "uk" || p[0] == "sh") continue;
      EXPECT_EQ(ours, icu) << p[0] << " among " << o[0] << "…";
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace vexo::langtag
