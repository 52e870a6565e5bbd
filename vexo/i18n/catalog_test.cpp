/*
 * Builds catalogs from folders held in memory and checks the languages they report, the errors of
 * construction, the fallback between languages, and how an application catalog rewords the texts
 * of a library. Registration and the locale provider are global to the process. The registered
 * catalog therefore keeps its texts under a namespace that one test uses, and the provider is
 * cleared at the end of its test.
 */
#include "vexo/i18n/catalog.h"

#include <gtest/gtest.h>

#include "vexo/base/format.h"
#include "vexo/i18n/languages.h"

namespace vexo::i18n {
namespace {

std::shared_ptr<const FS> files(std::map<std::string, std::string> f) {
  return std::make_shared<MapFS>(f);
}

// Uses EXPECT because a fatal ASSERT needs a function that returns void. A failure is reported
// with the catalog's error text and yields null.
CatalogPtr mustCatalog(std::map<std::string, std::string> f, std::string_view source = "en") {
  auto c = NewCatalog(files(std::move(f)), source);
  EXPECT_TRUE(c) << c.error().Message();
  return c ? *c : nullptr;
}

TEST(Catalog, LanguagesGrowByAdd) {
  // Neither notes.txt nor the file in the subfolder becomes a language: a catalog takes the .json
  // files of the root folder.
  CatalogPtr c = mustCatalog({{"en.json", "{}"}, {"de.json", "{}"}, {"notes.txt", ""},
                              {"sub/fr.json", "{}"}});
  EXPECT_EQ(c->Languages(), (std::vector<std::string>{"en", "de"}));
  EXPECT_EQ(c->Source(), "en");
  EXPECT_EQ(c->Namespace(), "");
  ASSERT_TRUE(c->Add(files({{"zh-Hant.json", "{}"}, {"fr.json", "{}"}})));
  EXPECT_EQ(c->Languages(), (std::vector<std::string>{"en", "de", "fr", "zh-Hant"}));

  // The folder holds one duplicate, de, and one new language, ja. Add refuses both, which the
  // unchanged list below shows.
  auto again = c->Add(files({{"de.json", "{}"}, {"ja.json", "{}"}}));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "i18n: the catalog has de already");
  EXPECT_EQ(c->Languages(), (std::vector<std::string>{"en", "de", "fr", "zh-Hant"}));
}

// The wanted texts are compared whole, so rewording an error breaks this test. A file named
// en-us.json is refused for its letter case, while the source may be written EN and is reported as
// en.
TEST(Catalog, ConstructionErrors) {
  struct {
    std::map<std::string, std::string> files;
    std::string source;
    std::string want;
  } cases[] = {
      {{{"en.json", "{}"}, {"en-us.json", "{}"}}, "en",
       "i18n: en-us.json is not named after a BCP 47 tag, as en.json or zh-Hant.json"},
      {{{"en.json", "{}"}, {"zh_Hant.json", "{}"}}, "en",
       "i18n: zh_Hant.json is not named after a BCP 47 tag, as en.json or zh-Hant.json"},
      {{{"en.json", "{}"}, {".json", "{}"}}, "en",
       "i18n: .json is not named after a BCP 47 tag, as en.json or zh-Hant.json"},
      {{{"en.json", "{}"}, {"en-XA.json", "{}"}}, "en",
       "i18n: en-XA.json: the pseudo locales come from the source language and have no files"},
      {{{"en.json", "{}"}}, "und", "i18n: the source language \"und\" is not a language"},
      {{{"en.json", "{}"}}, "", "i18n: the source language \"\" is not a language"},
      {{{"de.json", "{}"}}, "EN", "i18n: the catalog has no en.json, the messages of its source language"},
  };
  for (const auto& c : cases) {
    auto got = NewCatalog(files(c.files), c.source);
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().Message(), c.want);
  }
  // A dot separates the namespace from the key, as in testlib.redo further down, which rules out
  // a.b. An empty name, a space and an @ are refused too.
  for (std::string_view ns : {"", "a.b", "a b", "@x"}) {
    auto got = newLibraryCatalog(files({{"en.json", "{}"}}), "en", ns);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), "i18n: " + base::Quote(ns) + " is not a namespace");
  }
}

