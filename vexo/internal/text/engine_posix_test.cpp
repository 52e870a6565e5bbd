// The native engine's own rules: it sees the project's font folders and nothing else.
#include "vexo/internal/text/engine_posix.h"

#include <gtest/gtest.h>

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

TEST(NativeEngine, NoFontsIsAnError) {
  const std::vector<std::string> none{"/nonexistent/vexo-fonts"};
  auto e = ft::engine::make(none);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().Message(), "no fonts in /nonexistent/vexo-fonts");
}

}  // namespace
}  // namespace vexo::text
