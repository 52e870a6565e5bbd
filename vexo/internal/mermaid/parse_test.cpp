/*
 * Parses short Mermaid flowchart sources and compares the chart, or the error text, with literal
 * expectations. Accepted sources go mostly through mustParse, which reports a rejected one and
 * hands back an empty chart, while rejected sources call ParseFlowchart directly and read its
 * error. Edges hold node positions rather than names, so edgeList turns them back into IDs before
 * comparing. Tables of rows drive the larger tests, and each check prints its row's source. No
 * test depends on state left by another.
 */
#include <gtest/gtest.h>

#include "vexo/internal/mermaid/flowchart.h"

namespace vexo::mermaid {
namespace {

// A rejected source fails the test but doesn't stop it, since gtest's fatal assertions work only
// in functions returning void. The caller then goes on with an empty chart, whose Nodes and Edges
// have nothing to index.
Flowchart mustParse(std::string_view src) {
  auto f = ParseFlowchart(src);
  EXPECT_TRUE(f.has_value()) << src << "\n" << (f ? "" : f.error().Message());
  return f ? *f : Flowchart{};
}

// "A->B" texts of a chart's edges, for compact expectations.
std::string edgeList(const Flowchart& f) {
  std::string out;
  for (const FlowEdge& e : f.Edges) {
    if (!out.empty()) out += ' ';
    // From and To are positions in f.Nodes. Pairs follow the order of f.Edges, so a comparison
    // with this text also checks the order in which edges were made.
    out += f.Nodes[e.From].ID + ">" + f.Nodes[e.To].ID;
  }
  return out;
}

TEST(ParseFlowchart, HeaderAndDirections) {
  struct row {
    std::string_view Src;
    Direction Dir;
  };
  // TD and a missing direction both come out as TB. The header may end at a line break, a
  // semicolon or the end of the source, and comments and blank lines may come before it.
  for (const row& r : {row{"flowchart LR", Direction::LR}, row{"graph TD\nA", Direction::TB},
                       row{"flowchart TB;A", Direction::TB}, row{"graph BT", Direction::BT},
                       row{"flowchart RL\n", Direction::RL}, row{"graph", Direction::TB},
                       row{"%% note\n\nflowchart LR %% trailing", Direction::LR}}) {
    EXPECT_EQ(mustParse(r.Src).Dir, r.Dir) << r.Src;
  }
  EXPECT_EQ(std::string(kNewDiagramSource), "flowchart LR\n");
  EXPECT_TRUE(ParseFlowchart(kNewDiagramSource).has_value());
}

TEST(ParseFlowchart, Shapes) {
  struct row {
    std::string_view Node;
    Shape Kind;
    std::string_view Label;
  };
  // Several openers begin with a shorter one, so the longest must win: "(((" is not a circle
  // holding a bracket. With slashes, the pair decides: "[/x/]" is a parallelogram, but "[/x\]" a
  // trapezoid. Quotes make brackets plain text and keep the trailing blank. Entities such as #35;
  // decode to their character, each spelling of the br tag becomes a line break, and a ":::warm"
  // suffix stays out of the label.
  for (const row& r : {
           row{"a[x y]", Shape::Rect, "x y"},        row{"a(x)", Shape::Rounded, "x"},
           row{"a([x])", Shape::Stadium, "x"},       row{"a[[x]]", Shape::Subroutine, "x"},
           row{"a[(x)]", Shape::Cylinder, "x"},      row{"a((x))", Shape::Circle, "x"},
           row{"a(((x)))", Shape::DoubleCircle, "x"}, row{"a>x]", Shape::Asymmetric, "x"},
           row{"a{x}", Shape::Rhombus, "x"},         row{"a{{x}}", Shape::Hexagon, "x"},
           row{"a[/x/]", Shape::Parallelogram, "x"}, row{"a[\\x\\]", Shape::ParallelogramAlt, "x"},
           row{"a[/x\\]", Shape::Trapezoid, "x"},    row{"a[\\x/]", Shape::TrapezoidAlt, "x"},
           row{"a", Shape::Rect, "a"},               row{"a[\"q (]) \"]", Shape::Rect, "q (]) "},
           row{"a[#quot;hi#quot; #35; #9829;]", Shape::Rect, "\"hi\" # \u2665"},
           row{"a[one<br>two<br/>three<BR />four]", Shape::Rect, "one\ntwo\nthree\nfour"},
           row{"a[\"`**bold**\n   next`\"]", Shape::Rect, "**bold**\nnext"},
           row{"a[x]:::warm", Shape::Rect, "x"},
       }) {
    std::string src = "flowchart TB\n" + std::string(r.Node);
    Flowchart f = mustParse(src);
    // Fatal, because the next lines index Nodes[0]. It leaves the whole test, so later rows don't
    // run after a wrong count.
    ASSERT_EQ(f.Nodes.size(), 1u) << r.Node;
    EXPECT_EQ(f.Nodes[0].Kind, r.Kind) << r.Node;
    EXPECT_EQ(f.Nodes[0].Text.Text, r.Label) << r.Node;
  }
  // Backticks inside the quotes set a flag on the text, which the table above doesn't check.
  EXPECT_TRUE(mustParse("graph\na[\"`*m*`\"]").Nodes[0].Text.Markdown);
}

TEST(ParseFlowchart, Edges) {
  struct row {
    std::string_view Edge;
    LineKind Line;
    EdgeEnd Start, End;
    // Length grows with the line drawn, not with its arrow head: "-->" is 1 and "--->" is 2, while
    // the headless "---" is 1 and "-----" is 3. Dotted edges count their dots, so "-..->" is 2.
    // With text inside the edge, the closing part counts, so "-- a-b --->" is 2.
    int32_t Length;
    std::string_view Label;
  };
  using E = EdgeEnd;
  for (const row& r : {
           row{"-->", LineKind::Solid, E::None, E::Arrow, 1, ""},
           row{"--->", LineKind::Solid, E::None, E::Arrow, 2, ""},
           row{"---", LineKind::Solid, E::None, E::None, 1, ""},
           row{"-----", LineKind::Solid, E::None, E::None, 3, ""},
           row{"-.->", LineKind::Dotted, E::None, E::Arrow, 1, ""},
           row{"-..->", LineKind::Dotted, E::None, E::Arrow, 2, ""},
           row{"-.-", LineKind::Dotted, E::None, E::None, 1, ""},
           row{"==>", LineKind::Thick, E::None, E::Arrow, 1, ""},
           row{"===", LineKind::Thick, E::None, E::None, 1, ""},
           row{"--o", LineKind::Solid, E::None, E::Circle, 1, ""},
           row{"--x", LineKind::Solid, E::None, E::Cross, 1, ""},
           row{"<-->", LineKind::Solid, E::Arrow, E::Arrow, 1, ""},
           row{"o--o", LineKind::Solid, E::Circle, E::Circle, 1, ""},
           row{"x==x", LineKind::Thick, E::Cross, E::Cross, 1, ""},
           row{"-->|yes|", LineKind::Solid, E::None, E::Arrow, 1, "yes"},
           row{"-->|\"a|b\"|", LineKind::Solid, E::None, E::Arrow, 1, "a|b"},
           row{"-- some text -->", LineKind::Solid, E::None, E::Arrow, 1, "some text"},
           row{"-- a-b --->", LineKind::Solid, E::None, E::Arrow, 2, "a-b"},
           row{"-- open ---", LineKind::Solid, E::None, E::None, 1, "open"},
           row{"== big ==>", LineKind::Thick, E::None, E::Arrow, 1, "big"},
           row{"-. dots .->", LineKind::Dotted, E::None, E::Arrow, 1, "dots"},
           row{"<-- both -->", LineKind::Solid, E::Arrow, E::Arrow, 1, "both"},
       }) {
    std::string src = "flowchart LR\nA " + std::string(r.Edge) + " B";
    Flowchart f = mustParse(src);
    ASSERT_EQ(f.Edges.size(), 1u) << r.Edge;
    const FlowEdge& e = f.Edges[0];
    // Also shows that the label's words made no nodes of their own.
    EXPECT_EQ(edgeList(f), "A>B") << r.Edge;
    EXPECT_EQ(e.Line, r.Line) << r.Edge;
    EXPECT_EQ(e.Start, r.Start) << r.Edge;
    EXPECT_EQ(e.End, r.End) << r.Edge;
    EXPECT_EQ(e.Length, r.Length) << r.Edge;
    EXPECT_EQ(e.Text.Text, r.Label) << r.Edge;
  }
  // No blanks needed, and IDs may hold dashes.
  EXPECT_EQ(edgeList(mustParse("graph\nA-->B\nnode-1---node-2")), "A>B node-1>node-2");
  // Only the first "o" is the circle end; the one that starts "oval" stays in the ID.
  EXPECT_EQ(edgeList(mustParse("graph\nA --o oval")), "A>oval");
}

TEST(ParseFlowchart, ChainsAndGroups) {
  EXPECT_EQ(edgeList(mustParse("graph LR\nA --> B --> C")), "A>B B>C");
  // Groups join every left node with every right one, the left side varying slowest: 2 x 2 gives
  // four edges.
  EXPECT_EQ(edgeList(mustParse("graph LR\na & b --> c & d")), "a>c a>d b>c b>d");
  EXPECT_EQ(edgeList(mustParse("graph LR\nA[start] --> B{ok?} -->|no| A; B -- yes --> C")), "A>B B>A B>C");
  // The edge creates A first, at position 0, and the later statement relabels that node instead of
  // adding another.
  Flowchart f = mustParse("graph\nA --> B\nA[First]");
  EXPECT_EQ(f.Nodes[0].Text.Text, "First");
}

TEST(ParseFlowchart, SubgraphsAndIgnoredStatements) {
  Flowchart f = mustParse(R"(flowchart LR
    top --> a1
    subgraph one [First one]
      direction TB
      a1 --> a2
      subgraph inner
        b1
      end
    end
    subgraph "Quoted title"
      c1 & a1
    end
    subgraph two words
    end
    classDef warm fill:#f96;
    class a1 warm
    style a2 fill:#fff,stroke:#000
    linkStyle 0 stroke:#f00
    click a1 "https://example.com" "tip"
)");
  // Subgraphs are stored in the order they open, so "inner" is 1, before the block after its
  // parent.
  ASSERT_EQ(f.Subgraphs.size(), 4u);
  EXPECT_EQ(f.Subgraphs[0].ID, "one");
  EXPECT_EQ(f.Subgraphs[0].Title.Text, "First one");
  EXPECT_EQ(f.Subgraphs[0].Dir, Direction::TB);
  EXPECT_EQ(f.Subgraphs[1].Parent, 0);
  EXPECT_EQ(f.Subgraphs[2].Title.Text, "Quoted title");
  EXPECT_EQ(f.Subgraphs[3].Title.Text, "two words");
  std::vector<std::pair<std::string, int32_t>> held;
  for (auto& n : f.Nodes) held.emplace_back(n.ID, n.Subgraph);
  // The second field is the node's subgraph, or -1 for none. The edge from top creates a1 outside,
  // then its mention inside "one" moves it to 0. Being named again under "Quoted title" doesn't
  // move it to 2; only c1 lands there. The styling lines add no nodes.
  EXPECT_EQ(held, (std::vector<std::pair<std::string, int32_t>>{{"top", -1}, {"a1", 0}, {"a2", 0}, {"b1", 1}, {"c1", 2}}));
  EXPECT_EQ(f.Edges.size(), 2u);
}

// An edge that names a subgraph joins it, instead of making a node of that name outside it.
TEST(ParseFlowchart, EdgesToSubgraphsJoinTheirClusters) {
  // The subgraphs are left 0, right 1, empty 2 and sub 3. The node sub is declared before the
  // subgraph of the same name, so the last edge means the node.
  Flowchart f = mustParse("flowchart LR\nsubgraph left\n  a1 --> a2\nend\nsubgraph right\n  b1\nend\nleft --> right\nx --> left\n"
                          "subgraph empty\nend\nright --> empty\nsub[Shaped]\nsubgraph sub\n  c\nend\nsub --> c");
  std::vector<std::pair<std::string, int32_t>> nodes;
  for (auto& n : f.Nodes) nodes.emplace_back(n.ID, n.Subgraph);
  EXPECT_EQ(nodes, (std::vector<std::pair<std::string, int32_t>>{{"a1", 0}, {"a2", 0}, {"b1", 1}, {"x", -1}, {"empty", 2}, {"sub", -1}, {"c", 3}}));
  auto id = [&](int32_t n) { return f.Nodes[n].ID; };
  struct edge {
    std::string From, To;
    int32_t FromCluster, ToCluster;
    bool operator==(const edge&) const = default;
  };
  std::vector<edge> edges;
  for (auto& e : f.Edges) edges.push_back({id(e.From), id(e.To), e.FromCluster, e.ToCluster});
  // Edges still run between real nodes, with the cluster fields naming the subgraph meant, or -1.
  // Leaving left starts at its last node a2, and entering it ends at its first, a1. The subgraph
  // empty has no node to end at, so one with its ID is made inside it and the cluster stays -1.
  EXPECT_EQ(edges, (std::vector<edge>{{"a1", "a2", -1, -1}, {"a2", "b1", 0, 1}, {"x", "a1", -1, 0}, {"b1", "empty", 1, -1}, {"sub", "c", -1, -1}}));
}

TEST(ParseFlowchart, FrontMatterTitle) {
  // The title loses its quotes and has its entities decoded, and the nested config key is
  // accepted.
  Flowchart f = mustParse("---\ntitle: \"My #quot;chart#quot;\"\nconfig:\n  x: 1\n---\nflowchart LR\nA-->B");
  EXPECT_EQ(f.Title, "My \"chart\"");
  EXPECT_EQ(f.Dir, Direction::LR);
}

TEST(ParseFlowchart, Errors) {
  struct row {
    std::string_view Src;
    std::string_view Message;
    // A Line of 0 marks a row whose error has no position to check.
    int64_t Line = 0, Column = 0;
  };
  // Columns count characters, not bytes: after "éé[x] --> " the bracket is at 11, though each é
  // takes two bytes in UTF-8. Input that ends early is reported one past its last character, but
  // an unclosed string or front matter at its opening. A linkStyle number may refer only to edges
  // drawn above it.
  for (const row& r : {
           row{"sequenceDiagram\nA->>B: hi", "unsupported diagram type: sequenceDiagram"},
           row{"pie\n\"a\": 1", "unsupported diagram type: pie"},
           row{"", "line 1, column 1: expected a diagram type, found the end", 1, 1},
           row{"graph XY", "line 1, column 7: expected a direction (TB, TD, BT, LR or RL), found 'X'", 1, 7},
           row{"graph\nA[x", "line 2, column 4: expected ']', found the end", 2, 4},
           row{"graph\n  A --> B -> C", "line 2, column 11: expected an edge such as \"-->\", found '-'", 2, 11},
           row{"graph\nA --> B C", "line 2, column 9: expected an edge, '&', ';' or a line end, found 'C'", 2, 9},
           row{"graph\nA -->", "line 2, column 6: expected a node, found the end", 2, 6},
           row{"graph\nA -- text", "line 2, column 10: expected the edge's closing \"-->\" after its text, found the end", 2, 10},
           row{"graph\nsubgraph s\nA", "line 3, column 2: expected \"end\" of subgraph s, found the end", 3, 2},
           row{"graph\nend", "line 2, column 1: expected a node; \"end\" closes no subgraph, found 'e'", 2, 1},
           row{"graph\nA[\"open", "line 2, column 3: expected a closing '\"' for this string, found '\"'", 2, 3},
           row{"graph\néé[x] --> ]", "line 2, column 11: expected a node, found ']'", 2, 11},
           row{"---\ntitle: t\nflowchart", "line 1, column 1: expected \"---\" closing the front matter, found '-'", 1, 1},
           // Looks name what they style; brackets in a shape's raw label close or open shapes.
           row{"graph\nclassDef", "line 2, column 9: expected a class name, found the end", 2, 9},
           row{"graph\nA-->B\nstyle\nC", "line 3, column 6: expected a node, found a line end", 3, 6},
           row{"graph\nA{[weird]}", "line 2, column 3: expected '}', found '['", 2, 3},
           row{"graph\nA[a (b)]", "line 2, column 5: expected ']', found '('", 2, 5},
           row{"graph\nA-->B\nlinkStyle 5 stroke:red", "line 3, column 11: expected an edge's number from 0 to 0, found '5'", 3, 11},
           row{"graph\nA-->B\nlinkStyle 0,x stroke:red", "line 3, column 13: expected an edge's number or \"default\", found 'x'", 3, 13},
           row{"graph\nlinkStyle 0 color:red\nA-->B", "line 2, column 11: expected an edge's number, and no edge is drawn yet, found '0'", 2, 11},
       }) {
    auto f = ParseFlowchart(r.Src);
    // Fatal, because a parsed chart has no error to read below.
    ASSERT_FALSE(f.has_value()) << r.Src;
    EXPECT_EQ(f.error().Message(), r.Message) << r.Src;
    const auto* d = base::As<ParseErrorDetail>(f.error());
    if (r.Line > 0) {
      ASSERT_NE(d, nullptr) << r.Src;
      EXPECT_EQ(d->Line, r.Line) << r.Src;
      EXPECT_EQ(d->Column, r.Column) << r.Src;
    }
  }
}

TEST(ParseFlowchart, LimitsBoundHostileInput) {
  ParseLimits small;
  small.MaxSource = 1000;
  small.MaxNodes = 10;
  small.MaxEdges = 20;
  small.MaxDepth = 3;
  EXPECT_EQ(ParseFlowchart(std::string(1001, ' '), small).error().Message(), "diagram too large: 1001 bytes, at most 1000");
  // Ten nodes just fit the limit, so the 5 x 5 = 25 edges are what fails.
  EXPECT_EQ(ParseFlowchart("graph\na1&a2&a3&a4&a5 --> b1&b2&b3&b4&b5", small).error().Message(),
            "line 2: too many edges: at most 20");
  std::string many = "graph\n";
  for (int i = 0; i < 11; i++) many += fmt::format("n{}\n", i);
  EXPECT_EQ(ParseFlowchart(many, small).error().Message(), "line 12: too many nodes: at most 10");
  EXPECT_EQ(ParseFlowchart("graph\nsubgraph a\nsubgraph b\nsubgraph c\nsubgraph d\nend\nend\nend\nend", small).error().Message(),
            "line 5: subgraphs nested deeper than 3");
}

}  // namespace
}  // namespace vexo::mermaid
