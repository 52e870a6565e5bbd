// Dragging a topic with its subtree to another parent, place or side of the active map: the
// drop under the pointer, and on release the move as one step.
#include <cmath>

#include "internal/app/app.h"
#include "vexo/ui/api.h"
#include "vexo/ui/widgets.h"

namespace plenith::app {

namespace {

constexpr int64_t branchColors = 7;

// Whether entry i of the layout lies in the subtree of the path.
bool underPath(const mindmap::Layout& l, int64_t i, const mindmap::Path& p) {
  return l.PathAt(i).HasPrefix(p);
}

// Children with an automatic colour take the colour they show, and so does the dragged topic,
// so that a move keeps the colours the user sees.
void pinColors(mindmap::Topic& root, const mindmap::Path& from) {
  for (size_t i = 0; i < root.Children.size(); ++i) {
    mindmap::Topic& c = *root.Children[i];
    // Topic::Color counts from one and 0 means automatic, while ColorAt counts from zero: a topic
    // showing colour 2 is pinned as 3.
    if (c.Color == 0) c.Color = root.ColorAt(mindmap::Path{int64_t(i)}) + 1;
  }
  mindmap::Topic* t = root.At(from);
  int64_t c = root.ColorAt(from);
  if (t != nullptr && t->Color == 0 && c >= 0) t->Color = c + 1;
}

// Explicit colours equal to the automatic ones go again.
void unpinColors(mindmap::Topic& root, const mindmap::Topic* moving) {
  for (size_t i = 0; i < root.Children.size(); ++i) {
    mindmap::Topic& c = *root.Children[i];
    // Runs after the insert, so i is the new position. A topic at index 9 with Color 3 gives 2 on
    // both sides (3 - 1 and 9 % 7) and becomes automatic again.
    if (c.Color > 0 && (c.Color - 1) % branchColors == int64_t(i) % branchColors) c.Color = 0;
  }
  auto [p, ok] = root.PathOf(moving);
  mindmap::Topic* t = root.At(p);
  // A first-level topic was already handled by the loop above; deeper ones are compared with their
  // parent's colour instead of their index.
  if (!ok || p.size() <= 1 || t == nullptr || t->Color <= 0) return;
  // With a parent showing colour 2, Color 3 gives 0 and Color 10 gives -7; both leave no
  // remainder, so the topic goes back to the inherited colour.
  if ((root.ColorAt(p.Parent()) - t->Color + 1) % branchColors == 0) t->Color = 0;
}

}  // namespace

bool App::topicDragging() const { return maps.drag.on; }

void App::mapDragMove(double x, double y) {
  mapDrag& d = maps.drag;
  d.cur = {x, y};
  if (!d.moved) {
    // Until the pointer is 4 away from the press this is still a click: (2, 3) is about 3.6 and
    // does nothing, (3, 3) is about 4.2 and starts the drag. Once moved is set, coming back near
    // the start does not end it.
    if (std::hypot(x - d.start.X, y - d.start.Y) < 4) return;
    auto it = maps.layouts.find(maps.id);
    if (it == maps.layouts.end()) return;
    auto [base, of] = it->second->root->Clone();
    mindmap::Topic* moving = base->At(d.from);
    if (moving == nullptr || moving == base.get()) return;
    d.in.clear();
    // Clone pairs each copy with its original; the map is turned round because dropAt starts from
    // layout entries, which point at the originals, and needs their copies.
    for (const auto& [copy, orig] : of) d.in[orig] = copy;
    // Pinned as the layout shows them: first-level topics and the dragged one.
    for (const mindmap::Placed& p : it->second->l.Topics) {
      auto c = d.in.find(p.Topic);
      if (c == d.in.end() || p.Branch < 0) continue;
      auto* copy = const_cast<mindmap::Topic*>(c->second);
      if (copy->Color == 0 && (p.Depth == 1 || copy == moving)) copy->Color = p.Branch + 1;
    }
    // Must come after the pinning above: automatic first-level colours go by index, and taking a
    // topic out shifts its later siblings.
    mindmap::Detached det = base->Detach(moving);
    if (!det.Ok) return;
    d.base = std::move(base);
    d.moving = std::move(det.Topic);
    // Home is the place the topic came from, counted in the tree without it. A drop equal to home
    // means no move, both here and in mapDragUp.
    d.home = d.drop = {true, det.Parent, det.Index, d.moving->Left};
    d.moved = true;
  }
  auto [drop, slot] = dropAt(x, y);
  d.drop = drop;
  d.slot = std::move(slot);
}

std::pair<mapDrop, mapSlot> App::dropAt(double x, double y) {
  mapDrag& d = maps.drag;
  auto it = maps.layouts.find(maps.id);
  if (it == maps.layouts.end() || d.moving == nullptr) return {d.home, {}};
  const mindmap::Layout& l = it->second->l;
  const std::vector<mindmap::Placed>& ts = l.Topics;
  editor::Box box = ed->Box(maps.id);
  doc::Camera cam = ed->Cam();
  // From screen to map coordinates: with zoom 2, x = 300, cam.X = 50 and box.X = 40, px is 150 -
  // 50 - 40 = 60.
  double px = x / cam.Z - cam.X - box.X, py = y / cam.Z - cam.Y - box.Y;
  double cx = ts[0].X + ts[0].W / 2;
  bool leftOfRoot = px < cx;
  // The layout knows nothing of the gap drawn for the last slot. With from 100 and push 50, a
  // pointer at 120 is in the gap and keeps its drop, and one at 170 on the same side is read as
  // 120. Without this the target would jump as soon as its own gap opened.
  if (d.slot.ok && d.slot.push > 0) {
    if (d.slot.from <= py && py < d.slot.from + d.slot.push) return {d.drop, d.slot};
    if (py >= d.slot.from + d.slot.push && leftOfRoot == d.slot.left) py -= d.slot.push;
  }
  size_t n = ts.size();
  std::vector<bool> inside(n);
  for (size_t j = 0; j < n; ++j) inside[j] = underPath(l, int64_t(j), d.from);
  std::vector<std::vector<int64_t>> kids(n);
  for (size_t j = 1; j < n; ++j) {
    // Children by parent entry, without the dragged subtree and summaries, so neither can become a
    // target or shift the counted rows. Entry 0 is the root and has no parent to be listed under.
    if (!inside[j] && !ts[j].Summary) kids[size_t(l.Parents[j])].push_back(int64_t(j));
  }
  auto holds = [&](const mindmap::Placed& p) {
    return p.X <= px && px <= p.X + p.W && p.Y <= py && py <= p.Y + p.H;
  };
  int64_t parent = -1;
  bool direct = false;
  for (size_t j = 0; j < n; ++j) {
    if (ts[j].Summary || !holds(ts[j])) continue;
    // Over the place the branch was lifted from, the last drop and slot stay as they are; a topic
    // cannot be dropped into its own subtree.
    if (inside[j]) return {d.drop, d.slot};
    parent = int64_t(j);
    direct = true;
    break;
  }
  // Not on a topic: each topic claims a zone running from its middle outwards, past its children
  // on that side, and the best score wins.
  if (parent < 0) {
    double best = 0;
    for (size_t k = 0; k < n; ++k) {
      if (inside[k] || ts[k].Summary) continue;
      const mindmap::Placed& p = ts[k];
      // The root has children on both sides, so the pointer picks the side; other topics grow to
      // their own side.
      bool s = k == 0 ? leftOfRoot : p.Left;
      double e = s ? p.X : p.X + p.W;
      double top = p.Y, bottom = p.Y + p.H, reach = e;
      int64_t m = 0;
      for (int64_t j : kids[k]) {
        const mindmap::Placed& c = ts[size_t(j)];
        if (c.Left != s) continue;
        top = std::min(top, c.Y);
        bottom = std::max(bottom, c.Y + c.H);
        reach = s ? std::min(reach, c.X) : std::max(reach, c.X + c.W);
        ++m;
      }
      // A topic without children on this side claims just its own height beyond its outer edge;
      // with children, the rows they cover and 24 more above and below.
      bool rows = m == 0 ? p.Y <= py && py <= p.Y + p.H && (s ? px <= e : px >= e)
                         : top - 24 <= py && py <= bottom + 24;
      bool across = s ? px <= p.X + p.W / 2 && px >= reach - 120
                      : px >= p.X + p.W / 2 && px <= reach + 120;
      if (!rows || !across) continue;
      double dist = s ? e - px : px - e;
      // Distance past the topic's outer edge, with a heavy penalty for a pointer that has not
      // reached it. At px = 230 on the right, a topic ending at 200 scores 30 and one ending at
      // 260 scores 1030, so the first wins.
      double score = std::abs(dist) + (dist < 0 ? 1000 : 0);
      if (parent < 0 || score < best) {
        parent = int64_t(k);
        best = score;
      }
    }
    // Far from every zone the drop falls back to home, so releasing there leaves the map
    // unchanged.
    if (parent < 0) return {d.home, {}};
  }
  const mindmap::Placed& pp = ts[size_t(parent)];
  bool side = parent == 0 ? leftOfRoot : pp.Left;
  std::vector<int64_t> same;
  for (int64_t j : kids[size_t(parent)]) {
    if (ts[size_t(j)].Left == side) same.push_back(j);
  }
  int64_t row = -1;
  // Dropped straight on a topic, the branch goes after its last child on that side. Otherwise it
  // goes before the first child whose middle lies below the pointer.
  if (!direct) {
    for (int64_t j : same) {
      if (ts[size_t(j)].Y + ts[size_t(j)].H / 2 > py) {
        row = j;
        break;
      }
    }
  }
  auto pc = d.in.find(pp.Topic);
  if (pc == d.in.end()) return {d.home, {}};
  auto* copy = const_cast<mindmap::Topic*>(pc->second);
  // Position among the children of the copy, which lacks the dragged topic, so the index is the
  // one Insert needs after Detach. A child not found counts as the end.
  auto indexOf = [&](int64_t j) -> int64_t {
    auto c = d.in.find(ts[size_t(j)].Topic);
    for (size_t i = 0; c != d.in.end() && i < copy->Children.size(); ++i) {
      if (copy->Children[i].get() == c->second) return int64_t(i);
    }
    return int64_t(copy->Children.size());
  };
  // Sides share one child list. With A and C on the right and B and D on the left, in the order A
  // B C D, a drop below C gets index 3, after C and before D.
  int64_t index = row >= 0         ? indexOf(row)
                  : !same.empty() ? std::min(indexOf(same.back()) + 1,
                                             int64_t(copy->Children.size()))
                                   : int64_t(copy->Children.size());
  mapDrop drop{true, copy, index, side};
  // Back at home there is nothing to show: the drop is kept, but no gap opens.
  if (d.home.ok && d.home.parent == copy && d.home.index == index && d.home.left == side) {
    return {drop, {}};
  }
  // Laid out again for the depth and side it would get, since measuring depends on depth and the
  // gap must fit the result.
  auto branch = std::make_shared<mindmap::Layout>(mindmap::LayBranch(
      *d.moving, pp.Depth + 1, side,
      [this](const mindmap::Topic& t, int64_t depth) { return measureTopic(t, depth); }));
  double gap = parent == 0 ? 18 : 10;
  mapSlot slot{.ok = true, .w = branch->W, .h = branch->H, .depth = pp.Depth + 1, .left = side,
               .parent = parent, .push = branch->H + gap};
  // How far the subtree of entry j reaches up or down, the dragged topic left out.
  auto extent = [&](int64_t j, bool down) {
    mindmap::Path p = l.PathAt(j);
    double v = down ? ts[size_t(j)].Y + ts[size_t(j)].H : ts[size_t(j)].Y;
    // Starting at j relies on descendants coming after their ancestor in Topics.
    for (size_t k = size_t(j); k < n; ++k) {
      if (inside[k] || !underPath(l, int64_t(k), p)) continue;
      v = down ? std::max(v, ts[k].Y + ts[k].H) : std::min(v, ts[k].Y);
    }
    return v;
  };
  if (row >= 0 || !same.empty()) {
    int64_t r = row >= 0 ? row : same.back();
    const mindmap::Placed& rp = ts[size_t(r)];
    // The edge that faces the parent: the right one on the left side, the left one on the right
    // side.
    slot.x = side ? rp.X + rp.W : rp.X;
    slot.y = slot.from = row >= 0 ? extent(r, false) : gap + extent(r, true);
  } else {
    double e = parent == 0 ? 56 : 36;
    slot.x = side ? pp.X - e : pp.X + pp.W + e;
    double first = branch->Topics.empty() ? 0 : branch->Topics[0].Y + branch->Topics[0].H / 2;
    // Puts the middle of the branch's first topic level with the parent's. With the parent at 100
    // and 40 high and that middle at 20, the slot starts at 100.
    slot.y = pp.Y + pp.H / 2 - first;
    slot.from = pp.Y + pp.H;
    // Here the slot sits beside the parent, so lower topics give way just by what sticks out below
    // it: a slot at 100, 40 high with gap 10, under a parent ending at 140, pushes by 10.
    slot.push = std::max(0.0, gap + (slot.y + branch->H) - (pp.Y + pp.H));
  }
  // Moved last, because the lines above still read the branch.
  slot.branch = std::move(branch);
  return {drop, slot};
}

void App::mapDragUp() {
  // The state is taken out and reset first, so each early return below also ends the drag.
  mapDrag d = std::move(maps.drag);
  maps.drag = {};
  if (!d.moved || !d.drop.ok) return;
  if (d.home.ok && d.drop.parent == d.home.parent && d.drop.index == d.home.index &&
      d.drop.left == d.home.left) {
    return;
  }
  auto [n, root] = mapTopic();
  if (n == nullptr) return;
  // The drop applies to the map as it is now, found by the paths it had in the copy; when the
  // dragged topic is no longer where it was, the drop is stale and goes.
  auto [dest, found] = d.base->PathOf(d.drop.parent);
  const mindmap::Topic* now = root->At(d.from);
  if (!found || now == nullptr || now == root.get() || root->IsSummary(d.from) ||
      now->Text != d.moving->Text || now->Count() != d.moving->Count()) {
    return;
  }
  pinColors(*root, d.from);
  mindmap::Detached det = root->Detach(now);
  if (!det.Ok) return;
  // The path was found in a tree without the dragged topic, so it fits this one only after Detach.
  // Moving topic 0 under topic 2, the target is at index 1 in both.
  mindmap::Topic* parent = root->At(dest);
  if (parent == nullptr) return;
  // The raw pointer stays valid while ownership passes to the new parent; unpinColors and PathOf
  // need it afterwards.
  mindmap::Topic* moving = det.Topic.get();
  moving->Left = d.drop.left;
  parent->Insert(d.drop.index, std::move(det.Topic));
  unpinColors(*root, moving);
  std::string text = root->Markdown();
  (void)ed->Do([&] { n->Text = std::move(text); });
  auto [sel, ok] = root->PathOf(moving);
  if (ok) maps.sel = sel;
}

}  // namespace plenith::app

