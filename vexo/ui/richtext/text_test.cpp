/*
 * Checks Text through small worked examples: building, replacing, slicing, formatting, run
 * iteration and the sharing of records between values. Offsets count characters, with a break
 * between paragraphs counting as one. Two kinds of identity are followed throughout: the ID inside
 * a paragraph's style, and the record id read from the internal sequence. Edits return a new
 * value, so tests keep the old one and compare; Equal asks for the same content, while Same is
 * stricter.
 */
#include "vexo/ui/richtext/text.h"
#include "vexo/ui/richtext/paragraphs_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vexo/base/utf8.h"
#include "vexo/ui/bitmap.h"

namespace vexo::ui::richtext {
namespace {

Attributes bold() {
  Attributes a;
  a.Weight = 700;
  return a;
}

using testing::ParagraphsOf;

uint64_t idAt(const Text& t, int64_t i) { return detail::seqAt(t.seq(), i).id; }
// Returns a reference into the sequence, not a copy, so that a test can compare the addresses of
// two records.
const detail::richPara& rec(const Text& t, int64_t i) { return detail::seqAt(t.seq(), i); }

TEST(Text, Empty) {
  Text t;
  EXPECT_EQ(t.Len(), 0);
  EXPECT_EQ(t.String(), "");
  EXPECT_EQ(t.ParagraphCount(), 1);
  auto ps = ParagraphsOf(t);
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_TRUE(ps[0].Runs.empty());
  EXPECT_EQ(ps[0].Style, ParagraphStyle{});
  EXPECT_EQ(t.AttributesAt(0), Attributes{});
  EXPECT_EQ(t.ParagraphRange(0), std::make_pair(int64_t{0}, int64_t{0}));
  // Building from no paragraphs gives the very value of a default Text. One explicit empty
  // paragraph looks alike but owns a nonzero record id.
  EXPECT_TRUE(TextOf({}).Same(Text()));
  Text one = TextOf({Paragraph{}});
  EXPECT_EQ(one.ParagraphCount(), 1);
  EXPECT_NE(idAt(one, 0), 0u);
}

TEST(Text, NewlineInsideRunSplitsKeepingStyle) {
  ParagraphStyle h{.Heading = 2, .ID = "x"};
  Text t = TextOf({Paragraph{h, {richtext::Run{"ab\ncd", bold()}}}});
  EXPECT_EQ(t.ParagraphCount(), 2);
  EXPECT_EQ(t.ParagraphStyleAt(0), h);
  // Offset 4 is "d" in the second paragraph. Both halves keep the whole style, ID "x" included,
  // but their record ids differ.
  EXPECT_EQ(t.ParagraphStyleAt(4), h);
  EXPECT_EQ(t.AttributesAt(2).Weight, 700);  // the end position extends the run
  EXPECT_NE(idAt(t, 0), idAt(t, 1));
}

TEST(Text, InvalidUTF8BecomesReplacementCharacters) {
  // The lone lead byte C3 is stored as U+FFFD. Were it kept raw, inserting A9 next to it would
  // form "é" and the length would be 2, not 3.
  Text t = NewText("a\xC3");
  EXPECT_EQ(t.String(), "a\xEF\xBF\xBD");
  Text u = t.ReplaceString(1, 1, "\xA9", {});
  EXPECT_EQ(u.Len(), 3);  // the halves never join into one character
}

TEST(Text, ReplaceAllKeepsLastStyleFirstID) {
  ParagraphStyle a{.Heading = 1, .ID = "a"}, b{.Quote = true, .ID = "b"};
  Attributes it;
  it.Italic = true;
  Text t = TextOf({Paragraph{a, {richtext::Run{"one", {}}}}, Paragraph{b, {richtext::Run{"two", it}}}});
  uint64_t first = idAt(t, 0);
  // Nothing is inserted and the cut starts at offset 0, so no characters remain to decide the
  // style. It comes from the last paragraph, with its ID and end attributes, while the record id
  // is the first paragraph's.
  Text e = t.Replace(0, t.Len(), Text());
  EXPECT_EQ(e.Len(), 0);
  EXPECT_EQ(e.ParagraphStyleAt(0), b);
  EXPECT_TRUE(e.AttributesAt(0).Italic);
  EXPECT_EQ(idAt(e, 0), first);
}

TEST(Text, SplittingKeepsIDOnTheRightPart) {
  ParagraphStyle h{.Heading = 1, .ID = "h"};
  Text t = TextOf({Paragraph{h, {richtext::Run{"abc", {}}}}});
  uint64_t id = idAt(t, 0);
  // Splitting at the end: the left part holds the text and keeps both the style ID and the record
  // id. The new paragraph copies the heading but not the ID.
  Text end = t.ReplaceString(3, 3, "\n", {});
  EXPECT_EQ(end.ParagraphStyleAt(0), h);
  ParagraphStyle second = end.ParagraphStyleAt(4);
  EXPECT_EQ(second.Heading, 1);
  EXPECT_EQ(second.ID, "");
  EXPECT_EQ(idAt(end, 0), id);
  EXPECT_NE(idAt(end, 1), id);

  // Splitting at the start: the style ID follows "abc" to the right, but the record id stays with
  // the now empty left paragraph.
  Text start = t.ReplaceString(0, 0, "\n", {});
  EXPECT_EQ(start.ParagraphStyleAt(0).ID, "");
  EXPECT_EQ(start.ParagraphStyleAt(0).Heading, 1);
  EXPECT_EQ(idAt(start, 0), id);
  EXPECT_EQ(start.ParagraphStyleAt(1).ID, "h");
  EXPECT_NE(idAt(start, 1), id);
  EXPECT_EQ(start.String(), "\nabc");
}

TEST(Text, JoiningAtEmptyParagraphKeepsNext) {
  ParagraphStyle q{.Quote = true, .ID = "q"};
  Text t = TextOf({Paragraph{{.ID = "e"}, {}}, Paragraph{q, {richtext::Run{"x", {}}}}});
  // Removes just the break after the empty paragraph. The joined paragraph takes the next one's
  // full style, ID "q" included, not "e".
  Text j = t.Delete(0, 1);
  EXPECT_EQ(j.ParagraphCount(), 1);
  EXPECT_EQ(j.ParagraphStyleAt(0), q);
}

TEST(Text, SliceAndEqual) {
  Text t = TextOf({Paragraph{{}, {richtext::Run{"ab", {}}, richtext::Run{"cd", bold()}}}, Paragraph{{}, {richtext::Run{"ef", {}}}}});
  EXPECT_TRUE(t.Slice(3, 3).Same(Text()));
  // A reversed range is not swapped but gives the shared empty text.
  EXPECT_TRUE(t.Slice(4, 1).Same(Text()));
  Text all = t.Slice(0, t.Len());
  EXPECT_TRUE(all.Equal(t));
  // A slice over the full range has equal content but is still a different value.
  EXPECT_FALSE(all.Same(t));
  // The text is "abcd\nef", so offsets 3 to 6 cover "d", the break and "e".
  Text mid = t.Slice(3, 6);
  EXPECT_EQ(mid.String(), "d\ne");
  EXPECT_EQ(mid.AttributesAt(0).Weight, 700);
  EXPECT_EQ(mid.ParagraphCount(), 2);
  EXPECT_FALSE(mid.Equal(t));
}

TEST(Text, FormatNoOpAndAttachments) {
  auto att = std::make_shared<Attachment>();
  Attributes with;
  with.Attachment = att;
  // The inserted bytes are U+FFFC, the character that carries an attachment.
  Text t = NewText("ab").ReplaceString(1, 1, "\xEF\xBF\xBC", with);
  EXPECT_EQ(t.AttributesAt(1).Attachment, att);
  EXPECT_TRUE(t.Format(0, 3, [](Attributes*) {}).Same(t));
  Text cleared = t.Format(0, 3, [](Attributes* a) { a->Attachment = nullptr; });
  // Format puts the attachment back after the callback, so clearing it changes nothing and the
  // same value is returned.
  EXPECT_TRUE(cleared.Same(t));
  Text b = t.Format(0, 3, [](Attributes* a) {
    a->Weight = 700;
    a->Attachment = nullptr;
  });
  EXPECT_EQ(b.AttributesAt(1).Attachment, att);
  EXPECT_EQ(b.AttributesAt(1).Weight, 700);
  EXPECT_TRUE(b.chars() == t.chars());
}

TEST(Text, FormatEndPositions) {
  // The text is "ab\ncd\n" with length 6. The breaks are at 2 and 5, and the empty paragraph's end
  // position is at 6.
  Text t = TextOf({Paragraph{{}, {richtext::Run{"ab", {}}}}, Paragraph{{}, {richtext::Run{"cd", {}}}}, Paragraph{}});
  auto setBold = [](Attributes* a) { a->Weight = 700; };
  // Up to the start of the second paragraph: the first one's end changes, the second not.
  Text f = t.Format(0, 3, setBold);
  EXPECT_EQ(f.AttributesAt(2).Weight, 700);
  EXPECT_EQ(f.AttributesAt(3).Weight, 0);
  // To the end: the last, empty paragraph's end position too.
  Text g = t.Format(0, t.Len(), setBold);
  // Offset 6 is outside the half-open range 0 to 6, yet it changes because the range reaches the
  // end of the text.
  EXPECT_EQ(g.AttributesAt(t.Len()).Weight, 700);
}

TEST(Text, FormatParagraphsSpanAndNormalize) {
  Text t = TextOf({Paragraph{{}, {richtext::Run{"ab", {}}}}, Paragraph{{}, {richtext::Run{"cd", {}}}}});
  // Offset 3 is the start of the second paragraph, so the range covers just the first. Heading 9
  // is brought down to 6.
  Text h = t.FormatParagraphs(0, 3, [](ParagraphStyle* s) { s->Heading = 9; });
  EXPECT_EQ(h.ParagraphStyleAt(0).Heading, 6);
  EXPECT_EQ(h.ParagraphStyleAt(3).Heading, 0);
  // An empty range still formats the paragraph it stands in.
  Text one = t.FormatParagraphs(4, 4, [](ParagraphStyle* s) {
    s->Indent = -2;
    s->List = 7;
    s->Checked = true;
  });
  EXPECT_TRUE(one.Same(t));  // normalized back to the zero style
  Text b = t.FormatParagraphs(4, 4, [](ParagraphStyle* s) {
    s->List = ListBullet;
    s->Checked = true;
  });
  EXPECT_EQ(b.ParagraphStyleAt(4).List, ListBullet);
  // The checked flag does not survive on a bullet item.
  EXPECT_FALSE(b.ParagraphStyleAt(4).Checked);
  EXPECT_EQ(b.ParagraphStyleAt(0).List, ListNone);
}

TEST(Text, RunsAcrossBreaks) {
  Text t = TextOf({Paragraph{{}, {richtext::Run{"ab", bold()}}}, Paragraph{{}, {richtext::Run{"cd", {}}}}});
  std::vector<std::pair<int64_t, std::string>> got;
  t.Runs(1, 4, [&](int64_t at, const richtext::Run& r) {
    got.push_back({at, r.Text});
    return true;
  });
  // Offsets are those of the whole text. The break belongs to the bold run before it, and the
  // range end at 4 cuts "cd" to "c".
  std::vector<std::pair<int64_t, std::string>> want{{1, "b\n"}, {3, "c"}};
  EXPECT_EQ(got, want);
}

TEST(Text, AttachmentSize) {
  class Pic : public ImageSource {
   public:
    std::pair<float, float> imageSize() const override { return {200, 100}; }
  };
  Attachment a;
  a.Image = std::make_shared<Pic>();
  // With just the height set, the width follows from the image's 200 by 100 ratio: 50 * 200 / 100
  // = 100. Without an image the size is 1 by 1.
  a.Height = 50;
  EXPECT_EQ(a.size(), std::make_pair(100.0f, 50.0f));
  EXPECT_EQ(Attachment{}.size(), std::make_pair(1.0f, 1.0f));
}

TEST(Text, ManyParagraphsShareStructure) {
  std::string s;
  for (int i = 0; i < 500; i++) s += "line " + std::to_string(i) + "\n";
  Text t = NewText(s);
  // Each of the 500 lines ends in a break, so an empty paragraph 501 follows.
  EXPECT_EQ(t.ParagraphCount(), 501);
  Text u = t.ReplaceString(t.paraStart(250), t.paraStart(250), "X", {});
  EXPECT_EQ(u.slice(u.paraStart(250), u.paraStart(250) + 4), "Xlin");
  // Inserting at a paragraph's start without a break keeps its record id.
  EXPECT_EQ(idAt(u, 250), idAt(t, 250));
  EXPECT_EQ(&rec(u, 3), &rec(t, 3));  // untouched leaves are shared
}

std::vector<uint64_t> idsOf(const Text& t) {
  std::vector<uint64_t> ids;
  detail::seqEach(t.seq(), 0, [&](int64_t, const detail::richPara& p) {
    ids.push_back(p.id);
    return true;
  });
  return ids;
}

// A large inserted text's characters are joined in as its rope, whole: the result must still
// be the characters spliced at rune offsets, with multi-byte characters on both sides of the
// cuts and the inserted text's own line breaks.
TEST(Text, LargeReplaceSplicesAtRunes) {
  std::string big;
  // A break comes in at every fortieth step, the first included: 3000 / 40 = 75 breaks, so 76
  // paragraphs.
  for (int i = 0; i < 3000; i++) big += i % 40 ? "\xC3\xA9" : "\n\xE2\x82\xAC";  // "é", "\n€"
  // The literal is split after the hex escapes because "c", "d", "e" and "f" are hex digits and
  // would otherwise be read as part of them.
  const std::string old = "ab\xC3\xA9" "cd\n\xE2\x82\xAC" "ef\ngh";
  const std::u32string oldRunes = U"ab\u00E9cd\n\u20ACef\ngh";
  // Turns a character offset into a byte offset in old. For 3 it is 1 + 1 + 2 = 4, as "é" takes
  // two bytes.
  auto bytesBefore = [&](size_t runes) {
    std::string s;
    for (size_t i = 0; i < runes; i++) base::AppendRune(s, oldRunes[i]);
    return s.size();
  };
  const Text base = NewText(old);
  for (auto [lo, hi] : {std::pair{0, 0}, {3, 3}, {3, 8}, {2, 12}, {12, 12}, {0, 12}}) {
    SCOPED_TRACE(std::to_string(lo) + "-" + std::to_string(hi));
    std::string want = old.substr(0, bytesBefore(lo)) + big + old.substr(bytesBefore(hi));
    Text got = base.Replace(lo, hi, NewText(big));
    EXPECT_EQ(got.String(), want);
    // The two texts were built separately and have different record ids, so Equal must not depend
    // on those.
    EXPECT_TRUE(got.Equal(NewText(want)));
    EXPECT_EQ(got.Len(), NewText(want).Len());
  }
}

// An inserted text that nothing else holds gives its records over, renumbered where they are;
// one that shares anything with another text is copied. The result is the same either way and
// no other text sees its ids or styles change.
TEST(Text, InsertTakesOverOnlyWhatNothingElseHolds) {
  const ParagraphStyle item{.List = ListBullet, .ID = "i"};
  auto items = [&](int n) {
    std::vector<Paragraph> ps;
    for (int i = 0; i < n; i++) {
      ps.push_back(Paragraph{item, {richtext::Run{"x" + std::to_string(i), bold()}}});
    }
    return TextOf(ps);
  };
  const Text base = TextOf({Paragraph{{.ID = "g"}, {richtext::Run{"ab", {}}}},
                            Paragraph{{}, {richtext::Run{"cd", {}}}}});
  struct row {
    const char* what;
    // Makes the text to insert and the other texts that hold its records, if any.
    std::function<Text(int, std::vector<Text>&)> make;
  };
  const std::vector<row> rows = {
      {"fresh", [&](int n, std::vector<Text>&) { return items(n); }},
      {"copy held", [&](int n, std::vector<Text>& held) {
         held.push_back(items(n));
         return held.back();
       }},
      {"slice of a held text", [&](int n, std::vector<Text>& held) {
         held.push_back(items(n));
         return held.back().Slice(0, held.back().Len());
       }},
      {"sharing leaves", [&](int n, std::vector<Text>& held) {
         held.push_back(items(n));
         // Deletes the first "x" only, so the new text differs from the held one but can still
         // share other records with it.
         return held.back().Delete(0, 1);
       }},
  };
  for (int n : {3, 200}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(r.what) + " " + std::to_string(n));
      std::vector<Text> held;
      Text t = r.make(n, held);
      std::vector<std::vector<uint64_t>> heldIDs;
      for (const Text& h : held) heldIDs.push_back(idsOf(h));
      // Here t is still held by the caller, so its records have to be copied. The next line moves
      // t in, which permits taking them over; the order matters, since t must not be used after
      // the move.
      const Text want = base.Insert(1, t);
      const Text got = base.Insert(1, std::move(t));
      EXPECT_TRUE(got.Equal(want));
      std::set<uint64_t> others;
      for (uint64_t id : idsOf(want)) others.insert(id);
      for (size_t k = 0; k < held.size(); k++) {
        EXPECT_EQ(idsOf(held[k]), heldIDs[k]);
        for (int64_t i = 0; i < held[k].ParagraphCount(); i++) {
          EXPECT_EQ(held[k].ParagraphStyleAt(held[k].paraStart(i)).ID, "i");
        }
        others.insert(heldIDs[k].begin(), heldIDs[k].end());
      }
      std::vector<uint64_t> ids = idsOf(got);
      // Offset 1 splits "ab", so the first and last records of the result are the base's own and
      // keep their ids. The loops below check what lies between.
      EXPECT_EQ(ids.front(), idAt(base, 0));
      EXPECT_EQ(ids.back(), idAt(base, 1));
      std::set<uint64_t> seen;
      for (size_t k = 1; k + 1 < ids.size(); k++) {
        EXPECT_NE(ids[k], 0u);
        EXPECT_TRUE(seen.insert(ids[k]).second) << "twice: " << ids[k];
        EXPECT_FALSE(others.contains(ids[k])) << "held elsewhere: " << ids[k];
      }
      for (int64_t i = 1; i + 1 < got.ParagraphCount(); i++) {
        // The style ID "i" must be gone from the inserted paragraphs, while the list kind stays.
        EXPECT_EQ(got.ParagraphStyleAt(got.paraStart(i)), (ParagraphStyle{.List = ListBullet}));
      }
    }
  }
  // A text moved into itself is read, not taken over.
  Text self = items(50);
  const Text want = self.Insert(2, self);
  // The moved argument is also the text being edited. The result must equal the one computed above
  // from a plain copy.
  self = self.Insert(2, std::move(self));
  EXPECT_TRUE(self.Equal(want));
}

}  // namespace
}  // namespace vexo::ui::richtext
