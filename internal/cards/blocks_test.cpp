/*
 * Checks three decisions of card drawing: a card's flags, its padding and radius, and how far off
 * the view it is still built. Tables of cards from one helper go straight into plain functions, so
 * no UI context or editor is needed. blockPadding takes flags as input, but its rows write them by
 * hand, which keeps the two tests independent.
 */
#include "internal/cards/blocks.h"

#include <gtest/gtest.h>

namespace plenith::cards {
namespace {

// h is the stored height and height the measured one; left at 0, the latter stands for a card not
// measured yet.
doc::Node node(const doc::Kind& k, double w, double h, double height = 0) {
  doc::Node n;
  n.Kind = k;
  n.W = w;
  n.H = h;
  n.Height = height;
  return n;
}

TEST(BlocksTest, FlagsByKindAndZoom) {
  struct row {
    std::string name;
    doc::Node n;
    double z;
    bool edited, asset, fit;
    // Rows name only the flags that are set; the others default to false and are compared too, so
    // an unexpected flag also fails.
    cardFlags want;
  };
  using K = doc::Kind;
  // With base 14, text at zoom 0.2 is 2.8 units high, under the 4 readableAt asks for, yet the
  // edited row counts as legible. Width decides tiny: 300 × 0.16 = 48 is under 60, 400 × 0.16 = 64
  // is not.
  std::vector<row> rows = {
      {"sticky legible", node(K::Sticky, 200, 0), 1, false, false, false, {.legible = true}},
      // A sticky note shows a skeleton even without a stored height.
      {"sticky far", node(K::Sticky, 200, 0), 0.2, false, false, false, {.skeleton = true}},
      // A text label only once it has been measured.
      {"text unmeasured", node(K::Text, 200, 0), 0.2, false, false, false, {}},
      {"text measured", node(K::Text, 200, 0, 40), 0.2, false, false, false, {.skeleton = true}},
      {"markdown fixed", node(K::Markdown, 400, 300), 0.2, false, false, false, {.skeleton = true}},
      {"markdown fit", node(K::Markdown, 200, 300), 0.2, false, false, true, {}},
      {"markdown edited", node(K::Markdown, 200, 300), 0.2, true, false, false,
       {.edited = true, .legible = true}},
      // Tiny: a fixed skeleton under 60 screen units wide, at any zoom that shows a skeleton.
      {"code tiny", node(K::Code, 300, 240), 0.16, false, false, false,
       {.skeleton = true, .tiny = true}},
      {"markdown tiny", node(K::Markdown, 200, 300), 0.2, false, false, false,
       {.skeleton = true, .tiny = true}},
      {"code wide", node(K::Code, 400, 240), 0.16, false, false, false, {.skeleton = true}},
      {"picture", node(K::Picture, 200, 100), 0.1, false, true, false, {.bare = true}},
      {"picture missing", node(K::Picture, 200, 100, 100), 0.1, false, false, false, {}},
      {"mind map", node(K::MindMap, 200, 100), 1, false, false, false,
       {.bare = true, .legible = true}},
      {"formula", node(K::Formula, 200, 100), 1, false, false, false,
       {.formulaLike = true, .legible = true}},
      {"diagram far", node(K::Diagram, 200, 100, 100), 0.1, false, false, false,
       {.formulaLike = true}},
  };
  for (const row& r : rows) {
    cardFlags f = blockFlags(r.n, r.z, 14, r.edited, r.asset, r.fit);
    EXPECT_EQ(f.edited, r.want.edited) << r.name;
    EXPECT_EQ(f.bare, r.want.bare) << r.name;
    EXPECT_EQ(f.formulaLike, r.want.formulaLike) << r.name;
    EXPECT_EQ(f.legible, r.want.legible) << r.name;
    EXPECT_EQ(f.skeleton, r.want.skeleton) << r.name;
    EXPECT_EQ(f.tiny, r.want.tiny) << r.name;
  }
}

TEST(BlocksTest, PaddingRadiusAndMargins) {
  using K = doc::Kind;
  struct row {
    doc::Node n;
    cardFlags f;
    float pad, radius;
  };
  for (const row& r : std::vector<row>{
           {node(K::Formula, 100, 100), {.formulaLike = true}, 8.5f, 5},
           {node(K::Picture, 100, 100), {.bare = true}, 0, 0},
           {node(K::Text, 100, 0), {}, 2, 2},
           {node(K::Sticky, 100, 100), {}, 8, 5},
       }) {
    // At zoom 0.5 the formula's 8.5 is 17 canvas units a side, matching the 34 cardRoom takes off
    // the width.
    cardLook l = blockPadding(r.n, r.f, 0.5);
    EXPECT_FLOAT_EQ(l.pad, r.pad) << r.n.Kind.str();
    EXPECT_FLOAT_EQ(l.radius, r.radius) << r.n.Kind.str();
  }
  // Markdown gets a margin only while edited or awaiting a fit; a sticky note has one with
  // neither.
  EXPECT_EQ(cullMargin(node(K::Markdown, 1, 1), false, false), 0);
  EXPECT_EQ(cullMargin(node(K::Markdown, 1, 1), false, true), 240);
  EXPECT_EQ(cullMargin(node(K::Markdown, 1, 1), true, false), 240);
  EXPECT_EQ(cullMargin(node(K::Sticky, 1, 1), false, false), 240);
}

}  // namespace
}  // namespace plenith::cards