TEST(Catalog, BadContentIsSkipped) {
  // Bad content does not make construction fail. A bad entry costs its own key, a bad file its
  // whole language.
  CatalogPtr c = mustCatalog({
      {"en.json", R"({"@@locale": "en", "n": 5, "brace": "{", "nil": null, "ok": "Fine",
                     "list": ["x"], "arg": "Hi {who}"})"},
      {"de.json", R"({"ok": "Gut")"},                 // truncated: no German at all
      {"fr.json", R"(["ok"])"},                       // not an object
      {"ja.json", "\xff\xfe{}"},                      // not UTF-8
  });
  EXPECT_EQ(c->Format("en", "ok"), "Fine");
  EXPECT_EQ(c->Format("en", "n"), "n");
  EXPECT_EQ(c->Format("en", "brace"), "brace");
  EXPECT_EQ(c->Format("en", "@@locale"), "@@locale");
  EXPECT_EQ(c->Format("en", "list"), "list");
  // A JSON null is a message with empty text, unlike an absent key, which gives no message.
  auto nil = c->Message("en", "nil");
  ASSERT_TRUE(nil.message);
  EXPECT_EQ(nil.message->String(), "");
  for (std::string_view loc : {"de", "fr", "ja"}) EXPECT_EQ(c->Format(loc, "ok"), "Fine") << loc;
  EXPECT_EQ(c->Format("en", "arg", {{"who", "Ann"}}), "Hi Ann");
  EXPECT_FALSE(c->Message("en", "missing").message);
}

TEST(Catalog, CandidatesAndFormattingLocale) {
  CatalogPtr c = mustCatalog({
      {"en.json", R"({"n": "{n, number}", "only": "English"})"},
      {"de.json", R"j({"n": "{n, number} (de)"})j"},
      {"pt-PT.json", R"j({"n": "{n, number} (pt-PT)"})j"},
  });
  EXPECT_EQ(c->candidates("de-AT"), (std::vector<std::string>{"de-AT", "de", "en"}));
  // The extension is dropped, and the parent chain of en-GB passes through en-001 before en.
  EXPECT_EQ(c->candidates("en-GB-u-nu-arab"), (std::vector<std::string>{"en-GB", "en-001", "en"}));
  EXPECT_EQ(c->candidates("en-XA"), (std::vector<std::string>{"en"}));
  EXPECT_EQ(c->candidates(""), (std::vector<std::string>{"en"}));
  // pt-BR is not pt-PT, but Portuguese of Portugal is a close match.
  auto pt = c->candidates("pt-AO");
  EXPECT_NE(std::find(pt.begin(), pt.end(), "pt-PT"), pt.end());

  auto found = c->Message("de-AT", "n");
  ASSERT_TRUE(found.message);
  EXPECT_EQ(found.locale, "de");
  EXPECT_EQ(c->Format("de-AT", "n", {{"n", 5}}), "5 (de)");
  found = c->Message("de-AT", "only");
  EXPECT_EQ(found.locale, "en");
  EXPECT_NE(c->Format("en-XA", "only"), "English");
}

TEST(Catalog, TextCacheFollowsTheRegistry) {
  auto second = files({{"de.json", R"({"k": "Zweite"})"}});
  CatalogPtr c = mustCatalog({{"en.json", R"({"k": "First"})"}});
  EXPECT_EQ(c->Format("de", "k"), "First");
  EXPECT_EQ(c->Format("de", "k"), "First");
  EXPECT_EQ(c->Format("de", "missing"), "missing");
  ASSERT_TRUE(c->Add(second));
  // Add has to make the cached text stale, or the German lookup would go on giving the English
  // fallback.
  EXPECT_EQ(c->Format("de", "k"), "Zweite");
}

TEST(Catalog, LibraryCatalogsDeferToApplications) {
  auto lib = newLibraryCatalog(files({{"en.json", R"({"undo": "Undo", "redo": "Redo"})"},
                                      {"de.json", R"({"undo": "Rückgängig"})"}}),
                               "en", "testlib");
  ASSERT_TRUE(lib);
  CatalogPtr toolkit = *lib;
  EXPECT_EQ(toolkit->Format("de", "undo"), "Rückgängig");

  CatalogPtr app = mustCatalog({{"en.json", R"({"testlib.redo": "Do again"})"},
                                {"de.json", R"({"testlib.undo": "Zurück"})"},
                                {"fr.json", R"({})"}});
  Register(app);
  Register(app);
  EXPECT_EQ(toolkit->Format("de", "undo"), "Zurück");
  // The application's English file has no testlib.undo, so the library's own text stays.
  EXPECT_EQ(toolkit->Format("en", "undo"), "Undo");
  // Neither German file has redo: the application's English beats the library's.
  EXPECT_EQ(toolkit->Format("de", "redo"), "Do again");
  auto declared = Languages();
  // An empty language file still declares its language.
  EXPECT_NE(std::find(declared.begin(), declared.end(), "fr"), declared.end());

  // CatchFatal hands back the message of the fatal error, so the misuse can be checked here.
  auto msg = base::CatchFatal([&] { Register(toolkit); });
  ASSERT_TRUE(msg);
  EXPECT_EQ(*msg, "i18n: Register of the catalog of a library, namespace testlib");
}

TEST(Catalog, LocaleFunc) {
  SetLocaleFunc([] { return std::string("de"); });
  EXPECT_EQ(currentLocale(), "de");
  SetLocaleFunc(nullptr);
  EXPECT_EQ(currentLocale(), "");
}

}  // namespace
}  // namespace vexo::i18n
