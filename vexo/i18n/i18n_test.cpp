/*
 * Checks locale normalization, matching, direction and base language, then the fallback chains and
 * the list of declared languages, mostly as tables of input and exact output. The normalization
 * cache and the language list live as long as the process, so their tests have to hold whatever
 * ran before them.
 */
#include "vexo/i18n/i18n.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "vexo/i18n/languages.h"
#include "vexo/i18n/parent.h"

namespace vexo::i18n {
namespace {

TEST(Normalize, Forms) {
  struct Case {
    std::string_view in, want;
  };
  // A modifier that names a script also brings in the likely region, as in "uz@cyrillic"; one that
  // names none, such as euro, is dropped.
  const Case cases[] = {
      {"en_US", "en-US"},           {"en-us", "en-US"},          {"zh-hant-tw", "zh-Hant-TW"},
      {"iw", "he"},                 {"sr_RS@latin", "sr-Latn-RS"}, {"sr@latin", "sr-Latn-RS"},
      {"de_DE.UTF-8@euro", "de-DE"}, {"  fr-CA \n", "fr-CA"},    {"uz@cyrillic", "uz-Cyrl-UZ"},
      {"C", ""},                    {"POSIX", ""},               {"", ""},
      {"und", ""},                  {"not a tag", ""},           {"@latin", ""},
      {"C.UTF-8", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalize(c.in), c.want) << c.in;
}

TEST(Normalize, StaysRightPastTheCacheBound) {
  // Every text is a distinct key; past the bound results are computed, not stored.
  for (int i = 0; i < 600; ++i) {
    // The pair of i % 40 spaces and i / 40 tabs differs for each i below 600, and trimming removes
    // both, so 600 keys share one answer.
    std::string text = std::string(static_cast<size_t>(i % 40), ' ') + (i % 2 ? "en_us" : "EN-US") +
                       std::string(static_cast<size_t>(i / 40), '\t');
    ASSERT_EQ(Normalize(text), "en-US") << i;
  }
  EXPECT_EQ(Normalize("sr@latin"), "sr-Latn-RS");
}

TEST(Normalize, ConcurrentCallersAgree) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Two texts with 0 to 6 trailing spaces make 14 keys, so the eight threads keep asking for
      // the same ones.
      for (int i = 0; i < 200; ++i) {
        std::string text = (i + t) % 2 ? "zh_hant_tw" : "de-de-u-hc-h23";
        std::string want = (i + t) % 2 ? "zh-Hant-TW" : "de-DE-u-hc-h23";
        if (Normalize(text + std::string(static_cast<size_t>(i % 7), ' ')) != want) ++wrong;
      }
    });
  }
  // The threads hold a reference to wrong, so they must end before it is read or destroyed.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(StripExtensions, CutsAtTheFirstSingleton) {
  EXPECT_EQ(stripExtensions("en-US-u-ca-gregory"), "en-US");
  EXPECT_EQ(stripExtensions("en-US-x-test"), "en-US");
  EXPECT_EQ(stripExtensions("de-a-bcd-u-hc-h23"), "de");
  EXPECT_EQ(stripExtensions("en"), "en");
  EXPECT_EQ(stripExtensions("zh-Hant-TW"), "zh-Hant-TW");
  EXPECT_EQ(stripExtensions(""), "");
}

TEST(Match, ChoosesTheOfferAsWritten) {
  EXPECT_EQ(Match({"de-AT"}, {"en", "de"}), "de");
  EXPECT_EQ(Match({"zh-TW"}, {"en", "zh-Hans", "zh-Hant"}), "zh-Hant");
  EXPECT_EQ(Match({"pt_BR"}, {"en", "pt_PT", "pt_BR"}), "pt_BR");
  EXPECT_EQ(Match({"bogus", "fr-CA"}, {"de", "FR"}), "FR");
  EXPECT_EQ(Match({"en"}, {}), "");
  EXPECT_EQ(Match({"en"}, {"bogus", "C"}), "");
  EXPECT_EQ(Match({}, {"en"}), "");
  EXPECT_EQ(Match({"ja"}, {"en", "de"}), "");
  EXPECT_EQ(Match({"zh-Hans"}, {"zh-Hant"}), "");  // low confidence is no match
}

