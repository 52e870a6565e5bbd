// Colour texts: the grammar, the canonical form, normalisation, and the colours pens paint in.
#include <gtest/gtest.h>

#include "internal/ink/color.h"

namespace plenith::ink {
namespace {

using vexo::ui::RGB;
using vexo::ui::RGBA;

// A rejected row is checked for its verdict alone, so its colour and canonical text stay empty.
// Accepted rows are also written back, which ties parser and formatter together: #1234 doubles
// each digit to 11 22 33 44 and comes back as #11223344.
TEST(Color, Grammar) {
  struct Case {
    std::string_view text;
    bool ok;
    Color want;
    std::string_view canonical;
  } cases[] = {
      {"#FFF", true, RGB(255, 255, 255), "#ffffff"},
      {"#ffffff80", true, RGBA(255, 255, 255, 128), "#ffffff80"},
      {"#1234", true, RGBA(0x11, 0x22, 0x33, 0x44), "#11223344"},
      {"#0F766E", true, RGB(0x0f, 0x76, 0x6e), "#0f766e"},
      {"#abcdeffe", true, RGBA(0xab, 0xcd, 0xef, 0xfe), "#abcdeffe"},
      {"#12345", false, {}, ""},
      {"#ggg", false, {}, ""},
      {"fff", false, {}, ""},
      {"#", false, {}, ""},
      {"", false, {}, ""},
      {" #fff", false, {}, ""},
      {"#fff ", false, {}, ""},
      {"#+ff", false, {}, ""},
      {"#f_f", false, {}, ""},
      {"#-fffff", false, {}, ""},
      {"#123456789", false, {}, ""},
      {"red", false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto [got, ok] = parsePenColor(c.text);
    EXPECT_EQ(ok, c.ok);
    // What colour accompanies a false verdict is not pinned down here.
    if (!c.ok) continue;
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(penColorHex(got), c.canonical);
  }
  // Alpha 254 is the nearest value below opaque, so it must keep its two alpha digits; only 255
  // drops them, as the next check shows.
  EXPECT_EQ(penColorHex(RGBA(1, 2, 3, 254)), "#010203fe");
  EXPECT_EQ(penColorHex(RGB(1, 2, 3)), "#010203");
}

// Trimming and lower-casing have to come before the comparison for repeats: " #FFF" and "#ffffff"
// are one colour only in canonical form, and so are the two spellings of #0f766e.
TEST(Color, NormalizeTrimsDropsNamesAndRepeats) {
  const std::vector<std::string> in{" #FFF", "#ffffff", "red", "#0F766E", " #0f766e\t", "#zz"};
  EXPECT_EQ(normalizePenColors(in), (std::vector<std::string>{"#ffffff", "#0f766e"}));
  // With nothing usable in the list the result is empty; no default colour is put in.
  EXPECT_TRUE(normalizePenColors(std::vector<std::string>{"ink", ""}).empty());
}

// Each row is painted in two themes, so equal light and dark columns mean the theme has no say.
// "yellow" shows the split between the name lists: a plain pen does not know it and falls back to
// the theme's text, while the marker finds it among the highlights.
TEST(Color, InkAndStrokeColours) {
  vexo::ui::Theme light, dark;
  light.Text = RGB(10, 10, 10);
  dark.Text = RGB(240, 240, 240);
  struct Case {
    std::string_view text;
    doc::PenKind pen;
    Color light, dark;
  } cases[] = {
      {"red", doc::PenKind::Plain, RGB(0xe0, 0x31, 0x31), RGB(0xe0, 0x31, 0x31)},
      {"#e03131", doc::PenKind::Plain, RGB(0xe0, 0x31, 0x31), RGB(0xe0, 0x31, 0x31)},
      {"Red", doc::PenKind::Plain, RGB(10, 10, 10), RGB(240, 240, 240)},
      {"ink", doc::PenKind::Pencil, RGB(10, 10, 10), RGB(240, 240, 240)},
      {"", doc::PenKind::Fountain, RGB(10, 10, 10), RGB(240, 240, 240)},
      {"yellow", doc::PenKind::Plain, RGB(10, 10, 10), RGB(240, 240, 240)},
      {"purple", doc::PenKind::Plain, RGB(0x9c, 0x36, 0xb5), RGB(0x9c, 0x36, 0xb5)},
      // The marker: the paper ink or an ink colour at 0.38 of its alpha, or a highlight colour.
      {"", doc::PenKind::Marker, RGBA(0x20, 0x22, 0x28, 97), RGBA(0x20, 0x22, 0x28, 97)},
      {"ink", doc::PenKind::Marker, RGBA(0x20, 0x22, 0x28, 97), RGBA(0x20, 0x22, 0x28, 97)},
      {"red", doc::PenKind::Marker, RGBA(0xe0, 0x31, 0x31, 97), RGBA(0xe0, 0x31, 0x31, 97)},
      {"yellow", doc::PenKind::Marker, RGBA(255, 214, 0, 107), RGBA(255, 214, 0, 107)},
      {"pink", doc::PenKind::Marker, RGBA(255, 90, 170, 84), RGBA(255, 90, 170, 84)},
      {"orange", doc::PenKind::Marker, RGBA(255, 150, 40, 97), RGBA(255, 150, 40, 97)},
      {"#ff0000", doc::PenKind::Marker, RGBA(255, 0, 0, 97), RGBA(255, 0, 0, 97)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + "/" + c.pen.str());
    // The marker's usual alpha is 0.38 of 255, which is 96.9 and rounds to 97.
    EXPECT_EQ(strokeColor(light, c.text, c.pen), c.light);
    EXPECT_EQ(strokeColor(dark, c.text, c.pen), c.dark);
  }
  // The swatch drops the marker's translucency: the same texts that paint at alpha 97 and 107 are
  // expected here fully opaque.
  EXPECT_EQ(penSwatchColor(light, "", doc::PenKind::Marker), paperInkColor);
  EXPECT_EQ(penSwatchColor(light, "yellow", doc::PenKind::Marker), RGB(255, 214, 0));
  EXPECT_EQ(penSwatchColor(dark, "ink", doc::PenKind::Plain), dark.Text);
  // Even with the dark theme, "ink" on paper stays the fixed dark colour, while a named colour
  // passes through unchanged.
  EXPECT_EQ(paperInk(dark, "ink"), paperInkColor);
  EXPECT_EQ(paperInk(dark, "blue"), RGB(0x19, 0x71, 0xc2));
  EXPECT_EQ(highlightColor("anything"), RGBA(255, 214, 0, 107));
}

// The whole highlight table: names are exact, every other text that is no hex colour is
// yellow, and a hex colour keeps 0.38 of its alpha.
TEST(Color, HighlightTable) {
  // Named highlights carry alphas of their own, such as 84 for pink, whereas hexadecimal ones are
  // scaled: 0.38 of 128 is 48.64, giving 49. "#0000" is a valid colour with alpha 0, so it stays
  // invisible and does not turn yellow.
  struct {
    std::string_view text;
    Color want;
  } cases[] = {
      {"blue", RGBA(80, 160, 255, 89)},     {"pink", RGBA(255, 90, 170, 84)},
      {"green", RGBA(80, 220, 100, 97)},    {"orange", RGBA(255, 150, 40, 97)},
      {"yellow", RGBA(255, 214, 0, 107)},   {"Yellow", RGBA(255, 214, 0, 107)},
      {"red", RGBA(255, 214, 0, 107)},      {"", RGBA(255, 214, 0, 107)},
      {"#12", RGBA(255, 214, 0, 107)},      {"#000000", RGBA(0, 0, 0, 97)},
      {"#00000080", RGBA(0, 0, 0, 49)},     {"#a78bfa", RGBA(0xa7, 0x8b, 0xfa, 97)},
      {"#0000", RGBA(0, 0, 0, 0)},          {"#fff", RGBA(255, 255, 255, 97)},
      {"#FFFFFFFF", RGBA(255, 255, 255, 97)},
  };
  for (const auto& c : cases) EXPECT_EQ(highlightColor(c.text), c.want) << c.text;
}

TEST(Color, PenColourPreference) {
  // The pencil's entry is present but empty and the plain pen has none; both have to read as
  // "ink".
  penColorMap m{{doc::PenKind::Marker, "yellow"}, {doc::PenKind::Pencil, ""}};
  EXPECT_EQ(penColorName(m, doc::PenKind::Marker), "yellow");
  EXPECT_EQ(penColorName(m, doc::PenKind::Pencil), "ink");
  EXPECT_EQ(penColorName(m, doc::PenKind::Plain), "ink");
  // The new entry must show up in the returned map and leave m as it was.
  const penColorMap n = setPenColor(m, doc::PenKind::Plain, "#123");
  EXPECT_EQ(penColorName(n, doc::PenKind::Plain), "#123");
  EXPECT_EQ(penColorName(m, doc::PenKind::Plain), "ink") << "the map in use is not changed";
}

}  // namespace
}  // namespace plenith::ink
