// The Markdown view in a real window: a document with a heading, emphasis, a task list, a
// table, a highlighted fence and a footnote, drawn through DirectWrite and read back by probes.
#include "vexo/internal/windows/toolkit_fixture_test.h"

namespace vexo::windows::detail {
namespace {

using MarkdownWindowTest = ToolkitWindowTest;

constexpr std::string_view kMarkdownDocument = R"(# Heading gp

mmmmm

*mmmmm*

**mmmmm**

See gp[^n]

- [x] done
- [ ] open

| Name | Count |
|------|------:|
| alpha | 1 |
| beta | 22 |

```go
func main() { return }
```

[^n]: The note.
)";

// The mean column of the pixels of the box for which test holds; -1 for none.
template <typename Test>
double inkCentre(const Shot& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Test&& test) {
  double sum = 0, n = 0;
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x)
      if (test(s.at(x, y))) sum += double(x), n += 1;
  return n > 0 ? sum / n : -1;
}

TEST_F(MarkdownWindowTest, BlocksAndSpansShow) {
  ui::Theme theme;
  run([&] {
    ASSERT_TRUE(open([&](ui::Context& c) {
      theme = c.Theme();
      ui::Box(c).Size(640, 560).Background(theme.Background).Children([&] {
        ui::markdown::View(c, kMarkdownDocument);
      });
    }, 640, 560));
    const auto ink = inkOn(theme.Background);
    const auto border = closeTo(theme.Border, 12);
    const auto keyword = closeTo(editor::DefaultTheme(theme).TokenColor(editor::TokenKeyword), 40);
    std::string why;
    const bool shown = probe([&](const Shot& s) {
      auto fail = [&](std::string w) { return why = std::move(w), false; };
      auto lines = s.runs(true, 0, 0, 300, s.Height, ink);
      if (lines.size() < 9) return fail(fmt::format("{} lines of ink", lines.size()));
      // The heading is taller than a paragraph; both hold "gp".
      auto height = [](std::pair<int64_t, int64_t> r) { return r.second - r.first + 1; };
      if (height(lines[0]) * 10 < height(lines[4]) * 13)
        return fail(fmt::format("heading {} px high, paragraph {}", height(lines[0]), height(lines[4])));
      // The same word plain, slanted and bold (whose advances are wider).
      auto word = [&](size_t i) {
        auto [t, b] = lines[i];
        auto cols = s.runs(false, 0, t, 300, b + 1, ink, 300);
        return cols.empty() ? std::pair<int64_t, int64_t>{0, -1} : cols[0];
      };
      auto slant = [&](size_t i) {
        auto [t, b] = lines[i];
        auto [x0, x1] = word(i);
        const int64_t mid = (t + b) / 2;
        return inkCentre(s, x0, t, x1 + 1, mid, ink) - inkCentre(s, x0, mid, x1 + 1, b + 1, ink);
      };
      if (std::abs(slant(1)) > 0.35 || slant(2) < 0.6)
        return fail(fmt::format("slants {} and {}", slant(1), slant(2)));
      if (height(word(3)) < height(word(1)) + 2)
        return fail(fmt::format("bold word {} px wide, plain {}", height(word(3)), height(word(1))));
      // The note's reference in the link colour.
      if (s.count(0, lines[4].first, 300, lines[4].second + 1, closeTo(theme.Accent, 40)) < 5)
        return fail("no reference in the link colour");
      // One checked task box, filled with the accent.
      auto accent = s.runs(true, 0, lines[4].second + 1, 24, s.Height, closeTo(theme.Accent, 40));
      if (accent.size() != 1) return fail(fmt::format("{} filled boxes", accent.size()));
      // The table: lines narrower than the view (the fence's frame and the rule span it), a
      // line between the columns, three rows, and text in every cell, the right-aligned ones
      // too.
      std::vector<int64_t> horizontals, verticals;
      for (int64_t y = accent[0].second + 1; y < s.Height; ++y)
        if (int64_t n = s.count(0, y, s.Width, y + 1, border); n > 40 && n < s.Width / 2)
          horizontals.push_back(y);
      if (horizontals.size() < 4) return fail(fmt::format("{} table lines", horizontals.size()));
      const int64_t top = horizontals.front(), bottom = horizontals.back();
      for (int64_t x = 0; x < s.Width; ++x)
        if (s.count(x, top + 4, x + 1, bottom - 4, border) >= bottom - top - 8) verticals.push_back(x);
      if (verticals.size() < 3) return fail(fmt::format("{} column lines", verticals.size()));
      const int64_t left = verticals.front(), right = verticals.back(), split = verticals[1];
      std::vector<std::pair<int64_t, int64_t>> cells;
      for (size_t i = 0; i + 1 < horizontals.size(); ++i)
        if (horizontals[i + 1] - horizontals[i] > 8)
          cells.push_back({horizontals[i] + 1, horizontals[i + 1] - 1});
      if (cells.size() != 3) return fail(fmt::format("{} table rows", cells.size()));
      for (auto [y0, y1] : cells) {
        if (s.count(left + 2, y0, split - 1, y1, ink) == 0) return fail("an empty first cell");
        if (s.count(split + 2, y0, right - 1, y1, ink) == 0)
          return fail(fmt::format("an empty cell in x {}–{}, y {}–{}", split, right, y0, y1));
      }
      // The fence's keywords in the code colours, below the table.
      if (s.count(0, bottom, s.Width, s.Height, keyword) < 10)
        return fail("no keyword colour in the code");
      // The footnote section: a rule across the view, then the note in the muted colour.
      int64_t rule = -1;
      for (int64_t y = bottom + 10; y < s.Height && rule < 0; ++y)
        if (s.count(0, y, s.Width, y + 1, border) > s.Width * 9 / 10) rule = y;
      if (rule < 0) return fail("no rule above the notes");
      if (s.count(0, rule + 2, s.Width, s.Height, closeTo(theme.TextMuted, 40)) < 10)
        return fail("no note in the muted colour");
      return true;
    });
    EXPECT_TRUE(shown) << why;
  });
}

}  // namespace
}  // namespace vexo::windows::detail
