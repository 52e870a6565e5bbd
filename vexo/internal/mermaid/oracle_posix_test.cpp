// Our reading and layout of flowcharts against mermaid's own, and our crossings against
// Graphviz dot's, over the committed corpus (testdata/oracle.json, written by
// tools/mermaid-oracle/run.sh: the package READMEs, npm's undici docs, one chart per dialect
// item, seeded random charts).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "vexo/base/json.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/mermaid/layout.h"
#include "vexo/internal/mermaid/layout_check_test.h"

namespace vexo::mermaid {
namespace {

namespace json = base::json;

// Parsed on first use and kept for all the tests. Text that does not parse is reported once, as a
// failure of the test that asked first, and later callers get the same default Value.
const json::Value& corpus() {
  static const json::Value v = [] {
    std::ifstream in(base::SourcePath("vexo/internal/mermaid/testdata/oracle.json"));
    std::stringstream ss;
    ss << in.rdbuf();
    auto parsed = json::Parse(ss.str());
    if (!parsed) ADD_FAILURE() << "oracle.json: " << parsed.error().Message();
    return parsed ? std::move(*parsed) : json::Value();
  }();
  return v;
}

// A missing key and a value that is not a string both read as "", so callers that must tell
// absence from emptiness use Find instead, as for "error" and "x".
std::string str(const json::Value& o, std::string_view key) {
  const json::Value* v = o.Find(key);
  return v && v->IsString() ? std::string(v->Text()) : std::string();
}

double num(const json::Value& o, std::string_view key, double fallback) {
  const json::Value* v = o.Find(key);
  return v && v->IsNumber() ? v->Float64().value_or(fallback) : fallback;
}

// Returns a reference into the corpus, so the fallback has to be a static: a local empty vector
// would be gone before the caller's loop began.
const std::vector<json::Value>& list(const json::Value& o, std::string_view key) {
  static const std::vector<json::Value> none;
  const json::Value* v = o.Find(key);
  return v && v->IsArray() ? v->Elements() : none;
}

// A label as shown: "<br>" breaks and trimmed lines, as both sides draw them.
std::string shown(std::string t) {
  t = std::regex_replace(t, std::regex("<br\\s*/?>", std::regex::icase), "\n");
  std::string out, line;
  std::istringstream in(t);
  bool first = true;
  // getline gives no empty last line, so a trailing break disappears while a leading or inner one
  // stays: "a<br>" becomes "a", "<br>a" becomes "\na".
  while (std::getline(in, line)) {
    // A line of blanks only gives npos for both ends and must become an empty string here, as
    // substr from npos would throw.
    size_t a = line.find_first_not_of(" \t"), b = line.find_last_not_of(" \t");
    out += (first ? "" : "\n") + (a == std::string::npos ? std::string() : line.substr(a, b - a + 1));
    first = false;
  }
  return out;
}

// Indexed by the enum's value, so the names must stand in the order of Shape's enumerators, and a
// new shape needs its name at the matching place.
std::string shapeName(Shape s) {
  static const char* names[] = {"square",  "round",   "stadium", "subroutine", "cylinder",  "circle",    "doublecircle",
                                "odd",     "diamond", "hexagon", "lean_right", "lean_left", "trapezoid", "inv_trapezoid"};
  return names[int(s)];
}

// An edge without a head is "open" in mermaid's naming, which is why None falls to the default.
std::string endName(EdgeEnd e) {
  switch (e) {
    case EdgeEnd::Arrow: return "point";
    case EdgeEnd::Circle: return "circle";
    case EdgeEnd::Cross: return "cross";
    default: return "open";
  }
}

// mermaid's edge type: "arrow_point", "double_arrow_cross", "arrow_open" …
std::string edgeType(const FlowEdge& e) {
  // Only two equal ends make a double arrow. With different ends the start is left out of the
  // name: a circle at the start and an arrow at the end give "arrow_point".
  if (e.Start != EdgeEnd::None && e.Start == e.End) return "double_arrow_" + endName(e.End);
  return "arrow_" + endName(e.End);
}

std::string strokeName(LineKind k) { return k == LineKind::Thick ? "thick" : k == LineKind::Dotted ? "dotted" : "normal"; }

// Flowcharts match by prefix, so that a type such as "flowchart-v2" counts; the other two must
// match exactly.
bool supported(std::string_view mermaidType) {
  return mermaidType.starts_with("flowchart") || mermaidType == "sequence" || mermaidType == "pie";
}

TEST(Oracle, AcceptsWhatMermaidAcceptsAmongTheSupportedTypes) {
  int checked = 0;
  for (const json::Value& c : list(corpus(), "cases")) {
    std::string name = str(c, "name"), src = str(c, "source"), type = str(c, "type");
    auto ours = Layout(src);
    // Three outcomes: what mermaid refuses we must refuse, a supported type we must lay out, and
    // any other type must fail with the message that names it as unsupported, not with some parse
    // error.
    if (c.Find("error")) {
      EXPECT_FALSE(ours) << name << ": mermaid refuses it (" << str(c, "error") << ")";
    } else if (supported(type)) {
      EXPECT_TRUE(ours) << name << ": " << (ours ? "" : ours.error().Message());
    } else {
      ASSERT_FALSE(ours) << name;
      EXPECT_TRUE(ours.error().Message().starts_with("unsupported diagram type: ")) << name << ": " << ours.error().Message();
    }
    checked++;
  }
  // A corpus that failed to load would run the loop zero times and pass, so a minimum number of
  // cases is required.
  EXPECT_GT(checked, 40);
}

TEST(Oracle, ReadsTheNodesEdgesAndMembersMermaidReads) {
  for (const json::Value& c : list(corpus(), "cases")) {
    if (!str(c, "type").starts_with("flowchart")) continue;
    std::string name = str(c, "name");
    auto chart = ParseFlowchart(str(c, "source"));
    ASSERT_TRUE(chart) << name;
    std::set<std::string> subgraphIDs;
    for (const Subgraph& g : chart->Subgraphs) subgraphIDs.insert(g.ID);
    std::map<std::string, std::tuple<std::string, std::string>> theirs, ours;
    for (const json::Value& n : list(c, "nodes")) {
      // mermaid keeps a record for a subgraph's name that an edge uses, but lays out no node
      // for it: the edge joins the subgraph.
      if (subgraphIDs.count(str(n, "id")) && !n.Find("x")) continue;
      // A node recorded without a shape is compared as a square.
      std::string shape = str(n, "shape");
      theirs[str(n, "id")] = {shown(str(n, "label")), shape.empty() ? "square" : shape};
    }
    for (const FlowNode& n : chart->Nodes) ours[n.ID] = {shown(n.Text.Text), shapeName(n.Kind)};
    // Comparing whole maps checks ids, labels and shapes together and also catches nodes that only
    // one side has; the order of the nodes does not matter.
    EXPECT_EQ(ours, theirs) << name;

    // A multiset, because parallel edges can agree in every field: two equal A -> B edges must be
    // found twice, and a set would hide the loss of one.
    std::multiset<std::tuple<std::string, std::string, std::string, std::string, std::string, int64_t>> theirEdges, ourEdges;
    for (const json::Value& e : list(c, "edges")) {
      theirEdges.insert({str(e, "from"), str(e, "to"), shown(str(e, "label")), str(e, "type"), str(e, "stroke"),
                         int64_t(num(e, "length", 1))});
    }
    // A cluster index of zero or more means the edge ends at that subgraph, and it takes
    // precedence over the node index.
    auto end = [&](int32_t node, int32_t cluster) { return cluster >= 0 ? chart->Subgraphs[cluster].ID : chart->Nodes[node].ID; };
    for (const FlowEdge& e : chart->Edges) {
      ourEdges.insert({end(e.From, e.FromCluster), end(e.To, e.ToCluster), shown(e.Text.Text), edgeType(e), strokeName(e.Line),
                       e.Length});
    }
    EXPECT_EQ(ourEdges, theirEdges) << name;

    // Direct node members of each subgraph (mermaid lists nested subgraphs among them too).
    for (const json::Value& g : list(c, "subgraphs")) {
      std::set<std::string> want, got;
      for (const json::Value& m : list(g, "members")) {
        if (!subgraphIDs.count(std::string(m.Text()))) want.insert(std::string(m.Text()));
      }
      auto it = std::find_if(chart->Subgraphs.begin(), chart->Subgraphs.end(), [&](const Subgraph& s) { return s.ID == str(g, "id"); });
      // Has to stop the test here, since the iterator is dereferenced and turned into an index
      // below.
      ASSERT_NE(it, chart->Subgraphs.end()) << name << ": subgraph " << str(g, "id");
      for (const FlowNode& n : chart->Nodes) {
        // A node holds the index of the subgraph it sits in directly, so nodes of nested subgraphs
        // are not gathered here.
        if (n.Subgraph == int32_t(it - chart->Subgraphs.begin())) got.insert(n.ID);
      }
      EXPECT_EQ(got, want) << name << ": members of " << str(g, "id");
      EXPECT_EQ(shown(it->Title.Text), shown(str(g, "title"))) << name;
    }
  }
}

// Position along the flow: larger is further downstream.
double along(const base::PointD& p, Direction d) {
  // Y grows downwards, so TB and LR take the coordinate as it is, and the two reversed directions
  // negate it to keep "larger is downstream".
  switch (d) {
    case Direction::TB: return p.Y;
    case Direction::BT: return -p.Y;
    case Direction::LR: return p.X;
    case Direction::RL: return -p.X;
  }
  return 0;
}

// Counts crossing pairs of segments, not of edges, so two routes that cross twice add 2.
int crossings(const std::vector<std::pair<std::pair<int32_t, int32_t>, std::vector<base::PointD>>>& edges) {
  // A cross product whose sign tells on which side of the line through p and q the point r lies;
  // zero means on the line.
  auto side = [](base::PointD p, base::PointD q, base::PointD r) { return (q.X - p.X) * (r.Y - p.Y) - (q.Y - p.Y) * (r.X - p.X); };
  auto cross = [&](base::PointD a, base::PointD b, base::PointD c, base::PointD d) {
    // Segments cross when each has its ends strictly on opposite sides of the other. For
    // (0,0)-(2,2) and (0,2)-(2,0) the sides are 4 and -4, then -4 and 4, so both products are
    // negative. Touching or collinear segments give a zero and are not counted.
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
  };
  int count = 0;
  for (size_t i = 0; i < edges.size(); i++) {
    for (size_t j = i + 1; j < edges.size(); j++) {
      auto [a, b] = edges[i].first;
      auto [c, d] = edges[j].first;
      // Edges that share a node meet there anyway, so such pairs are left out.
      if (a == c || a == d || b == c || b == d) continue;
      const auto& A = edges[i].second;
      const auto& B = edges[j].second;
      for (size_t s = 1; s < A.size(); s++) {
        for (size_t t = 1; t < B.size(); t++) count += cross(A[s - 1], A[s], B[t - 1], B[t]);
      }
    }
  }
  return count;
}

TEST(Oracle, OrdersEdgeEndsAsMermaidAndCrossesAboutAsLittleAsDot) {
  int compared = 0, ourTotal = 0, dotTotal = 0, dagreTotal = 0;
  for (const json::Value& c : list(corpus(), "cases")) {
    if (!str(c, "type").starts_with("flowchart")) continue;
    std::string name = str(c, "name");
    auto chart = ParseFlowchart(str(c, "source"));
    auto diagram = LayoutFlowchart(*chart);
    ASSERT_TRUE(diagram) << name;
    testing::checkLayout(*chart, *diagram, name);  // nodes apart, routes off other nodes' boxes
    std::map<std::string, base::PointD> theirs;
    for (const json::Value& n : list(c, "nodes")) {
      // Nodes without a position are left out of the map, and the count checks further down then
      // skip their edges.
      if (n.Find("x")) theirs[str(n, "id")] = {num(n, "x", 0), num(n, "y", 0)};
    }
    std::vector<base::PointD> ours(chart->Nodes.size());
    std::vector<std::pair<std::pair<int32_t, int32_t>, std::vector<base::PointD>>> routes;
    for (const Item& it : diagram->Items) {
      // Source indexes chart->Nodes for a node item and chart->Edges for an edge item. Centres are
      // used so that differing box sizes do not shift the comparison.
      if (it.Kind == ItemKind::Node) ours[it.Source] = {it.Box.X + it.Box.W / 2, it.Box.Y + it.Box.H / 2};
      if (it.Kind == ItemKind::Edge) routes.push_back({{chart->Edges[it.Source].From, chart->Edges[it.Source].To}, it.Route});
    }
    // An edge inside a subgraph that has a direction follows it when no edge crosses the
    // border of that subgraph or of one inside it.
    auto inside = [&](int32_t s, int32_t k) {
      for (; s >= 0; s = chart->Subgraphs[s].Parent) {
        if (s == k) return true;
      }
      return false;
    };
    auto flow = [&](const FlowEdge& e) {
      Direction d = chart->Dir;
      for (size_t k = 0; k < chart->Subgraphs.size(); k++) {  // outer before inner
        if (!chart->Subgraphs[k].Dir || !inside(chart->Nodes[e.From].Subgraph, int32_t(k)) ||
            !inside(chart->Nodes[e.To].Subgraph, int32_t(k))) {
          continue;
        }
        bool linked = false;
        for (size_t j = 0; j < chart->Subgraphs.size(); j++) {
          if (!inside(int32_t(j), int32_t(k))) continue;
          for (const FlowEdge& f : chart->Edges) {
            // An edge with exactly one end in j crosses j's border. If k contains j, an edge from
            // a node in j to one directly in k sets this, and k's own direction is then ignored.
            linked |= inside(chart->Nodes[f.From].Subgraph, int32_t(j)) != inside(chart->Nodes[f.To].Subgraph, int32_t(j));
          }
        }
        // Each later match overwrites the earlier one, so the innermost subgraph that qualifies
        // decides; this rests on outer subgraphs coming first in the list.
        if (!linked) d = *chart->Subgraphs[k].Dir;
      }
      return d;
    };
    for (const FlowEdge& e : chart->Edges) {
      const std::string& from = chart->Nodes[e.From].ID;
      const std::string& to = chart->Nodes[e.To].ID;
      // A self-loop has no direction to compare.
      if (e.From == e.To || !theirs.count(from) || !theirs.count(to)) continue;
      Direction dir = flow(e);
      double t = along(theirs[to], dir) - along(theirs[from], dir);
      if (std::abs(t) < 1) continue;  // the same rank in mermaid's layout
      double o = along(ours[e.To], dir) - along(ours[e.From], dir);
      // Only the sign is compared, as the two layouts need not agree on distances.
      EXPECT_EQ(t > 0, o > 0) << name << ": " << from << " -> " << to;
      compared++;
    }
    int mine = crossings(routes);
    int dot = int(num(c, "dotCrossings", 0));
    // Allows a tenth more than dot plus one: 1 crossing where dot has none, 12 where dot has 10.
    // Dagre's count is only reported, not enforced.
    EXPECT_LE(mine, 1.1 * dot + 1) << name << ": dot crosses " << dot << ", dagre " << num(c, "dagreCrossings", 0);
    ourTotal += mine;
    dotTotal += dot;
    dagreTotal += int(num(c, "dagreCrossings", 0));
  }
  EXPECT_GT(compared, 300);
  std::printf("%d edges compared; crossings over the corpus: ours %d, dot %d, dagre %d\n", compared, ourTotal, dotTotal,
              dagreTotal);
}

}  // namespace
}  // namespace vexo::mermaid

