// The text view on the native engine with Debian's fonts (fonts-dejavu-core, fonts-noto-cjk):
// a real monospaced face, CJK falling back to a wider face, and carets that agree with hits.
#include <gtest/gtest.h>

#include <random>

#include "vexo/ui/editor/view.h"

namespace vexo::editor {
namespace {

view nativeView(std::string_view s) {
  view v;
  v.sys = &text::Shared();
  v.setBuffer(NewBuffer(s));
  v.setStyle(4, 1.5f, 1, ui::Font{.Family = "DejaVu Sans Mono", .Size = 14});
  return v;
}

TEST(ViewNative, DejaVuMonoIsMonospacedAndWrapsAtItsColumns) {
  view v = nativeView("x");
  ASSERT_GT(v.widths.mono, 0);
  EXPECT_EQ(v.charWidth, v.widths.mono);
  v.setWrap(true, v.widths.mono * 20);
  // Twenty columns: "lorem ipsum dolor " (18) and "sit amet".
  EXPECT_EQ(v.wrapBreaks("lorem ipsum dolor sit amet", {}), std::vector<int64_t>{18});
  EXPECT_EQ(v.wrapBreaks("short line", {}), std::vector<int64_t>{});
}

TEST(ViewNative, CJKIsWiderAndBreaksBetweenCharacters) {
  view v = nativeView("x");
  float han = v.widths.of(U'\u4E2D');
  EXPECT_GT(han, v.widths.mono * 1.5f);
  v.setWrap(true, han * 3 + 1);
  // Eight characters, three to a row.
  std::string s;
  for (int i = 0; i < 8; i++) s += "\xE4\xB8\xAD";
  EXPECT_EQ(v.wrapBreaks(s, {}), (std::vector<int64_t>{9, 18}));
}

TEST(ViewNative, CaretsAndHitsAgreeAcrossTabsAndAccents) {
  std::string s = "\tcaf\xC3\xA9 = \xE4\xB8\xAD;";
  view v = nativeView(s);
  lineLayout& l = v.line(0);
  ASSERT_EQ(l.rows.size(), 1u);
  rowLayout& row = l.rows[0];
  const std::string& d = l.display();
  for (int64_t off = 0; off <= static_cast<int64_t>(s.size()); off++) {
    if (off < static_cast<int64_t>(s.size()) && (static_cast<unsigned char>(s[off]) & 0xC0) == 0x80) {
      continue;
    }
    int64_t disp = l.toDisp(off, true);
    float x = v.xOf(l, row, disp);
    EXPECT_EQ(l.fromDisp(v.dispAt(l, row, x + 0.5f)), off) << off << " " << d;
  }
}

// Printable ASCII laid out from a learnt sample equals the engine's own layout in a face
// without kerning between two characters, and a face with kerning is never learnt.
TEST(ViewNative, AsciiLayoutsWithoutShapingEqualTheEngines) {
  text::System& sys = text::Shared();
  auto learnt = [&](const text::Style& st) {
    asciiShaper a;
    EXPECT_EQ(a.shape(sys, std::string(asciiShaper::kAfter - 1, 'x'), st), nullptr);  // the engine's until then
    // A part of the sample a frame.
    for (size_t i = 0; i < asciiShaper::kParts && a.state == 0; i++) {
      EXPECT_EQ(a.shape(sys, "x", st), nullptr);
      if (a.state == 0) {
        a.shape(sys, "x", st);
        EXPECT_EQ(a.part, i + 1);
      }
      a.endFrame();
    }
    return a;
  };
  std::mt19937 rng(5);
  std::string random;
  for (int i = 0; i < 2048; i++) random += static_cast<char>(0x20 + rng() % 95);
  const std::string texts[] = {
      "x", " ", "    ", "  lead and trail  ", "AV To Wa fi ffl", "x => y != z && a <= b // -> ===",
      "    return diag(2405, 1 /* Error */, \"The_left_hand_side_2405\");", random};
  for (float size : {13.0f, 14.5f, 26.0f}) {
    text::Style st{.Family = "DejaVu Sans Mono", .Size = size};
    asciiShaper a = learnt(st);
    ASSERT_EQ(a.state, 1) << size;
    for (const std::string& t : texts) {
      text::Params p{.Text = t, .Style = st, .NoWrap = true, .KeepSpaces = true};
      std::shared_ptr<const text::Layout> fast = a.shape(sys, t, st), slow = sys.Shape(p);
      ASSERT_NE(fast, nullptr);
      EXPECT_TRUE(sameLayout(*fast, *slow)) << size << " " << t.substr(0, 40);
      EXPECT_EQ(fast->Caret(static_cast<int64_t>(t.size()) / 2), slow->Caret(static_cast<int64_t>(t.size()) / 2));
    }
    for (const std::string& t : {std::string(), std::string("tab\there"), std::string("caf\xC3\xA9")}) {
      EXPECT_EQ(a.shape(sys, t, st), nullptr) << t;
    }
  }
  EXPECT_EQ(learnt(text::Style{.Family = "DejaVu Sans", .Size = 13}).state, -1);
}

// The view's rows take the same layouts through the shape cache as from the engine.
TEST(ViewNative, RowsOfAsciiLinesAreTheEnginesLayouts) {
  std::string s;
  for (int i = 0; i < 1200; i++) s += "  const value_" + std::to_string(i) + " = other(" + std::to_string(i * 7) + ");\n";
  view v = nativeView(s);
  for (int64_t n = 0; n < v.lineCount() - 1; n++) {
    v.line(n);
    v.shaped.endFrame();
  }
  ASSERT_EQ(v.shaped.ascii.state, 1);
  for (int64_t n : {1000, 1100, 1199}) {
    lineLayout& l = v.line(n);
    text::Params p{.Text = l.text, .Style = v.style, .NoWrap = true, .KeepSpaces = true};
    EXPECT_TRUE(sameLayout(*l.rows[0].pieces[0].l, *v.sys->Shape(p))) << n;
  }
}

}  // namespace
}  // namespace vexo::editor
