/*
 * Drives a Document through its formatting commands and checks the text, attributes, selection and
 * version that come out, plus the newline normalizer. Each command test builds a small document
 * from paragraphs of runs, sets a selection, issues commands and reads the state back through the
 * public methods. Positions count characters, and a paragraph break takes one, so "a" followed by
 * "b" puts b at 2. An unchanged version or a false CanUndo shows that a command did nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vexo/ui/richtext/paragraphs_test.h"
#include "vexo/ui/richtext/document.h"

namespace vexo::ui::richtext {
namespace {

using Sel = std::pair<int64_t, int64_t>;

using testing::R;

Attributes weight(int64_t w) {
  Attributes a;
  a.Weight = w;
  return a;
}

Attributes link(std::string url) {
  Attributes a;
  a.Link = std::move(url);
  return a;
}

TEST(Commands, ToggleBoldOverMixedSelection) {
  auto d = NewDocument(TextOf({Paragraph{{}, {R("ab", weight(700)), R("cd")}}}));
  d->SetSelection(0, 4);
  EXPECT_EQ(d->Formatting().Bold, FormatMixed);
  // A mixed selection turns fully on first: c and d gain 700 while a and b keep it. The second
  // toggle then finds all four bold and resets them to 0.
  d->ToggleBold();
  EXPECT_EQ(d->Text().AttributesAt(3).Weight, 700);
  EXPECT_EQ(d->Selection(), Sel(0, 4));
  d->ToggleBold();
  EXPECT_EQ(d->Text().AttributesAt(0).Weight, 0);
  EXPECT_EQ(d->Text().AttributesAt(3).Weight, 0);

  // Weight 600 already counts as bold, so the toggle clears it instead of raising it to 700.
  auto six = NewDocument(TextOf({Paragraph{{}, {R("ab", weight(600))}}}));
  six->SetSelection(0, 2);
  EXPECT_EQ(six->Formatting().Bold, FormatOn);
  six->ToggleBold();
  EXPECT_EQ(six->Text().AttributesAt(0).Weight, 0);
}

TEST(Commands, CollapsedToggleOnlyPins) {
  auto d = NewDocument(NewText("ab"));
  d->SetSelection(1, 1);
  // With nothing selected, the toggle touches neither text nor undo stack, but Formatting already
  // reports the pinned italic.
  uint64_t v = d->Version();
  d->ToggleItalic();
  EXPECT_EQ(d->Version(), v);
  EXPECT_FALSE(d->CanUndo());
  EXPECT_EQ(d->Formatting().Italic, FormatOn);
  // The typed x lands at offset 1, takes the pinned italic and leaves the caret at 2.
  d->InsertText("x");
  EXPECT_TRUE(d->Text().AttributesAt(1).Italic);
  EXPECT_EQ(d->Selection(), Sel(2, 2));
  d->ToggleItalic();  // pins italic off at the caret after the italic x ...
  d->SetSelection(0, 0);  // ... and moving discards it
  EXPECT_EQ(d->Formatting().Italic, FormatOff);
}

TEST(Commands, SkipsLoneBreaksAndMixedLinks) {
  Attributes code;
  code.Code = true;
  auto d = NewDocument(TextOf({Paragraph{{}, {R("ab", code)}}, Paragraph{}}));
  // Offsets 0 and 1 are the code characters and 2 is the paragraph break, which must not turn the
  // state into FormatMixed.
  d->SetSelection(0, 3);
  EXPECT_EQ(d->Formatting().Code, FormatOn);

  // The outer runs share a link, but the plain b between them means no link covers the whole
  // selection.
  auto e = NewDocument(TextOf({Paragraph{{}, {R("a", link("u")), R("b"), R("c", link("u"))}}}));
  e->SetSelection(0, 3);
  EXPECT_EQ(e->Formatting().Link, "");
}

TEST(Commands, SetLink) {
  auto d = NewDocument(TextOf({Paragraph{{}, {R("ab "), R("cd", link("old")), R(" ef")}}}));
  // The link covers offsets 3 and 4. From either caret the whole link must change, while the space
  // at 2 stays plain and the caret stays put.
  for (int64_t caret : {4, 5}) {  // inside, and just after
    d->SetSelection(caret, caret);
    d->SetLink("new" + std::to_string(caret));
    EXPECT_EQ(d->Text().AttributesAt(3).Link, "new" + std::to_string(caret));
    EXPECT_EQ(d->Text().AttributesAt(4).Link, "new" + std::to_string(caret));
    EXPECT_EQ(d->Text().AttributesAt(2).Link, "");
    EXPECT_EQ(d->Selection(), Sel(caret, caret));
  }
  d->SetSelection(1, 1);
  uint64_t v = d->Version();
  // No link touches offset 1, so there is nothing to remove and the version stands.
  d->SetLink("");
  EXPECT_EQ(d->Version(), v);
  d->SetLink("http://x");
  // The url is 8 characters long and goes in at 1, so the caret ends at 9. The b that follows is
  // not linked, so typing there is not linked either.
  EXPECT_EQ(d->Text().String(), "ahttp://xb cd ef");
  EXPECT_EQ(d->Selection(), Sel(9, 9));
  EXPECT_EQ(d->Text().AttributesAt(1).Link, "http://x");
  EXPECT_EQ(d->TypingAttributes().Link, "");
  // The same link again changes nothing.
  d->SetSelection(1, 9);
  v = d->Version();
  d->SetLink("http://x");
  EXPECT_EQ(d->Version(), v);
}

TEST(Commands, Headings) {
  ParagraphStyle task{.List = ListTask, .Checked = true};
  auto d = NewDocument(TextOf({Paragraph{task, {R("a")}}}));
  // A fresh document has its caret at the end, so the command reaches the single paragraph without
  // a selection. A heading replaces the task item, check mark included.
  d->SetHeading(2);
  ParagraphStyle s = d->Text().ParagraphStyleAt(0);
  EXPECT_EQ(s.Heading, 2);
  EXPECT_EQ(s.List, ListNone);
  EXPECT_FALSE(s.Checked);
  // Levels above 6 are clamped to 6.
  d->SetHeading(9);
  EXPECT_EQ(d->Text().ParagraphStyleAt(0).Heading, 6);
  auto e = NewDocument(TextOf({Paragraph{{.Heading = 1, .List = ListBullet}, {R("a")}}}));
  // Level 0 takes the heading away but leaves the list alone.
  e->SetHeading(0);
  EXPECT_EQ(e->Text().ParagraphStyleAt(0).Heading, 0);
  EXPECT_EQ(e->Text().ParagraphStyleAt(0).List, ListBullet);
}

TEST(Commands, ListsQuotesCode) {
  auto d = NewDocument(TextOf({Paragraph{{.List = ListBullet}, {R("a")}},
                               Paragraph{{.List = ListNumber}, {R("b")}}}));
  d->SetSelection(0, 3);
  // One bullet and one numbered item count as not all bullets, so the first toggle converts both
  // and the second removes both.
  d->ToggleList(ListBullet);
  EXPECT_EQ(d->Text().ParagraphStyleAt(2).List, ListBullet);
  d->ToggleList(ListBullet);
  EXPECT_EQ(d->Text().ParagraphStyleAt(0).List, ListNone);
  EXPECT_EQ(d->Text().ParagraphStyleAt(2).List, ListNone);

  auto c = NewDocument(TextOf({Paragraph{{.Heading = 2, .Indent = 1, .Quote = true}, {R("a")}}}));
  // Turning the code block on clears the heading; the quote and the indent survive turning it on
  // and off again.
  c->ToggleCodeBlock();
  ParagraphStyle s = c->Text().ParagraphStyleAt(0);
  EXPECT_TRUE(s.CodeBlock);
  EXPECT_EQ(s.Heading, 0);
  c->ToggleCodeBlock();
  s = c->Text().ParagraphStyleAt(0);
  EXPECT_FALSE(s.CodeBlock);
  EXPECT_TRUE(s.Quote);
  EXPECT_EQ(s.Indent, 1);
  c->ToggleQuote();
  EXPECT_FALSE(c->Text().ParagraphStyleAt(0).Quote);
}

TEST(Commands, IndentLimitsLeaveNoStep) {
  // The paragraphs start at the limits, 8 and 0, so a step beyond either changes nothing and
  // records no undo step.
  auto d = NewDocument(TextOf({Paragraph{{.Indent = 8}, {R("a")}}, Paragraph{{}, {R("b")}}}));
  d->SetSelection(0, 0);
  d->Indent(1);
  EXPECT_FALSE(d->CanUndo());
  d->SetSelection(2, 2);
  d->Indent(-1);
  EXPECT_FALSE(d->CanUndo());
  d->Indent(1);
  EXPECT_EQ(d->Text().ParagraphStyleAt(2).Indent, 1);
  EXPECT_TRUE(d->CanUndo());
}

TEST(Commands, SelectionEndingAtParagraphStart) {
  auto d = NewDocument(TextOf({Paragraph{{}, {R("ab")}}, Paragraph{{.Quote = true}, {R("cd")}}}));
  // Offset 3 is the start of "cd". A selection that ends there does not touch that paragraph; one
  // that ends at 4 does.
  d->SetSelection(0, 3);
  EXPECT_FALSE(d->Formatting().ParagraphsMixed);
  d->SetHeading(1);
  EXPECT_EQ(d->Text().ParagraphStyleAt(3).Heading, 0);
  d->SetSelection(0, 4);
  EXPECT_TRUE(d->Formatting().ParagraphsMixed);
}

TEST(Commands, ToggleCheckedAndPinnedAttributes) {
  auto d = NewDocument(TextOf({Paragraph{{.List = ListTask}, {R("a")}}, Paragraph{{}, {R("b")}}}));
  d->SetSelection(3, 3);
  d->ToggleBold();  // pinned
  // Checking the item changes no characters, so the pinned bold and the caret in the other
  // paragraph both survive.
  d->ToggleChecked(0);
  EXPECT_TRUE(d->Text().ParagraphStyleAt(0).Checked);
  EXPECT_EQ(d->TypingAttributes().Weight, 700);
  EXPECT_EQ(d->Selection(), Sel(3, 3));
  uint64_t v = d->Version();
  d->ToggleChecked(2);  // no task item
  EXPECT_EQ(d->Version(), v);
}

TEST(Commands, InsertAttachmentDropsLink) {
  auto d = NewDocument(TextOf({Paragraph{{}, {R("ab", link("u"))}}}));
  d->SetSelection(1, 1);
  ASSERT_EQ(d->TypingAttributes().Link, "u");
  auto att = std::make_shared<Attachment>();
  d->InsertAttachment(att);
  Attributes a = d->Text().AttributesAt(1);
  EXPECT_EQ(a.Attachment, att);
  EXPECT_EQ(a.Link, "");
  EXPECT_EQ(d->Selection(), Sel(2, 2));
  d->Insert(NewText("xy\nz"));
  // The attachment occupies one position, although its placeholder U+FFFC takes three UTF-8 bytes.
  // The four characters of "xy\nz" therefore move the caret from 2 to 6.
  EXPECT_EQ(d->Text().String(), "a\xEF\xBF\xBCxy\nzb");
  EXPECT_EQ(d->Selection(), Sel(6, 6));
}

TEST(Commands, NormalizeNewlines) {
  // The literal is split before d because a hex escape would otherwise swallow it as another
  // digit.
  EXPECT_EQ(normalizeNewlines("a\r\nb\rc\xE2\x80\xA9" "d"), "a\nb\nc\nd");
  EXPECT_EQ(normalizeNewlines("a\xE2\x80\xA8" "b"), "a\xE2\x80\xA8" "b");
}

}  // namespace
}  // namespace vexo::ui::richtext
