#include "vexo/internal/langtag/tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vexo::langtag {
namespace {

std::string canon(std::string_view text) {
  auto t = Parse(text);
  return t ? t->String() : "";
}

TEST(Parse, CanonicalForms) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"en-us", "en-US"},
      {"EN-latn-US", "en-Latn-US"},
      {"zh-hant-tw", "zh-Hant-TW"},
      {"iw", "he"},                          // deprecated language
      {"mo", "ro"},
      {"en-BU", "en-MM"},                    // deprecated region
      {"zh-yue", "yue"},                     // extended language subtag
      {"zh-cmn-Hans", "cmn-Hans"},
      {"cmn", "cmn"},                        // macro-languages are not mapped
      {"sh", "sh"},
      {"sr-Cyrl", "sr-Cyrl"},                // a written script stays, even the usual one
      {"i-klingon", "tlh"},                  // legacy tags
      {"en-GB-oed", "en-GB-oxendict"},
      {"sgn-BR", "bzs"},
      {"es-419", "es-419"},
      {"ca-ES-valencia", "ca-ES-valencia"},
      {"en-XA", "en-XA"},                    // private-use regions are valid
      {"de-DE-U-HC-H23-x-Private", "de-DE-u-hc-h23-x-private"},
      {"en-u-hc-h12-a-bcd", "en-a-bcd-u-hc-h12"},  // extensions by singleton
      {"und", "und"},
  };
  for (const auto& c : cases) EXPECT_EQ(canon(c.in), c.want) << c.in;
}

TEST(Parse, Refuses) {
  for (std::string_view bad :
       {"", "e", "-en", "en-", "en--US", "en_US", "xx", "en-ZZZ", "en-Qqqq1", "en-u", "en-x",
        "en-a-bc-a-de", "de-1901-1901", "en-aaaaaaaaa", "x-private", "i-default", "not a tag",
        "en-US-POSIX", "ca-valencia-valencia", "\xc3\xa9n"}) {
    EXPECT_FALSE(Parse(bad).has_value()) << bad;
  }
  std::string huge(1000, 'a');
  EXPECT_FALSE(Parse(huge).has_value());
}

TEST(Maximize, LikelySubtags) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"en", "en-Latn-US"},       {"zh-TW", "zh-Hant-TW"}, {"zh-Hant", "zh-Hant-TW"},
      {"und-AD", "ca-Latn-AD"},   {"sr-ME", "sr-Latn-ME"}, {"und", "en-Latn-US"},
      {"ar-XB", "ar-Arab-XB"},    {"en-US-u-hc-h23", "en-Latn-US-u-hc-h23"},
  };
  for (const auto& c : cases) {
    auto m = Maximize(*Parse(c.in));
    ASSERT_TRUE(m.has_value()) << c.in;
    EXPECT_EQ(m->String(), c.want) << c.in;
  }
}

TEST(Tag, Confidences) {
  auto t = *Parse("zh-TW");
  EXPECT_EQ(t.Base(), std::make_pair(std::string("zh"), Confidence::Exact));
  EXPECT_EQ(t.Script(), std::make_pair(std::string("Hant"), Confidence::Low));
  EXPECT_EQ(t.Region(), std::make_pair(std::string("TW"), Confidence::Exact));
  auto ja = *Parse("ja");
  EXPECT_EQ(ja.Script(), std::make_pair(std::string("Jpan"), Confidence::High));
  EXPECT_EQ(ja.Region(), std::make_pair(std::string("JP"), Confidence::Low));
  auto unknown = *Parse("tdf");  // a language the likely data does not know
  EXPECT_EQ(unknown.Script().first, "Zzzz");
  EXPECT_EQ(unknown.Script().second, Confidence::No);
  EXPECT_EQ(unknown.Region().second, Confidence::No);
}

TEST(Compose, BuildsAndRefuses) {
  EXPECT_EQ(Compose("zh", "Hant", "TW")->String(), "zh-Hant-TW");
  EXPECT_EQ(Compose("sr", "Latn", "")->String(), "sr-Latn");
  EXPECT_FALSE(Compose("zh", "Hant-TW", "").has_value());
  EXPECT_FALSE(Compose("zh", "", "TW-x-a").has_value());
  EXPECT_FALSE(Compose("zz", "", "").has_value());
  EXPECT_EQ(*ParseScript("latn"), "Latn");
  EXPECT_FALSE(ParseScript("Latin").has_value());
  EXPECT_FALSE(ParseScript("Qqqq").has_value());
}

