#include "vexo/plugins/updater/strings.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"

#include <regex>
#include <set>

namespace vexo::updater {
namespace {

// The placeholders a format uses, as a sorted list ("%[1]s", "%[2]s", "%s").
std::multiset<std::string> placeholders(const std::string& s) {
  std::multiset<std::string> out;
  std::regex verb(R"(%(\[\d+\])?s)");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), verb); it != std::sregex_iterator(); ++it) {
    out.insert(it->str());
  }
  return out;
}

TEST(Strings, TranslationsAreCompleteAndKeepTheirPlaceholders) {
  const char* titles[] = {"Softwareaktualisierung", "Actualización de software", "Mise à jour de logiciels",
                          "Aggiornamento software", "ソフトウェア・アップデート", "소프트웨어 업데이트",
                          "Software-update", "Aktualizacja oprogramowania", "Atualização de Software",
                          "Обновление ПО", "Yazılım Güncelleme", "Оновлення ПЗ", "软件更新", "軟體更新"};
  std::vector<std::string> keys;
  for (const auto& [k, _] : translations()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"de", "es", "fr", "it", "ja", "ko", "nl", "pl", "pt-BR", "ru", "tr", "uk",
                                            "zh-Hans", "zh-Hant"}));
  HostStrings all(translations().begin(), translations().end());
  all["en"] = english();
  EXPECT_TRUE(checkStrings(all)) << checkStrings(all).error().Message();
  size_t i = 0;
  for (const auto& [key, s] : translations()) {
    EXPECT_EQ(s.Title, titles[i++]) << key;
    for (const stringField& f : stringFields()) {
      const std::string& v = s.*f.member;
      EXPECT_FALSE(v.empty()) << key << " " << f.name;
      // The same placeholders as English, in any order (a translation may name an argument once
      // less only where English repeats it).
      auto want = placeholders(english().*f.member), got = placeholders(v);
      std::set<std::string> w(want.begin(), want.end()), g(got.begin(), got.end());
      EXPECT_EQ(g, w) << key << " " << f.name << ": " << v;
    }
  }
  EXPECT_EQ(translations().at("fr").Megabytes, "%s\u00a0Mo");
  EXPECT_EQ(translations().at("ru").Megabytes, "%s\u00a0МБ");
  EXPECT_EQ(translations().at("uk").Megabytes, "%s\u00a0МБ");
  EXPECT_TRUE(translations().at("pl").AvailableMessage.find("%[2]s") < translations().at("pl").AvailableMessage.find("%[1]s"));
}

TEST(Strings, FormatMarkers) {
  struct Case {
    const char* format;
    std::vector<std::string_view> args;
    const char* want;
  } cases[] = {
      {"%[2]s then %[1]s, %[2]s again", {"a", "b"}, "b then a, b again"},
      {"%s and %s", {"a", "b"}, "a and b"},
      {"%[1]s %s", {"a", "b"}, "a b"},
      {"100%% %s", {"a"}, "100% a"},
      {"%s", {"a", "b"}, "a%!(EXTRA string=b)"},
      {"%[2]s", {"a", "b"}, "b"},
      {"%s %s %s", {"a"}, "a %!s(MISSING) %!s(MISSING)"},
      {"%d", {"a"}, "%!d(string=a)"},
      {"%[3]s", {"a", "b"}, "%!s(BADINDEX)"},
      {"tail %", {}, "tail %!(NOVERB)"},
      {"%é", {"a"}, "%!é(string=a)"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatStrings(c.format, c.args), c.want) << c.format;
}

TEST(Strings, HostTextsAreChecked) {
  EXPECT_TRUE(checkStrings({}));
  EXPECT_TRUE(checkStrings({{"de", Strings{.UpToDateMessage = "%[2]s"}}}));
  auto one = checkStrings({{"xx", Strings{.UpToDateMessage = "%s"}}});
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().Message(), "strings of \"xx\": UpToDateMessage \"%s\" is not a format of 2 strings");
  // Only an entry's first failing field; every failing entry, one a line.
  auto two = checkStrings({{"de", Strings{.Progress = "%d of %s", .Megabytes = "%s %s"}},
                           {"fr", Strings{.Title = "%d", .Available = "%[2]s"}},
                           {"it", Strings{.Title = "fine"}}});
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().Message(),
            "strings of \"de\": Progress \"%d of %s\" is not a format of 2 strings\n"
            "strings of \"fr\": Available \"%[2]s\" is not a format of 1 strings");
}

