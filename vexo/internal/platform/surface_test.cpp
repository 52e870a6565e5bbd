/*
 * Covers the click counter, the key tables, cursor and role codes, edit command names and the web
 * view hit test. Only the click test depends on the order of its lines, because each press is
 * judged against the one before it; the other checks stand alone.
 */
#include "vexo/internal/platform/surface.h"

#include <unordered_set>

#include <gtest/gtest.h>

namespace vexo::platform {
namespace {

TEST(ClickCounterTest, Series) {
  DoubleClick dc{std::chrono::milliseconds(500), 2, 2};
  ClickCounter c;
  EXPECT_EQ(c.Press(0, 10, 10, 1000, dc), 1);
  EXPECT_EQ(c.Press(0, 10, 10, 1300, dc), 2);
  // This press is 600 ms after the first but 300 ms after the second, and only the latter counts.
  EXPECT_EQ(c.Press(0, 10, 10, 1600, dc), 3);
  EXPECT_EQ(c.Press(1, 10, 10, 1700, dc), 1);  // another button
  EXPECT_EQ(c.Press(1, 13, 10, 1800, dc), 1);  // 3 px away
  // 2301 - 1800 = 501, one past the inclusive limit of 500.
  EXPECT_EQ(c.Press(1, 13, 10, 2301, dc), 1);  // too late
  // The millisecond clock wraps.
  EXPECT_EQ(c.Press(0, 0, 0, 0xFFFFFF00u, dc), 1);
  // 0x40 - 0xFFFFFF00 wraps to 0x140, or 320 ms, within the limit.
  EXPECT_EQ(c.Press(0, 0, 0, 0x40u, dc), 2);
}

TEST(KeysTest, Scancodes) {
  EXPECT_EQ(KeyForScancode(2), KeyDigit(1));
  EXPECT_EQ(KeyForScancode(10), KeyDigit(9));
  EXPECT_EQ(KeyForScancode(11), Key::Digit0);
  EXPECT_EQ(KeyForScancode(16), KeyLetter('Q'));
  EXPECT_EQ(KeyForScancode(46), KeyLetter('C'));
  // Letters start at 50 for 'A', so 'C' is 52.
  EXPECT_EQ(KeyForScancode(46), static_cast<Key>(52));
  EXPECT_EQ(KeyForScancode(41), Key::Grave);
  EXPECT_EQ(KeyForScancode(53), Key::Slash);
  EXPECT_EQ(KeyForScancode(42), Key::None);
  EXPECT_EQ(KeyForScancode(1000), Key::None);
  int mapped = 0;
  for (uint32_t sc = 0; sc < 256; ++sc) mapped += KeyForScancode(sc) != Key::None;
  // Nine digits from the range, 26 letters and 12 cases of the switch; a new mapping must change
  // this number.
  EXPECT_EQ(mapped, 47);
}

TEST(KeysTest, KeyByPosition) {
  EXPECT_EQ(KeyByPosition(Key::None, static_cast<Key>(52), ModCtrl), KeyLetter('C'));
  EXPECT_EQ(KeyByPosition(Key::None, KeyLetter('C'), ModShift), Key::None);
  // A key the layout does name wins over the physical one, even with Ctrl held.
  EXPECT_EQ(KeyByPosition(KeyLetter('V'), KeyLetter('C'), ModCtrl), KeyLetter('V'));
  EXPECT_EQ(KeyF(12), Key::F12);
}

TEST(SurfaceTest, CursorsAndRoles) {
  EXPECT_EQ(CursorShape(0), SystemCursor::Arrow);
  EXPECT_EQ(CursorShape(18), SystemCursor::IBeam);
  EXPECT_EQ(CursorShape(22), SystemCursor::None);
  EXPECT_EQ(CursorShape(19), SystemCursor::Arrow);
  EXPECT_TRUE(Ranged(7) && Ranged(8) && Ranged(34) && Ranged(35));
  EXPECT_FALSE(Ranged(9));
  EXPECT_TRUE(IsEditCommand("pasteAndMatchStyle"));
  // A listed constant and a value built from the same string must hash and compare alike, or the
  // set would hold two.
  std::unordered_set<EditCommand> enabled = {EditCommand::Copy, EditCommand("copy")};
  EXPECT_EQ(enabled.size(), 1u);
  EXPECT_EQ(EditCommand::SelectAll.str(), "selectAll");
  EXPECT_FALSE(IsEditCommand("bold"));
}

TEST(SurfaceTest, WebViewPlacementAt) {
  WebViewPlacement p{.Frame = {0, 0, 100, 100}, .Clip = {0, 0, 50, 50}, .Covers = {{10, 10, 5, 5}}};
  EXPECT_TRUE(p.At(0, 0));
  EXPECT_FALSE(p.At(50, 10));  // the clip's far edge is outside
  EXPECT_FALSE(p.At(12, 12));  // under a cover
  // The cover spans 10 up to but not including 15, so its far corner belongs to the page again.
  EXPECT_TRUE(p.At(15, 15));
}

}  // namespace
}  // namespace vexo::platform
