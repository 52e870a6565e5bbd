/*
 * Paints the editor off screen and counts what reached the scene, telling marks apart by colour,
 * width and position. The tests paint once, change state or editor fields directly, and call frame
 * again before counting, because the helpers read the latest painted frame. Marker counts use a
 * view 400 wide, where the track takes the last 10.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vexo/ui/editor/screen_fixture_test.h"

namespace vexo::editor {
namespace {

using testing::fillsOf;
using testing::glyphsOf;
using testing::onScreen;

// The texts shaped in the last painted frame that are numbers.
std::set<std::string> numbersShaped(editor& e) {
  std::set<std::string> out;
  for (const auto& [k, l] : e.view.shaped.prev) {
    // Works because the texts in these tests hold letters and no digits, so a shaped run of digits
    // must be a line number.
    if (!k.text.empty() && k.text.find_first_not_of("0123456789") == std::string::npos) out.insert(k.text);
  }
  return out;
}

std::string lines(int n, const std::string& each) {
  std::string s;
  for (int i = 0; i < n; i++) s += (i ? "\n" : "") + each;
  return s;
}

TEST(Gutter, RelativeNumbersCountFromTheCaretLineWhichKeepsItsOwn) {
  onScreen s(lines(10, "x"));
  s.st.LineNumbers = LineNumbersRelative;
  s.paint();
  editor& e = s.ed();
  e.setSels({{e.view.text.LineStart(7), e.view.text.LineStart(7), -1, 3}}, revealNone);
  s.frame();
  // The caret is on index 7 of ten lines: above it the distances run from 7 to 1, its own number
  // is 8, and the 1 and 2 below it vanish in the set.
  EXPECT_EQ(numbersShaped(e), (std::set<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  size_t active = 0;
  for (const auto& g : glyphsOf(s.scene(), s.theme().ActiveLineNumber)) active += g.X < e.gutterW;
  // One glyph, since the caret line's number, 8, has a single digit.
  EXPECT_EQ(active, 1u);

  s.st.LineNumbers = LineNumbersOn;
  s.frame();
  EXPECT_EQ(numbersShaped(e).size(), 10u);
  e.toggledNumbers = true;  // the toggle command hides them
  s.frame();
  EXPECT_TRUE(numbersShaped(e).empty());
  s.st.LineNumbers = LineNumbersOff;  // and shows them where the option hides them
  s.frame();
  EXPECT_EQ(numbersShaped(e).size(), 10u);
}

TEST(Gutter, ChevronsShowForFoldedLinesAndForFoldableOnesUnderThePointer) {
  onScreen s("a\n  b\n  c\nd\n  e\nf");
  // Without numbers, the chevrons are what remains in the gutter in the line number colours.
  s.st.LineNumbers = LineNumbersOff;
  s.paint();
  editor& e = s.ed();
  auto chevrons = [&](ui::Color c) {
    size_t n = 0;
    for (const auto& g : glyphsOf(s.scene(), c)) n += g.X < e.gutterW;
    return n;
  };
  EXPECT_EQ(chevrons(s.theme().LineNumber), 0u);
  e.folds.push_back({3, 4});
  s.frame();
  size_t folded = chevrons(s.theme().LineNumber);
  EXPECT_GT(folded, 0u);
  // The pointer over the gutter shows the chevron of line 0 too, the hovered one highlighted.
  e.pointerIn = true;
  e.pointer = {2, 5};
  e.hoverLine = 0;
  s.frame();
  EXPECT_EQ(chevrons(s.theme().LineNumber), folded);
  EXPECT_GT(chevrons(s.theme().ActiveLineNumber), 0u);
}

TEST(Gutter, OverviewMarkersStopAtTheirCapsAndThumbsNeedThePointer) {
  onScreen s(lines(5000, "x"));
  s.paint(400, 300);
  editor& e = s.ed();
  std::vector<Diagnostic> many;
  // A line is "x" and a break, two bytes, so offset i * 2 puts one diagnostic at the start of line
  // i.
  for (int i = 0; i < 3000; i++) many.push_back({i * 2, i * 2 + 1, SeverityError});
  s.st.SetDiagnostics(s.st.Buffer->Version(), many);
  std::vector<sel> carets;
  for (int i = 0; i < 100; i++) carets.push_back({i * 40, i * 40, -1, i + 10});
  e.setSels(carets, revealNone);
  s.frame();
  auto markers = [&](ui::Color c, float w) {
    size_t n = 0;
    // Width separates the kinds on the track: 3 for diagnostics, 10 for carets.
    for (const auto& r : fillsOf(s.scene(), c)) n += r.W == w && r.X >= 390;
    return n;
  };
  ui::Color caretMark = s.theme().Text.Alpha(0.5f), thumb = ui::LightTheme().Scrollbar;
  EXPECT_EQ(markers(s.theme().Error, 3), 2001u);
  EXPECT_EQ(markers(caretMark, 10), 0u);  // the pointer is elsewhere
  EXPECT_TRUE(fillsOf(s.scene(), thumb).empty());
  e.pointerIn = true;
  s.frame();
  EXPECT_EQ(markers(caretMark, 10), 100u);
  EXPECT_EQ(fillsOf(s.scene(), thumb).size(), 1u);
  // The 101st selection passes the cap, which removes the caret marks altogether.
  carets.push_back({5000, 5000, -1, 500});
  e.setSels(carets, revealNone);
  s.frame();
  EXPECT_EQ(markers(caretMark, 10), 0u);  // more than 100 selections: none

  // A text that fits shows no markers at all.
  onScreen small("a\nb");
  // Without the room past the end, two lines leave nothing to scroll, so there is no vertical bar
  // to carry markers.
  small.st.NoScrollPastEnd = true;
  small.paint();
  small.st.SetDiagnostics(small.st.Buffer->Version(), {{0, 1, SeverityError}});
  small.ed().pointerIn = true;
  small.frame();
  EXPECT_TRUE(fillsOf(small.scene(), small.theme().Error).empty());
}

TEST(Gutter, FindMatchMarkersAreThinnedToOnePerTwoPixels) {
  onScreen s(lines(5000, "x"));
  s.paint(400, 300);
  editor& e = s.ed();
  e.find.query = "x";
  s.frame();
  auto markers = [&] {
    size_t n = 0;
    for (const auto& r : fillsOf(s.scene(), s.theme().CurrentMatch)) n += r.W == 4 && r.X >= 390;
    return n;
  };
  EXPECT_EQ(markers(), 0u);  // the bar is closed
  e.find.open = true;
  e.find.search(e);
  ASSERT_EQ(e.find.matches.size(), 5000u);
  s.frame();
  EXPECT_GT(markers(), 100u);
  // Markers at least 2 px apart on positions 0 to 300 number 300 / 2 + 1 = 151 at most.
  EXPECT_LE(markers(), 151u);  // a 300 px track
}

}  // namespace
}  // namespace vexo::editor
