#include "vexo/ui/richtext/text.h"
#include "vexo/ui/richtext/paragraphs_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
  EXPECT_EQ(t.ParagraphStyleAt(4), h);
  EXPECT_EQ(t.AttributesAt(2).Weight, 700);  // the end position extends the run
  EXPECT_NE(idAt(t, 0), idAt(t, 1));
}

TEST(Text, InvalidUTF8BecomesReplacementCharacters) {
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
  Text end = t.ReplaceString(3, 3, "\n", {});
  EXPECT_EQ(end.ParagraphStyleAt(0), h);
  ParagraphStyle second = end.ParagraphStyleAt(4);
  EXPECT_EQ(second.Heading, 1);
  EXPECT_EQ(second.ID, "");
  EXPECT_EQ(idAt(end, 0), id);
  EXPECT_NE(idAt(end, 1), id);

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
  Text j = t.Delete(0, 1);
  EXPECT_EQ(j.ParagraphCount(), 1);
  EXPECT_EQ(j.ParagraphStyleAt(0), q);
}

TEST(Text, SliceAndEqual) {
  Text t = TextOf({Paragraph{{}, {richtext::Run{"ab", {}}, richtext::Run{"cd", bold()}}}, Paragraph{{}, {richtext::Run{"ef", {}}}}});
  EXPECT_TRUE(t.Slice(3, 3).Same(Text()));
  EXPECT_TRUE(t.Slice(4, 1).Same(Text()));
  Text all = t.Slice(0, t.Len());
  EXPECT_TRUE(all.Equal(t));
  EXPECT_FALSE(all.Same(t));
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
  Text t = NewText("ab").ReplaceString(1, 1, "\xEF\xBF\xBC", with);
  EXPECT_EQ(t.AttributesAt(1).Attachment, att);
  EXPECT_TRUE(t.Format(0, 3, [](Attributes*) {}).Same(t));
  Text cleared = t.Format(0, 3, [](Attributes* a) { a->Attachment = nullptr; });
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
  Text t = TextOf({Paragraph{{}, {richtext::Run{"ab", {}}}}, Paragraph{{}, {richtext::Run{"cd", {}}}}, Paragraph{}});
  auto setBold = [](Attributes* a) { a->Weight = 700; };
  // Up to the start of the second paragraph: the first one's end changes, the second not.
  Text f = t.Format(0, 3, setBold);
  EXPECT_EQ(f.AttributesAt(2).Weight, 700);
  EXPECT_EQ(f.AttributesAt(3).Weight, 0);
  // To the end: the last, empty paragraph's end position too.
  Text g = t.Format(0, t.Len(), setBold);
  EXPECT_EQ(g.AttributesAt(t.Len()).Weight, 700);
}

TEST(Text, FormatParagraphsSpanAndNormalize) {
  Text t = TextOf({Paragraph{{}, {richtext::Run{"ab", {}}}}, Paragraph{{}, {richtext::Run{"cd", {}}}}});
  Text h = t.FormatParagraphs(0, 3, [](ParagraphStyle* s) { s->Heading = 9; });
  EXPECT_EQ(h.ParagraphStyleAt(0).Heading, 6);
  EXPECT_EQ(h.ParagraphStyleAt(3).Heading, 0);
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
  a.Height = 50;
  EXPECT_EQ(a.size(), std::make_pair(100.0f, 50.0f));
  EXPECT_EQ(Attachment{}.size(), std::make_pair(1.0f, 1.0f));
}

TEST(Text, ManyParagraphsShareStructure) {
  std::string s;
  for (int i = 0; i < 500; i++) s += "line " + std::to_string(i) + "\n";
  Text t = NewText(s);
  EXPECT_EQ(t.ParagraphCount(), 501);
  Text u = t.ReplaceString(t.paraStart(250), t.paraStart(250), "X", {});
  EXPECT_EQ(u.slice(u.paraStart(250), u.paraStart(250) + 4), "Xlin");
  EXPECT_EQ(idAt(u, 250), idAt(t, 250));
  EXPECT_EQ(&rec(u, 3), &rec(t, 3));  // untouched leaves are shared
}

}  // namespace
}  // namespace vexo::ui::richtext
