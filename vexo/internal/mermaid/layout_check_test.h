// What every flowchart layout promises, checked by the package's tests on any chart.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "vexo/internal/mermaid/layout.h"

namespace vexo::mermaid::testing {

using base::PointD;
using base::RectD;

// Whether the open interiors of two boxes meet (touching edges do not count).
inline bool overlaps(const RectD& a, const RectD& b, double slack = 0.01) {
  return a.X + slack < b.Right() && b.X + slack < a.Right() && a.Y + slack < b.Bottom() && b.Y + slack < a.Bottom();
}

// Whether the segment p-q passes through the interior of box r (Liang-Barsky clipping).
inline bool crossesBox(PointD p, PointD q, const RectD& r, double shrink = 0.5) {
  double x0 = r.X + shrink, x1 = r.Right() - shrink, y0 = r.Y + shrink, y1 = r.Bottom() - shrink;
  if (x0 >= x1 || y0 >= y1) return false;
  double t0 = 0, t1 = 1, dx = q.X - p.X, dy = q.Y - p.Y;
  auto clip = [&](double den, double num) {
    if (den == 0) return num <= 0;
    double t = num / den;
    if (den > 0) {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    } else {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    }
    return true;
  };
  if (!clip(-dx, p.X - x0) || !clip(dx, x1 - p.X) || !clip(-dy, p.Y - y0) || !clip(dy, y1 - p.Y)) return false;
  return t0 < t1;
}

// The layout's promises, checked on any chart: nodes apart, labels off nodes, routes off other
// nodes' boxes, clusters around exactly their own nodes, everything inside the diagram.
inline void checkLayout(const Flowchart& chart, const Diagram& d, std::string_view what) {
  std::vector<RectD> node(chart.Nodes.size());
  std::vector<const Item*> edges, clusters;
  for (const Item& it : d.Items) {
    EXPECT_GE(it.Box.X, -0.01) << what;
    EXPECT_GE(it.Box.Y, -0.01) << what;
    EXPECT_LE(it.Box.Right(), d.Width + 0.01) << what << " item " << int(it.Kind) << " " << it.Source;
    EXPECT_LE(it.Box.Bottom(), d.Height + 0.01) << what;
    if (it.Kind == ItemKind::Node) node[it.Source] = it.Box;
    if (it.Kind == ItemKind::Edge) edges.push_back(&it);
    if (it.Kind == ItemKind::Cluster) clusters.push_back(&it);
  }
  for (size_t i = 0; i < node.size(); i++) {
    for (size_t j = i + 1; j < node.size(); j++) {
      EXPECT_FALSE(overlaps(node[i], node[j])) << what << ": nodes " << chart.Nodes[i].ID << " and " << chart.Nodes[j].ID;
    }
  }
  for (const Item* e : edges) {
    const FlowEdge& fe = chart.Edges[e->Source];
    ASSERT_GE(e->Route.size(), 2u) << what;
    // Every segment has a length, so each end has a direction for its marker.
    for (size_t s = 1; s < e->Route.size(); s++) {
      EXPECT_GT(std::hypot(e->Route[s].X - e->Route[s - 1].X, e->Route[s].Y - e->Route[s - 1].Y), 1e-6)
          << what << ": edge " << e->Source << " has a zero-length segment " << s;
    }
    for (size_t k = 0; k < node.size(); k++) {
      if (!e->Lines.empty()) {
        EXPECT_FALSE(overlaps(e->Box, node[k])) << what << ": label of edge " << e->Source << " on " << chart.Nodes[k].ID;
      }
      if (int32_t(k) == fe.From || int32_t(k) == fe.To) continue;
      for (size_t s = 1; s < e->Route.size(); s++) {
        EXPECT_FALSE(crossesBox(e->Route[s - 1], e->Route[s], node[k]))
            << what << ": edge " << chart.Nodes[fe.From].ID << ">" << chart.Nodes[fe.To].ID << " through "
            << chart.Nodes[k].ID;
      }
    }
  }
  bool vertical = chart.Dir == Direction::TB || chart.Dir == Direction::BT;
  for (const Item* c : clusters) {
    const RectD& t = c->LabelBox;
    if (vertical) {
      EXPECT_TRUE(c->Box.X <= t.X + 0.01 && t.Right() <= c->Box.Right() + 0.01) << what << ": title of " << c->Source;
    }
    for (size_t k = 0; k < node.size(); k++) {
      if (vertical) {
        EXPECT_FALSE(overlaps(t, node[k])) << what << ": title of " << c->Source << " on " << chart.Nodes[k].ID;
      }
      bool member = false;
      for (int32_t s = chart.Nodes[k].Subgraph; s >= 0 && !member; s = chart.Subgraphs[s].Parent) member = s == c->Source;
      if (member) {
        EXPECT_TRUE(c->Box.X <= node[k].X && node[k].Right() <= c->Box.Right() && c->Box.Y <= node[k].Y &&
                    node[k].Bottom() <= c->Box.Bottom())
            << what << ": " << chart.Nodes[k].ID << " outside subgraph " << chart.Subgraphs[c->Source].ID;
      } else {
        EXPECT_FALSE(overlaps(c->Box, node[k])) << what << ": " << chart.Nodes[k].ID << " inside subgraph "
                                                << chart.Subgraphs[c->Source].ID;
      }
    }
  }
}

}  // namespace vexo::mermaid::testing
