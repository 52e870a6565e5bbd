/*
 * Checks the window-free excerpt rules with tables of inputs and exact expected results. The title
 * and filter tests build a Markdown node around a source through one helper and hand it to the
 * functions under test, while the geometry tests pass plain numbers. Some filter rows run their
 * tag text through excerptTagFilter first, because excerptMatches takes filters already in normal
 * form.
 */
#include "internal/cards/excerpts.h"

#include <gtest/gtest.h>

#include "internal/doc/file.h"

#include <cmath>
#include <limits>

namespace plenith::cards {
namespace {

// Text and source are set independently, so a test can pair a passage with its own quotation, an
// edited text or a blank one. The source is taken by value, so the caller may go on changing its
// copy after the node is built.
std::shared_ptr<doc::Node> card(std::string text, doc::PDFSource s) {
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = doc::Kind::Markdown;
  n->Text = std::move(text);
  n->Set().Source = std::make_shared<const doc::PDFSource>(std::move(s));
  return n;
}

// Beyond ASCII, the rows trim the ideographic, no-break and em spaces; the inner space of "Hello
// world" has to survive.
TEST(Excerpts, Passage) {
  struct row {
    std::u32string runes;
    std::string text;
  } rows[] = {
      {U"  \n\t \u3000 ", ""},
      {U"  Hello world \n", "Hello world"},
      {U"\u00a0caf\u00e9\u2003", "caf\u00e9"},
  };
  for (const row& r : rows) EXPECT_EQ(passageText(r.runes), r.text);
}

// A final newline opens one more line, so "end\n" closes with an empty quoted line. The invalid
// byte 0xFF comes out as U+FFFD, and punctuation outside the escaped set stays bare.
TEST(Excerpts, Quotation) {
  struct row {
    std::string text, quote;
  } rows[] = {
      {"Hello world", "> Hello world"},
      {"a*b", "> a\\*b"},
      {"line one\nline two", "> line one\n> line two"},
      {"1. Item (see p. 4)", "> 1\\. Item \\(see p\\. 4\\)"},
      {"x\r\ny", "> x\n> y"},
      {"x\n\ny", "> x\n> \n> y"},
      {"a\rb", "> a\rb"},
      {"end\n", "> end\n> "},
      {"\"':;?%&,/@^", "> \"':;?%&,/@^"},
      {"caf\xc3\xa9 \xff", "> caf\xc3\xa9 \xef\xbf\xbd"},
  };
  for (const row& r : rows) EXPECT_EQ(quotePassage(r.text), r.quote) << r.text;
  const std::string special = "\\`*_{}[]<>()#+-.!|~$=";
  ASSERT_EQ(special.size(), 21u);
  for (char c : special) {
    EXPECT_EQ(quotePassage(std::string(1, c)), std::string("> \\") + c) << c;
  }
}

// The card spans x 532 to 892, past the anchor's grown edge at 512, so the anchor does not move
// it. The box from y 100 to 200 does: 200 + 24 = 224. In the chain the card then spans 224 to 464
// and meets the second box, grown to 388 to 462, which sends it to 450 + 24 = 474.
TEST(Excerpts, PushDown) {
  // The source card at (100, 50) 400 × 300 is the anchor; the excerpt starts 32 to its right.
  const editor::Box anchor{100, 50, 400, 300};
  struct row {
    std::vector<editor::Box> boxes;
    double y;
  } rows[] = {
      {{anchor}, 50},
      {{anchor, {540, 100, 200, 100}}, 224},
      // Touching the grown box is not in the way: its top at y + h + 12.
      {{anchor, {540, 50 + 240 + 12, 200, 100}}, 50},
      // A chain: the second box is in the way only after the first pushed the card down.
      {{anchor, {540, 100, 200, 100}, {600, 400, 50, 50}}, 474},
      {{{std::nan(""), 0, 10, 10}}, 50},
  };
  for (const row& r : rows) EXPECT_EQ(pushDown(532, 50, 360, 240, r.boxes), r.y);
}

TEST(Excerpts, ContainsAndOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  doc::PDFSource s;
  // The rectangle is x, y, width, height, so its far corner is (10 + 30, 20 + 40) = (40, 60).
  s.Rects = doc::List<doc::PageRect>({{10, 20, 30, 40}});
  EXPECT_TRUE(sourceContains(s, 10, 20));
  EXPECT_TRUE(sourceContains(s, 40, 60)) << "the far edges are inside";
  EXPECT_FALSE(sourceContains(s, 40.001, 60));
  s.Rects = doc::List<doc::PageRect>({{nan, 20, 30, 40}});
  EXPECT_FALSE(sourceContains(s, 10, 30));
  EXPECT_FALSE(sourceContains(doc::PDFSource{}, 0, 0));

  auto at = [](int64_t page, std::vector<doc::PageRect> rects) {
    doc::PDFSource s;
    s.Page = page;
    s.Rects = doc::List<doc::PageRect>(std::move(rects));
    return s;
  };
  // Pages compare as numbers, and the lower page wins even with its rectangle further down.
  EXPECT_TRUE(excerptBefore(at(2, {{0, 500, 1, 1}}), at(10, {{0, 0, 1, 1}})));
  EXPECT_TRUE(excerptBefore(at(1, {{0, 5, 1, 1}}), at(1, {{0, 6, 1, 1}})));
  EXPECT_TRUE(excerptBefore(at(1, {{3, 5, 1, 1}}), at(1, {{4, 5, 1, 1}})));
  EXPECT_TRUE(excerptBefore(at(1, {{0, nan, 1, 1}}), at(1, {{0, -1e9, 1, 1}})));
  // Two NaN tops tie, so the left edges decide, and 5 does not come before 4.
  EXPECT_FALSE(excerptBefore(at(1, {{5, nan, 1, 1}}), at(1, {{4, nan, 1, 1}})));
  // Checked in both directions, since equal means that neither comes first.
  EXPECT_FALSE(excerptBefore(at(1, {}), at(1, {{0, 0, 1, 1}})));
  EXPECT_FALSE(excerptBefore(at(1, {{0, 0, 1, 1}}), at(1, {})));
}

TEST(Excerpts, Titles) {
  doc::PDFSource s;
  s.Text = "  two\n\twords ";
  EXPECT_EQ(excerptTitle(*card(quotePassage(s.Text), s), "Image excerpt"), "two words");
  EXPECT_EQ(excerptTitle(*card("  my  note ", s), "Image excerpt"), "my note")
      << "an edited card is titled by its own text";
  // A blank card falls back to the passage.
  EXPECT_EQ(excerptTitle(*card("   ", s), "x"), "two words");
  doc::PDFSource none;
  EXPECT_EQ(excerptTitle(*card("> kept", none), "x"), "> kept");
  doc::PDFSource image;
  image.Image = true;
  EXPECT_EQ(excerptTitle(*card("", image), "Bildauszug"), "Bildauszug");

  doc::PDFSource longer;
  // 99 letters and a two-byte é make 101 bytes but 100 code points, so a limit counted in bytes
  // would already cut here.
  longer.Text = std::string(99, 'a') + "\xc3\xa9";
  EXPECT_EQ(excerptTitle(*card("", longer), ""), longer.Text) << "exactly 100 code points";
  longer.Text += "z";
  EXPECT_EQ(excerptTitle(*card("", longer), ""), std::string(99, 'a') + "\xc3\xa9…");
}

TEST(Excerpts, Filters) {
  EXPECT_EQ(excerptQuery("  Ünïcode \u3000"), "ünïcode");
  EXPECT_EQ(excerptTagFilter("#Work "), "work");
  EXPECT_EQ(excerptTagFilter(" #Work"), "#work") << "a # after a space stays";
  EXPECT_EQ(excerptTagFilter("##x"), "#x");

  doc::PDFSource s;
  s.Text = "Passage Text";
  s.Tags = doc::List<std::string>({"Homework", "#hash"});
  auto n = card("> Passage Text", s);
  // A tag filter matches inside a tag: "work" is found in "Homework", while "#work" is in neither
  // tag. The query "homework #hash" matches across both tags with just a space between them,
  // unlike joinedTags, which adds a comma.
  struct row {
    std::string query, color, tag;
    bool match;
  } rows[] = {
      {"", "", "", true},
      {"", "yellow", "", true},  // an empty colour counts as yellow
      {"", "green", "", false},
      {"", "", excerptTagFilter("#work"), true},
      {"", "", excerptTagFilter(" #work"), false},
      {"", "", excerptTagFilter(" #hash"), true},
      {"passage", "", "", true},
      {"homework #hash", "", "", true},
      {"image excerpt", "", "", false},
      {"title words", "", "", true},
  };
  for (const row& r : rows) {
    EXPECT_EQ(excerptMatches(*n, r.query, r.color, r.tag, "Title Words"), r.match)
        << r.query << "|" << r.color << "|" << r.tag;
  }
  EXPECT_EQ(joinedTags(s), "Homework, #hash");
}

// A repeat in another letter case is dropped and the first spelling kept; the full-width comma and
// the newline separate tags too.
TEST(Excerpts, TagsSplit) {
  // The tag field's text goes through the canvas model's parser; these are the splits the
  // sidebar relies on.
  struct row {
    std::string text;
    std::vector<std::string> tags;
  } rows[] = {
      {"#Alpha, beta, alpha", {"Alpha", "beta"}},
      {"one\uff0ctwo\nthree", {"one", "two", "three"}},
      {" , ,", {}},
  };
  for (const row& r : rows) EXPECT_EQ(doc::SourceTags(r.text), r.tags) << r.text;
}

TEST(Excerpts, RegionClip) {
  struct row {
    double x, y, w, h;
    regionClip want;
  } rows[] = {
      {10, 20, 300, 200, {20, 40, 620, 440, 2}},
      {0, 0, 1200, 100, {0, 0, 2047, 171, 2047.0 / 1200}},
      {0.3, 0.3, 10.1, 10.1, {0, 0, 21, 21, 2}},  // edges move out to whole pixels
      {0, 0, 100, 3000, {0, 0, 69, 2047, 2047.0 / 3000}},
  };
  for (const row& r : rows) {
    const regionClip c = excerptClip(r.x, r.y, r.w, r.h);
    EXPECT_EQ(c.x0, r.want.x0) << r.w;
    EXPECT_EQ(c.y0, r.want.y0) << r.w;
    EXPECT_EQ(c.x1, r.want.x1) << r.w;
    EXPECT_EQ(c.y1, r.want.y1) << r.w;
    EXPECT_DOUBLE_EQ(c.k, r.want.k) << r.w;
  }
}

}  // namespace
}  // namespace plenith::cards
