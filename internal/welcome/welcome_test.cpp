#include "internal/welcome/welcome.h"

#include <gtest/gtest.h>

#include <set>

#include "internal/doc/file.h"
#include "vexo/base/json.h"

namespace plenith::welcome {
namespace {

// The keys of the canvas's translated cards and connections.
std::set<std::string> canvasKeys() {
  auto c = doc::Read(Canvas()).value();
  std::set<std::string> keys;
  auto add = [&](const std::string& id) {
    if (id.starts_with(kItemPrefix)) keys.insert(id.substr(kItemPrefix.size()));
  };
  for (const auto& n : c.Nodes) add(n->ID.str());
  for (const auto& e : c.Connections) add(e->ID.str());
  return keys;
}

TEST(WelcomeTest, EveryLanguageHasEveryText) {
  std::set<std::string> keys = canvasKeys();
  EXPECT_FALSE(keys.empty());
  for (auto lang : kLanguages) {
    SCOPED_TRACE(lang);
    if (lang == kSourceLanguage) {
      EXPECT_TRUE(translationFile(lang).empty());
      continue;
    }
    auto file = vexo::base::json::Parse(translationFile(lang));
    ASSERT_TRUE(file);
    std::set<std::string> got;
    for (const auto& m : file->Members()) {
      EXPECT_FALSE(m.value.String().value_or("").empty()) << m.key;
      got.insert(m.key);
    }
    EXPECT_EQ(got, keys);
    auto localized = doc::Read(Localize(Canvas(), lang).value()).value();
    auto source = doc::Read(Canvas()).value();
    ASSERT_EQ(localized.Nodes.size(), source.Nodes.size());
    for (size_t i = 0; i < source.Nodes.size(); ++i) {
      bool translated = source.Nodes[i]->ID.str().starts_with(kItemPrefix);
      EXPECT_EQ(localized.Nodes[i]->Text != source.Nodes[i]->Text, translated)
          << source.Nodes[i]->ID.str();
    }
  }
}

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
  EXPECT_EQ(Localize(canvas, "zh-Hans").value(), canvas);
  EXPECT_FALSE(Localize("not a canvas", "de"));
}

}  // namespace
}  // namespace plenith::welcome
