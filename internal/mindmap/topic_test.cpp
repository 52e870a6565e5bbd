/*
 * Checks reading, writing, querying and editing of topic trees, mostly through their text form.
 * Every tree starts from Parse and is judged by Markdown, by paths or by topic addresses, so a
 * mistake in the reader also shows up in the tests of edits. The table tests give each row a fresh
 * tree, and no test leaves state for another. Expected paths count summaries after the children,
 * so an edit that adds or removes a child also shifts the path of a summary beside it.
 */
#include "internal/mindmap/topic.h"

#include <gtest/gtest.h>

#include "internal/mindmap/internal.h"
#include "internal/mindmap/layout.h"

namespace plenith::mindmap {
namespace {

// The parsed tree lives until the end of the full expression, and Markdown returns its own string,
// so nothing here refers to the freed tree.
std::string roundTrip(std::string_view text) { return Parse(text)->Markdown(); }

// Reading a text and writing it back: a row per rule of the reader.
TEST(Outline, ReadsAndWrites) {
  struct row {
    const char* name;
    const char* in;
    const char* out;
  };
  // Input and output differ where the reader normalises. A summary of 0-9 over the two children x
  // and y is cut to 0-1, while 1-0 is dropped together with its topic s. In the tab row, one tab
  // and four blanks give the same indentation, so b and c become siblings below a. An annotation
  // that is well formed but useless, such as a fold on a leaf, disappears; one with a value
  // outside its range, such as color:0, stays as text.
  const row rows[] = {
      {"empty", "", "- 中心主题"},
      {"blank lines", "  \n\t\n", "- 中心主题"},
      {"first line without marker is the root", "Plan\n- a", "- Plan\n  - a"},
      {"continuation joins the topic made last", "- r\n  - a\n    - b\nmore\n  - c",
       "- r\n  - a\n    - b more\n  - c"},
      {"bare markers", "- r\n  -\n  *\n  +", "- r\n  - \n  - \n  - "},
      {"ordered items", "- r\n  1. one\n  2) two", "- r\n  - one\n  - two"},
      {"digits and a letter continue", "- r\n  - a\n1.x", "- r\n  - a 1.x"},
      {"heading", "# Title\n## sub", "- Title\n  - sub"},
      {"tab is four blanks", "- r\n- a\n\t- b\n    - c", "- r\n  - a\n    - b\n    - c"},
      {"CR LF", "- r\r\n  - a\r\n", "- r\n  - a"},
      {"second colour stays in the text", "- r\n  - a <!-- color:2 --> <!-- color:3 -->",
       "- r\n  - a <!-- color:2 --> <!-- color:3 -->"},
      {"fold on a leaf is dropped", "- r\n  - a <!-- folded -->", "- r\n  - a"},
      {"summary clamped", "- r\n  - a\n    - x\n    - y\n    - s <!-- summary:0-9 -->",
       "- r\n  - a\n    - x\n    - y\n    - s <!-- summary:0-1 -->"},
      {"inverted summary dropped", "- r\n  - x\n  - y\n  - s <!-- summary:1-0 -->",
       "- r\n  - x\n  - y"},
      {"summary on the root line ignored", "- r <!-- summary:0-0 -->\n  - a", "- r\n  - a"},
      {"left only at depth 1", "- r\n  - a <!-- left -->\n    - b <!-- left -->",
       "- r\n  - a <!-- left -->\n    - b"},
      {"root colour dropped", "- r <!-- color:4 -->", "- r"},
      {"colour 0 and 100 stay text", "- r\n  - a <!-- color:0 -->",
       "- r\n  - a <!-- color:0 -->"},
      {"picture with text and width", "- r\n  - cat ![](asset:a:1) <!-- image-width:120.5 -->",
       "- r\n  - cat ![](asset:a:1) <!-- image-width:120.5 -->"},
      {"picture alone", "- r\n  - ![x](asset:p)", "- r\n  - ![](asset:p)"},
      {"picture target with a blank stays text", "- r\n  - ![](asset:a b)",
       "- r\n  - ![](asset:a b)"},
      {"annotations in any order", "- r\n  - a <!-- icon:star --> <!-- folded --> <!-- color:2 -->\n    - b",
       "- r\n  - a <!-- icon:star --> <!-- color:2 --> <!-- folded -->\n    - b"},
      {"outside the alphabet stays text", "- r\n  - a <!-- text64:!! --> <!-- icon:A -->",
       "- r\n  - a <!-- text64:!! --> <!-- icon:A -->"},
      {"bad base64 is dropped", "- r\n  - a <!-- text64:A --> <!-- ink64:B -->", "- r\n  - a"},
      {"undecodable ink dropped", "- r\n  - a <!-- ink64:e30x -->", "- r\n  - a"},
      {"not JSON ink dropped", "- r\n  - a <!-- ink64:eA -->", "- r\n  - a"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(roundTrip(r.in), r.out) << r.name;
  }
}

TEST(Outline, FieldsFromAnnotations) {
  // The child b is needed: a fold on a topic without children would be dropped. As a is the root's
  // only child, the summary s answers to index 1.
  auto root = Parse(
      "- r\n  - a ![](asset:pic) <!-- image-width:80 --> <!-- icon:done --> <!-- color:12 "
      "--> <!-- left --> <!-- folded -->\n    - b\n  - s <!-- summary:0-0 -->");
  const Topic* a = root->At({0});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Text, "a");
  EXPECT_EQ(a->Image, "pic");
  EXPECT_EQ(a->ImageWidth, 80);
  EXPECT_EQ(a->Icon, "done");
  EXPECT_EQ(a->Color, 12);
  EXPECT_TRUE(a->Left);
  EXPECT_TRUE(a->Folded);
  ASSERT_EQ(root->Summaries.size(), 1u);
  EXPECT_EQ(root->Summaries[0].Topic->Text, "s");
  EXPECT_TRUE(root->IsSummary({1}));
}

TEST(Outline, MultiLineTextAndHandwriting) {
  auto root = Parse("- r");
  auto& t = *root->Children.emplace_back(std::make_unique<Topic>("two\nlines"));
  t.Type = "handwriting";
  t.HandwritingWidth = 300;
  // Four floats make two points, which the two pressure values match one to one. 0.1f and 1e-7f
  // have no exact binary form, so they show whether the text brings back the same floats.
  t.Strokes.push_back({{1.5f, 2, 0.1f, 1e-7f}, 2.5, "#<&>", doc::PenKind::Pencil, {0.5f, 1}});
  std::string text = root->Markdown();
  EXPECT_NE(text.find("- two lines <!-- ink64:"), std::string::npos) << text;
  EXPECT_NE(text.find("<!-- text64:dHdvCmxpbmVz -->"), std::string::npos) << text;
  auto back = Parse(text);
  const Topic& b = *back->Children.at(0);
  EXPECT_EQ(b.Text, "two\nlines");
  EXPECT_EQ(b.Type, "handwriting");
  EXPECT_EQ(b.HandwritingWidth, 300);
  // The stroke read back takes a new Gen, but the comparison leaves Gen out and looks only at
  // points, width, colour, pen and pressure.
  EXPECT_EQ(b.Strokes, t.Strokes);
  // The JSON: compact, keys in order, HTML characters escaped, floats shortest at their width.
  EXPECT_EQ(*detail::inkJSON(t),
            R"({"type":"handwriting","width":300,"strokes":[{"points":[1.5,2,0.1,1e-7],)"
            R"("width":2.5,"color":"#\u003c\u0026\u003e","pen":"pencil","pressure":[0.5,1]}]})");
  // A number JSON cannot hold leaves the annotation out, and nothing else.
  t.Strokes[0].Width = std::numeric_limits<double>::infinity();
  EXPECT_EQ(root->Markdown(), "- r\n  - two lines <!-- text64:dHdvCmxpbmVz -->");
}

// A text that ends in what the reader takes for an annotation, or that runs into the picture
// reference, is carried by text64 beside a line on which nothing reads as an annotation.
TEST(Outline, TextThatLooksLikeAnnotationsSurvives) {
  // Each text is paired with a picture, so the written line has a reference of its own after the
  // text. The checks on Color and Folded prove that the annotation came back as text and was not
  // also applied as a field.
  for (std::string text : {"x <!-- folded -->", "a <!-- color:2 -->", "![a", " padded ",
                           "see ![](asset:p)"}) {
    auto root = Parse("- r");
    auto& t = *root->Children.emplace_back(std::make_unique<Topic>(text));
    t.Image = "pic";
    auto back = Parse(root->Markdown());
    const Topic& b = *back->Children.at(0);
    EXPECT_EQ(b.Text, text) << root->Markdown();
    EXPECT_EQ(b.Image, "pic") << root->Markdown();
    EXPECT_EQ(b.Color, 0) << root->Markdown();
    EXPECT_FALSE(b.Folded);
  }
}

// A tree as deep as its lines: every operation that walks it runs without recursion.
TEST(Outline, DeepOutline) {
  constexpr int depth = 10000, lines = 100000;
  std::string text;
  // Line i is indented by i columns, i/4 tabs and i%4 blanks, so the chain takes about depth²/8
  // bytes of tabs, some 12.5 million. Indenting with blanks alone would take about four times
  // that.
  text.reserve(size_t(depth) * depth / 2 / 4 + size_t(lines) * 8);
  for (int i = 0; i < depth; ++i) {
    text.append(size_t(i / 4), '\t');
    text.append(size_t(i % 4), ' ');
    text += "- d\n";
  }
  // The other 90,000 lines add breadth. They come after the chain, so following the first child
  // from the root still leads to its end.
  for (int i = depth; i < lines; ++i) text += "  - s\n";
  auto root = Parse(text);
  EXPECT_EQ(root->Count(), lines - 1);
  auto [copy, from] = root->Clone();
  // The map also holds the root, hence one entry more than Count gives.
  EXPECT_EQ(from.size(), size_t(lines));
  std::string written = copy->Markdown();
  EXPECT_EQ(Parse(written)->Markdown(), written);
  const Topic* deepest = root.get();
  while (!deepest->Children.empty()) deepest = deepest->Children[0].get();
  auto [p, ok] = root->PathOf(deepest);
  EXPECT_TRUE(ok);
  EXPECT_EQ(p.size(), size_t(depth - 1));
  EXPECT_EQ(root->At(p), deepest);
  Layout l = Lay(*root, [](const Topic&, int64_t) { return Size{20, 10}; });
  ASSERT_EQ(l.Topics.size(), size_t(lines));
  EXPECT_EQ(l.Find(p), int64_t(depth - 1));
  // Every topic measures 20 by 10, so X depends on depth alone: 20 + 9998 * 56 + 56 = 559964 for
  // the last topic of the chain.
  EXPECT_EQ(l.Topics[size_t(depth - 1)].X, 20.0 + (depth - 2) * 56.0 + 56);
}

// ---- paths and queries ----

std::unique_ptr<Topic> sample() {
  // The root has the children a, b and c at 0 to 2, so the summary s over a and b is at 3. Count
  // gives 8: three children, four topics below a and one below c, without s.
  return Parse(
      "- r\n  - a\n    - a0\n    - a1\n    - a2\n    - a3\n  - b\n  - c\n    - c0\n"
      "  - s <!-- summary:0-1 -->");
}

TEST(Tree, Queries) {
  auto root = sample();
  EXPECT_EQ(root->Count(), 8);
  EXPECT_EQ(root->At({0, 2})->Text, "a2");
  EXPECT_EQ(root->At({3})->Text, "s");
  EXPECT_EQ(root->At({4}), nullptr);
  EXPECT_EQ(root->At({-1}), nullptr);
  EXPECT_FALSE(root->IsSummary({}));
  EXPECT_FALSE(root->IsSummary({2}));
  auto [s, owner] = root->SummaryAt({3});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(owner, root.get());
  EXPECT_EQ(root->PathOf(root->At({3})).first, (Path{3}));
  // PathOf finds a summary topic but Parent does not, because it searches only Children; null here
  // does not mean that the topic is outside the tree.
  EXPECT_EQ(root->Parent(root->At({3})), nullptr);
  EXPECT_EQ(root->Parent(root->At({2, 0})), root->At({2}));
  EXPECT_TRUE((Path{1, 2}).HasPrefix({}));
  EXPECT_TRUE((Path{1, 2}).HasPrefix({1, 2}));
  EXPECT_FALSE((Path{1}).HasPrefix({1, 2}));
  EXPECT_EQ((Path{0, 2}).Text(), "[0 2]");
  EXPECT_EQ(Path{}.Text(), "[]");
}

TEST(Tree, ColorAt) {
  auto root = Parse("- r\n  - a\n  - b\n  - c\n    - c0");
  EXPECT_EQ(root->ColorAt({}), -1);
  // Without a colour set, a topic takes the index of its first-level branch, here 2. A stored
  // colour is 1-based, so 5 on the branch gives 4 below it, and the topic's own 1 then overrides
  // that with 0.
  EXPECT_EQ(root->ColorAt({2, 0}), 2);
  root->At({2})->Color = 5;
  EXPECT_EQ(root->ColorAt({2, 0}), 4);
  root->At({2, 0})->Color = 1;
  EXPECT_EQ(root->ColorAt({2, 0}), 0);
  EXPECT_EQ(root->ColorAt({2, 7}), 4);  // stops at the missing step
  root->AddSummary({0}, {1}, "s");
  EXPECT_EQ(root->ColorAt({3}), -1);  // a first-level summary has no branch of its own
}

// ---- edits ----

TEST(Tree, Edits) {
  struct row {
    const char* name;
    std::function<std::pair<Path, bool>(Topic&)> edit;
    Path want;
    bool ok;
    const char* text;  // the tree afterwards; empty when unchanged
  };
  // Must be in exactly the form Markdown writes, since rows that change nothing compare the tree's
  // text with it. The summary s is at {2, 3}, after c0 to c2.
  const char* base = "- r\n  - a\n  - b\n  - c\n    - c0\n    - c1\n    - c2\n    - s <!-- summary:0-2 -->";
  // A new topic lands after the one named: after c1 it takes index 2, inside the run 0-2, which
  // grows to 0-3; after c2 it takes 3, past the run, which stays. Relocate counts its index before
  // the topic is taken out: c0 to 3 ends at 2, and the run shrinks to 0-1 because c0 left it and
  // came back behind its end. AddSummary accepts its two ends in either order. A refused edit
  // returns the path it was given, for AddSummary the first.
  const row rows[] = {
      {"child", [](Topic& t) { return t.AddChild({1}, "n"); }, {1, 0}, true,
       "- r\n  - a\n  - b\n    - n\n  - c\n    - c0\n    - c1\n    - c2\n    - s <!-- summary:0-2 -->"},
      {"child of a summary", [](Topic& t) { return t.AddChild({2, 3}, "n"); }, {2, 3}, false, ""},
      {"sibling inside a run widens it", [](Topic& t) { return t.AddSibling({2, 1}, "n"); },
       {2, 2}, true,
       "- r\n  - a\n  - b\n  - c\n    - c0\n    - c1\n    - n\n    - c2\n    - s <!-- summary:0-3 -->"},
      {"sibling after a run's end", [](Topic& t) { return t.AddSibling({2, 2}, "n"); }, {2, 3},
       true,
       "- r\n  - a\n  - b\n  - c\n    - c0\n    - c1\n    - c2\n    - n\n    - s <!-- summary:0-2 -->"},
      {"sibling of the root adds a child", [](Topic& t) { return t.AddSibling({}, "n"); }, {3},
       true, nullptr},
      {"sibling of a summary", [](Topic& t) { return t.AddSibling({2, 3}, "n"); }, {2, 3}, false,
       ""},
      {"summary", [](Topic& t) { return t.AddSummary({2}, {0}, "x"); }, {3}, true, nullptr},
      {"summary across parents", [](Topic& t) { return t.AddSummary({0}, {2, 0}, "x"); }, {0},
       false, ""},
      {"summary out of range", [](Topic& t) { return t.AddSummary({2, 0}, {2, 5}, "x"); },
       {2, 0}, false, ""},
      {"remove the last of three", [](Topic& t) { return t.Remove({2, 2}); }, {2, 1}, true,
       "- r\n  - a\n  - b\n  - c\n    - c0\n    - c1\n    - s <!-- summary:0-1 -->"},
      {"remove a middle child", [](Topic& t) { return t.Remove({1}); }, {1}, true, nullptr},
      {"remove a summary", [](Topic& t) { return t.Remove({2, 3}); }, {2, 2}, true,
       "- r\n  - a\n  - b\n  - c\n    - c0\n    - c1\n    - c2"},
      {"remove the root", [](Topic& t) { return t.Remove({}); }, {}, false, ""},
      {"remove past the end", [](Topic& t) { return t.Remove({2, 4}); }, {2, 4}, false, ""},
      {"move up", [](Topic& t) { return t.Move({1}, -1); }, {0}, true, nullptr},
      {"move the first up", [](Topic& t) { return t.Move({0}, -1); }, {0}, false, ""},
      {"relocate forward in its parent", [](Topic& t) { return t.Relocate({2, 0}, {2}, 3); },
       {2, 2}, true,
       "- r\n  - a\n  - b\n  - c\n    - c1\n    - c2\n    - c0\n    - s <!-- summary:0-1 -->"},
      {"relocate into itself", [](Topic& t) { return t.Relocate({2}, {2, 0}, 0); }, {2}, false,
       ""},
      {"relocate a summary", [](Topic& t) { return t.Relocate({2, 3}, {0}, 0); }, {2, 3}, false,
       ""},
  };
  for (const row& r : rows) {
    auto root = Parse(base);
    auto [p, ok] = r.edit(*root);
    EXPECT_EQ(ok, r.ok) << r.name;
    EXPECT_EQ(p, r.want) << r.name;
    // A null text skips this check, for rows where path and result say enough; an empty one
    // demands that the tree still equals the base.
    if (r.text != nullptr) {
      EXPECT_EQ(root->Markdown(), *r.text ? std::string(r.text) : std::string(base)) << r.name;
    }
  }
}

TEST(Tree, RemoveOnlyChildSelectsParent) {
  auto root = Parse("- r\n  - a\n    - x");
  // With no sibling left to select, the selection goes up to the parent.
  EXPECT_EQ(root->Remove({0, 0}), (std::pair<Path, bool>{{0}, true}));
}

TEST(Tree, DetachAndInsertKeepIdentity) {
  auto root = sample();
  Topic* a1 = root->At({0, 1});
  auto d = root->Detach(a1);
  ASSERT_TRUE(d.Ok);
  EXPECT_EQ(d.Parent, root->At({0}));
  EXPECT_EQ(d.Index, 1);
  EXPECT_EQ(d.Topic.get(), a1);
  EXPECT_FALSE(root->Detach(root.get()).Ok);
  root->At({1})->Folded = true;
  // The topic b has no children, so 99 is clamped to 0. Ownership moves from the Detached record
  // into the tree while the address stays the same, which the last line checks.
  root->At({1})->Insert(99, std::move(d.Topic));
  EXPECT_FALSE(root->At({1})->Folded);
  EXPECT_EQ(root->At({1, 0}), a1);
}

TEST(Tree, CloneMapsCopies) {
  auto root = sample();
  root->At({0})->Strokes.push_back({{1, 2}, 1, "", {}, {}});
  auto [copy, from] = root->Clone();
  EXPECT_EQ(copy->Markdown(), root->Markdown());
  // The map leads from copy to original, so the lookup key must be an address in the copy.
  EXPECT_EQ(from.at(copy->At({3})), root->At({3}));
  EXPECT_EQ(from.at(copy->At({0, 3})), root->At({0, 3}));
  EXPECT_NE(copy->At({0}), root->At({0}));
}

}  // namespace
}  // namespace plenith::mindmap
