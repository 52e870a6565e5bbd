// Sequence diagrams and pie charts: what is read, where it lands, and the errors.
#include <gtest/gtest.h>

#include <cmath>

#include "vexo/internal/mermaid/layout.h"

namespace vexo::mermaid {
namespace {

// The pointers lead into d.Items, so the diagram must outlive them. They keep the order of Items,
// which the tests rely on when they index the result.
std::vector<const Item*> itemsOf(const Diagram& d, ItemKind k) {
  std::vector<const Item*> out;
  for (const Item& it : d.Items) {
    if (it.Kind == k) out.push_back(&it);
  }
  return out;
}

// Each source fails with a message that starts as given.
struct errorRow {
  std::string src, want;
};
// Only the start of each message is compared, so the wording after it may change freely. A source
// that lays out without an error ends the loop, since its error cannot be read; a wrong message is
// reported and the next row still runs.
void expectErrors(std::initializer_list<errorRow> rows) {
  for (const errorRow& r : rows) {
    auto d = Layout(r.src);
    ASSERT_FALSE(d) << r.src;
    EXPECT_TRUE(d.error().Message().starts_with(r.want)) << d.error().Message();
  }
}

// The slack of 0.01 absorbs rounding, so a box that touches the diagram's edge counts as inside.
bool inside(const Diagram& d, const base::RectD& r) {
  return r.X >= -0.01 && r.Y >= -0.01 && r.Right() <= d.Width + 0.01 && r.Bottom() <= d.Height + 0.01;
}

TEST(Sequence, ParticipantsMessagesAndEndsInOrder) {
  auto d = Layout(
      "sequenceDiagram\n"
      "  actor U as User\n"
      "  participant S as Server\n"
      "  U->>S: solid arrow\n"
      "  S-->>U: dotted arrow\n"
      "  U->S: solid open\n"
      "  S-->U: dotted open\n"
      "  U-xS: solid cross\n"
      "  S--xU: dotted cross\n"
      "  U-)S: async\n"
      "  S--)U: dotted async\n"
      "  U->>D: to a new one\n"
      "  D->>D: itself\n");
  ASSERT_TRUE(d) << d.error().Message();
  auto parts = itemsOf(*d, ItemKind::Participant);
  // Each participant gives two neighbouring items, the top box at an even index and the bottom box
  // after it. Three participants therefore make six items, and the loop steps by two.
  ASSERT_EQ(parts.size(), 6u);  // top and bottom of each
  std::vector<std::string> names;
  double lastX = -1;
  for (size_t i = 0; i < parts.size(); i += 2) {
    names.push_back(parts[i]->Lines.at(0));
    EXPECT_GT(parts[i]->Box.X, lastX);
    lastX = parts[i]->Box.X;
    EXPECT_DOUBLE_EQ(parts[i]->Box.X, parts[i + 1]->Box.X);
    EXPECT_LT(parts[i]->Box.Y, parts[i + 1]->Box.Y);
  }
  // The text after "as" replaces the identifier. D was never declared: its first message creates
  // it, to the right of the others and with its identifier as its name.
  EXPECT_EQ(names, (std::vector<std::string>{"User", "Server", "D"}));
  EXPECT_TRUE(parts[0]->Actor);
  EXPECT_FALSE(parts[2]->Actor);
  auto msgs = itemsOf(*d, ItemKind::Message);
  ASSERT_EQ(msgs.size(), 10u);
  struct want {
    LineKind line;
    EdgeEnd end;
    std::string label;
  };
  std::vector<want> wants = {
      {LineKind::Solid, EdgeEnd::Arrow, "solid arrow"}, {LineKind::Dotted, EdgeEnd::Arrow, "dotted arrow"},
      {LineKind::Solid, EdgeEnd::None, "solid open"},   {LineKind::Dotted, EdgeEnd::None, "dotted open"},
      {LineKind::Solid, EdgeEnd::Cross, "solid cross"}, {LineKind::Dotted, EdgeEnd::Cross, "dotted cross"},
      {LineKind::Solid, EdgeEnd::Open, "async"},        {LineKind::Dotted, EdgeEnd::Open, "dotted async"},
  };
  double lastY = -1;
  for (size_t i = 0; i < msgs.size(); i++) {
    const Item& m = *msgs[i];
    // A message must start below the point where the previous one ended. Taking lastY from the
    // back of the route matters for routes that end lower than they begin, and starting at -1 lets
    // the first message sit at 0.
    EXPECT_GT(m.Route.front().Y, lastY) << i;
    lastY = m.Route.back().Y;
    EXPECT_TRUE(inside(*d, m.LabelBox)) << i;
    // The table covers the first eight messages, one for each arrow form. The last two, to D and
    // from D to itself, are held only to the order and bounds checks above.
    if (i < wants.size()) {
      EXPECT_EQ(m.Line, wants[i].line) << i;
      EXPECT_EQ(m.End, wants[i].end) << i;
      EXPECT_EQ(m.Lines.at(0), wants[i].label);
      // Even messages go right, odd ones back left.
      EXPECT_EQ(m.Route.back().X > m.Route.front().X, i % 2 == 0) << i;
      // The label sits above its line and between its ends.
      EXPECT_LE(m.LabelBox.Bottom(), m.Route[0].Y);
    }
  }
  EXPECT_EQ(msgs.back()->Route.size(), 4u);  // to itself: a loop
  // Both ends are on the same lifeline, so the route goes out and comes back to the X it left.
  EXPECT_DOUBLE_EQ(msgs.back()->Route.front().X, msgs.back()->Route.back().X);
  for (const Item& it : d->Items) EXPECT_TRUE(inside(*d, it.Box)) << int(it.Kind);
}

TEST(Sequence, ActivationsNotesBlocksAndNumbers) {
  auto d = Layout(
      "---\ntitle: Checkout\n---\n"
      "sequenceDiagram\n"
      "autonumber\n"
      "A->>+B: ask\n"
      "loop every minute\n"
      "  B->>C: poll\n"
      "  alt ready\n"
      "    C-->>B: yes\n"
      "  else busy\n"
      "    C-->>B: later\n"
      "  end\n"
      "end\n"
      "Note right of C: a long note beside C\n"
      "Note over A,B: over two\n"
      "par one\n  A->>B: x\nand two\n  A->>C: y\nend\n"
      "opt maybe\n  activate C\n  C->>A: z\n  deactivate C\nend\n"
      "B-->>-A: done\n");
  ASSERT_TRUE(d) << d.error().Message();
  auto titles = itemsOf(*d, ItemKind::Title);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->Lines.at(0), "Checkout");
  auto msgs = itemsOf(*d, ItemKind::Message);
  // Numbers start at 1 and run on through loop, alt, par and opt without starting again.
  for (size_t i = 0; i < msgs.size(); i++) EXPECT_EQ(msgs[i]->Number, int32_t(i + 1));
  auto bars = itemsOf(*d, ItemKind::Activation);
  // One bar belongs to B, opened by the plus in "A->>+B" and closed by the minus in the last
  // reply. The other is C's, from activate to deactivate.
  ASSERT_EQ(bars.size(), 2u);
  auto blocks = itemsOf(*d, ItemKind::Block);
  // Blocks come in the order they are opened, so the outer loop stands before the alt nested in
  // it, followed by par and opt.
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0]->Keyword, "loop");
  EXPECT_EQ(blocks[1]->Keyword, "alt");
  ASSERT_EQ(blocks[1]->Dividers.size(), 1u);
  EXPECT_EQ(blocks[1]->Dividers[0].Lines.at(0), "busy");
  EXPECT_EQ(blocks[2]->Keyword, "par");
  // A divider stands between two sections, so the two sections of par have one.
  EXPECT_EQ(blocks[2]->Dividers.size(), 1u);
  // The inner block lies inside the outer one.
  const base::RectD &outer = blocks[0]->Box, &inner = blocks[1]->Box;
  EXPECT_LT(outer.X, inner.X);
  EXPECT_GT(outer.Right(), inner.Right());
  EXPECT_LT(outer.Y, inner.Y);
  EXPECT_GT(outer.Bottom(), inner.Bottom());
  // Every message of the loop lies inside it, the divider between its two sections.
  EXPECT_GT(msgs[1]->Route[0].Y, outer.Y);
  // Message 0 is sent before the loop opens; messages 1 to 3 are poll, yes and later, so checking
  // the first against the top and the last against the bottom covers all three.
  EXPECT_LT(msgs[3]->Route[0].Y, outer.Bottom());
  EXPECT_GT(blocks[1]->Dividers[0].Y, msgs[2]->Route[0].Y);
  // The label is drawn above its line, so the divider has to clear the label of the next message
  // and not just its line.
  EXPECT_LT(blocks[1]->Dividers[0].Y, msgs[3]->LabelBox.Y);
  auto notes = itemsOf(*d, ItemKind::Note);
  ASSERT_EQ(notes.size(), 2u);
  auto parts = itemsOf(*d, ItemKind::Participant);
  // Indexes 0, 2 and 4 are the top boxes of A, B and C. The centre of each box gives the X that
  // the notes are measured against.
  double cA = parts[0]->Box.X + parts[0]->Box.W / 2, cB = parts[2]->Box.X + parts[2]->Box.W / 2,
         cC = parts[4]->Box.X + parts[4]->Box.W / 2;
  EXPECT_GT(notes[0]->Box.X, cC);
  EXPECT_LT(notes[1]->Box.X, cA);
  EXPECT_GT(notes[1]->Box.Right(), cB);
  for (const Item& it : d->Items) EXPECT_TRUE(inside(*d, it.Box)) << int(it.Kind);
}

