// The rich-text editor in a real window: keys typed by the X server, bold switched on through
// the editor's command (Ctrl+B), and the bold run and the caret found in the picture.
#include "vexo/internal/windows/toolkit_fixture_test.h"

namespace vexo::windows::detail {
namespace {

using RichTextWindowTest = ToolkitWindowTest;

TEST_F(RichTextWindowTest, TypesAppliesBoldAndShowsTheCaret) {
  run([&] {
    auto doc = ui::richtext::NewDocument({});
    ui::Theme theme;
    ASSERT_TRUE(open([&](ui::Context& c) {
      theme = c.Theme();
      ui::Box(c).Size(500, 240).Background(theme.Background).Children([&] {
        ui::richtext::EditorBase(c, doc.get()).Grow(1);
      });
    }, 500, 240));
    click(200, 20);
    // A plain line, then bold through the command, and a second line that takes it.
    type("mmmm");
    ASSERT_TRUE(pump([&] { return doc->Text().PlainText() == "mmmm"; })) << doc->Text().PlainText();
    xdo("key ctrl+b Return");
    type("mmmm");
    ASSERT_TRUE(pump([&] { return doc->Text().PlainText() == "mmmm\nmmmm"; }))
        << doc->Text().PlainText();
    const ui::richtext::Text text = doc->Text();
    EXPECT_FALSE(text.AttributesAt(1).Bold());
    EXPECT_TRUE(text.AttributesAt(6).Bold());
    EXPECT_EQ(doc->Selection(), (ui::richtext::detail::selection{9, 9}));

    // The second line's word is wider (bold advances), and the caret stands right after it.
    const auto ink = inkOn(theme.Background);
    const auto caret = closeTo(ui::richtext::DefaultTheme(&theme).Caret, 40);
    std::string why;
    EXPECT_TRUE(probe([&](const Shot& s) {
      auto fail = [&](std::string w) { return why = std::move(w), false; };
      auto lines = s.runs(true, 0, 0, s.Width, s.Height, ink);
      if (lines.size() != 2) return fail(fmt::format("{} lines", lines.size()));
      auto word = [&](size_t i) {
        auto all = s.runs(false, 0, lines[i].first, s.Width, lines[i].second + 1, [&](const Rgb& p) {
          return ink(p) && !caret(p);
        }, s.Width);
        return all.empty() ? std::pair<int64_t, int64_t>{0, -1} : all[0];
      };
      auto plain = word(0), bold = word(1);
      if (bold.second - bold.first < plain.second - plain.first + 2)
        return fail(fmt::format("plain word {}–{}, bold {}–{}", plain.first, plain.second,
                                bold.first, bold.second));
      auto bar = s.columns(bold.second + 1, lines[1].first, bold.second + 8, lines[1].second + 1, caret);
      if (bar.first < 0) return fail("no caret after the bold word");
      if (s.count(bar.first, lines[1].first, bar.first + 1, lines[1].second + 1, caret) <
          (lines[1].second - lines[1].first) / 2)
        return fail("the caret is no bar");
      return true;
    })) << why;
  });
}

}  // namespace
}  // namespace vexo::windows::detail
