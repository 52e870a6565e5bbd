// The text view on the native engine with Debian's fonts (fonts-dejavu-core, fonts-noto-cjk):
// a real monospaced face, CJK falling back to a wider face, and carets that agree with hits.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vexo::editor
