#include "internal/pdftext/pdftext.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/pdftext/words_test.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/base/utf8.h"
#include "vexo/pdf/fake_engine.h"

namespace plenith::pdftext {
namespace {

// Two lines with a gap between them: "ab" at the top left, then a generated line break, then
// "cd" far to the right and 20 points lower.
Text twoLines() {
  Text t;
  t.Runes = {U'a', U'b', U'\n', U'c', U'd'};
  t.Boxes = {{0, 0, 6, 10}, {6, 0, 6, 10}, {}, {100, 30, 6, 10}, {106, 30, 6, 10}};
  return t;
}

TEST(RuneAt, CaretPerPoint) {
  struct row {
    const char* name;
    double x, y;
    int64_t want;
  };
  const row rows[] = {
      {"left half of a glyph", 1, 5, 0},
      {"right half of a glyph", 4, 5, 1},
      {"the middle counts as the right half", 3, 5, 1},
      {"right of a line's last glyph", 50, 5, 2},
      {"above the first line", 1, -20, 0},
      {"left of the second line", 0, 35, 3},
      {"right of the last glyph", 300, 35, 5},
      // 68 across and 2 down from "b", 20 across and 18 up from "c": the eightfold vertical
      // weight keeps the nearer line.
      {"between the lines, nearer the first", 80, 12, 2},
      {"between the lines, nearer the second", 80, 28, 3},
  };
  const Text t = twoLines();
  for (const row& r : rows) EXPECT_EQ(runeAt(t, r.x, r.y), r.want) << r.name;
}

TEST(RuneAt, TextWithoutPlacedGlyphs) {
  EXPECT_EQ(runeAt(Text{}, 10, 10), 0);
  Text generated;
  generated.Runes = {U'x', U'\n'};
  generated.Boxes = {{5, 5, 0, 10}, {5, 5, 10, -1}};
  EXPECT_EQ(runeAt(generated, 10, 10), 0);
  // More runes than boxes: only the pairs count.
  Text uneven = twoLines();
  uneven.Boxes.resize(2);
  EXPECT_EQ(runeAt(uneven, 300, 35), 2);
}

TEST(WordAround, Runs) {
  struct row {
    std::u32string runes;
    int64_t at;
    std::pair<int64_t, int64_t> want;
  };
  const row rows[] = {
      {U"foo_bar9 baz", 3, {0, 8}},                    // letters, digits and "_" are one word
      {U"foo_bar9 baz", 10, {9, 12}},
      {U"foo  baz", 4, {4, 4}},                        // white space on both sides: nothing
      {U"foo baz", 3, {0, 3}},                         // the caret just after a word takes it
      {U"a, b", 2, {2, 2}},                            // punctuation is no word
      {U"x\U0001D400\U0001D401y z", 2, {0, 4}},       // letters past the BMP
      {U"日本語テキスト", 3, {0, 7}},
      {U"\u0663\u0664 dinars", 1, {0, 2}},             // Arabic-Indic digits
      {U"abc", 99, {0, 3}},                            // past the end: at the end
      {U"abc", -4, {0, 3}},                            // before the start: at the start
      {U"", 0, {0, 0}},
  };
  for (const row& r : rows)
    EXPECT_EQ(wordAround(r.runes, r.at), r.want) << r.at;
}

TEST(PdfTextNear, PlacedNonSpaceGlyphsOnly) {
  Text t = vexo::pdf::fakeText(U"a b");  // boxes from x 72, 6 wide, y 72 to 82
  EXPECT_TRUE(pdfTextNear(t, 75, 77, 0));
  EXPECT_FALSE(pdfTextNear(t, 81, 77, 0));   // over the space
  EXPECT_TRUE(pdfTextNear(t, 70, 77, 2));    // within the slop
  EXPECT_FALSE(pdfTextNear(t, 69, 77, 2));
  EXPECT_FALSE(pdfTextNear(Text{}, 75, 77, 10));
  t.Runes.pop_back();  // the last box without its rune
  EXPECT_FALSE(pdfTextNear(t, 87, 77, 0));
}

TEST(LinkAt, FirstContainingEdgesIncluded) {
  const Link links[] = {{{10, 10, 20, 10}, "https://a.example", -1},
                        {{0, 0, 100, 100}, "", 3}};
  EXPECT_EQ(linkAt(links, 30, 20), &links[0]);  // the far corner
  EXPECT_EQ(linkAt(links, 31, 20), &links[1]);
  EXPECT_EQ(linkAt(links, 101, 20), nullptr);
  EXPECT_EQ(linkAt({}, 1, 1), nullptr);
}

// A press, an optional move and a release, as the select and highlight tools make them.
TEST(Gesture, Table) {
  struct row {
    const char* name;
    int64_t clicks;
    bool words;
    PointD down;
    std::optional<PointD> move;
    selection want;
    bool selecting;
  };
  // "foo bar  baz" from x 0, 6 points a glyph, 10 high.
  const Text t = vexo::pdf::fakeText(U"foo bar  baz", 0, 0, 6, 10);
  const row rows[] = {
      {"one click puts the caret", 1, true, {13, 5}, {}, {2, 2}, true},
      {"a drag moves the head", 1, true, {13, 5}, PointD{40, 5}, {2, 7}, true},
      {"a drag backwards", 1, true, {40, 5}, PointD{1, 5}, {7, 0}, true},
      {"a double click selects the word", 2, true, {27, 5}, {}, {4, 7}, false},
      {"a triple click too", 3, true, {2, 5}, {}, {0, 3}, false},
      {"a double click on white space selects nothing", 2, true, {47, 5}, {}, {8, 8}, false},
      {"the highlight tool keeps the caret", 2, false, {27, 5}, {}, {5, 5}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    press p = pressText(t, r.clicks, r.down.X, r.down.Y, r.words);
    if (r.move) p.Sel = extendTo(t, p.Sel, r.move->X, r.move->Y);
    EXPECT_EQ(p.Sel, r.want);
    EXPECT_EQ(p.Selecting, r.selecting);
  }
  EXPECT_TRUE(isClick({10, 10}, {10, 10}));
  EXPECT_TRUE(isClick({10, 10}, {13, 10}));     // 3 units: still a click
  EXPECT_TRUE(isClick({0, 0}, {1.8, 2.4}));     // 3 units, not along an axis
  EXPECT_FALSE(isClick({10, 10}, {13.01, 10})); // a drag
}

TEST(Copy, SelectedRunes) {
  const Text t = vexo::pdf::fakeText(U"ab\nc\U0001D400d");
  EXPECT_EQ(copyText(t, {0, 2}), "ab");
  EXPECT_EQ(copyText(t, {6, 1}), "b\nc\U0001D400d");  // either direction, line breaks kept
  EXPECT_EQ(copyText(t, selectAll(t)), "ab\nc\U0001D400d");
  // An empty selection copies nothing and says so, so the key may go elsewhere.
  EXPECT_EQ(copyText(t, {3, 3}), std::nullopt);
  EXPECT_EQ(copyText(Text{}, selectAll(Text{})), std::nullopt);
  // A selection left from another page reaches past these runes.
  EXPECT_EQ(copyText(t, {2, 9}), std::nullopt);
  EXPECT_EQ(copyText(t, {-1, 2}), std::nullopt);
}

TEST(RuneBoxes, PlacedWithinBoxes) {
  const Text t = vexo::pdf::fakeText(U"ab\ncd", 0, 0, 6, 10);
  EXPECT_EQ(runeBoxes(t, 1, 3), (std::vector<RectD>{{6, 0, 6, 10}, {0, 10, 6, 10}}));
  EXPECT_EQ(runeBoxes(t, 4, 100), (std::vector<RectD>{{6, 10, 6, 10}}));
  EXPECT_TRUE(runeBoxes(t, 5, 1).empty());
  EXPECT_TRUE(runeBoxes(t, 0, 0).empty());
  EXPECT_EQ(runeBoxes(t, -1, 2).size(), 1u);
  EXPECT_EQ(runeBoxes(t, 2, INT64_MAX).size(), 2u);
}

TEST(PagePoint, CanvasAndReader) {
  const vexo::pdf::Size letter{612, 792};
  // A card of half the page's size at (100, 50), seen at zoom 2 with the camera on its corner.
  const camera cam{-100, -50, 2};
  const RectD box{100, 50, 306, 396};
  EXPECT_EQ(pagePoint(letter, box, cam, 0, 0), (PointD{0, 0}));
  EXPECT_EQ(pagePoint(letter, box, cam, 306, 396), (PointD{306, 396}));
  EXPECT_EQ(pagePoint(letter, box, {-100, -50, 0}, 153, 198), (PointD{306, 396}));  // zoom 0 as 1
  EXPECT_EQ(pagePoint({0, 792}, box, cam, 1, 1), std::nullopt);
  EXPECT_EQ(pagePoint({612, 0}, box, cam, 1, 1), std::nullopt);
  EXPECT_EQ(pagePoint(letter, {100, 50, 0, 396}, cam, 1, 1), std::nullopt);

  // The reader: a sheet of the page's size 20 units down, the camera 10 units down at zoom 2,
  // under a bar of 40 view units.
  const RectD sheet{0, 20, 612, 792};
  EXPECT_EQ(sheetPoint(letter, sheet, {0, 10, 2, 40}, 100, 140), (PointD{50, 40}));
  EXPECT_EQ(sheetPoint(letter, {0, 20, 306, 396}, {0, 10, 2, 40}, 100, 140), (PointD{100, 80}));
  EXPECT_EQ(sheetPoint(letter, sheet, {0, 10, 0, 40}, 100, 140), std::nullopt);
  EXPECT_EQ(sheetPoint(letter, {0, 20, 0, 792}, {0, 10, 2, 40}, 100, 140), std::nullopt);
}

// Words on real pages read by this build's engine: a double click in the middle of a word's
// glyphs selects the word and copies it.
TEST(RealPage, DoubleClickedWordsCopy) {
  auto bytes = vexo::base::ReadFile(vexo::base::SourcePath("vexo/pdf/testdata/cairo.pdf"));
  ASSERT_TRUE(bytes) << bytes.error().Message();
  auto d = vexo::pdf::Open(*bytes);
  if (!d) GTEST_SKIP() << "this build has no PDF engine here (" << d.error().Message() << ")";
  struct row {
    int64_t page;
    std::u32string word;
  };
  const row rows[] = {{1, U"second"}, {1, U"page"}};
  for (const row& r : rows) {
    auto t = (*d)->Text(r.page);
    ASSERT_TRUE(t) << t.error().Message();
    auto at = std::search(t->Runes.begin(), t->Runes.end(), r.word.begin(), r.word.end());
    ASSERT_NE(at, t->Runes.end());
    const auto i = at - t->Runes.begin();
    const RectD b = t->Boxes[i + 1];
    press p = pressText(*t, 2, b.X + b.W / 4, b.Y + b.H / 2, true);
    EXPECT_EQ(p.Sel, (selection{i, i + static_cast<int64_t>(r.word.size())}));
    std::string utf8;
    for (char32_t c : r.word) vexo::base::AppendRune(utf8, c);
    EXPECT_EQ(copyText(*t, p.Sel), utf8);
    EXPECT_EQ(runeAt(*t, b.X + b.W / 4, b.Y + b.H / 2), i + 1);
  }
  // A letter past the Basic Multilingual Plane is one rune of a word.
  auto t = (*d)->Text(0);
  ASSERT_TRUE(t);
  auto at = std::find(t->Runes.begin(), t->Runes.end(), U'\U0001D400');
  ASSERT_NE(at, t->Runes.end());
  const RectD b = t->Boxes[at - t->Runes.begin()];
  press p = pressText(*t, 2, b.X + b.W / 2, b.Y + b.H / 2, true);
  auto copied = copyText(*t, p.Sel);
  ASSERT_TRUE(copied);
  EXPECT_NE(copied->find("\U0001D400"), std::string::npos) << *copied;
}

// A double click on each word MuPDF finds selects and copies that word; a drag from the first
// character of each line to its last copies the line as MuPDF reads it.
using testing::oracleLine;
using testing::oraclePage;
using testing::readWords;

TEST(RealPage, WordsAndLinesAsMuPDFReadsThem) {
  const std::vector<oraclePage> pages = readWords();
  ASSERT_EQ(pages.size(), 2u);
  for (const oraclePage& o : pages) {
    SCOPED_TRACE(o.name);
    auto bytes = o.read();
    ASSERT_TRUE(bytes) << bytes.error().Message();
    auto d = vexo::pdf::Open(*bytes);
    if (!d) GTEST_SKIP() << "this build has no PDF engine here (" << d.error().Message() << ")";
    auto t = (*d)->Text(o.page);
    ASSERT_TRUE(t) << t.error().Message();
    int64_t words = 0, lines = 0;
    std::string missed;
    for (const oracleLine& l : o.lines) {
      for (const auto& [word, at] : l.words) {
        words++;
        const press p = pressText(*t, 2, at.X, at.Y, true);
        const std::string got = copyText(*t, p.Sel).value_or("");
        if (got != word) missed += fmt::format("\n  word {:?} gave {:?}", word, got);
      }
      lines++;
      const double y = l.first.Y + l.first.H / 2;
      press p = pressText(*t, 1, l.first.X + l.first.W / 4, y, true);
      p.Sel = extendTo(*t, p.Sel, l.last.X + l.last.W * 3 / 4, l.last.Y + l.last.H / 2);
      const std::string got = copyText(*t, p.Sel).value_or("");
      if (got != l.text) missed += fmt::format("\n  line {:?} gave {:?}", l.text, got);
    }
    EXPECT_EQ(missed, "") << words << " words, " << lines << " lines";
  }
}

}  // namespace
}  // namespace plenith::pdftext
