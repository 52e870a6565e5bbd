// Adding, removing and duplicating cards, PDF pages and marks.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "internal/editor/editor.h"
#include "internal/editor/ink.h"

namespace plenith::editor {

namespace {

// Spacing of expanded pages, across and down. Cards 420 wide start 444 apart, and the page with
// index 4 opens the second row.
constexpr double pageGap = 24;
constexpr int64_t pagesPerRow = 4;

}  // namespace

doc::ID Editor::Add(const doc::Kind& kind, Vec at) {
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = kind;
  n->X = at.X;
  n->Y = at.Y;
  // Only the kinds below that set H start with a stored height; the others take theirs from their
  // content.
  n->W = doc::DefaultWidth(kind);
  if (kind == doc::Kind::Code) {
    n->H = 240;
    n->Set().Lang = "go";
  } else if (kind == doc::Kind::Sticky) {
    n->H = 200;
    n->Set().Color = DefaultNoteColor.empty() ? std::string(doc::NoteColors[0]) : DefaultNoteColor;
  } else if (kind == doc::Kind::Markdown) {
    n->H = 240;
  } else if (kind == doc::Kind::Diagram) {
    n->Text = "flowchart LR\n    note[A note] --> diagram[A diagram]\n";
  } else if (kind == doc::Kind::Formula) {
    n->Text = "\\int_0^1 x^2\\,dx = \\frac{1}{3}";
  } else if (kind == doc::Kind::MindMap) {
    n->Text = "- 中心主题";
  }
  doc::ID id = n->ID;
  // The selection changes only after the step succeeded. A refused one, such as for a NaN
  // position, returns an empty id and leaves Sel alone.
  if (!step([&] { AddNode(n); })) return {};
  Sel = {id};
  return id;
}

doc::ID Editor::addAsset(const std::shared_ptr<const doc::Asset>& asset, const doc::Kind& kind,
                         double width, Vec at) {
  if (!asset) return {};
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = kind;
  n->X = at.X;
  n->Y = at.Y;
  n->W = width;
  n->Set().AssetID = asset->ID;
  doc::ID id = n->ID;
  // Asset and card go in within one step, so undoing it takes back both. An asset with the same id
  // replaces the stored one, which lets several cards share it.
  if (!step([&] {
        Doc->Assets[asset->ID] = asset;
        AddNode(n);
      })) {
    return {};
  }
  Sel = {id};
  return id;
}

doc::ID Editor::AddPicture(const std::shared_ptr<const doc::Asset>& asset, Vec at) {
  double width = 360;
  if (asset && asset->W > 0 && asset->H > 0) {
    double w = static_cast<double>(asset->W);
    double h = static_cast<double>(asset->H);
    // No wider than the image itself, and neither side above 360, except that the width is at
    // least 24. An image of 300 by 900 gives 360 / 3 = 120; 10 by 1000 would give 3.6 and is
    // raised to 24.
    width = std::max(24.0, std::min(w, 360 * std::min(1.0, w / h)));
  }
  return addAsset(asset, doc::Kind::Picture, width, at);
}

doc::ID Editor::AddPDF(const std::shared_ptr<const doc::Asset>& asset, Vec at) {
  return addAsset(asset, doc::Kind::PDF, 420, at);
}

// Changes the page as an undoable step. Asking for the page already shown returns false, so no
// empty step is made.
bool Editor::SetPage(const doc::ID& id, int64_t page) {
  doc::Node* n = Node(id);
  if (n == nullptr || page < 0 || page == n->Page() || page >= Pages(id)) return false;
  return step([&] { n->Set().Page = page; });
}

// Writes the page directly, without a step of its own, and so reports no change; SetPage is the
// way to record one.
void Editor::ShowPage(const doc::ID& id, int64_t page) {
  ++revision_;
  doc::Node* n = Node(id);
  if (n == nullptr || page < 0 || page >= Pages(id)) return;
  n->Set().Page = page;
}

std::vector<doc::ID> Editor::ExpandPages(const doc::ID& id) {
  doc::Node* n = Node(id);
  if (n == nullptr || n->Kind != doc::Kind::PDF) return {};
  const doc::Asset* a = Doc->Asset(n->AssetID());
  if (a == nullptr || a->Pages.size() < 2) return {};
  // The given card stays as page 0 and leads the list; new cards are made for the other pages
  // only.
  std::vector<doc::ID> ids = {n->ID};
  bool ok = step([&] {
    n->Set().Page = 0;
    double width = n->W;
    double x = n->X, y = n->Y, row = 0;
    // Page 0 adds no card but still counts for the first row's height and column.
    for (size_t i = 0; i < a->Pages.size(); ++i) {
      if (i > 0 && i % pagesPerRow == 0) {
        x = n->X;
        y += row + pageGap;
        row = 0;
      }
      if (i > 0) {
        auto page = std::make_shared<doc::Node>();
        page->ID = doc::NewID();
        page->Kind = doc::Kind::PDF;
        page->X = x;
        page->Y = y;
        page->W = width;
        page->Set().AssetID = a->ID;
        page->Set().Page = static_cast<int64_t>(i);
        ids.push_back(page->ID);
        AddNode(std::move(page));
      }
      // A page without a usable size adds nothing to its row's height, so that the rows
      // below it keep finite positions.
      const doc::PageSize& size = a->Pages[i];
      double h = width * size.H / size.W;
      if (size.W > 0 && std::isfinite(h)) row = std::max(row, h);
      x += width + pageGap;
    }
  });
  if (!ok) return {};
  Sel = ids;
  return ids;
}

void Editor::Remove(const std::vector<doc::ID>& ids) {
  if (ids.empty()) return;
  // Editing ends before the step, so that it does not point at a removed card.
  if (!Editing.empty() && std::find(ids.begin(), ids.end(), Editing) != ids.end()) {
    Editing = {};
    started_.clear();
  }
  step([&] {
    for (const auto& id : ids) {
      if (Node(id) != nullptr) Doc->Remove(id);
    }
    ClearScope();
    // Has to follow the removals, since it keeps whatever the remaining nodes use.
    dropAssets();
  });
  dropMissing();
}

void Editor::PruneAssets() { dropAssets(); }

// Looks at all of the document's nodes, not just the current space, so an asset used elsewhere
// survives. Opens no step: Remove calls it inside one, PruneAssets directly.
void Editor::dropAssets() {
  std::set<doc::ID> used;
  for (const auto& n : Doc->Nodes) {
    if (!n) continue;
    if (!n->AssetID().empty()) used.insert(n->AssetID());
    for (auto& id : doc::AssetsIn(*n)) used.insert(std::move(id));
  }
  std::erase_if(Doc->Assets, [&](const auto& kv) { return !used.contains(kv.first); });
  // Marks go after the assets, because a mark is kept only while its asset is. The new list is
  // assigned whole.
  std::vector<std::shared_ptr<const doc::Mark>> marks;
  marks.reserve(Doc->Marks.size());
  for (const auto& m : Doc->Marks) {
    if (m && !Doc->Assets.contains(m->Asset)) continue;
    marks.push_back(m);
  }
  Doc->Marks = std::move(marks);
}

void Editor::AddMark(doc::Mark mark) {
  // An id given by the caller is kept without a check for duplicates.
  if (mark.ID.empty()) mark.ID = doc::NewMarkID();
  step([&] {
    auto marks = Doc->Marks;
    marks.push_back(std::make_shared<const doc::Mark>(std::move(mark)));
    Doc->Marks = std::move(marks);
  });
}

void Editor::RemoveMarks(const std::vector<doc::ID>& ids) {
  if (ids.empty()) return;
  std::unordered_set<doc::ID> gone(ids.begin(), ids.end());
  step([&] {
    std::vector<std::shared_ptr<const doc::Mark>> marks;
    for (const auto& m : Doc->Marks) {
      if (!m || !gone.contains(m->ID)) marks.push_back(m);
    }
    Doc->Marks = std::move(marks);
  });
}

// A null entry removes the mark with that id, any other entry replaces it in place, and ids that
// match no mark have no effect.
void Editor::ReplaceMarks(const std::map<doc::ID, std::shared_ptr<const doc::Mark>>& marks) {
  if (marks.empty()) return;
  step([&] { Doc->Marks = detail::replaceItems(Doc->Marks, marks); });
}

std::vector<doc::ID> Editor::Duplicate(const std::vector<doc::ID>& ids) {
  if (ids.empty()) return {};
  // Adds the cards that belong to listed frames, so a frame is copied with its content.
  std::vector<doc::ID> list = WithMembers(ids);
  Vec offset{24, 24};
  bool anyFrame = false;
  editor::Box frames;
  for (const auto& id : list) {
    doc::Node* n = Node(id);
    if (n == nullptr || n->Kind != doc::Kind::Frame) continue;
    editor::Box b = BoxForNode(n);
    // The first frame starts the union, as the empty box would add the origin.
    frames = anyFrame ? frames.Union(b) : b;
    anyFrame = true;
  }
  // Puts the copies to the right of all copied frames: a frame 400 wide shifts everything by 440.
  // Without frames the shift is 24 both ways.
  if (anyFrame) offset = {frames.W + 40, 0};
  std::vector<doc::ID> out;
  step([&] {
    std::map<doc::ID, doc::ID> copied;
    for (const auto& id : list) {
      doc::Node* n = Node(id);
      // A card can be listed itself and again through its frame; it is copied once.
      if (n == nullptr || copied.contains(id)) continue;
      auto copy = std::make_shared<doc::Node>(*n);
      copy->ID = doc::NewID();
      copy->X += offset.X;
      copy->Y += offset.Y;
      copied[id] = copy->ID;
      out.push_back(copy->ID);
      AddNode(std::move(copy));
    }
    // Needs the complete map from old to new ids, so it runs after the last copy. Only connections
    // with both ends copied are repeated.
    for (auto& e : Doc->ConnectionsWithin(copied)) Doc->Connections.push_back(std::move(e));
  });
  if (!out.empty()) Sel = out;
  return out;
}

}  // namespace plenith::editor
