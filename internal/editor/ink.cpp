// Ink nodes (the eraser's batch replacement, hit testing, scaling) and canvas spaces.
#include "internal/editor/ink.h"

#include <algorithm>
#include <cmath>

#include "internal/editor/editor.h"

namespace plenith::editor {

namespace detail {

// Projects p onto the line through a and b and clamps the projection to the segment. For (0,
// 0)–(10, 0) and p = (13, 4), t is 1.3, clamped to 1, so q is (10, 0) and the distance is 5.
double lineDistance(Vec a, Vec b, Vec p) {
  Vec d = b.Sub(a);
  double dd = d.X * d.X + d.Y * d.Y;
  // Equal ends would divide by zero below; the segment is then a point.
  if (dd == 0) return std::hypot(p.X - a.X, p.Y - a.Y);
  Vec ap = p.Sub(a);
  double t = std::clamp((ap.X * d.X + ap.Y * d.Y) / dd, 0.0, 1.0);
  Vec q = a.Add(d.Mul(t));
  return std::hypot(p.X - q.X, p.Y - q.Y);
}

}  // namespace detail

bool NearPath(const std::vector<float>& pts, Vec p, double r) {
  if (pts.size() == 2) return std::hypot(p.X - pts[0], p.Y - pts[1]) <= r;
  if (pts.size() < 4) return false;
  // i + 3 keeps the last read in range: five numbers give one segment and the fifth is never read.
  for (size_t i = 0; i + 3 < pts.size(); i += 2) {
    if (detail::lineDistance({pts[i], pts[i + 1]}, {pts[i + 2], pts[i + 3]}, p) <= r) {
      return true;
    }
  }
  return false;
}

void Editor::ReplaceInkNodes(const std::map<doc::ID, std::shared_ptr<doc::Node>>& nodes) {
  ++revision_;
  if (nodes.empty()) return;
  step([&] {
    // Null records are removed through the document first, so that connections to them go too; the
    // rebuild below only touches the node list.
    for (const auto& [id, n] : nodes) {
      if (!n) Doc->Remove(id);
    }
    Doc->Nodes = detail::replaceItems(Doc->Nodes, nodes);
    ClearScope();
  });
  dropMissing();
}

// Moves only the edges the handle names and scales the stroke with the box. Points are relative to
// the box's corner, so they are scaled and never shifted.
void Editor::resizeInk(doc::Node& n, Handle handle, const editor::Box& b, Vec q) {
  double l = b.X, t = b.Y, r = b.Right(), bt = b.Bottom();
  bool left = handle == HandleTopLeft || handle == HandleBottomLeft || handle == HandleLeft;
  bool top = handle == HandleTopLeft || handle == HandleTop || handle == HandleTopRight;
  bool right = handle == HandleTopRight || handle == HandleRight || handle == HandleBottomRight;
  bool bottom =
      handle == HandleBottomRight || handle == HandleBottom || handle == HandleBottomLeft;
  // The opposite edge stays put and the box keeps at least 80 by 60: with r = 200, dragging left
  // to 250 gives l = 120.
  if (left) l = std::min(q.X, r - 80);
  if (top) t = std::min(q.Y, bt - 60);
  if (right) r = std::max(q.X, l + 80);
  if (bottom) bt = std::max(q.Y, t + 60);
  // A box without width or height has no ratio, so that axis keeps its scale.
  double sx = b.W > 0 ? (r - l) / b.W : 1;
  double sy = b.H > 0 ? (bt - t) / b.H : 1;
  if (!n.Points().IsNull()) {
    std::vector<float> pts = n.Points().Copy();
    for (size_t i = 0; i < pts.size(); ++i) {
      pts[i] = static_cast<float>(pts[i] * (i % 2 == 0 ? sx : sy));
    }
    n.Set().Points = doc::List<float>(std::move(pts));
  }
  n.Set().InkCuts = doc::TransformInkCuts(n.InkCuts(), static_cast<float>(sx),
                                          static_cast<float>(sy), 0, 0);
  n.X = l;
  n.Y = t;
  n.W = r - l;
  n.H = bt - t;
}

void Editor::EnterSpace(const doc::ID& space) {
  ++revision_;
  // Ends the edit while the old space and Editing are still in place, so typed text becomes its
  // own undo step.
  StopEditing();
  Space = space;
  Sel.clear();
  Editing = {};
  started_.clear();
  ClearScope();
}

void Editor::AddNode(std::shared_ptr<doc::Node> node) {
  ++revision_;
  if (!node) return;
  // Overwrites whatever space the node carried.
  node->Set().Space = Space;
  Doc->Add(std::move(node));
  ClearScope();
}

}  // namespace plenith::editor
