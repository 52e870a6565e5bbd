// Restacking: the order of the document's node list, back to front.
#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "internal/editor/editor.h"

namespace plenith::editor {

namespace {

// Null entries are not frames and so are sorted with the cards.
bool isFrame(const std::shared_ptr<doc::Node>& n) { return n && n->Kind == doc::Kind::Frame; }

}  // namespace

void Editor::BringToFront(const std::vector<doc::ID>& ids) { restack(ids, true, true); }
void Editor::SendToBack(const std::vector<doc::ID>& ids) { restack(ids, false, true); }
void Editor::BringForward(const std::vector<doc::ID>& ids) { restack(ids, true, false); }
void Editor::SendBackward(const std::vector<doc::ID>& ids) { restack(ids, false, false); }

// Frame lookups stop at the first card, so frames move only among frames and cards only among
// cards: every frame stays behind every card.
void Editor::restack(const std::vector<doc::ID>& ids, bool front, bool allTheWay) {
  if (ids.empty()) return;
  std::unordered_set<doc::ID> moving(ids.begin(), ids.end());
  auto moves = [&](const std::shared_ptr<doc::Node>& n) { return n && moving.contains(n->ID); };
  std::vector<std::shared_ptr<doc::Node>> list = Doc->Nodes;

  if (allTheWay) {
    // The split keeps the list's order within both halves, so movers keep their stacking among
    // themselves whatever the order of ids.
    std::vector<std::shared_ptr<doc::Node>> movers, rest;
    for (const auto& n : list) (moves(n) ? movers : rest).push_back(n);
    list.clear();
    auto& first = front ? rest : movers;
    auto& second = front ? movers : rest;
    list.insert(list.end(), first.begin(), first.end());
    list.insert(list.end(), second.begin(), second.end());
  } else {
    // What a mover may step past: a node of the current space, of the same sort (frame or card),
    // overlapping it and not moving itself. Without the last condition, selected nodes would swap
    // with one another.
    auto neighbour = [&](const std::shared_ptr<doc::Node>& n, const std::shared_ptr<doc::Node>& o,
                         const editor::Box& b) {
      return o && o->Space() == Space && !moves(o) && isFrame(o) == isFrame(n) &&
             b.Overlaps(BoxForNode(o.get()));
    };
    // Moves the node at i just past its nearest neighbour, skipping nodes between them, or leaves
    // it when there is none.
    auto stepOne = [&](size_t i) {
      std::shared_ptr<doc::Node> n = list[i];
      editor::Box b = BoxForNode(n.get());
      if (front) {
        for (size_t j = i + 1; j < list.size(); ++j) {
          if (!neighbour(n, list[j], b)) continue;
          // Erasing shifts later entries down by one, so inserting at j lands behind the
          // neighbour: in A B C with i = 0 and j = 2 the result is B C A.
          list.erase(list.begin() + static_cast<ptrdiff_t>(i));
          list.insert(list.begin() + static_cast<ptrdiff_t>(j), std::move(n));
          return;
        }
      } else {
        for (size_t j = i; j-- > 0;) {
          if (!neighbour(n, list[j], b)) continue;
          // Here j lies before i and does not shift, so the node lands directly before the
          // neighbour.
          list.erase(list.begin() + static_cast<ptrdiff_t>(i));
          list.insert(list.begin() + static_cast<ptrdiff_t>(j), std::move(n));
          return;
        }
      }
    };
    // Starts at the end the nodes move towards. An insert then shifts only positions already
    // visited, so no mover is skipped or moved twice.
    if (front) {
      for (size_t i = list.size(); i-- > 0;) {
        if (moves(list[i])) stepOne(i);
      }
    } else {
      for (size_t i = 0; i < list.size(); ++i) {
        if (moves(list[i])) stepOne(i);
      }
    }
  }
  // A stable split puts frames first, so a frame brought to the front ends up as the last frame,
  // still behind the cards.
  std::vector<std::shared_ptr<doc::Node>> ordered;
  ordered.reserve(list.size());
  std::copy_if(list.begin(), list.end(), std::back_inserter(ordered), isFrame);
  std::copy_if(list.begin(), list.end(), std::back_inserter(ordered),
               [](const auto& n) { return !isFrame(n); });
  list = std::move(ordered);

  // Same pointers in the same order: no step, and nothing to undo.
  if (list == Doc->Nodes) return;
  step([&] {
    Doc->Nodes = std::move(list);
    ClearScope();
  });
}

}  // namespace plenith::editor
