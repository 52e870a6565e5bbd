// Sheet painting read back from the scene's operations: rule counts and places, fading,
// snapped widths and dot sizes, clipping, and the order of the ink layers.
#include "internal/cards/paper.h"

#include <gtest/gtest.h>

#include <vector>

#include "internal/ink/color.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::cards {
namespace {

using vexo::ui::Color;
using vexo::ui::Rect;

// The sheetCaches from ink() holds references into this object, so it must outlive the painting
// that uses them.
struct ownCaches {
  ink::notebookInkCache sheets;
  ink::inkShapeCache shapes;
  ink::inkPaintBuffers buffers;
  sheetCaches ink() { return {sheets, shapes, buffers}; }
};

// Holds its own list of operations, so a test can read it after the tester that made it is gone.
struct painted {
  std::vector<vexo::scene::Op> ops;
  // The fills in exactly colour c.
  std::vector<Rect> of(Color c) const {
    std::vector<Rect> out;
    for (const auto& op : ops) {
      // Alpha must match as well, so a faded rule is not found by its full-strength colour.
      if (op.Kind == vexo::scene::Kind::Fill && op.Color.R == c.R && op.Color.G == c.G &&
          op.Color.B == c.B && op.Color.A == c.A) {
        out.push_back({op.Rect.X, op.Rect.Y, op.Rect.W, op.Rect.H});
      }
    }
    return out;
  }
};

// One sheet painted at the top left of a view of w × h at the device scale; clip (0, 0, w, h)
// unless given.
painted paint(const std::string& paper, const doc::PaperStyle& style, double zoom, float scale,
              std::shared_ptr<const doc::Sheet> sheet = nullptr, std::optional<Rect> clip = {},
              std::function<void()> between = nullptr, float at = 0) {
  auto [pw, ph] = paperSize(paper);
  // The view is a few units larger than the sheet: A4 at zoom 1 gives 798 × 1127, so the default
  // clip cuts nothing off a sheet at the origin.
  const int64_t w = int64_t(pw * zoom) + 4, h = int64_t(ph * zoom) + 4;
  // Declared before the tester, and so destroyed after it, because the draw callback refers to
  // these caches.
  ownCaches caches;
  if (!sheet) sheet = std::make_shared<doc::Sheet>();
  vexo::ui::Tester t(
      [&](vexo::ui::Context& c) {
        c.Key("sheet");
        vexo::ui::Box(c).Fill().Draw([&](vexo::ui::Painter& p, Rect) {
          Rect r{at, at, float(pw * zoom), float(ph * zoom)};
          paintSheetWithHighlight(p, caches.ink(), sheet, r, style, zoom,
                                  clip.value_or(Rect{0, 0, float(w), float(h)}), between);
        });
      },
      w, h);
  // Set before the frame is made, because widths and places snap to this scale. The recorded
  // rectangles are in device pixels: a rule one unit high reads as 2 at scale 2.
  t.SetScale(scale);
  t.Frame();
  return {t.Scene().Ops};
}

Color lineColor(double fade = 1) { return ruleColor.Alpha(float(0.55 * fade)); }
// The opaque blend that rule uses for grid lines; the translucent colour alone would match no grid
// fill.
Color gridColor() { return ruleColor.Alpha(0.4f).Over(paperColor); }
Color dotsColor() { return dotColor.Alpha(0.6f); }

TEST(PaperTest, SizesAndPitch) {
  EXPECT_EQ(paperSize("letter"), std::make_pair(816.0, 1056.0));
  EXPECT_EQ(sheetPitch("letter"), 1088);
  // Only the exact lower-case name selects letter. Everything else falls back to A4, with a pitch
  // of 1123 + 32 = 1155.
  for (const char* other : {"a4", "", "Letter", "LETTER"}) {
    EXPECT_EQ(paperSize(other), std::make_pair(794.0, 1123.0)) << other;
    EXPECT_EQ(sheetPitch(other), 1155) << other;
  }
}

TEST(PaperTest, RuleCountsAndPlaces) {
  struct row {
    const char* paper;
    const char* ruling;
    size_t count;
    float first, last;  // centre of the first and last rule (lined) or first and last column
  };
  // A spacing of 0 in the style gives 32 units for lined and 24 for grid and dots, as the places
  // show: 96 + 32 × 32 = 1120 for the last A4 rule, 32 × 24 = 768 for the last A4 column. A grid
  // makes one fill per line, columns plus rows; dots make one fill per crossing, columns times
  // rows.
  for (const row& r : std::vector<row>{{"a4", "lined", 33, 96, 1120},
                                       {"letter", "lined", 30, 96, 1024},
                                       {"a4", "grid", 32 + 46, 24, 768},
                                       {"letter", "grid", 33 + 43, 24, 792},
                                       {"a4", "dots", 32 * 46, 24, 1104},
                                       {"letter", "dots", 33 * 43, 24, 1032}}) {
    SCOPED_TRACE(std::string(r.paper) + " " + r.ruling);
    painted p = paint(r.paper, {r.ruling, 0}, 1, 1);
    const std::string ruling = r.ruling;
    Color c = ruling == "lined" ? lineColor() : ruling == "grid" ? gridColor() : dotsColor();
    std::vector<Rect> rules = p.of(c);
    ASSERT_EQ(rules.size(), r.count);
    if (ruling == "lined") {
      EXPECT_EQ(rules.front().Y, r.first - 0.5f + 0.5f);  // 1 wide: the band starts on the centre
      EXPECT_EQ(rules.back().Y, r.last);
      EXPECT_EQ(rules.front().W, paperSize(r.paper).first);
      ASSERT_EQ(p.of(marginColor.Alpha(0.55f)).size(), 1u);
      // Centred on 80 and 1 wide, the margin band would start at 79.5, which rounds to 80.
      EXPECT_EQ(p.of(marginColor.Alpha(0.55f))[0].X, 80);
    } else if (ruling == "grid") {
      EXPECT_EQ(rules.front().X, r.first);
      // Columns are filled before rows, so index 31 is the last of A4's 32 columns and index 32
      // the last of letter's 33.
      EXPECT_EQ(rules[r.paper == std::string("a4") ? 31 : 32].X, r.last);
    } else {
      EXPECT_EQ(rules.front().X, r.first - 1);  // 2 across, centred on 24
      EXPECT_EQ(rules.back().Y, r.last - 1);
    }
  }
}

TEST(PaperTest, Fading) {
  struct row {
    double zoom;
    int alpha;  // of the lines; -1: none drawn
  };
  // With 32 units between rules, zoom 0.09 gives 2.88, below the limit of 3, so nothing is drawn.
  // Zoom 0.2 gives 6.4 and a fade of (6.4 - 3) / 5 = 0.68, an alpha of 95. Zoom 0.25 gives 8,
  // where the fade reaches 1 and alpha stays at 140.
  for (const row& r : std::vector<row>{{0.09, -1}, {0.2, int(255 * 0.55 * 0.68 + 0.5)},
                                       {0.25, int(255 * 0.55 + 0.5)}, {1, int(255 * 0.55 + 0.5)}}) {
    SCOPED_TRACE(r.zoom);
    painted p = paint("a4", {"lined", 0}, r.zoom, 1);
    std::vector<Rect> lines;
    int alpha = -1;
    for (const auto& op : p.ops) {
      // Rule fills are told by red and green and a translucent alpha, because the exact alpha is
      // what is being measured. When none is found, alpha stays -1.
      if (op.Kind == vexo::scene::Kind::Fill && op.Color.R == ruleColor.R &&
          op.Color.G == ruleColor.G && op.Color.A < 255) {
        alpha = op.Color.A;
      }
    }
    EXPECT_EQ(alpha, r.alpha);
  }
}

TEST(PaperTest, SnappedWidthsAndDots) {
  struct row {
    float scale;
    double zoom;
    float line, dot;  // device pixels
  };
  // Line width is zoom held to 1 .. 1.5, times scale, rounded; a dot uses twice the zoom held to
  // 1.5 .. 3. At scale 1.5 and zoom 1.5 that is 2.25 to 2 and 4.5 to 5. Even at zoom 0.5 the
  // spacings are 16 and 12, past the fading range, so the full-strength colours match.
  for (const row& r : std::vector<row>{{1, 0.5, 1, 2},
                                       {1, 1, 1, 2},
                                       {1, 1.25, 1, 3},
                                       {1, 1.49, 1, 3},
                                       {1, 1.5, 2, 3},
                                       {1.25, 1, 1, 3},
                                       {1.5, 1, 2, 3},
                                       {1.5, 1.5, 2, 5},
                                       {2, 1, 2, 4},
                                       {2, 1.25, 3, 5},
                                       {2, 1.5, 3, 6}}) {
    SCOPED_TRACE(testing::Message() << r.scale << " " << r.zoom);
    std::vector<Rect> lines = paint("a4", {"lined", 0}, r.zoom, r.scale).of(lineColor());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].H, r.line);
    // A whole number here means the rule's top edge lies on the device pixel grid.
    EXPECT_EQ(lines[0].Y, std::round(lines[0].Y));
    std::vector<Rect> dots = paint("a4", {"dots", 0}, r.zoom, r.scale).of(dotsColor());
    ASSERT_FALSE(dots.empty());
    EXPECT_EQ(dots[0].W, r.dot);
    EXPECT_EQ(dots[0].H, r.dot);
  }
}

