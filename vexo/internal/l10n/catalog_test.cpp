/*
 * Checks the toolkit's message catalog: the English accessors, the agreement of embedded files
 * with the generated keys, the shipped translations, and how added or overriding catalogs are
 * chosen. fileData, keysOf, argNames, integerCategories and checkPluralCases compare the raw JSON,
 * while the other tests go through Messages. The catalog is shared by the whole process, so German
 * added in one test remains for those that run later.
 */
#include "vexo/internal/l10n/catalog.h"

#include <gtest/gtest.h>

#include <set>

#include "vexo/base/json.h"
#include "vexo/i18n/plural.h"

namespace vexo::l10n {
namespace {

TEST(Catalog, IsTheToolkitsLibraryCatalog) {
  EXPECT_EQ(catalog().Namespace(), "vexo");
  EXPECT_EQ(catalog().Source(), "en");
  auto msg = base::CatchFatal([] {
    // The catalog is a static object that no shared_ptr may delete, hence the deleter that does
    // nothing. Register is expected to end in a fatal error, which CatchFatal turns into a
    // message.
    i18n::Register(std::shared_ptr<i18n::Catalog>(&catalog(), [](i18n::Catalog*) {}));
  });
  ASSERT_TRUE(msg);
  EXPECT_EQ(*msg, "i18n: Register of the catalog of a library, namespace vexo");
}

TEST(Catalog, EnglishAccessors) {
  Messages en;
  EXPECT_EQ(en.SelectAll(), "Select All");
  EXPECT_EQ(en.MenuBringAllToFront(), "Bring All to Front");
  EXPECT_EQ(en.MenuOpen(), "Open…");
  EXPECT_EQ(en.Ok(), "OK");
  EXPECT_EQ(en.UnmodifiedLines(1), "1 unmodified line");
  EXPECT_EQ(en.UnmodifiedLines(5), "5 unmodified lines");
  // Line numbers are printed without grouping, while the match count in the next check gets its
  // thousands separator.
  EXPECT_EQ(en.Line(12345), "Line 12345");
  EXPECT_EQ(en.Matches(3, 1200), "3 of 1,200");
  EXPECT_EQ(en.CurrentLine(1234, 5678, 9), "Current line 1234 of 5678, column 9");
  EXPECT_EQ(en.ColorValue(0.5, 0.255), "50% saturation, 26% brightness");
  EXPECT_EQ(en.ColorName("teal"), "Teal");
  // A colour name without a text of its own comes back unchanged.
  EXPECT_EQ(en.ColorName("chartreuse"), "chartreuse");
  EXPECT_EQ(en.DocumentFailed("moved", "Plan"), "The document “Plan” could not be moved.");
  EXPECT_EQ(en.DocumentFailed("saved", "Plan"), "The document “Plan” could not be saved.");
  // An unknown verb falls back to the wording for "saved".
  EXPECT_EQ(en.DocumentFailed("eaten", "Plan"), "The document “Plan” could not be saved.");
  EXPECT_EQ(en.DecimalPlaces(1), "Use at most 1 decimal place");
  EXPECT_EQ(en.ReviewBeforeQuitting(3, "Vellumor"),
            "You have 3 Vellumor documents with unsaved changes. Do you want to review these "
            "changes before quitting?");
  EXPECT_EQ(Messages{"en-AU"}.Undo(), "Undo");
  // Neither a regional variant nor a language without texts leaves a gap; both fall back to
  // English.
  EXPECT_EQ(Messages{"tlh"}.Undo(), "Undo");
}

std::string fileData(std::string_view name) {
  for (size_t i = 0; i < kEmbeddedFileCount; ++i) {
    if (kEmbeddedFiles[i].name == name) return std::string(kEmbeddedFiles[i].data);
  }
  return "";
}

std::vector<std::string> keysOf(const base::json::Value& v) {
  std::vector<std::string> keys;
  for (const auto& m : v.Members()) keys.push_back(m.key);
  return keys;
}

TEST(Catalog, KeysFollowTheAccessors) {
  auto en = base::json::Parse(fileData("messages/en.json"));
  ASSERT_TRUE(en);
  // Vectors are compared, so the order of the keys has to match as well as their names.
  EXPECT_EQ(keysOf(*en), std::vector<std::string>(kMessageKeys.begin(), kMessageKeys.end()));
  EXPECT_EQ(kMessageKeys.size(), 192u);
}

// A set, because a translation may reorder or repeat arguments but must use the same names as the
// English text.
std::set<std::string> argNames(const i18n::Message& m) {
  std::set<std::string> names;
  for (const i18n::Arg& a : m.Args()) names.insert(a.Name);
  return names;
}

// The plural categories that integers reach in a language.
std::set<std::string> integerCategories(std::string_view lang, bool ordinal) {
  std::set<std::string> out;
  for (uint64_t i = 0; i <= 1000; ++i) {
    i18n::Operands o{.I = i};
    auto p = ordinal ? i18n::OrdinalCategory(lang, o) : i18n::PluralCategory(lang, o);
    out.insert(std::string(i18n::String(p)));
  }
  // In the CLDR rules French, Spanish and Portuguese use the category "many" for a million but for
  // no integer up to 1000, so the loop alone would miss it.
  i18n::Operands million{.I = 1000000};
  out.insert(std::string(i18n::String(i18n::PluralCategory(lang, million))));
  return out;
}

// Every plural argument of a message has exactly the language's categories as cases.
void checkPluralCases(std::string_view lang, std::string_view key,
                      const std::vector<i18n::node>& nodes) {
  for (const i18n::node& n : nodes) {
    if (n.kind == i18n::nodeKind::Plural || n.kind == i18n::nodeKind::SelectOrdinal) {
      std::set<std::string> cases;
      for (const auto& c : n.cases) {
        // Cases such as "=0" match one exact number and are not plural categories, so they are
        // left out of the comparison.
        if (!c.key.starts_with('=')) cases.insert(c.key);
      }
      EXPECT_EQ(cases, integerCategories(lang, n.kind == i18n::nodeKind::SelectOrdinal))
          << lang << " " << key;
    }
    // Plurals can sit inside the cases of another argument, including a plain select, so the walk
    // descends into every case.
    for (const auto& c : n.cases) checkPluralCases(lang, key, c.nodes);
  }
}

TEST(Catalog, TranslationsMatchTheEnglishCatalog) {
  auto en = base::json::Parse(fileData("messages/en.json"));
  ASSERT_TRUE(en);
  std::vector<std::string> want{"de", "es", "fr", "ja", "ko", "pt", "zh-Hans", "zh-Hant"};
  EXPECT_EQ(TranslationLanguages(), want);
  for (const std::string& lang : TranslationLanguages()) {
    ASSERT_TRUE(Translation(lang)) << lang;
    auto doc = base::json::Parse(fileData("translations/" + lang + ".json"));
    ASSERT_TRUE(doc) << lang;
    EXPECT_EQ(keysOf(*doc), keysOf(*en)) << lang;
    for (const auto& m : doc->Members()) {
      ASSERT_TRUE(m.value.IsString()) << lang << " " << m.key;
      // Parsing proves the message syntax; the checks after it compare its arguments with the
      // English message and its plural cases with the language's rules.
      auto msg = i18n::parseMessage(m.value.Text());
      ASSERT_TRUE(msg) << lang << " " << m.key << ": " << msg.error().Message();
      EXPECT_FALSE(m.value.Text().empty()) << lang << " " << m.key;
      const base::json::Value* source = en->Find(m.key);
      ASSERT_TRUE(source);
      auto english = i18n::parseMessage(source->Text());
      ASSERT_TRUE(english);
      EXPECT_EQ(argNames(*msg), argNames(*english)) << lang << " " << m.key;
      checkPluralCases(lang, m.key, msg->nodes);
    }
  }
  auto enMsg = i18n::parseMessage(en->Find("unmodifiedLines")->Text());
  checkPluralCases("en", "unmodifiedLines", enMsg->nodes);
}

TEST(Catalog, AddedTranslationsServeTheirLanguage) {
  if (!Translation("de")) GTEST_SKIP() << "no German translation";
  // Adding twice fails the second time; either way German is in the catalog afterwards.
  (void)Add(Translation("de"));
  auto again = Add(Translation("de"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "i18n: the catalog has de already");
  // Austrian German has no file here and is served by the German one.
  EXPECT_EQ(Messages{"de-AT"}.MenuQuitApp("Vellumor"), "Vellumor beenden");
  EXPECT_EQ(Messages{"de"}.UnmodifiedLines(1), "1 unveränderte Zeile");
  EXPECT_EQ(Messages{""}.MenuQuitApp("Vellumor"), "Quit Vellumor");
}

TEST(Catalog, ApplicationsOverrideToolkitTexts) {
  auto app = i18n::NewCatalog(
      std::make_shared<i18n::MapFS>(std::map<std::string, std::string>{
          {"en.json", "{}"}, {"ko.json", R"({"vexo.menuQuitApp": "{app} 끝내기"})"}}),
      "en");
  ASSERT_TRUE(app);
  i18n::Register(*app);
  EXPECT_EQ(Messages{"ko"}.MenuQuitApp("Vellumor"), "Vellumor 끝내기");
  // The application's English file is empty, so the toolkit's own English text still applies.
  EXPECT_EQ(Messages{}.MenuQuitApp("Vellumor"), "Quit Vellumor");
}

}  // namespace
}  // namespace vexo::l10n
