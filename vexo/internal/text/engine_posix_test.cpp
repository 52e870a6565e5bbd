// The native engine's own rules: it sees the project's font folders and nothing else.
#include "vexo/internal/text/engine_posix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vexo::text {
namespace {

TEST(NativeEngine, SeesOnlyTheProjectsFonts) {
  auto e = newPlatformEngine();
  ASSERT_TRUE(e) << e.error().Message();
  auto families = (*e)->systemFamilies()();
  ASSERT_FALSE(families.empty());
  for (const auto& f : families)
    EXPECT_TRUE(f.Name.starts_with("DejaVu ") || f.Name.starts_with("Noto ")) << f.Name;

  // With DejaVu alone the generic names fall to DejaVu's families.
  const std::vector<std::string> dejavu{ft::kFontDirs[0]};
  auto only = ft::engine::make(dejavu);
  ASSERT_TRUE(only) << only.error().Message();
  EXPECT_EQ((*only)->family("sans-serif"), (std::pair<std::string, bool>{"DejaVu Sans", false}));
  EXPECT_EQ((*only)->family("Noto Serif, serif"),
            (std::pair<std::string, bool>{"DejaVu Serif", false}));
  EXPECT_EQ((*only)->family("Missing"), (std::pair<std::string, bool>{"DejaVu Sans", false}));
}

// Many languages (or text that is no language tag) keep shaping right while the per-language
// fallback chains are dropped and made again.
TEST(NativeEngine, ManyLanguages) {
  auto e = newPlatformEngine();
  ASSERT_TRUE(e) << e.error().Message();
  const std::u32string text = U"ab\u6F22";
  Span odd;
  odd.End = 3;
  for (int i = 0; i < 600; i++) {
    Style st;
    st.Lang = i % 2 ? "x-" + std::to_string(i) : "<" + std::to_string(i) + " \xFF>";
    std::vector<Span> spans;
    if (i % 3 == 0) {
      odd.Lang = st.Lang + "-sub";
      spans.push_back(odd);
    }
    auto lines = (*e)->shape(std::span(text.data(), text.size()), st, spans, 0, false, false);
    ASSERT_EQ(lines.size(), 1u);
    size_t glyphs = 0;
    for (const auto& r : lines[0].runs)
      for (const auto& g : r.glyphs) {
        EXPECT_NE(g.ID, 0u) << i;
        glyphs++;
      }
    EXPECT_EQ(glyphs, 3u);
  }
}

// A cluster whose first rune's face has the rest too gets that face without a scan of the
// fallbacks; it must be the face a scan of the whole cluster finds, on a warm chain and a
// cold one, also when the first rune's face lacks a mark.
TEST(NativeEngine, AClusterGetsTheFaceAScanFinds) {
  struct Row {
    std::u32string g;
    bool emoji;
  };
  const Row rows[] = {
      {U"\u0915\u093F", false},          // Devanagari ka, vowel sign i
      {U"\u0915\u094D", false},          // ka, virama
      {U"\u0628\u064E", false},          // Arabic beh, fatha
      {U"e\u0301", false},                // e, combining acute
      {U"a\u0951", false},                // a, a Devanagari stress sign
      {U"\u263A\uFE0F", true},           // a smiling face as an emoji
      {U"\U0001F44D\U0001F3FD", true},   // a thumb with a skin tone
      {U"\u200D\u0915", false},          // a joiner first
  };
  const std::vector<std::string> dirs(std::begin(ft::kFontDirs), std::end(ft::kFontDirs));
  auto warm = ft::engine::make(dirs);
  ASSERT_TRUE(warm) << warm.error().Message();
  Style st;
  st.Family = "sans-serif";
  ft::chain& w = (*warm)->chainFor(st, "");
  for (const Row& r : rows) {
    auto cold = ft::engine::make(dirs);
    ASSERT_TRUE(cold) << cold.error().Message();
    ft::chain& c = (*cold)->chainFor(st, "");
    const std::span<const char32_t> g(r.g.data(), r.g.size());
    ft::face* scanned = (*cold)->pickIn(c, g, r.emoji);
    ASSERT_NE(scanned, nullptr);
    EXPECT_EQ((*cold)->pick(c, g)->family, scanned->family) << int(r.g[0]);
    (*warm)->pick(w, g.first(1));
    EXPECT_EQ((*warm)->pick(w, g)->family, scanned->family) << int(r.g[0]);
  }
}

// A fontconfig file is the whole font set: fonts of the system's folders that it does not list
// stay out, so that a font package added to a machine changes no layout and no golden.
TEST(NativeEngine, AFontconfigFileIsTheWholeFontSet) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("vexo-font-set-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "files");
  std::filesystem::create_symlink(std::string(ft::kFontDirs[0]) + "/DejaVuSansMono.ttf",
                                  dir / "files" / "DejaVuSansMono.ttf");
  const std::string conf = (dir / "fonts.conf").string();
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir / "files").string()
                      << "</dir><cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>\n";

  const char* was = std::getenv("FONTCONFIG_FILE");
  const std::string old = was ? was : "";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  auto e = newPlatformEngine();
  setenv("FONTCONFIG_FILE", (dir / "missing.conf").c_str(), 1);
  auto missing = newPlatformEngine();
  if (was) setenv("FONTCONFIG_FILE", old.c_str(), 1); else unsetenv("FONTCONFIG_FILE");
  std::filesystem::remove_all(dir);

  ASSERT_TRUE(e) << e.error().Message();
  std::vector<std::string> names;
  for (const auto& f : (*e)->systemFamilies()()) names.push_back(f.Name);
  EXPECT_EQ(names, std::vector<std::string>{"DejaVu Sans Mono"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("cannot read the font configuration "))
      << missing.error().Message();
}

// The tests' environment points the engine at the project's own font set.
TEST(NativeEngine, TestsDrawWithTheProjectsFontSet) {
  const char* file = std::getenv("FONTCONFIG_FILE");
  ASSERT_NE(file, nullptr) << "run the tests through ctest, which sets FONTCONFIG_FILE";
  EXPECT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(file).parent_path() / "files"));
}

TEST(NativeEngine, NoFontsIsAnError) {
  const std::vector<std::string> none{"/nonexistent/vexo-fonts"};
  auto e = ft::engine::make(none);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().Message(), "no fonts in /nonexistent/vexo-fonts");
}

}  // namespace
}  // namespace vexo::text