namespace plenith::app {

using vexo::ui::Color;
using vexo::ui::Context;

// How far entry i is drawn lower to open the slot's gap: topics on the slot's side from the
// slot down, except the root and the drop parent with its ancestors.
double App::dragPush(const mindmap::Layout& l, int64_t i) const {
  const mapSlot& s = maps.drag.slot;
  if (!maps.drag.moved || !s.ok || i == 0) return 0;
  const mindmap::Placed& p = l.Topics[size_t(i)];
  // The half unit of slack keeps a topic starting right at the slot from being missed through
  // rounding.
  if (p.Left != s.left || p.Y < s.from - 0.5) return 0;
  for (int64_t k = s.parent; k >= 0; k = l.Parents[size_t(k)]) {
    if (k == i) return 0;
  }
  return s.push;
}

// The ghost of the dragged branch at the slot, and the floating copy under the pointer.
void App::dragGhost(Context& c, const vexo::ui::Theme& theme, const doc::ID& id,
                    const mindmap::Layout& l, double z) {
  const mapDrag& d = maps.drag;
  if (!d.moved || maps.id != id) return;
  float fz = float(z);
  if (d.slot.ok && d.slot.branch) {
    Color accent = theme.Accent;
    for (size_t i = 0; i < d.slot.branch->Topics.size(); ++i) {
      const mindmap::Placed& p = d.slot.branch->Topics[i];
      c.Key("drag-ghost" + std::to_string(i));
      vexo::ui::Box(c)
          .Absolute()
          .Left(float(d.slot.x + p.X) * fz)
          .Top(float(d.slot.y + p.Y) * fz)
          .Width(float(p.W) * fz)
          .Height(float(p.H) * fz)
          .Background(accent.Alpha(0.12f))
          .Border(1.5f * fz, accent.Alpha(0.6f))
          .Radius(float(std::min(p.H / 2, 12.0)) * fz)
          .IgnoreInput();
    }
  }
  // The floating card shows the topic as the layout has it, so it is looked up by its old path and
  // not taken from the detached copy.
  int64_t i = l.Find(d.from);
  if (i < 0) return;
  const mindmap::Placed& p = l.Topics[size_t(i)];
  mindmap::TopicStyle st = mindmap::StyleAt(p.Depth);
  Color color = mindmap::BranchColor(std::max<int64_t>(p.Branch, 0));
  editor::Box box = ed->Box(id);
  doc::Camera cam = ed->Cam();
  // The point where the topic was gripped, in map coordinates. Gripped 10 from its left edge at
  // zoom 2, the card's left stays 20 pixels left of the pointer.
  double gx = d.start.X / cam.Z - cam.X - box.X, gy = d.start.Y / cam.Z - cam.Y - box.Y;
  double sx = (box.X + cam.X) * cam.Z, sy = (box.Y + cam.Y) * cam.Z;
  double h = p.H * z + 3;
  int64_t below = 0;
  // Count leaves out the topic itself, hence the 1: a child with three topics below it adds 4.
  for (const auto& ch : p.Topic->Children) below += 1 + ch->Count();
  c.Key("drag-card");
  vexo::ui::Box(c)
      .Absolute()
      .Left(float(d.cur.X - sx - (gx - p.X) * z))
      .Top(float(d.cur.Y - sy - (gy - p.Y) * z))
      .Width(float(p.W * z + 3))
      .Height(float(h))
      .Shrink(0)
      .Padding(float(st.PadY) * fz, float(st.PadX) * fz)
      .Justify(vexo::ui::AlignCenter)
      .Radius(float(std::min(h / 2, 12 * z)))
      .Background(theme.Background)
      .Border(1.5f * fz, color)
      .Shadow(0, 10, 28, 0, vexo::ui::RGBA(0, 0, 0, 56))
      .Opacity(0.8f)
      .Rotate(-2.5f)
      .Scale(1.06f, 1.06f)
      .PassThrough()
      .Children([&] {
        topicContent(c, *p.Topic, st.Weight, st.Size, st.PadX, st.PadY, z, 0.4f, theme.Text);
        if (below > 0) {
          c.Key("drag-count");
          vexo::ui::Box(c)
              .Absolute()
              .Top(-8)
              .Right(-8)
              .Padding(1, 5)
              .Radius(8)
              .Background(color)
              .Label("+" + std::to_string(below))
              .Children([&] {
                vexo::ui::Text(c, "+" + std::to_string(below))
                    .FontSize(10)
                    .FontWeight(700)
                    .NoWrap()
                    .TextColor(vexo::ui::RGBA(255, 255, 255, 255));
              });
        }
      });
}

}  // namespace plenith::app