TEST(PaperTest, UnknownRulingsBlankAndClippedSheets) {
  // Counts fills of every colour, so a ruling drawn in an unexpected colour would still raise the
  // number above the blank sheet's.
  auto fills = [](const painted& p) {
    int n = 0;
    for (const auto& op : p.ops) n += op.Kind == vexo::scene::Kind::Fill;
    return n;
  };
  // The window's own fills and the paper.
  const int paper = fills(paint("a4", {"", 0}, 1, 1));
  // Names match exactly, so a capital letter or a trailing space makes a ruling unknown.
  for (const char* ruling : {"Lined", "stripes", "dots ", "blank"}) {
    SCOPED_TRACE(ruling);
    EXPECT_EQ(fills(paint("a4", {ruling, 0}, 1, 1)), paper);
  }
  // Wholly outside the clip: the paper fill and nothing else.
  EXPECT_EQ(fills(paint("a4", {"dots", 0}, 1, 1, nullptr, Rect{900, 0, 50, 50})), paper);
  // A narrow clip rules only what it shows: the dots of three columns.
  painted part = paint("a4", {"dots", 0}, 1, 1, nullptr, Rect{40, 0, 50, 2000});
  // Spacing is 24 and the clip runs from 40 to 90, so the columns centred on 48 and 72 are drawn,
  // with 46 dots each.
  EXPECT_EQ(part.of(dotsColor()).size(), 2u * 46);
}

