/*
 * Checks the built-in welcome canvas against its translation files, and the choice of a language
 * from a tag. The keys are gathered from the canvas itself, then each language's file must hold
 * exactly those, and the localized canvas is decoded again and compared item by item with the
 * source. A small made-up canvas covers the failures.
 */
#include "internal/welcome/welcome.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "internal/doc/file.h"
#include "vexo/base/json.h"

namespace plenith::welcome {
namespace {

// The keys of the canvas's translated cards and connections.
std::set<std::string> canvasKeys() {
  auto c = doc::Read(Canvas()).value();
  std::set<std::string> keys;
  auto add = [&](std::string_view id) {
    // The prefix is cut off, so the set compares directly with the keys of a translation file.
    if (id.starts_with(kItemPrefix)) keys.emplace(id.substr(kItemPrefix.size()));
  };
  for (const auto& n : c.Nodes) add(n->ID.str());
  for (const auto& e : c.Connections) add(e->ID.str());
  return keys;
}

// The canvas: 48 cards, 45 of them and both connections translated, in nine frames.
TEST(WelcomeTest, EveryLanguageHasEveryText) {
  auto source = doc::Read(Canvas()).value();
  EXPECT_EQ(source.Nodes.size(), 48u);
  EXPECT_EQ(source.Frames().size(), 9u);
  EXPECT_EQ(source.Connections.size(), 2u);
  std::set<std::string> keys = canvasKeys();
  // 45 cards and 2 connections make 47. A set drops duplicates, so the count also shows that no
  // two items share a key.
  EXPECT_EQ(keys.size(), 47u);
  for (auto lang : kLanguages) {
    SCOPED_TRACE(lang);
    if (lang == kSourceLanguage) {
      // The source language has no file, as its texts are the canvas's own.
      EXPECT_TRUE(translationFile(lang).empty());
      continue;
    }
    auto file = vexo::base::json::Parse(translationFile(lang));
    ASSERT_TRUE(file);
    std::map<std::string, std::string> texts;
    std::set<std::string> got;
    for (const auto& m : file->Members()) {
      // A value that is not a string becomes empty here and fails the next check.
      texts[m.key] = m.value.String().value_or("");
      EXPECT_FALSE(texts[m.key].empty()) << m.key;
      got.insert(m.key);
    }
    // Equality works both ways: a missing key fails, and so does one left over from a removed
    // card.
    EXPECT_EQ(got, keys);
    // Translated items take the file's texts; the others keep theirs.
    auto localized = doc::Read(Localize(Canvas(), lang).value()).value();
    auto source = doc::Read(Canvas()).value();
    ASSERT_EQ(localized.Nodes.size(), source.Nodes.size());
    for (size_t i = 0; i < source.Nodes.size(); ++i) {
      const std::string& id = std::string(source.Nodes[i]->ID.str());
      std::string want = id.starts_with(kItemPrefix) ? texts[id.substr(kItemPrefix.size())]
                                                     : source.Nodes[i]->Text;
      // Compared by position, so localizing must also keep the order of the cards.
      EXPECT_EQ(localized.Nodes[i]->Text, want) << id;
    }
    for (const auto& e : localized.Connections) {
      EXPECT_EQ(e->Label, texts[std::string(e->ID.str().substr(kItemPrefix.size()))]);
    }
  }
}

// Regional tags fall back to their language, and the Chinese ones are told apart by script: zh-CN
// is Simplified, zh-TW Traditional. An unsupported or empty tag gives English.
TEST(WelcomeTest, LanguageMatchesTheNineOrEnglish) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"de-DE", "de"}, {"pt-BR", "pt"}, {"fr", "fr"},      {"zh-CN", "zh-Hans"},
      {"zh-TW", "zh-Hant"}, {"ja-JP", "ja"}, {"tlh", "en"}, {"", "en"},
  };
  for (const auto& [tag, want] : rows) EXPECT_EQ(Language(tag), want) << tag;
}

TEST(WelcomeTest, AMissingTextFails) {
  std::string canvas = R"({"version":8,"nodes":[{"id":"n:welcome-nothing","kind":"text","x":0,"y":0,"w":100,"text":"x"}]})";
  auto r = Localize(canvas, "de");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "welcome guide de has no text for nothing");
  // No text is looked up for the source language, so the same canvas comes back unchanged.
  EXPECT_EQ(Localize(canvas, "zh-Hans").value(), canvas);
  EXPECT_FALSE(Localize("not a canvas", "de"));
}

}  // namespace
}  // namespace plenith::welcome