TEST(Direction, ByWrittenOrLikelyScript) {
  for (std::string_view rtl : {"ar", "fa", "he", "iw", "ur", "az-Arab", "ar-XB", "dv", "yi"}) {
    EXPECT_TRUE(Direction(rtl)) << rtl;
  }
  // A written script beats the likely one: ar-Latn is left to right although ar is not, and
  // az-Arab above is the reverse of az.
  for (std::string_view ltr : {"en", "ar-Latn", "ja", "az", "", "bogus", "tdf"}) {
    EXPECT_FALSE(Direction(ltr)) << ltr;
  }
}

TEST(Base, LanguageSubtag) {
  EXPECT_EQ(Base("zh-Hant-TW"), "zh");
  EXPECT_EQ(Base("iw_IL"), "he");
  EXPECT_EQ(Base("und-Cyrl"), "ru");
  EXPECT_EQ(Base("nonsense!"), "");
}

TEST(Parent, FallsBackAlongCldr) {
  struct Case {
    std::string_view in, want;
  };
  // Cutting off the last subtag is not enough: zh-Hant has no parent, because plain zh implies the
  // other script, while zh-Hans may fall back to zh. Extensions are ignored, so en-GB-u-hc-h23 has
  // the parent of en-GB.
  const Case cases[] = {
      {"zh-Hant", ""},     {"zh-Hans", "zh"},     {"ja-Latn", ""},         {"en-GB", "en-001"},
      {"en", ""},          {"en-GB-u-hc-h23", "en-001"}, {"de-CH", "de"},  {"sr-Latn", ""},
      {"es-MX", "es-419"}, {"bogus", ""},         {"ca-ES-valencia", "ca-ES"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parent(c.in), c.want) << c.in;
}

TEST(Chain, Examples) {
  using V = std::vector<std::string>;
  EXPECT_EQ(chain("en-AT"), (V{"en-AT", "en-150", "en-001", "en"}));
  EXPECT_EQ(chain("es-MX"), (V{"es-MX", "es-419", "es"}));
  EXPECT_EQ(chain("pt-AO"), (V{"pt-AO", "pt-PT", "pt"}));
  EXPECT_EQ(chain("zh-Hant-MO"), (V{"zh-Hant-MO", "zh-Hant-HK", "zh-Hant"}));
  EXPECT_EQ(chain("zh-Hans-CN"), (V{"zh-Hans-CN", "zh-Hans", "zh"}));
  // The tag is taken as written: no Hant is filled in, so the chain goes straight to zh.
  EXPECT_EQ(chain("zh-TW"), (V{"zh-TW", "zh"}));
  EXPECT_EQ(chain("nb"), (V{"nb", "no"}));
  EXPECT_EQ(chain("ht"), (V{"ht", "fr-HT", "fr"}));
  EXPECT_EQ(chain("hi-Latn"), (V{"hi-Latn", "en-IN", "en-001", "en"}));
  EXPECT_EQ(chain("sr-Latn"), (V{"sr-Latn"}));
  EXPECT_EQ(chain("bogus"), V{});
}

TEST(Chain, BoundedAndNeverEmptyEntries) {
  for (const auto& e : kParentLocales) {
    auto c = chain(e.child);
    EXPECT_LE(c.size(), 8u);
    for (const auto& entry : c) EXPECT_FALSE(entry.empty()) << e.child;
  }
  // The extension goes at once, then the variants one at a time from the right, which leaves four
  // entries.
  auto c = chain("sl-rozaj-biske-1994-u-ca-gregory");
  EXPECT_EQ(c, (std::vector<std::string>{"sl-rozaj-biske-1994", "sl-rozaj-biske", "sl-rozaj", "sl"}));
}

TEST(Languages, DeclaredOnceInOrder) {
  // The list is the process's: catalogs that other tests registered may have declared some.
  std::vector<std::string> want = Languages();
  declare("en", {"de", "en", "", "fr"});
  declare("de", {"ja"});
  // From an empty list the two calls give en, de, fr, ja: the empty string is skipped and repeats
  // keep their first place. Languages already present stay where they are, so just the absent ones
  // are appended.
  for (const char* lang : {"en", "de", "fr", "ja"}) {
    if (std::find(want.begin(), want.end(), lang) == want.end()) want.emplace_back(lang);
  }
  EXPECT_EQ(Languages(), want);
}

}  // namespace
}  // namespace vexo::i18n