// A marker stroke beneath the action's drawing beneath a pen stroke, whatever the order of
// the sheet's list; "ink" paints in the paper ink, the marker in its translucent colour.
TEST(PaperTest, InkLayersAndTheAction) {
  auto stroke = [](const char* id, const doc::PenKind& pen) {
    auto s = std::make_shared<doc::Stroke>();
    s->ID = doc::ID(id);
    s->Pen = pen;
    s->Color = "ink";
    s->Width = 4;
    s->Points = doc::List<float>(std::vector<float>{100, 200, 300, 220, 500, 210});
    return std::shared_ptr<const doc::Stroke>(s);
  };
  auto sheet = std::make_shared<doc::Sheet>();
  // The pen stroke is listed first on purpose: list order alone would paint it beneath the marker.
  sheet->Ink = doc::List<std::shared_ptr<const doc::Stroke>>(
      std::vector<std::shared_ptr<const doc::Stroke>>{stroke("pen", doc::PenKind::Plain),
                                                      stroke("marker", doc::PenKind::Marker)});
  const Color action = vexo::ui::RGB(1, 2, 3);
  // The between callback takes no painter, so the draw callback leaves its own here. The pointer
  // is used only while that callback runs.
  vexo::ui::Painter* at = nullptr;
  ownCaches caches;
  vexo::ui::Tester t(
      [&](vexo::ui::Context& c) {
        c.Key("sheet");
        vexo::ui::Box(c).Fill().Draw([&](vexo::ui::Painter& p, Rect) {
          at = &p;
          paintSheetWithHighlight(p, caches.ink(), sheet, {0, 0, 794, 1123}, {"", 0}, 1,
                                  {0, 0, 800, 1130}, [&] { at->Fill({0, 0, 5, 5}, action); });
        });
      },
      800, 1130);
  t.Frame();
  const auto& scene = t.Scene();
  std::vector<std::string> order;
  auto same = [](vexo::scene::Color a, Color b) {
    return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
  };
  // Taken from the light theme, so the comparison relies on the tester drawing with that theme.
  const Color marker = ink::strokeColor(vexo::ui::LightTheme(), "ink", doc::PenKind::Marker);
  for (const auto& op : scene.Ops) {
    if (op.Kind == vexo::scene::Kind::Fill && same(op.Color, action)) order.push_back("action");
    // Ink reaches the scene as glyph runs. Empty runs are skipped, since op.Start would then name
    // no glyph of theirs.
    if (op.Kind != vexo::scene::Kind::GlyphRun || op.End <= op.Start) continue;
    // The first glyph's colour stands for the whole run, which is enough to tell the two strokes
    // apart.
    vexo::scene::Color c = scene.Glyphs[size_t(op.Start)].Color;
    if (same(c, ink::paperInkColor)) order.push_back("pen");
    if (same(c, marker)) order.push_back("marker");
  }
  // Comparing the whole list also checks that each of the three is drawn exactly once.
  EXPECT_EQ(order, (std::vector<std::string>{"marker", "action", "pen"}));
}

}  // namespace
}  // namespace plenith::cards
