// Frames: titled group boxes whose members are the cards whose centres they hold.
#include <algorithm>

#include <fmt/format.h>

#include "internal/editor/editor.h"

namespace plenith::editor {

std::vector<std::shared_ptr<doc::Node>> Editor::Frames() {
  std::vector<std::shared_ptr<doc::Node>> out;
  for (const auto& n : Nodes()) {
    if (n->Kind == doc::Kind::Frame) out.push_back(n);
  }
  return out;
}

// The number is the count of frames in the current space plus one. Titles are labels, not keys.
std::string Editor::NextFrameTitle() { return fmt::format("Frame {}", Frames().size() + 1); }

doc::ID Editor::AddFrame(editor::Box box, std::string title) {
  if (title.empty()) title = NextFrameTitle();
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = doc::Kind::Frame;
  n->X = box.X;
  n->Y = box.Y;
  // Smaller sizes are raised to 80 x 60 with the corner kept, so the frame grows right and down.
  n->W = std::max(box.W, 80.0);
  n->H = std::max(box.H, 60.0);
  n->Text = std::move(title);
  doc::ID id = n->ID;
  // On a refused step the selection stays as it was, so Sel does not name a node that was not
  // added.
  if (!step([&] { AddNode(n); })) return {};
  Sel = {id};
  return id;
}

doc::ID Editor::FrameAround(const std::vector<doc::ID>& ids) {
  editor::Box u;
  // Tells the first box from the later ones: a union with the default u would stretch the result
  // to the origin.
  bool any = false;
  for (const auto& id : ids) {
    doc::Node* n = Node(id);
    if (n == nullptr) continue;
    editor::Box b = BoxForNode(n);
    u = any ? u.Union(b) : b;
    any = true;
  }
  if (!any) return {};
  return AddFrame({u.X - 40, u.Y - 40, u.W + 80, u.H + 80}, "");
}

doc::ID Editor::FrameAt(Vec p, const std::function<bool(const doc::ID&)>& skip) {
  const doc::Node* best = nullptr;
  double bestArea = 0;
  for (const auto& n : Nodes()) {
    // Frames precede the cards in the list, so the first other node ends the search. Code that
    // reorders nodes has to keep this.
    if (n->Kind != doc::Kind::Frame) break;
    if (skip && skip(n->ID)) continue;
    if (!(n->X <= p.X && p.X <= n->X + n->W && n->Y <= p.Y && p.Y <= n->Y + n->H)) continue;
    double area = n->W * n->H;
    // Strictly smaller, so the earliest of equal areas wins.
    if (best == nullptr || area < bestArea) {
      best = n.get();
      bestArea = area;
    }
  }
  return best != nullptr ? best->ID : doc::ID();
}

doc::ID Editor::FrameOf(const doc::ID& id) {
  doc::Node* n = Node(id);
  if (n == nullptr || n->Kind == doc::Kind::Frame) return {};
  return FrameAt(BoxForNode(n).Center());
}

// Nullopt means the ID is not a frame here; an empty list means a frame that holds nothing.
std::optional<std::vector<doc::ID>> Editor::Members(const doc::ID& frame) {
  doc::Node* f = Node(frame);
  if (f == nullptr || f->Kind != doc::Kind::Frame) return std::nullopt;
  std::vector<doc::ID> out;
  // A copy: FrameAt reads the node cache while this walks it.
  std::vector<std::shared_ptr<doc::Node>> nodes = Nodes();
  for (const auto& n : nodes) {
    if (n->Kind == doc::Kind::Frame) continue;
    // Asking FrameAt instead of testing this frame's box gives a card inside nested frames to the
    // smallest one, so it has one owner at most.
    if (FrameAt(BoxForNode(n.get()).Center()) == frame) out.push_back(n->ID);
  }
  return out;
}

std::vector<doc::ID> Editor::WithMembers(const std::vector<doc::ID>& ids) {
  std::vector<doc::ID> out = ids;
  for (const auto& id : ids) {
    auto members = Members(id);
    if (!members) continue;
    for (const auto& m : *members) {
      // Skips cards already listed and keeps the order given.
      if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    }
  }
  return out;
}

void Editor::FitBox(const editor::Box& box, double minTop) {
  double left = FitInsets.Left;
  // The two top limits overlap, so the larger counts and not their sum.
  double top = std::max(minTop, FitInsets.Top);
  fitBox(box, {left, top, VW - left - FitInsets.Right, VH - top - FitInsets.Bottom}, 48);
}

}  // namespace plenith::editor