TEST(Matcher, Best) {
  struct Case {
    std::vector<std::string_view> want, offer;
    int index;
    Confidence conf;
  };
  const Case cases[] = {
      {{"de-AT"}, {"en", "de"}, 1, Confidence::High},
      {{"zh-TW"}, {"en", "zh-Hans", "zh-Hant"}, 2, Confidence::High},
      {{"en"}, {"fr", "en"}, 1, Confidence::Exact},
      {{"nb"}, {"en", "no"}, 1, Confidence::High},
      {{"en-AU"}, {"en-US", "en-GB"}, 1, Confidence::High},   // en-AU is closer to en-GB
      {{"sr-Latn"}, {"sr"}, 0, Confidence::High},
      {{"zh-Hans"}, {"zh-Hant"}, 0, Confidence::No},          // another script: unreadable
      {{"am"}, {"en"}, 0, Confidence::Low},                   // a second language people read
      {{"fr"}, {"en", "de"}, 0, Confidence::No},
      {{"fr", "de"}, {"en", "de"}, 1, Confidence::Exact},     // the second preference serves
      {{"fr-CA", "en"}, {"en", "fr"}, 1, Confidence::High},   // the first one wins when close
  };
  for (const auto& c : cases) {
    std::vector<Tag> want, offer;
    for (auto w : c.want) want.push_back(*Parse(w));
    for (auto o : c.offer) offer.push_back(*Parse(o));
    auto m = Matcher(offer).Best(want);
    EXPECT_EQ(m.index, c.index) << c.want[0];
    EXPECT_EQ(m.confidence, c.conf) << c.want[0];
  }
  EXPECT_EQ(Matcher({}).Best({*Parse("en")}).index, -1);
}

// The oracle: canonical forms and likely subtags as ICU gives them through Node's Intl.Locale,
// with CLDR data of the same release.
struct OracleCase {
  std::string_view input, canonical, maximized;
};
constexpr OracleCase kOracle[] = {
#include "vexo/internal/langtag/oracle_cases.inc"
};

std::multiset<std::string> subtagSet(std::string_view tag) {
  std::multiset<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = tag.find('-', start);
    out.emplace(tag.substr(start, p == std::string_view::npos ? p : p - start));
    if (p == std::string_view::npos) return out;
    start = p + 1;
  }
}

// Intended differences from the oracle:
// - Unicode locale identifiers have no extended language subtags and no legacy tags, so the
//   oracle refuses "ar-aao", "zh-min-nan" or "i-klingon"; BCP 47 has them and we replace them
//   by their preferred values.
bool extlangOrLegacy(std::string_view in) {
  auto dash = in.find('-');
  if (in.starts_with("i-") || in.starts_with("sgn-") || in == "en-GB-oed" || in.starts_with("zh-min")) return true;
  if (dash == std::string_view::npos) return false;
  std::string_view rest = in.substr(dash + 1);
  std::string_view second = rest.substr(0, rest.find('-'));
  return second.size() == 3 && std::all_of(second.begin(), second.end(), [](char c) {
           return c >= 'a' && c <= 'z';
         });
}
// - Subtags that the subtag registry does not know ("xx", the variant "posix", and
//   "cel-gaulish", whose replacement only CLDR has) are refused here and accepted there.
const std::set<std::string_view> kOnlyOracleKnows = {"xx", "en-US-POSIX", "cel-gaulish"};
// - The oracle applies CLDR's macro-language and legacy aliases on top of the registry's
//   preferred values ("drh" becomes "mn" there, "khk" here).
const std::set<std::string_view> kMacroMapped = {"drh", "drw", "tnf", "zh-guoyu"};
// - The oracle sorts variants and Unicode-extension keywords; we keep them as written.
// - Where the likely data knows nothing, the oracle gives the tag back; we report that
//   nothing could be inferred.

TEST(Oracle, CanonicalFormsAndLikelySubtags) {
  int compared = 0;
  for (const auto& c : kOracle) {
    std::string ours = canon(c.input);
    if (c.canonical.empty()) {
      EXPECT_TRUE(ours.empty() || extlangOrLegacy(c.input)) << c.input << " gave " << ours;
      continue;
    }
    if (ours.empty()) {
      EXPECT_TRUE(kOnlyOracleKnows.count(c.input)) << c.input << " refused";
      continue;
    }
    if (kMacroMapped.count(c.input)) continue;
    EXPECT_EQ(subtagSet(ours), subtagSet(c.canonical)) << c.input << ": " << ours << " vs " << c.canonical;
    auto m = Maximize(*Parse(c.input));
    if (!m) {
      EXPECT_EQ(c.maximized, c.canonical) << c.input;
      continue;
    }
    EXPECT_EQ(subtagSet(m->String()), subtagSet(c.maximized)) << c.input;
    ++compared;
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace vexo::langtag
