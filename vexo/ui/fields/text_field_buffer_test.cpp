/*
 * Tests the offsets, edits and word steps of buffer, the boundaries found by graphemes and the
 * height index. Small texts with results worked out by hand come first. The last test then drives
 * flat and rope storage through the same random edits and compares them with expectSame after each
 * one, so a difference shows at the step that caused it.
 */
#include "vexo/ui/text_field_buffer.h"

#include <gtest/gtest.h>

#include <random>

#include "vexo/base/utf8.h"

namespace vexo::ui::detail {
namespace {

buffer plain(std::string_view s) {
  buffer b;
  b.set(s);
  return b;
}

buffer snapshot(std::string_view s) {
  buffer b;
  b.setSnapshot(rope::TextSnapshot(rope::BuildText(s), 1));
  return b;
}

// Both storage modes must answer every question alike.
void expectSame(const buffer& p, const buffer& s, const std::string& why) {
  SCOPED_TRACE(why);
  ASSERT_EQ(p.string(), s.string());
  ASSERT_EQ(p.len(), s.len());
  ASSERT_EQ(p.unitLen(), s.unitLen());
  ASSERT_EQ(p.byteLen(), s.byteLen());
  ASSERT_EQ(p.paraCount(), s.paraCount());
  for (int64_t i = 0; i < p.paraCount(); i++) {
    ASSERT_EQ(p.start(i), s.start(i)) << i;
    ASSERT_EQ(p.next(i), s.next(i)) << i;
    ASSERT_EQ(p.end(i), s.end(i)) << i;
    ASSERT_EQ(p.text(i), s.text(i)) << i;
  }
  // Runs one past both ends, so the clamping of the two modes is compared too. para and runeAt get
  // the clamped offset, and runeAt is left out at the end of the text, where there is no rune.
  for (int64_t r = -1; r <= p.len() + 1; r++) {
    int64_t c = std::clamp<int64_t>(r, 0, p.len());
    ASSERT_EQ(p.para(c), s.para(c)) << r;
    ASSERT_EQ(p.byteOf(r), s.byteOf(r)) << r;
    ASSERT_EQ(p.utf16At(r), s.utf16At(r)) << r;
    ASSERT_EQ(p.nextWord(r), s.nextWord(r)) << r;
    ASSERT_EQ(p.prevWord(r), s.prevWord(r)) << r;
    ASSERT_EQ(p.wordAt(r), s.wordAt(r)) << r;
    if (c < p.len()) {
      ASSERT_EQ(p.runeAt(c), s.runeAt(c)) << r;
    }
  }
  // Steps by unit, so offsets inside surrogate pairs are compared as well.
  for (int64_t u = -1; u <= p.unitLen() + 1; u++) {
    ASSERT_EQ(p.runeAtUTF16(u), s.runeAtUTF16(u)) << u;
  }
}

TEST(TextFieldBuffer, EdgeCases) {
  buffer e = plain("");
  EXPECT_EQ(e.len(), 0);
  EXPECT_EQ(e.unitLen(), 0);
  EXPECT_EQ(e.paraCount(), 1);
  EXPECT_EQ(e.wordAt(0), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_EQ(e.next(0), (std::pair<int64_t, int64_t>{0, 0}));

  // A trailing newline opens a second, empty paragraph that starts at the end of the text.
  buffer a = plain("a\n");
  EXPECT_EQ(a.paraCount(), 2);
  EXPECT_EQ(a.start(1), 2);
  EXPECT_EQ(a.text(0), "a");
  EXPECT_EQ(a.text(1), "");
  EXPECT_EQ(a.end(0), 1);

  struct {
    const char* text;
    // The byte and UTF-16 offsets just past the single rune of the text.
    int64_t byte1, unit1;
  } wide[] = {{"\u00e9", 2, 1}, {"\U0001F600", 4, 2}};
  for (auto& w : wide) {
    buffer b = plain(w.text);
    EXPECT_EQ(b.byteOf(1), w.byte1) << w.text;
    EXPECT_EQ(b.utf16At(1), w.unit1) << w.text;
    EXPECT_EQ(b.byteOf(9), w.byte1) << "clamped";
    EXPECT_EQ(b.utf16At(-3), 0) << "clamped";
  }
  buffer emoji = plain("\U0001F600");
  // Unit 1 lies between the two halves of the pair and maps back to the rune; unit 7 is clamped to
  // the end.
  EXPECT_EQ(emoji.runeAtUTF16(1), 0);
  EXPECT_EQ(emoji.runeAtUTF16(7), 1);
}

TEST(TextFieldBuffer, ReplaceKeepsUntouchedCaches) {
  buffer b = plain("ab\ncd\nef\ngh");
  // The 7 is a marker: a record that still has it kept its cache through the edit, and one that
  // reads 0 was cleared or made anew.
  for (paragraph& p : b.paras) p.cache.h = 7;
  // Merging paragraphs 0..2 with text that holds no newline.
  replaced r = b.replace(1, 7, "X");
  EXPECT_EQ(b.string(), "aXf\ngh");
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.old.size(), 3u);
  // Runes 1 to 6 go, from the b to the e, so paragraphs 0 to 2 become one and lose their cache.
  // The record of "gh" moves to index 1 with its cache intact.
  EXPECT_EQ(b.paras[0].cache.h, 0);
  EXPECT_EQ(b.paras[1].cache.h, 7);

  buffer c = plain("ab\ncd\nef");
  for (paragraph& p : c.paras) p.cache.h = 7;
  uint64_t v = c.version;
  r = c.replace(3, 3, "x\ny");
  EXPECT_EQ(c.string(), "ab\nx\nycd\nef");
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(c.version, v + 1);
  ASSERT_EQ(c.paraCount(), 4);
  // "ef" started at 6, and three runes went in before it. They are ASCII, so bytes and units move
  // by the same 3.
  EXPECT_EQ(c.paras[3].rune, 9);
  EXPECT_EQ(c.paras[3].byte, 9);
  EXPECT_EQ(c.paras[3].units, 9);
  EXPECT_EQ(c.paras[3].cache.h, 7);
  EXPECT_EQ(c.paras[2].cache.h, 0);
}

TEST(TextFieldBuffer, Words) {
  buffer b = plain("foo  bar");
  EXPECT_EQ(b.nextWord(3), 8);
  EXPECT_EQ(b.prevWord(5), 0);
  // Offset 4 is the second space, and the run of spaces counts as a word of its own here.
  EXPECT_EQ(b.wordAt(4), (std::pair<int64_t, int64_t>{3, 5}));
  // Each ideograph is a word by itself, so the step ends after the first.
  EXPECT_EQ(plain("\u4e00\u4e8c\u4e09").nextWord(0), 1);
  // At a newline: empty after a word, the punctuation before it otherwise.
  EXPECT_EQ(plain("ab\ncd").wordAt(2), (std::pair<int64_t, int64_t>{2, 2}));
  EXPECT_EQ(plain("a..\ncd").wordAt(3), (std::pair<int64_t, int64_t>{1, 3}));
}

TEST(TextFieldBuffer, GraphemeSteps) {
  buffer b = plain("e\u0301x\r\ny\nz");
  graphemes g;
  // The e and its combining accent are two runes but one step.
  EXPECT_EQ(g.next(b, 0), 2);
  EXPECT_EQ(g.prev(b, 2), 0);
  // Back from a paragraph start crosses the line end as one grapheme.
  EXPECT_EQ(g.prev(b, 5), 3);
  EXPECT_EQ(g.prev(b, 7), 6);
  EXPECT_EQ(g.next(b, 3), 5);
  EXPECT_EQ(g.next(b, 99), b.len());
  EXPECT_EQ(g.prev(b, 0), 0);
}

TEST(TextFieldBuffer, HeightIndex) {
  buffer b = plain("a\nb\nc\nd\ne");
  heights h;
  // Nothing is measured yet, so the five paragraphs stand at 0, 20, 40, 60 and 80.
  h.est = 20;
  h.reset(b.paras);
  EXPECT_EQ(h.at(45), 2);
  EXPECT_EQ(h.at(-5), 0);
  EXPECT_EQ(h.at(1e9), 4);
  EXPECT_EQ(h.top(5), 100);
  h.add(1, 50, -1);  // measuring paragraph 1 at 50
  // Paragraph 0 still counts as the estimated 20, and paragraph 1 now adds its real 50.
  EXPECT_EQ(h.top(2), 70);
  EXPECT_EQ(h.at(69), 1);
  // A position exactly on a border belongs to the paragraph below it.
  EXPECT_EQ(h.at(70), 2);
  EXPECT_EQ(h.totals(), (std::pair<double, int64_t>{50, 4}));
  // An index that was never reset must still answer.
  heights none;
  EXPECT_EQ(none.at(3), 0);
}

// Plain and snapshot storage answer alike through a random run of edits over text with
// invalid bytes, astral runes, combining marks and line ends.
TEST(TextFieldBuffer, PlainAndSnapshotAgree) {
  const std::vector<std::string> pieces = {"a",  "b c", "\n", "\r\n", "\u00e9", "\U0001F600",
                                           "\xff", "e\u0301", "\u4e00", "_9", ".,", ""};
  // The fixed seed makes the run repeat, so a failing step can be reached again.
  std::mt19937 rng(7);
  std::string start = "h\u00e9llo\nw\U0001F600rld\n\nend";
  buffer p = plain(start), s = snapshot(start);
  expectSame(p, s, "start");
  for (int step = 0; step < 200; step++) {
    int64_t n = p.len();
    int64_t a = std::uniform_int_distribution<int64_t>(0, n)(rng);
    // At most six runes are removed at a time, so the text does not vanish in a single edit.
    int64_t b = std::uniform_int_distribution<int64_t>(a, std::min(n, a + 6))(rng);
    std::string t;
    for (int k = std::uniform_int_distribution<int>(0, 3)(rng); k > 0; k--)
      t += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
    replaced rp = p.replace(a, b, t), rs = s.replace(a, b, t);
    ASSERT_EQ(rp.first, rs.first);
    ASSERT_EQ(rp.count, rs.count);
    ASSERT_EQ(rp.old.size(), rs.old.size());
    expectSame(p, s, "step " + std::to_string(step));
    std::string model = p.string();
    // The range may run past the end of the text; slice clamps it.
    ASSERT_EQ(p.slice(a, a + 3), s.slice(a, a + 3));
    // Each buffer gets its own object: the held window is matched by paragraph and version, not by
    // buffer, and the two buffers' versions can coincide.
    graphemes gp, gs;
    // n is the length before the edit, so after a deletion r can lie past the end, where next
    // returns the length.
    for (int64_t r = 0; r <= n; r += 3) ASSERT_EQ(gp.next(p, r), gs.next(s, r));
  }
}

}  // namespace
}  // namespace vexo::ui::detail