namespace vexo::mermaid {
namespace {

// Undoes wrapping, so that a label broken over several lines compares equal to mermaid's unbroken
// text.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += (s.empty() ? "" : " ") + l;
  return s;
}

TEST(Oracle, PieSlicesAsMermaidCutsThem) {
  int pies = 0;
  for (const json::Value& c : list(corpus(), "cases")) {
    if (str(c, "type") != "pie") continue;
    std::string name = str(c, "name");
    auto d = Layout(str(c, "source"));
    ASSERT_TRUE(d) << name;
    std::vector<const Item*> slices;
    for (const Item& it : d->Items) {
      if (it.Kind == ItemKind::Slice) slices.push_back(&it);
    }
    const auto& theirs = list(c, "slices");
    // Slices are matched by position, so a differing count must stop the test before the loop
    // indexes both lists.
    ASSERT_EQ(slices.size(), theirs.size()) << name;
    for (size_t k = 0; k < slices.size(); k++) {
      double start = num(theirs[k], "start", 0), end = num(theirs[k], "end", 0);
      // Adding 360 handles a slice that passes zero: from 350 to 20 gives 390 - 360 = 30.
      double sweep = std::fmod(end - start + 360, 360);
      // A slice that fills the whole pie starts and ends at the same angle, so 0 to 360 comes out
      // as 0 and is put back to 360.
      if (sweep < 1e-9) sweep = 360;
      // Our start may be negative, so it is brought into the corpus's range first: -90 becomes
      // 270.
      EXPECT_NEAR(std::fmod(slices[k]->StartAngle + 360, 360), start, 0.1) << name << " slice " << k;
      EXPECT_NEAR(slices[k]->Sweep, sweep, 0.1) << name << " slice " << k;
    }
    pies++;
  }
  EXPECT_GE(pies, 2);
}

// mermaid's message types: the line and the end they draw.
std::pair<LineKind, EdgeEnd> messageLook(int64_t type) {
  switch (type) {
    case 0: return {LineKind::Solid, EdgeEnd::Arrow};
    case 1: return {LineKind::Dotted, EdgeEnd::Arrow};
    case 3: return {LineKind::Solid, EdgeEnd::Cross};
    case 4: return {LineKind::Dotted, EdgeEnd::Cross};
    case 5: return {LineKind::Solid, EdgeEnd::None};
    case 6: return {LineKind::Dotted, EdgeEnd::None};
    case 24: return {LineKind::Solid, EdgeEnd::Open};
    case 25: return {LineKind::Dotted, EdgeEnd::Open};
    default: return {LineKind::Solid, EdgeEnd::None};
  }
}

TEST(Oracle, SequencesKeepMermaidsParticipantsMessagesAndBlocks) {
  int sequences = 0;
  for (const json::Value& c : list(corpus(), "cases")) {
    if (str(c, "type") != "sequence") continue;
    std::string name = str(c, "name");
    auto d = Layout(str(c, "source"));
    ASSERT_TRUE(d) << name;
    // Participants left to right (the top row), messages, notes and blocks top to bottom.
    std::vector<const Item*> top, messages, blocks;
    int notes = 0;
    double firstY = 1e300;
    for (const Item& it : d->Items) {
      // The topmost row has to be known before the second pass can pick its boxes; participant
      // boxes at any other height are left out of the names.
      if (it.Kind == ItemKind::Participant) firstY = std::min(firstY, it.Box.Y);
    }
    for (const Item& it : d->Items) {
      if (it.Kind == ItemKind::Participant && it.Box.Y == firstY) top.push_back(&it);
      if (it.Kind == ItemKind::Message) messages.push_back(&it);
      if (it.Kind == ItemKind::Block) blocks.push_back(&it);
      notes += it.Kind == ItemKind::Note;
    }
    std::sort(top.begin(), top.end(), [](const Item* a, const Item* b) { return a->Box.X < b->Box.X; });
    std::sort(messages.begin(), messages.end(), [](const Item* a, const Item* b) { return a->Route[0].Y < b->Route[0].Y; });
    // By top edge, so a block that encloses another and begins above it comes first, as it does in
    // mermaid's message list.
    std::sort(blocks.begin(), blocks.end(), [](const Item* a, const Item* b) { return a->Box.Y < b->Box.Y; });
    std::vector<std::string> ourNames, theirNames;
    for (const Item* p : top) ourNames.push_back(joined(p->Lines));
    std::map<std::string, std::string> labelOf;
    for (const json::Value& p : list(c, "participants")) {
      theirNames.push_back(str(p, "label"));
      // Messages in the corpus name participants by id, while our items carry only the shown
      // label, so ids are translated before comparing.
      labelOf[str(p, "id")] = str(p, "label");
    }
    EXPECT_EQ(ourNames, theirNames) << name;
    // The participant whose centre is nearest to x.
    auto at = [&](double x) {
      const Item* best = top.front();
      for (const Item* p : top) {
        // Sender and receiver are recovered from where the arrow is drawn: with centres at 50 and
        // 200, a route ending at 195 belongs to the second. On a tie the one further left stays.
        if (std::abs(p->Box.X + p->Box.W / 2 - x) < std::abs(best->Box.X + best->Box.W / 2 - x)) best = p;
      }
      return joined(best->Lines);
    };
    std::vector<std::tuple<std::string, std::string, std::string, int, int>> ours, theirs;
    for (const Item* m : messages) {
      ours.emplace_back(at(m->Route.front().X), at(m->Route.back().X), joined(m->Lines), int(m->Line), int(m->End));
    }
    std::vector<std::pair<std::string, std::string>> ourBlocks, theirBlocks;
    for (const Item* b : blocks) ourBlocks.emplace_back(b->Keyword, joined(b->Lines));
    int theirNotes = 0;
    // Message types that open a block, with the keyword our block item should carry.
    static const std::map<int64_t, std::string> starts = {{10, "loop"}, {12, "alt"}, {15, "opt"}, {19, "par"}};
    for (const json::Value& m : list(c, "messages")) {
      auto type = int64_t(num(m, "type", -1));
      if (type == 2) {
        theirNotes++;
      } else if (starts.count(type)) {
        theirBlocks.emplace_back(starts.at(type), str(m, "text"));
      } else if (type <= 6 || type == 24 || type == 25) {  // the rest: block ends, activations
        auto [line, end] = messageLook(type);
        theirs.emplace_back(labelOf[str(m, "from")], labelOf[str(m, "to")], str(m, "text"), int(line), int(end));
      }
    }
    // Two empty lists would compare equal below, so each sequence must yield at least one message.
    EXPECT_FALSE(theirs.empty()) << name;
    EXPECT_EQ(ours, theirs) << name;
    EXPECT_EQ(ourBlocks, theirBlocks) << name;
    EXPECT_EQ(notes, theirNotes) << name;
    sequences++;
  }
  EXPECT_GE(sequences, 2);
}

}  // namespace
}  // namespace vexo::mermaid
