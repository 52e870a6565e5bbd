// The code editor in a real window: a source file of this tree highlighted and numbered through
// DirectWrite, a click placing the caret and keys typed by the X server reaching the Buffer.
#include "vexo/internal/windows/toolkit_fixture_test.h"

namespace vexo::windows::detail {
namespace {

using EditorWindowTest = ToolkitWindowTest;

std::string sourceFile(const std::string& rel) {
  const char* root = std::getenv("VEXO_SOURCE_DIR");
  std::ifstream in(u16(std::string(root ? root : ".") + "/" + rel).c_str(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(EditorWindowTest, HighlightsNumbersPlacesTheCaretAndTakesTypedText) {
  const std::string text = sourceFile("vexo/ui/editor/theme.h");
  ASSERT_FALSE(text.empty());
  // A line that opens with a keyword, and the file's first line, a comment.
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string l; std::getline(split, l);) lines.push_back(l);
  int64_t keyword = -1;
  for (size_t i = 0; i < lines.size() && keyword < 0; ++i)
    if (lines[i].starts_with("struct ")) keyword = int64_t(i);
  ASSERT_GT(keyword, 1);
  ASSERT_TRUE(lines[0].starts_with("//"));
  ASSERT_GT(lines.size(), 12u);

  editor::State st;
  ui::Theme theme;
  run([&] {
    st.Buffer = editor::NewBuffer(text);
    st.Buffer->SetLanguage(editor::LanguageNamed("h"));
    ASSERT_TRUE(open([&](ui::Context& c) {
      theme = c.Theme();
      editor::View(c, st).Size(600, 400);
    }, 600, 400));
    auto& ed = st.controller();
    const editor::Theme colors = editor::DefaultTheme(theme);
    const float lh = ed.view.lineHeight, gutter = ed.gutterWidth();
    ASSERT_GT(lh, 8);
    ASSERT_GT(gutter, 8);
    auto band = [&](int64_t line) {
      const auto top = int64_t(st.LineTop(line));
      return std::pair{top + 1, top + int64_t(lh) - 1};
    };
    const auto keywordInk = closeTo(colors.TokenColor(editor::TokenKeyword), 40);

    // The keyword's colour shows on its line, and not on the comment's.
    EXPECT_TRUE(probe([&](const Shot& s) {
      auto [k0, k1] = band(keyword);
      auto [c0, c1] = band(0);
      return s.count(int64_t(gutter), k0, 300, k1, keywordInk) > 10 &&
             s.count(int64_t(gutter), c0, 600, c1, keywordInk) == 0;
    })) << "keyword " << lines[size_t(keyword)];

    // Line numbers in the gutter: "10" reaches further left than "9", both end at one edge.
    EXPECT_TRUE(probe([&](const Shot& s) {
      const ui::Color bg = colors.Background;
      auto [a0, a1] = band(8);
      auto [b0, b1] = band(9);
      auto nine = s.columns(0, a0, int64_t(gutter), a1, inkOn(bg));
      auto ten = s.columns(0, b0, int64_t(gutter), b1, inkOn(bg));
      return nine.first >= 0 && ten.first >= 0 && ten.first < nine.first - 2 &&
             std::abs(ten.second - nine.second) <= 2;
    }));

    // A click on the third line puts the caret there, drawn as a bar near the point.
    auto [r0, r1] = band(2);
    const int64_t clickX = int64_t(gutter) + 60;
    click(clickX, (r0 + r1) / 2);
    ASSERT_TRUE(pump([&] { return st.CursorPos().Line == 2; })) << st.CursorPos().Line;
    EXPECT_TRUE(probe([&](const Shot& s) {
      auto bar = s.columns(clickX - 12, r0, clickX + 12, r1, [&](const Rgb& p) {
        return closeTo(colors.Cursor, 40)(p);
      });
      if (bar.first < 0) return false;
      // A bar: the column is inked over most of the line's height.
      return s.count(bar.first, r0, bar.first + 1, r1, closeTo(colors.Cursor, 40)) > (r1 - r0) / 2;
    }));

    // Typed keys land at the caret.
    const editor::Pos at = st.CursorPos();
    type("zq7");
    ASSERT_TRUE(pump([&] { return st.Buffer->String().find("zq7") != std::string::npos; }))
        << st.Buffer->String().substr(0, 200);
    std::istringstream after(st.Buffer->String());
    std::string line;
    for (int64_t i = 0; i <= at.Line; ++i) std::getline(after, line);
    EXPECT_EQ(line, lines[size_t(at.Line)].substr(0, size_t(at.Col)) + "zq7" +
                        lines[size_t(at.Line)].substr(size_t(at.Col)));
    EXPECT_EQ(st.CursorPos(), (editor::Pos{at.Line, at.Col + 3}));
  });
}

}  // namespace
}  // namespace vexo::windows::detail
