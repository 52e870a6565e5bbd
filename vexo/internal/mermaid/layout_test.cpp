/*
 * Feeds Mermaid source, hand-written or generated, through parser and layout and checks the
 * geometry that comes out. The broad tests parse a chart, lay it out and hand both to checkLayout,
 * which matches items to nodes, edges and subgraphs through Item::Source, so chart and diagram
 * must come from the same text. The narrower tests measure one property themselves: border
 * contact, direction, rank distance, crossings, padding or wrapping. The last test takes oversized
 * and dense charts, where either an error or a layout that still passes checkLayout is the
 * expected result.
 */
#include <gtest/gtest.h>

#include <random>

#include "vexo/internal/mermaid/layout.h"
#include "vexo/internal/mermaid/layout_check_test.h"

namespace vexo::mermaid {
namespace {

using base::PointD;
using base::RectD;
using testing::checkLayout;

// A random flowchart: n nodes, m edges mostly forward (some back, making cycles), some labels
// and some subgraphs nesting consecutive runs of nodes.
std::string randomChart(uint32_t seed, int n, int m, bool subgraphs) {
  // The generator is seeded and its number sequence is fixed by the standard, so a failing seed
  // gives the same chart again. Adding or moving a pick call changes every chart drawn after it.
  std::mt19937 rng(seed);
  static constexpr std::string_view dirs[] = {"TB", "LR", "BT", "RL"};
  std::string s = fmt::format("flowchart {}\n", dirs[seed % 4]);
  auto pick = [&](int hi) { return int(rng() % uint32_t(hi)); };
  int open = 0;
  for (int i = 0; i < n; i++) {
    // At most three subgraphs are open at once, which bounds the nesting. The node added below
    // lands in the subgraph just opened, so none of them is empty.
    if (subgraphs && pick(6) == 0 && open < 3) {
      s += fmt::format("subgraph s{} [{}]\n", i, pick(2) == 0 ? "a title much wider than its nodes" : "s");
      open++;
    }
    s += fmt::format("n{}[node {}{}]\n", i, i, pick(3) == 0 ? " with a longer label" : "");
    // One node closes at most one subgraph, so several can still be open when the nodes run out;
    // the loop below closes those to keep the source well formed.
    if (subgraphs && open > 0 && pick(4) == 0) s += "end\n", open--;
  }
  for (; open > 0; open--) s += "end\n";
  for (int k = 0; k < m; k++) {
    int a = pick(n), b = pick(n);
    // Four times in five a backward pair is turned forward; the fifth stays and can close a cycle.
    // When a equals b the edge is a loop on one node.
    if (pick(5) != 0 && a > b) std::swap(a, b);
    s += fmt::format("n{} {} n{}\n", a, pick(4) == 0 ? "-->|yes|" : "-->", b);
  }
  return s;
}

TEST(Layout, KeepsItsPromisesOnHandWrittenCharts) {
  // In order: a labelled cycle with a long edge, edges into and between subgraphs, many shapes and
  // line ends, self-loops beside nested subgraphs, a subgraph without nodes, and a title wider
  // than its single node.
  for (std::string_view src : {
           "flowchart TB\nA[Start] --> B{Is it?}\nB -->|Yes| C[OK]\nC --> D[Rethink]\nD --> B\nB ---->|No| E[End]",
           "flowchart LR\na --> b & c --> d\nsubgraph one\n  a1 --> a2\nend\nsubgraph two\n  b1 --> b2\nend\na1 --> b2\nb --> a1",
           "graph BT\nA((round)) -.-> B([stadium]) ==> C[(db)] --o D{{hex}} --x E>flag] --- F[/para/] <--> G[\\trap/]",
           "flowchart RL\nA --> A\nA -- self note --> A\nA --> B\nsubgraph outer [Outer]\n  subgraph inner [Inner]\n    B\n  end\n  C\nend",
           "flowchart TB\nsubgraph empty\nend\nX --> Y",
           "---\ntitle: A rather long title for a tiny chart\n---\nflowchart LR\nA",
       }) {
    auto chart = ParseFlowchart(src);
    ASSERT_TRUE(chart.has_value()) << src;
    auto d = LayoutFlowchart(*chart);
    ASSERT_TRUE(d.has_value()) << src << d.error().Message();
    checkLayout(*chart, *d, src);
  }
}

// An edge between two subgraphs runs from one cluster's border to the other's, in every
// direction, and no node stands outside them for their names.
TEST(Layout, EdgesBetweenSubgraphsJoinTheirBorders) {
  for (std::string_view dir : {"LR", "TB", "RL", "BT"}) {
    std::string src = fmt::format("flowchart {}\nsubgraph left\n  a1 --> a2\nend\nsubgraph right\n  b1 --> b2\nend\nleft --> right", dir);
    SCOPED_TRACE(src);
    auto chart = ParseFlowchart(src);
    ASSERT_TRUE(chart);
    auto d = LayoutFlowchart(*chart);
    ASSERT_TRUE(d) << d.error().Message();
    checkLayout(*chart, *d, src);
    const Item *edge = nullptr, *from = nullptr, *to = nullptr;
    int nodes = 0;
    for (const Item& it : d->Items) {
      // Edges are numbered in source order: a1 to a2 is 0, b1 to b2 is 1, so left to right is 2.
      // Likewise subgraph 0 is left, and the other cluster is taken to be right.
      if (it.Kind == ItemKind::Edge && it.Source == 2) edge = &it;
      if (it.Kind == ItemKind::Cluster) (it.Source == 0 ? from : to) = &it;
      nodes += it.Kind == ItemKind::Node;
    }
    ASSERT_TRUE(edge && from && to);
    // Counts a1, a2, b1 and b2; a fifth would mean that left or right had also been laid out as a
    // node.
    EXPECT_EQ(nodes, 4);
    auto onBorder = [](PointD p, const RectD& r) {
      bool inside = p.X >= r.X - 0.01 && p.X <= r.Right() + 0.01 && p.Y >= r.Y - 0.01 && p.Y <= r.Bottom() + 0.01;
      bool edgeX = std::abs(p.X - r.X) < 0.01 || std::abs(p.X - r.Right()) < 0.01;
      bool edgeY = std::abs(p.Y - r.Y) < 0.01 || std::abs(p.Y - r.Bottom()) < 0.01;
      // Both halves are needed: inside alone accepts a point in the middle of the box, and the
      // side tests alone accept a point on a side's extension beyond a corner.
      return inside && (edgeX || edgeY);
    };
    EXPECT_TRUE(onBorder(edge->Route.front(), from->Box)) << edge->Route.front().X << "," << edge->Route.front().Y;
    EXPECT_TRUE(onBorder(edge->Route.back(), to->Box)) << edge->Route.back().X << "," << edge->Route.back().Y;
    EXPECT_EQ(edge->End, EdgeEnd::Arrow);
    // The subgraph led to comes after the whole of the one the edge leaves.
    const RectD &a = from->Box, &b = to->Box;
    // Y grows downward, so for BT the later cluster is the one with smaller Y, and for RL the one
    // with smaller X.
    bool after = dir == "TB" ? b.Y >= a.Bottom() : dir == "BT" ? b.Bottom() <= a.Y : dir == "LR" ? b.X >= a.Right() : b.Right() <= a.X;
    EXPECT_TRUE(after);
  }
}

TEST(Layout, KeepsItsPromisesOnRandomCharts) {
  for (uint32_t seed = 1; seed <= 200; seed++) {
    // Charts have 5 to 29 nodes and 4 to 43 edges. Seed 10, for instance, gives 15 nodes, 34 edges
    // and direction BT. Subgraphs go with even seeds, which are the TB and BT charts, the
    // directions for which checkLayout also tests cluster titles.
    std::string src = randomChart(seed, 5 + int(seed % 25), 4 + int(seed * 7 % 40), seed % 2 == 0);
    auto chart = ParseFlowchart(src);
    ASSERT_TRUE(chart.has_value()) << src;
    auto d = LayoutFlowchart(*chart);
    ASSERT_TRUE(d.has_value()) << src;
    checkLayout(*chart, *d, src);
  }
}

// The position of a node's centre along the chart's direction of flow.
double along(const Diagram& d, int32_t node, Direction dir) {
  for (const Item& it : d.Items) {
    if (it.Kind != ItemKind::Node || it.Source != node) continue;
    double x = it.Box.X + it.Box.W / 2, y = it.Box.Y + it.Box.H / 2;
    // The reversed directions are negated so that a larger result means further along the flow: in
    // BT, centres at y 100 and then y 20 become -100 and -20.
    switch (dir) {
      case Direction::TB: return y;
      case Direction::BT: return -y;
      case Direction::LR: return x;
      case Direction::RL: return -x;
    }
  }
  return 0;
}

TEST(Layout, EdgesFollowTheDirection) {
  for (std::string_view dir : {"TB", "BT", "LR", "RL"}) {
    std::string src = fmt::format("flowchart {}\nA --> B --> C\nA --> C\nA -- label --> D\nC --> A", dir);
    Flowchart chart = *ParseFlowchart(src);
    Diagram d = *LayoutFlowchart(chart);
    // C --> A closes a cycle; the others flow forward.
    for (size_t e = 0; e + 1 < chart.Edges.size(); e++) {
      // The bound skips index 4, the closing edge, whose target A lies before its source C. The
      // comparison is strict, so the two ends of an edge may not share a rank.
      EXPECT_LT(along(d, chart.Edges[e].From, chart.Dir), along(d, chart.Edges[e].To, chart.Dir)) << src << " edge " << e;
    }
    // Routes start at their edge's source and end at its target, whatever way the layout ran.
    for (const Item& it : d.Items) {
      if (it.Kind != ItemKind::Edge) continue;
      const FlowEdge& fe = chart.Edges[it.Source];
      // Accepts a point in or on the node's box, within 0.01. checkLayout does not look at where
      // routes end, so a route left reversed, such as one for C --> A, is caught here.
      auto near = [&](PointD p, int32_t node) {
        for (const Item& n : d.Items) {
          if (n.Kind == ItemKind::Node && n.Source == node) {
            return p.X >= n.Box.X - 0.01 && p.X <= n.Box.Right() + 0.01 && p.Y >= n.Box.Y - 0.01 && p.Y <= n.Box.Bottom() + 0.01;
          }
        }
        return false;
      };
      EXPECT_TRUE(near(it.Route.front(), fe.From)) << src;
      EXPECT_TRUE(near(it.Route.back(), fe.To)) << src;
    }
  }
  Diagram wide = *Layout("flowchart LR\nA --> B --> C --> D");
  EXPECT_GT(wide.Width, 3 * wide.Height);
  Diagram tall = *Layout("flowchart TD\nA --> B --> C --> D");
  EXPECT_GT(tall.Height, 3 * tall.Width);
}

TEST(Layout, ExtraLengthAddsRanks) {
  Diagram d = *Layout("flowchart TB\nA --> B\nA ----> C");
  Flowchart chart = *ParseFlowchart("flowchart TB\nA --> B\nA ----> C");
  // With equal steps between ranks, B sits one step below A. C must be more than two steps down,
  // so a single extra rank, exactly twice the distance, would not pass.
  EXPECT_GT(along(d, 2, Direction::TB) - along(d, 0, Direction::TB), 2 * (along(d, 1, Direction::TB) - along(d, 0, Direction::TB)));
}

TEST(Layout, UncrossesWhatCanBeUncrossed) {
  // Two ladders drawn crossed in the source: a planar layout exists.
  std::string ladders = "flowchart TB\n";
  // Gives six chains with no node in common, a0 to b5 to c0 through a5 to b0 to c5, so an order
  // without crossings exists although the b names run backwards.
  for (int i = 0; i < 6; i++) ladders += fmt::format("a{0} --> b{1}\nb{1} --> c{0}\n", i, 5 - i);
  // Two sibling subgraphs that sorting by their members' places leaves the wrong way round
  // (dot crosses once).
  std::string siblings =
      "flowchart BT\nn0\nn1\nn2\nn3\nsubgraph s4\nn4\nn5\nn6\nend\nsubgraph s7\nn7\nn8\nend\n"
      "n0 -->|yes| n6\nn1 --> n7\nn3 --> n5\nn3 -->|yes| n7\nn2 -->|yes| n5\nn6 --> n8\nn2 --> n7\nn0 --> n3\n"
      "n0 --> n8\nn2 --> n3\nn6 --> n7\n";
  struct {
    std::string Source;
    int Most;
  } cases[] = {{ladders, 0}, {siblings, 2}};
  for (const auto& c : cases) {
    Diagram d = *Layout(c.Source);
    std::vector<const Item*> edges;
    for (const Item& it : d.Items) {
      if (it.Kind == ItemKind::Edge) edges.push_back(&it);
    }
    auto cross = [](PointD a, PointD b, PointD p, PointD q) {
      auto side = [](PointD u, PointD v, PointD w) { return (v.X - u.X) * (w.Y - u.Y) - (v.Y - u.Y) * (w.X - u.X); };
      // The sign of side tells on which side of the line u-v the point w lies. Two segments cross
      // when each has its ends on opposite sides of the other. For (0,0)-(2,2) and (0,2)-(2,0)
      // both products are -16, a crossing; segments that merely touch give 0 and are not counted.
      return side(a, b, p) * side(a, b, q) < 0 && side(p, q, a) * side(p, q, b) < 0;
    };
    int crossings = 0;
    for (size_t i = 0; i < edges.size(); i++) {
      for (size_t j = i + 1; j < edges.size(); j++) {
        for (size_t s = 1; s < edges[i]->Route.size(); s++) {
          for (size_t t = 1; t < edges[j]->Route.size(); t++) {
            // Counts crossings of segments and not pairs of edges, so two routes that cross twice
            // add 2.
            crossings += cross(edges[i]->Route[s - 1], edges[i]->Route[s], edges[j]->Route[t - 1], edges[j]->Route[t]);
          }
        }
      }
    }
    EXPECT_LE(crossings, c.Most) << c.Source;
  }
}

TEST(Layout, PaddingAndMeasurer) {
  LayoutOptions o;
  // Ten units per byte and a fixed height make the expected sizes exact: "abcd" is 40 wide.
  o.Measure = [](std::string_view s, double) { return base::SizeD{10.0 * double(s.size()), 20}; };
  o.Padding = 0;
  Diagram d = *Layout("flowchart TB\nA[abcd]", o);
  ASSERT_EQ(d.Items.size(), 1u);
  EXPECT_EQ(d.Items[0].Box.X, 0);
  EXPECT_EQ(d.Items[0].Box.Y, 0);
  EXPECT_EQ(d.Items[0].LabelBox.W, 40);
  EXPECT_EQ(d.Width, d.Items[0].Box.W);
  // An unset padding differs from a padding of 0: it falls back to 8 on each side, hence 16 more
  // in width and a box starting at 8.
  o.Padding.reset();
  Diagram padded = *Layout("flowchart TB\nA[abcd]", o);
  EXPECT_EQ(padded.Width, d.Width + 16);
  EXPECT_EQ(padded.Items[0].Box.X, 8);
  // A label wider than the label width wraps.
  Diagram wrapped = *Layout("flowchart TB\nA[" + std::string(30, 'x') + " " + std::string(5, 'y') + "]", o);
  // At the default label width of 200, the 30 x's measure 300 and break after 20. The remaining
  // 10, a space and 5 y's measure 160 and share the second line.
  EXPECT_EQ(wrapped.Items[0].Lines.size(), 2u);
}

TEST(Layout, HostileChartsEndInErrorsOrBoundedWork) {
  // Long edges spanning many ranks would need millions of dummies.
  std::string chainOfLong = "flowchart TB\n";
  for (int i = 0; i < 3000; i++) chainOfLong += fmt::format("n{} ----------> n{}\n", i, i + 1);
  // These edges run from n0 to n3000 down to n2801, so each spans nearly the whole chain.
  for (int i = 0; i < 200; i++) chainOfLong += fmt::format("n0 --> n{}\n", 3000 - i);
  auto d = Layout(chainOfLong);
  ASSERT_FALSE(d.has_value());
  EXPECT_TRUE(d.error().Message().starts_with("diagram too large to lay out: ")) << d.error().Message();
  // A dense chart under a small budget still lays out, soundly.
  LayoutOptions small;
  // The default is 600 times larger. Running out of steps may cost quality, but the result must
  // still pass checkLayout.
  small.MaxWork = 100'000;
  std::string dense = randomChart(7, 120, 600, true);
  Flowchart chart = *ParseFlowchart(dense);
  auto lay = LayoutFlowchart(chart, small);
  ASSERT_TRUE(lay.has_value());
  checkLayout(chart, *lay, "dense under a small budget");
  // Hundreds of sibling subgraphs side by side on the same ranks.
  std::string siblings = "flowchart TB\n";
  // The cross edge leads from a0 to c3, from a1 to c10, and so on. Since 6i + 3 is odd it is no
  // multiple of 400, so the target lies in another subgraph each time.
  for (int i = 0; i < 400; i++) siblings += fmt::format("subgraph s{0}\na{0} --> b{0} --> c{0}\nend\na{0} --> c{1}\n", i, (i * 7 + 3) % 400);
  Flowchart many = *ParseFlowchart(siblings);
  auto wide = LayoutFlowchart(many);
  ASSERT_TRUE(wide.has_value());
  checkLayout(many, *wide, "400 sibling subgraphs");
}

}  // namespace
}  // namespace vexo::mermaid
