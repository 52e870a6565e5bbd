// The layered layout of a flowchart, phase by phase:
//   1. vertices for nodes (sized by their wrapped labels), arcs for edges; self loops aside
//   2. cycles broken, ranks by network simplex (an edge with a label spans two ranks)
//   3. long arcs split by dummies, the middle one of a labelled edge carrying its label
//   4. cluster borders on every rank a subgraph spans
//   5. layers ordered, x by Brandes and Köpf, y by rank rows
//   6. routes through the dummies, crossing rank rows only vertically
//   7. the top-to-bottom frame turned to the chart's direction, title and padding added
#include <algorithm>
#include <cmath>
#include <optional>

#include "vexo/base/utf8.h"
#include "vexo/internal/mermaid/internal.h"
#include "vexo/internal/mermaid/layout.h"

namespace vexo::mermaid {

namespace {

using detail::Arc;
using detail::LayerGraph;
using detail::Vertex;
using detail::VertexKind;

constexpr int64_t kMaxSegments = 200'000;  // dummies and border vertices together

using detail::estimateText;
using detail::textBlock;

struct layoutState {
  const Flowchart& Chart;
  const LayoutOptions& Opt;
  Measurer Measure;
  double LineH = 0;
  bool Horizontal = false;
};

textBlock block(const layoutState& st, const Label& l) {
  return detail::measureText(l.Text, st.Opt.LabelWidth, st.Opt.FontSize, st.LineH, st.Measure);
}

// Drops the points of a route that lie on the point before them (within rounding), so no
// segment has zero length and each end keeps the direction it is approached from.
void dropZeroSegments(std::vector<base::PointD>& route) {
  if (route.size() < 3) return;
  constexpr double kSame = 1e-6;  // diagram units: far below a pixel at any zoom shown
  std::vector<base::PointD> kept{route.front()};
  for (size_t i = 1; i < route.size(); i++) {
    base::PointD p = route[i];
    if (std::hypot(p.X - kept.back().X, p.Y - kept.back().Y) > kSame) {
      kept.push_back(p);
    } else if (i + 1 == route.size()) {
      kept.back() = p;  // the route still ends exactly where it did
    }
  }
  if (kept.size() >= 2) route = std::move(kept);
}

// A route that ends (or starts) inside a box, cut where it first enters it (or last leaves
// it), so an edge to a subgraph stops at its border. Unchanged when it never crosses the border.
void clipAtBorder(std::vector<base::PointD>& route, const base::RectD& box, bool atEnd) {
  auto in = [&](base::PointD p) { return p.X >= box.X && p.X <= box.Right() && p.Y >= box.Y && p.Y <= box.Bottom(); };
  // Where the segment from an outside point a to an inside point b meets the border.
  auto border = [&](base::PointD a, base::PointD b) {
    double t = 0, dx = b.X - a.X, dy = b.Y - a.Y;
    auto enter = [&](double den, double num) {
      if (den < 0) t = std::max(t, num / den);
    };
    enter(-dx, a.X - box.X), enter(dx, box.Right() - a.X), enter(-dy, a.Y - box.Y), enter(dy, box.Bottom() - a.Y);
    return base::PointD{a.X + dx * t, a.Y + dy * t};
  };
  if (atEnd) {
    for (size_t i = 0; i + 1 < route.size(); i++) {
      if (!in(route[i]) && in(route[i + 1])) {
        base::PointD q = border(route[i], route[i + 1]);
        route.resize(i + 1);
        route.push_back(q);
        return;
      }
    }
  } else {
    for (size_t i = route.size() - 1; i > 0; i--) {
      if (in(route[i - 1]) && !in(route[i])) {
        base::PointD q = border(route[i], route[i - 1]);
        route.erase(route.begin(), route.begin() + ptrdiff_t(i));
        route.insert(route.begin(), q);
        return;
      }
    }
  }
}

int32_t commonCluster(const std::vector<int32_t>& parent, const std::vector<int32_t>& depth, int32_t a, int32_t b) {
  while (a != b) {
    if (a < 0 || b < 0) return -1;
    if (depth[a] >= depth[b]) {
      a = parent[a];
    } else {
      b = parent[b];
    }
  }
  return a;
}

// The layered layout of one chart. A node with a fixed size is a placeholder: a subgraph laid
// out on its own, drawn in its place afterwards.
base::Result<Diagram> layoutLayers(const Flowchart& chart, const LayoutOptions& opt,
                                   const std::vector<std::optional<base::SizeD>>& fixed) {
  layoutState st{chart, opt, opt.Measure ? opt.Measure : Measurer(estimateText)};
  st.LineH = st.Measure("Mg", opt.FontSize).H;
  st.Horizontal = chart.Dir == Direction::LR || chart.Dir == Direction::RL;
  const double fs = opt.FontSize;
  const double pad = opt.Padding.value_or(8);
  const double clusterPad = fs / 2;
  const double loopReach = fs * 1.5;
  auto frame = [&](base::SizeD s) { return st.Horizontal ? base::SizeD{s.H, s.W} : s; };

  LayerGraph g;
  size_t nClusters = chart.Subgraphs.size();
  std::vector<int32_t> depth(nClusters, 0);
  std::vector<textBlock> clusterTitle(nClusters);
  for (size_t k = 0; k < nClusters; k++) {
    g.ClusterParent.push_back(chart.Subgraphs[k].Parent);
    if (chart.Subgraphs[k].Parent >= 0) depth[k] = depth[chart.Subgraphs[k].Parent] + 1;
    clusterTitle[k] = block(st, chart.Subgraphs[k].Title);
  }

  // 1. Vertices and arcs.
  std::vector<textBlock> nodeText(chart.Nodes.size());
  std::vector<base::SizeD> nodeSize(chart.Nodes.size());
  std::vector<double> loopWidth(chart.Nodes.size(), 0), loopHeight(chart.Nodes.size(), 0);
  std::vector<textBlock> edgeText(chart.Edges.size());
  bool labelled = false;
  for (size_t e = 0; e < chart.Edges.size(); e++) {
    edgeText[e] = block(st, chart.Edges[e].Text);
    labelled |= !edgeText[e].Lines.empty();
    const FlowEdge& fe = chart.Edges[e];
    if (fe.From == fe.To) {
      double label = edgeText[e].Lines.empty() ? 0 : frame(edgeText[e].Size).W + fs / 4;
      loopWidth[fe.From] = std::max(loopWidth[fe.From], loopReach + label);
      if (!edgeText[e].Lines.empty()) loopHeight[fe.From] = std::max(loopHeight[fe.From], frame(edgeText[e].Size).H);
    }
  }
  for (size_t i = 0; i < chart.Nodes.size(); i++) {
    nodeText[i] = block(st, chart.Nodes[i].Text);
    nodeSize[i] = fixed[i] ? *fixed[i] : ShapeSize(chart.Nodes[i].Kind, nodeText[i].Size, fs);
    base::SizeD f = frame(nodeSize[i]);
    g.V.push_back(Vertex{VertexKind::Real, f.W + 2 * loopWidth[i], std::max(f.H, loopHeight[i]), chart.Nodes[i].Subgraph});
  }
  // An empty subgraph still gets a box: a blank vertex holds its place.
  {
    std::vector<bool> used(nClusters, false);
    for (const FlowNode& n : chart.Nodes) {
      for (int32_t k = n.Subgraph; k >= 0; k = chart.Subgraphs[k].Parent) used[k] = true;
    }
    for (size_t k = 0; k < nClusters; k++) {
      if (used[k]) continue;
      bool hasChild = false;
      for (size_t j = 0; j < nClusters; j++) hasChild |= chart.Subgraphs[j].Parent == int32_t(k) && used[j];
      if (!hasChild) {
        g.V.push_back(Vertex{VertexKind::Dummy, st.LineH, st.LineH, int32_t(k)});
        for (int32_t j = int32_t(k); j >= 0; j = chart.Subgraphs[j].Parent) used[j] = true;
      }
    }
  }
  std::vector<int32_t> arcEdge;
  for (size_t e = 0; e < chart.Edges.size(); e++) {
    const FlowEdge& fe = chart.Edges[e];
    if (fe.From == fe.To) continue;
    g.A.push_back(Arc{fe.From, fe.To, fe.Length * (labelled ? 2 : 1), 1});
    arcEdge.push_back(int32_t(e));
  }

  // 2. Ranks.
  detail::Work work{opt.MaxWork};
  std::vector<bool> reversed = detail::BreakCycles(g);
  detail::RankBySimplex(g, work);

  // 3. Long arcs split; 4. cluster borders. Both counted first, so a hostile chart fails
  // before it allocates.
  int64_t segments = 0;
  for (const Arc& a : g.A) segments += g.V[a.To].Rank - g.V[a.From].Rank - 1;
  std::vector<int32_t> lo(nClusters, INT32_MAX), hi(nClusters, INT32_MIN);
  auto spanCluster = [&](int32_t k, int32_t r) {
    for (; k >= 0; k = g.ClusterParent[k]) lo[k] = std::min(lo[k], r), hi[k] = std::max(hi[k], r);
  };
  for (const Vertex& v : g.V) spanCluster(v.Cluster, v.Rank);
  for (size_t k = 0; k < nClusters; k++) {
    if (lo[k] <= hi[k]) segments += 2 * int64_t(hi[k] - lo[k] + 1);
  }
  if (segments > kMaxSegments) {
    return base::Fail(base::Errorf("diagram too large to lay out: {} edge segments and cluster sides, at most {}",
                                   segments, kMaxSegments));
  }
  std::vector<std::vector<int32_t>> chain(chart.Edges.size());
  std::vector<int32_t> labelVertex(chart.Edges.size(), -1);
  std::vector<Arc> unit;
  for (size_t a = 0; a < g.A.size(); a++) {
    Arc arc = g.A[a];
    int32_t e = arcEdge[a];
    int32_t r0 = g.V[arc.From].Rank, r1 = g.V[arc.To].Rank;
    int32_t cluster = commonCluster(g.ClusterParent, depth, g.V[arc.From].Cluster, g.V[arc.To].Cluster);
    int32_t labelRank = edgeText[e].Lines.empty() ? -1 : (r0 + r1 + 1) / 2;
    std::vector<int32_t>& c = chain[e];
    c.push_back(arc.From);
    for (int32_t r = r0 + 1; r < r1; r++) {
      Vertex d{VertexKind::Dummy, 0, 0, cluster, r};
      if (r == labelRank) {
        base::SizeD f = frame(edgeText[e].Size);
        d = Vertex{VertexKind::Label, f.W, f.H, cluster, r};
        labelVertex[e] = int32_t(g.V.size());
      }
      c.push_back(int32_t(g.V.size()));
      g.V.push_back(d);
    }
    c.push_back(arc.To);
    for (size_t i = 1; i < c.size(); i++) unit.push_back(Arc{c[i - 1], c[i], 1, 1});
  }
  g.A = std::move(unit);
  for (size_t k = 0; k < nClusters; k++) {
    for (int32_t r = lo[k]; r <= hi[k]; r++) {
      g.V.push_back(Vertex{VertexKind::LeftBorder, 0, 0, int32_t(k), r});
      g.V.push_back(Vertex{VertexKind::RightBorder, 0, 0, int32_t(k), r});
    }
  }

  // 5. Order and coordinates.
  detail::OrderLayers(g, opt.MaxSweeps, work);
  detail::Gaps gaps;
  gaps.Node = opt.NodeSpacing;
  gaps.Pad = clusterPad;
  for (size_t k = 0; k < nClusters; k++) {
    gaps.PadLeft.push_back(clusterPad + (st.Horizontal ? clusterTitle[k].Size.H + clusterPad / 2 : 0));
    // Top to bottom, the title runs along the ranks: the box is at least as wide.
    gaps.MinWidth.push_back(st.Horizontal ? 0 : clusterTitle[k].Size.W + 2 * clusterPad);
  }
  detail::PlaceX(g, gaps, work);

  size_t ranks = g.Layers.size();
  std::vector<double> rowH(ranks, 0), rowTop(ranks, 0);
  for (const Vertex& v : g.V) rowH[v.Rank] = std::max(rowH[v.Rank], v.H);
  // Room above a rank for clusters that start there, below for those that end; a vertical
  // chart's titles go on the side that ends up on top.
  auto clusterTitleRoom = [&](size_t k) { return st.Horizontal ? 0 : clusterTitle[k].Size.H + clusterPad / 2; };
  bool titlesBelow = chart.Dir == Direction::BT;
  auto above = [&](size_t k) { return clusterPad + (titlesBelow ? 0 : clusterTitleRoom(k)); };
  auto below = [&](size_t k) { return clusterPad + (titlesBelow ? clusterTitleRoom(k) : 0); };
  std::vector<double> roomAbove(ranks + 1, 0), roomBelow(ranks + 1, 0);
  for (size_t k = 0; k < nClusters; k++) {
    if (lo[k] > hi[k]) continue;
    roomAbove[lo[k]] += above(k);
    roomBelow[hi[k]] += below(k);
  }
  double rankGap = labelled ? opt.RankSpacing / 2 : opt.RankSpacing;
  double y = roomAbove.empty() ? 0 : roomAbove[0];
  for (size_t r = 0; r < ranks; r++) {
    rowTop[r] = y;
    y += rowH[r] + roomBelow[r] + (r + 1 < ranks ? rankGap + roomAbove[r + 1] : 0);
  }
  double frameH = y;
  for (Vertex& v : g.V) v.Y = rowTop[v.Rank] + rowH[v.Rank] / 2;
  double frameW = 0;
  for (const Vertex& v : g.V) frameW = std::max(frameW, v.X + v.W / 2);

  // Cluster boxes in the frame: sides from the borders, top and bottom from the rows with the
  // room of the clusters nested inside that start or end on the same rank.
  std::vector<base::RectD> clusterBox(nClusters);
  {
    std::vector<double> left(nClusters, 0), right(nClusters, 0);
    for (const Vertex& v : g.V) {
      if (v.Kind == VertexKind::LeftBorder) left[v.Cluster] = v.X;
      if (v.Kind == VertexKind::RightBorder) right[v.Cluster] = v.X;
    }
    for (size_t k = 0; k < nClusters; k++) {
      if (lo[k] > hi[k]) continue;
      double top = rowTop[lo[k]], bottom = rowTop[hi[k]] + rowH[hi[k]];
      for (size_t j = 0; j < nClusters; j++) {
        bool inside = false;
        for (int32_t p = int32_t(j); p >= 0 && !inside; p = g.ClusterParent[p]) inside = p == int32_t(k);
        if (!inside) continue;
        if (lo[j] == lo[k]) top -= above(j);
        if (hi[j] == hi[k]) bottom += below(j);
      }
      clusterBox[k] = {left[k], top, right[k] - left[k], bottom - top};
    }
  }

  // 6. Routes in the frame.
  auto rowBottom = [&](int32_t r) { return rowTop[r] + rowH[r]; };
  std::vector<std::vector<base::PointD>> routes(chart.Edges.size());
  std::vector<int32_t> arcIndexOf(chart.Edges.size(), -1);
  for (size_t a = 0; a < arcEdge.size(); a++) arcIndexOf[arcEdge[a]] = int32_t(a);
  for (size_t e = 0; e < chart.Edges.size(); e++) {
    const FlowEdge& fe = chart.Edges[e];
    std::vector<base::PointD>& pts = routes[e];
    if (fe.From == fe.To) {
      const Vertex& v = g.V[fe.From];
      double side = v.X + (v.W - 2 * loopWidth[fe.From]) / 2;
      double q = frame(nodeSize[fe.From]).H / 4;
      pts = {{side, v.Y - q}, {side + loopReach, v.Y - q}, {side + loopReach, v.Y + q}, {side, v.Y + q}};
      continue;
    }
    const std::vector<int32_t>& c = chain[e];
    const Vertex& s = g.V[c.front()];
    const Vertex& t = g.V[c.back()];
    pts.push_back({s.X, s.Y + s.H / 2});
    pts.push_back({s.X, rowBottom(s.Rank)});
    for (size_t i = 1; i + 1 < c.size(); i++) {
      const Vertex& d = g.V[c[i]];
      pts.push_back({d.X, rowTop[d.Rank]});
      pts.push_back({d.X, rowBottom(d.Rank)});
    }
    pts.push_back({t.X, rowTop[t.Rank]});
    pts.push_back({t.X, t.Y - t.H / 2});
    // Drop repeated points and the middle of straight runs.
    std::vector<base::PointD> kept;
    for (const base::PointD& p : pts) {
      if (!kept.empty() && kept.back() == p) continue;
      if (kept.size() >= 2) {
        base::PointD a = kept[kept.size() - 2], b = kept.back();
        if ((a.X == b.X && b.X == p.X) || (a.Y == b.Y && b.Y == p.Y)) kept.pop_back();
      }
      kept.push_back(p);
    }
    pts = std::move(kept);
    if (reversed[arcIndexOf[e]]) std::reverse(pts.begin(), pts.end());
    if (fe.FromCluster >= 0 && lo[fe.FromCluster] <= hi[fe.FromCluster]) clipAtBorder(pts, clusterBox[fe.FromCluster], false);
    if (fe.ToCluster >= 0 && lo[fe.ToCluster] <= hi[fe.ToCluster]) clipAtBorder(pts, clusterBox[fe.ToCluster], true);
  }

  // 7. The chart's direction, title and padding.
  Diagram out;
  out.FontSize = fs;
  out.LineHeight = st.LineH;
  textBlock title;
  if (!chart.Title.empty()) title = block(st, Label{chart.Title});
  double titleRoom = title.Lines.empty() ? 0 : title.Size.H + fs / 2;
  double contentW = st.Horizontal ? frameH : frameW;
  double contentH = st.Horizontal ? frameW : frameH;
  double width = std::max(contentW, title.Size.W);
  double dx = pad + (width - contentW) / 2, dy = pad + titleRoom;
  auto point = [&](base::PointD p) -> base::PointD {
    switch (chart.Dir) {
      case Direction::TB: return {p.X + dx, p.Y + dy};
      case Direction::BT: return {p.X + dx, frameH - p.Y + dy};
      case Direction::LR: return {p.Y + dx, p.X + dy};
      case Direction::RL: return {frameH - p.Y + dx, p.X + dy};
    }
    return p;
  };
  auto centred = [&](base::PointD c, base::SizeD s) { return base::RectD{c.X - s.W / 2, c.Y - s.H / 2, s.W, s.H}; };
  auto rect = [&](const base::RectD& r) {
    base::PointD a = point({r.X, r.Y}), b = point({r.Right(), r.Bottom()});
    return base::RectD{std::min(a.X, b.X), std::min(a.Y, b.Y), std::abs(b.X - a.X), std::abs(b.Y - a.Y)};
  };
  detail::addTitle(out.Items, title, pad, width);
  std::vector<int32_t> byDepth;
  for (size_t k = 0; k < nClusters; k++) {
    if (lo[k] <= hi[k]) byDepth.push_back(int32_t(k));
  }
  std::stable_sort(byDepth.begin(), byDepth.end(), [&](int32_t a, int32_t b) { return depth[a] < depth[b]; });
  for (int32_t k : byDepth) {
    Item c{ItemKind::Cluster};
    c.Source = k;
    c.Box = rect(clusterBox[k]);
    c.Lines = clusterTitle[k].Lines;
    c.LabelBox = {c.Box.X + (c.Box.W - clusterTitle[k].Size.W) / 2, c.Box.Y + clusterPad / 2, clusterTitle[k].Size.W,
                  clusterTitle[k].Size.H};
    out.Items.push_back(std::move(c));
  }
  for (size_t e = 0; e < chart.Edges.size(); e++) {
    const FlowEdge& fe = chart.Edges[e];
    Item it{ItemKind::Edge};
    it.Source = int32_t(e);
    for (const base::PointD& p : routes[e]) it.Route.push_back(point(p));
    dropZeroSegments(it.Route);
    it.Line = fe.Line;
    it.Start = fe.Start;
    it.End = fe.End;
    it.Lines = edgeText[e].Lines;
    if (!it.Lines.empty()) {
      base::PointD at;
      if (labelVertex[e] >= 0) {
        at = point({g.V[labelVertex[e]].X, g.V[labelVertex[e]].Y});
      } else if (fe.From == fe.To) {
        base::PointD a = routes[e][1], b = routes[e][2];
        at = point({a.X + frame(edgeText[e].Size).W / 2 + fs / 4, (a.Y + b.Y) / 2});
      }
      it.Box = centred(at, edgeText[e].Size);
      it.LabelBox = it.Box;
    }
    out.Items.push_back(std::move(it));
  }
  for (size_t i = 0; i < chart.Nodes.size(); i++) {
    Item n{ItemKind::Node};
    n.Source = int32_t(i);
    n.NodeShape = chart.Nodes[i].Kind;
    base::PointD c = point({g.V[i].X, g.V[i].Y});
    n.Box = centred(c, nodeSize[i]);
    n.Lines = nodeText[i].Lines;
    n.LabelBox = centred(c, nodeText[i].Size);
    out.Items.push_back(std::move(n));
  }
  out.Width = width + 2 * pad;
  out.Height = contentH + titleRoom + 2 * pad;
  return out;
}

// A subgraph with a direction of its own keeps it when no edge crosses its border nor the
// border of any subgraph inside it (as mermaid draws it): it is laid out alone in its
// direction, and its parent places it as one node of that size. Only the outermost such
// subgraphs are taken here; the nested call takes the ones inside them.
base::Result<Diagram> layoutNested(const Flowchart& chart, const LayoutOptions& opt) {
  const size_t nSub = chart.Subgraphs.size(), nNodes = chart.Nodes.size();
  auto within = [&](int32_t k, int32_t outer) {
    for (; k >= 0; k = chart.Subgraphs[k].Parent) {
      if (k == outer) return true;
    }
    return false;
  };
  // crossed[k]: an edge crosses the border of k or of a subgraph inside it.
  std::vector<bool> crossed(nSub, false), any(nSub, false);
  for (const FlowEdge& e : chart.Edges) {
    int32_t a = chart.Nodes[e.From].Subgraph, b = chart.Nodes[e.To].Subgraph;
    for (int32_t k = a; k >= 0; k = chart.Subgraphs[k].Parent) {
      if (!within(b, k)) {
        for (int32_t j = k; j >= 0; j = chart.Subgraphs[j].Parent) crossed[j] = true;
      }
    }
    for (int32_t k = b; k >= 0; k = chart.Subgraphs[k].Parent) {
      if (!within(a, k)) {
        for (int32_t j = k; j >= 0; j = chart.Subgraphs[j].Parent) crossed[j] = true;
      }
    }
  }
  for (const FlowNode& n : chart.Nodes) {
    for (int32_t k = n.Subgraph; k >= 0; k = chart.Subgraphs[k].Parent) any[k] = true;
  }
  std::vector<bool> alone(nSub, false);
  for (size_t k = 0; k < nSub; k++) alone[k] = chart.Subgraphs[k].Dir && any[k] && !crossed[k];
  // Only outermost ones: clear those inside another.
  std::vector<int32_t> taken;
  for (size_t k = 0; k < nSub; k++) {
    int32_t p = chart.Subgraphs[k].Parent;
    bool inner = false;
    for (; p >= 0 && !inner; p = chart.Subgraphs[p].Parent) inner = alone[p];
    if (alone[k] && !inner) taken.push_back(int32_t(k));
  }
  std::vector<std::optional<base::SizeD>> none(nNodes);
  if (taken.empty()) return layoutLayers(chart, opt, none);

  // The outer chart keeps every node and subgraph outside the taken ones, and a placeholder in
  // each taken subgraph; the maps lead from its indices back to the chart's.
  Flowchart outer;
  outer.Dir = chart.Dir;
  outer.Title = chart.Title;
  std::vector<int32_t> nodeBack, edgeBack, subBack, subTo(nSub, -1), nodeTo(nNodes, -1);
  std::vector<int32_t> takenOf(nSub, -1);  // the taken subgraph a subgraph lies in
  for (int32_t k : taken) {
    for (size_t j = 0; j < nSub; j++) {
      if (int32_t(j) != k && within(int32_t(j), k)) takenOf[j] = k;
    }
  }
  for (size_t k = 0; k < nSub; k++) {
    if (takenOf[k] >= 0) continue;
    Subgraph g = chart.Subgraphs[k];
    g.Parent = g.Parent >= 0 ? subTo[g.Parent] : -1;
    subTo[k] = int32_t(outer.Subgraphs.size());
    subBack.push_back(int32_t(k));
    outer.Subgraphs.push_back(std::move(g));
  }
  auto takenHolding = [&](int32_t s) {
    for (int32_t k : taken) {
      if (within(s, k)) return k;
    }
    return -1;
  };
  for (size_t i = 0; i < nNodes; i++) {
    if (takenHolding(chart.Nodes[i].Subgraph) >= 0) continue;
    FlowNode n = chart.Nodes[i];
    n.Subgraph = n.Subgraph >= 0 ? subTo[n.Subgraph] : -1;
    nodeTo[i] = int32_t(outer.Nodes.size());
    nodeBack.push_back(int32_t(i));
    outer.Nodes.push_back(std::move(n));
  }
  for (size_t e = 0; e < chart.Edges.size(); e++) {
    const FlowEdge& fe = chart.Edges[e];
    if (nodeTo[fe.From] < 0) continue;  // inside a taken subgraph, so both ends are
    FlowEdge out = fe;
    out.From = nodeTo[fe.From];
    out.To = nodeTo[fe.To];
    out.FromCluster = fe.FromCluster >= 0 ? subTo[fe.FromCluster] : -1;
    out.ToCluster = fe.ToCluster >= 0 ? subTo[fe.ToCluster] : -1;
    edgeBack.push_back(int32_t(e));
    outer.Edges.push_back(std::move(out));
  }
  LayoutOptions innerOpt = opt;
  innerOpt.Padding = 0;
  std::vector<Diagram> inner;
  std::vector<std::vector<int32_t>> innerNodes, innerEdges, innerSubs;
  std::vector<std::optional<base::SizeD>> fixed(outer.Nodes.size());
  std::vector<int32_t> placeholderOf;  // outer node index of each taken subgraph's placeholder
  for (int32_t k : taken) {
    Flowchart sub;
    sub.Dir = *chart.Subgraphs[k].Dir;
    std::vector<int32_t> subIndex(nSub, -1), nodeIndex(nNodes, -1), nodes, edges, subs;
    for (size_t j = 0; j < nSub; j++) {
      if (int32_t(j) == k || !within(int32_t(j), k)) continue;
      Subgraph g = chart.Subgraphs[j];
      g.Parent = g.Parent == k ? -1 : subIndex[g.Parent];
      subIndex[j] = int32_t(sub.Subgraphs.size());
      subs.push_back(int32_t(j));
      sub.Subgraphs.push_back(std::move(g));
    }
    for (size_t i = 0; i < nNodes; i++) {
      if (!within(chart.Nodes[i].Subgraph, k)) continue;
      FlowNode n = chart.Nodes[i];
      n.Subgraph = n.Subgraph == k ? -1 : subIndex[n.Subgraph];
      nodeIndex[i] = int32_t(sub.Nodes.size());
      nodes.push_back(int32_t(i));
      sub.Nodes.push_back(std::move(n));
    }
    for (size_t e = 0; e < chart.Edges.size(); e++) {
      const FlowEdge& fe = chart.Edges[e];
      if (nodeIndex[fe.From] < 0) continue;
      FlowEdge out = fe;
      out.From = nodeIndex[fe.From];
      out.To = nodeIndex[fe.To];
      out.FromCluster = fe.FromCluster >= 0 ? subIndex[fe.FromCluster] : -1;
      out.ToCluster = fe.ToCluster >= 0 ? subIndex[fe.ToCluster] : -1;
      edges.push_back(int32_t(e));
      sub.Edges.push_back(std::move(out));
    }
    Diagram d = TRY(layoutNested(sub, innerOpt));
    placeholderOf.push_back(int32_t(outer.Nodes.size()));
    outer.Nodes.push_back(FlowNode{"", Label{}, Shape::Rect, subTo[k]});
    fixed.push_back(base::SizeD{d.Width, d.Height});
    inner.push_back(std::move(d));
    innerNodes.push_back(std::move(nodes));
    innerEdges.push_back(std::move(edges));
    innerSubs.push_back(std::move(subs));
  }
  Diagram laid = TRY(layoutLayers(outer, opt, fixed));

  // The outer layout's items with the chart's indices, each placeholder replaced by its
  // subgraph's items moved into its box; kept in the order titles, clusters (outer first),
  // edges, nodes.
  std::vector<Item> titles, clusters, edges, nodes;
  auto sort = [&](Item it, const std::vector<int32_t>& nodeMap, const std::vector<int32_t>& edgeMap,
                  const std::vector<int32_t>& subMap) {
    switch (it.Kind) {
      case ItemKind::Title: titles.push_back(std::move(it)); break;
      case ItemKind::Cluster: it.Source = subMap[it.Source], clusters.push_back(std::move(it)); break;
      case ItemKind::Edge: it.Source = edgeMap[it.Source], edges.push_back(std::move(it)); break;
      default: it.Source = nodeMap[it.Source], nodes.push_back(std::move(it)); break;
    }
  };
  for (Item& it : laid.Items) {
    if (it.Kind == ItemKind::Node && it.Source >= int32_t(nodeBack.size())) {
      size_t t = size_t(it.Source - int32_t(nodeBack.size()));
      double dx = it.Box.X, dy = it.Box.Y;
      for (Item in : inner[t].Items) {
        auto shift = [&](base::RectD& r) { r.X += dx, r.Y += dy; };
        shift(in.Box);
        shift(in.LabelBox);
        for (base::PointD& p : in.Route) p.X += dx, p.Y += dy;
        dropZeroSegments(in.Route);
        for (Divider& dv : in.Dividers) dv.Y += dy, shift(dv.LabelBox);
        sort(std::move(in), innerNodes[t], innerEdges[t], innerSubs[t]);
      }
      continue;
    }
    sort(std::move(it), nodeBack, edgeBack, subBack);
  }
  std::vector<int32_t> depth(nSub, 0);
  for (size_t k = 0; k < nSub; k++) {
    for (int32_t p = chart.Subgraphs[k].Parent; p >= 0; p = chart.Subgraphs[p].Parent) depth[k]++;
  }
  std::stable_sort(clusters.begin(), clusters.end(),
                   [&](const Item& a, const Item& b) { return depth[a.Source] < depth[b.Source]; });
  laid.Items.clear();
  for (auto* part : {&titles, &clusters, &edges, &nodes}) {
    for (Item& it : *part) laid.Items.push_back(std::move(it));
  }
  return laid;
}

}  // namespace

base::Result<Diagram> LayoutFlowchart(const Flowchart& chart, const LayoutOptions& opt) {
  return layoutNested(chart, opt);
}

base::Result<Diagram> Layout(std::string_view source, const LayoutOptions& options) {
  std::string_view type = detail::diagramType(source);
  if (type == "sequenceDiagram") return LayoutSequence(source, options);
  if (type == "pie") return LayoutPie(source, options);
  Flowchart chart = TRY(ParseFlowchart(source, options.Limits));
  return LayoutFlowchart(chart, options);
}

}  // namespace vexo::mermaid
