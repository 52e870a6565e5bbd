// The boxes the view draws for nodes, and moving and resizing them.
#include <algorithm>
#include <cmath>

#include "internal/editor/editor.h"

namespace plenith::editor {

namespace {

// The smallest size a free resize leaves. ResizeTo holds the dragged edge this far from the
// opposite one, so a box dragged through itself stops there instead of getting a negative size.
constexpr double minFreeW = 80;
constexpr double minFreeH = 60;
// The smallest width for boxes with a locked ratio. They need no minimum height, because the
// height follows: at a ratio of 1.5 a width of 24 gives 36.
constexpr double minLockedW = 24;

bool finite(Vec v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// Kinds whose height is their own; the others follow their content.
bool ownHeight(const doc::Kind& k) {
  return k == doc::Kind::Markdown || k == doc::Kind::Sticky || k == doc::Kind::Code ||
         k == doc::Kind::Frame;
}

}  // namespace

// Height divided by width, or 0 when the node has no locked ratio. Callers test for a > 0 before
// they divide by it or derive a height from it. A picture of 800 by 400 gives 0.5.
double Editor::aspect(const doc::Node& n) const {
  if (n.Kind == doc::Kind::PDF) {
    const doc::Asset* a = Doc->Asset(n.AssetID());
    if (a == nullptr) return 0;
    auto [size, ok] = a->PageSize(n.Page());
    return ok ? size.H / size.W : 0;
  }
  if (n.Kind == doc::Kind::Notebook) {
    auto [w, h] = doc::PaperSize(n.Paper());
    return h / w;
  }
  if (n.Kind == doc::Kind::Picture) {
    const doc::Asset* a = Doc->Asset(n.AssetID());
    if (a == nullptr || a->W <= 0 || a->H <= 0) return 0;
    return static_cast<double>(a->H) / static_cast<double>(a->W);
  }
  return 0;
}

// Height below the image that does not grow with the width: 32 for a source line and 32 for a
// caption, so 0, 32 or 64. Because it is fixed, resizePicture has to take it off before it turns a
// height into a width.
double Editor::pictureFooter(const doc::Node& n) const {
  if (n.Kind != doc::Kind::Picture) return 0;
  double f = 0;
  if (n.Source()) f += 32;
  if (!n.Text.empty() || (!Editing.empty() && n.ID == Editing)) f += 32;
  return f;
}

// Heights are derived in order of preference: the mind map's layout, the locked ratio, the stored
// H, then Height, and at least 24. A node with a locked ratio ignores its H.
editor::Box Editor::BoxForNode(const doc::Node* n) const {
  if (n == nullptr) return {};
  if (n->Kind == doc::Kind::MindMap) {
    // The laid-out origin lies inside the box, so it is subtracted from the node's position.
    if (n->LaidW() > 0) return {n->X - n->LaidX(), n->Y - n->LaidY(), n->LaidW(), n->LaidH()};
    return {n->X - n->W * 0.5, n->Y - 12, n->W, 24};
  }
  double a = aspect(*n);
  if (a > 0) return {n->X, n->Y, n->W, pictureFooter(*n) + a * n->W};
  double h = n->H;
  // Written as !(h > 0) so that NaN takes the fallback as well as 0 and negative heights.
  if (n->Kind == doc::Kind::Code && !(h > 0)) h = 240;
  if (!(h > 0)) h = n->Height;
  return {n->X, n->Y, n->W, std::max(h, 24.0)};
}

editor::Box Editor::Box(const doc::ID& id) { return BoxForNode(Node(id)); }

editor::Box Editor::Bounds() {
  const auto& nodes = Nodes();
  if (nodes.empty()) return {};
  // Starts from the first box, because an empty Box would pull the origin into the union.
  editor::Box b = BoxForNode(nodes.front().get());
  for (size_t i = 1; i < nodes.size(); ++i) b = b.Union(BoxForNode(nodes[i].get()));
  return b;
}

// Opens no step itself; a caller that wants an undoable move wraps it in Do. Ids that Node does
// not find are skipped.
void Editor::Move(const std::vector<doc::ID>& ids, Vec by) {
  ++revision_;
  if (!finite(by)) return;
  for (const auto& id : ids) {
    doc::Node* n = Node(id);
    if (n == nullptr) continue;
    n->X += by.X;
    n->Y += by.Y;
  }
}

void Editor::ResizeTo(const doc::ID& id, Handle handle, Vec p) {
  ++revision_;
  if (!finite(p)) return;
  doc::Node* n = Node(id);
  if (n == nullptr) return;
  editor::Box b = BoxForNode(n);
  if (n->Kind == doc::Kind::Ink) {
    resizeInk(*n, handle, b, p);
    return;
  }
  double a = aspect(*n);
  // A locked ratio leaves one free size, the width, so the free edges below do not apply.
  if (a > 0) {
    resizePicture(*n, handle, b, a, p);
    return;
  }
  double x = b.X, y = b.Y, right = b.Right(), bottom = b.Bottom();
  bool left = handle == HandleTopLeft || handle == HandleBottomLeft || handle == HandleLeft;
  bool top = handle == HandleTopLeft || handle == HandleTop || handle == HandleTopRight;
  bool rightEdge =
      handle == HandleTopRight || handle == HandleRight || handle == HandleBottomRight;
  bool bottomEdge =
      handle == HandleBottomRight || handle == HandleBottom || handle == HandleBottomLeft;
  // The dragged edge is limited against the edge that stays, which is why left and top use the old
  // right and bottom.
  if (left) x = std::min(p.X, right - minFreeW);
  if (top) y = std::min(p.Y, bottom - minFreeH);
  if (rightEdge) right = std::max(p.X, x + minFreeW);
  if (bottomEdge) bottom = std::max(p.Y, y + minFreeH);
  n->X = x;
  n->Y = y;
  n->W = right - x;
  // Other kinds get their height from content, so a top handle moves their Y and leaves H alone.
  if (ownHeight(n->Kind)) n->H = bottom - y;
}

// Measures a locked resize from the box at the start of the drag, so earlier pointer moves of the
// same drag do not feed into the result. Without a locked ratio or a start width it works from the
// current box.
void Editor::ResizeFrom(const doc::ID& id, Handle handle, const editor::Box& start, Vec p) {
  ++revision_;
  if (!finite(p) || !finite({start.X, start.Y}) || !finite({start.W, start.H})) return;
  doc::Node* n = Node(id);
  if (n == nullptr) return;
  double a = aspect(*n);
  if (a > 0 && start.W > 0 && n->Kind != doc::Kind::Ink) {
    resizePicture(*n, handle, start, a, p);
    return;
  }
  ResizeTo(id, handle, p);
}

void Editor::resizePicture(doc::Node& n, Handle handle, const editor::Box& b, double a, Vec p) {
  double f = pictureFooter(n);
  double right = b.Right(), bottom = b.Bottom(), w = b.W;
  // The box height is f + a * width, so the width is (height - f) / a. With bottom 630, pointer at
  // 315, no footer and ratio 1.5 this is 210.
  double topW = (bottom - p.Y - f) / a;
  double rightW = p.X - b.X;
  double bottomW = (p.Y - b.Y - f) / a;
  double leftW = right - p.X;
  // A corner offers two widths; the one further from the starting width wins, and a tie goes to
  // the sideways one.
  auto pick = [w](double side, double other) {
    return std::abs(side - w) >= std::abs(other - w) ? side : other;
  };
  double width;
  switch (handle) {
    case HandleTopLeft: width = pick(leftW, topW); break;
    case HandleTop: width = topW; break;
    case HandleTopRight: width = pick(rightW, topW); break;
    case HandleRight: width = rightW; break;
    case HandleBottomRight: width = pick(rightW, bottomW); break;
    case HandleBottom: width = bottomW; break;
    case HandleBottomLeft: width = pick(leftW, bottomW); break;
    default: width = leftW; break;
  }
  double nw = std::max(width, minLockedW);
  double total = f + a * nw;
  double midX = (b.X + right) / 2 - nw / 2;
  double midY = (b.Y + bottom) / 2 - total / 2;
  double x = b.X, y = b.Y;
  // Places the new size so that the opposite corner stays for a corner handle. For an edge handle
  // the opposite edge stays and the box remains centred along the other axis.
  switch (handle) {
    case HandleTopLeft: x = right - nw; y = bottom - total; break;
    case HandleTop: x = midX; y = bottom - total; break;
    case HandleTopRight: y = bottom - total; break;
    case HandleRight: y = midY; break;
    case HandleBottomRight: break;
    case HandleBottom: x = midX; break;
    case HandleBottomLeft: x = right - nw; break;
    default: x = right - nw; y = midY; break;
  }
  // H is not written, since BoxForNode derives the height from the new width.
  n.X = x;
  n.Y = y;
  n.W = nw;
}

}  // namespace plenith::editor