TEST(Sequence, ErrorsNameTheLineAndWhatWasExpected) {
  // Lines and columns count from 1. A missing part is reported just past the last character:
  // "A->>B: hi" has nine, so the absent "end" is at column 10.
  expectErrors({
      {"sequenceDiagram\nA->>B: hi\nwhat is this", "line 3, column 1: expected a message"},
      {"sequenceDiagram\nloop x\nA->>B: hi", "line 3, column 10: expected \"end\" of loop"},
      {"sequenceDiagram\nelse x", "line 2, column 1: expected a statement inside alt"},
      {"sequenceDiagram\nend", "line 2, column 1: expected a statement (no block is open)"},
      {"sequenceDiagram\ndeactivate A", "line 2, column 1: expected an active participant"},
      {"sequenceDiagram\nNote under A: x", "line 2, column 6: expected \"left of\""},
      {"sequenceDiagram\n  A->>: x", "line 2, column 7: expected a participant's name"},
      {"sequenceDiagram LR", "line 1, column 17: expected a line end"},
      {"sequenceDiagram\nLeft<<->>Right: x", "line 2, column 5: expected a participant's name or an arrow"},
      {"sequenceDiagram\nA->>B>: x", "line 2, column 6: expected a participant's name or an arrow"},
  });
}

TEST(Pie, SlicesInOrderWithTheirSharesAndLegend) {
  auto d = Layout("pie showData title Pets\n  \"Dogs\" : 386\n  \"Cats\" : 85.5\n  %% a comment\n  \"Rats\" : 15\n  \"None\": 0\n");
  ASSERT_TRUE(d) << d.error().Message();
  auto title = itemsOf(*d, ItemKind::Title);
  ASSERT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0]->Lines.at(0), "Pets");
  auto slices = itemsOf(*d, ItemKind::Slice);
  ASSERT_EQ(slices.size(), 3u);  // a slice of 0 has no wedge
  // The zero entry adds nothing to the total of 486.5. Dogs has 386 of it, a sweep of about 285.6
  // degrees and a share of 79.3%, shown as "79%".
  double total = 386 + 85.5 + 15, start = 0;
  double values[] = {386, 85.5, 15};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_NEAR(slices[i]->StartAngle, start, 1e-9);
    EXPECT_NEAR(slices[i]->Sweep, 360 * values[i] / total, 1e-9);
    EXPECT_EQ(slices[i]->Series, int32_t(i));
    start += slices[i]->Sweep;
  }
  EXPECT_NEAR(start, 360, 1e-9);
  EXPECT_EQ(slices[0]->Lines.at(0), "79%");
  auto legend = itemsOf(*d, ItemKind::Legend);
  // The legend keeps the entry of 0 that has no wedge, so it has four rows against three slices.
  ASSERT_EQ(legend.size(), 4u);
  EXPECT_EQ(legend[1]->Lines.at(0), "Cats [85.5]");
  EXPECT_EQ(legend[3]->Lines.at(0), "None [0]");
  for (const Item& it : d->Items) EXPECT_TRUE(inside(*d, it.Box) && inside(*d, it.LabelBox)) << int(it.Kind);

  auto plain = Layout("pie\ntitle Fruit\n\"Apples\": 1\n");
  ASSERT_TRUE(plain);
  // Without showData the legend shows the bare label, with no value in brackets.
  EXPECT_EQ(itemsOf(*plain, ItemKind::Legend)[0]->Lines.at(0), "Apples");
  EXPECT_EQ(itemsOf(*plain, ItemKind::Slice)[0]->Sweep, 360);
}

TEST(Pie, Errors) {
  // The number 1e999 is too large for a double and is refused with the same message as a negative
  // one.
  expectErrors({
      {"pie\n\"a\": -1", "line 2, column 6: expected a number of 0 or more"},
      {"pie\n\"a\" 1", "line 2, column 5: expected ':'"},
      {"pie\n\"a: 1", "line 2, column 6: expected '\"' closing the label"},
      {"pie\na: 1", "line 2, column 1: expected a quoted slice label"},
      {"pie\n\"a\": 1e999", "line 2, column 6: expected a number of 0 or more"},
      {"pie sideways", "line 1, column 5: expected \"showData\""},
  });
  auto other = Layout("gantt\ntitle x");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Message(), "unsupported diagram type: gantt");
}

}  // namespace
}  // namespace vexo::mermaid