TEST(Strings, MatchLanguage) {
  struct Case {
    const char* tag;
    const char* want;
  } cases[] = {
      {"", "en"}, {"C.UTF-8", "en"}, {"de_DE.UTF-8@euro", "de"}, {"pt_BR", "pt-BR"}, {"PT-br", "pt-BR"},
      {"pt-PT", "pt-BR"}, {"es-419", "es"}, {"zh", "zh-Hans"}, {"zh-CN", "zh-Hans"}, {"zh-SG", "zh-Hans"},
      {"zh-TW", "zh-Hant"}, {"zh-HK", "zh-Hant"}, {"zh-MO", "zh-Hant"}, {"zh-Hant-CN", "zh-Hant"},
      {"zh-Hant-TW", "zh-Hant"}, {"zh-Latn", "en"}, {"sv-SE", "en"}, {"DE", "de"}, {"en-US", "en"},
      {"und", "en"}, {"iw", "en"}, {"sr-Latn", "en"}, {"__de__", "de"}, {"ja_JP", "ja"}, {"-", "en"},
  };
  for (const Case& c : cases) EXPECT_EQ(matchLanguage(c.tag, HostStrings{}), c.want) << c.tag;
  HostStrings host{{"sv", {}}, {"ar", {}}, {"he", {}}};
  EXPECT_EQ(matchLanguage("sv-SE", host), "sv");
  EXPECT_EQ(matchLanguage("ar-EG", host), "ar");
  // A legacy code is not an alias: only a host entry of that spelling matches it.
  EXPECT_EQ(matchLanguage("iw-IL", host), "en");
  EXPECT_EQ(baseLanguage("pt-BR"), "pt");
  EXPECT_EQ(baseLanguage("ZH"), "zh");
}

// ICU's LocaleMatcher over the same keys (committed by tools/updater-oracle/make_rows.sh),
// except where the rules decide otherwise.
TEST(Strings, MatchLanguageAgreesWithICU) {
  const std::map<std::string, std::string> byDesign = {
      {"zh-Latn", "en"},  // Chinese never falls back by its base language
  };
  auto rows = base::ReadFile(base::SourcePath("vexo/plugins/updater/testdata/language_matches.txt"));
  ASSERT_TRUE(rows);
  std::istringstream in(*rows);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::string tag = line.substr(0, line.find('\t')), icu = line.substr(line.find('\t') + 1);
    auto d = byDesign.find(tag);
    EXPECT_EQ(matchLanguage(tag, HostStrings{}), d == byDesign.end() ? icu : d->second) << tag;
    if (d != byDesign.end()) EXPECT_NE(icu, d->second) << tag << " no longer differs from ICU";
    ++n;
  }
  EXPECT_GT(n, 0);  // the file was read
}

TEST(Strings, Resolve) {
  HostStrings host{{"sv", Strings{.Title = "Programuppdatering"}},
                   {"ar", Strings{.Title = "تحديث البرنامج"}},
                   {"de", Strings{.Title = "Neue Programme"}}};
  auto sv = newText("sv_SE.UTF-8", host);
  EXPECT_EQ(sv->lang, "sv");
  EXPECT_EQ(sv->s.Title, "Programuppdatering");
  EXPECT_EQ(sv->s.Relaunch, "Relaunch Now");
  auto ar = newText("ar-EG", host);
  EXPECT_TRUE(ar->rtl);
  EXPECT_FALSE(ar->comma);
  auto de = newText("de-AT", host);
  EXPECT_EQ(de->lang, "de");
  EXPECT_TRUE(de->comma);
  EXPECT_EQ(de->s.Title, "Neue Programme");
  EXPECT_EQ(de->s.Cancel, "Abbrechen");
  auto en = newText("", {});
  EXPECT_EQ(en->lang, "en");
  EXPECT_EQ(en->s, english());
  frontend::Texts t = ar->texts();
  EXPECT_EQ(t.Lang, "ar");
  EXPECT_TRUE(t.RTL);
  EXPECT_EQ(t.ReleaseNotes, "Release Notes:");
}

TEST(Strings, Megabytes) {
  auto en = newText("en", {}), de = newText("de", {}), fr = newText("fr", {});
  EXPECT_EQ(en->megabytes(1234567), "1.2 MB");
  EXPECT_EQ(de->megabytes(1234567), "1,2 MB");
  EXPECT_EQ(fr->megabytes(1234567), "1,2\u00a0Mo");
  EXPECT_EQ(en->megabytes(0), "0.0 MB");
  // Ties go to the even tenth; one byte either side of a tie rounds to the nearer one.
  struct Case {
    int64_t bytes;
    const char* want;
  } cases[] = {
      {1250000, "1.2 MB"}, {1249999, "1.2 MB"}, {1250001, "1.3 MB"}, {1350000, "1.4 MB"}, {1349999, "1.3 MB"},
      {1350001, "1.4 MB"}, {50000, "0.0 MB"},   {50001, "0.1 MB"},   {150000, "0.2 MB"},  {999950000, "1000.0 MB"},
      {-5, "0.0 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(en->megabytes(c.bytes), c.want) << c.bytes;
}

}  // namespace
}  // namespace vexo::updater
