#include "internal/editor/editor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plenith::editor {

namespace {

std::shared_ptr<doc::Canvas> orNew(std::shared_ptr<doc::Canvas> canvas) {
  return canvas ? std::move(canvas) : std::make_shared<doc::Canvas>(doc::New());
}

}  // namespace

Editor::Editor(std::shared_ptr<doc::Canvas> canvas) : Doc(orNew(std::move(canvas))) {}

std::unique_ptr<Editor> New(std::shared_ptr<doc::Canvas> canvas) {
  return std::make_unique<Editor>(std::move(canvas));
}

void Editor::Replace(std::shared_ptr<doc::Canvas> canvas) {
  ++revision_;
  Doc = orNew(std::move(canvas));
  ClearScope();
  undo_.clear();
  redo_.clear();
  pre_.reset();
  Sel.clear();
  Editing = {};
  started_.clear();
  if (!Space.empty()) {
    const doc::Asset* a = Doc->Asset(Space);
    if (a == nullptr || a->Mime != doc::PDFMime) Space = {};
  }
}

doc::Node* Editor::Node(const doc::ID& id) {
  doc::Node* n = Doc->Node(id);
  return n != nullptr && n->Space() == Space ? n : nullptr;
}

const std::vector<std::shared_ptr<doc::Node>>& Editor::Nodes() {
  std::shared_ptr<const doc::Node> first = Doc->Nodes.empty() ? nullptr : Doc->Nodes.front();
  if (scopeDocument_ && scopeDocument_ == Doc && scopeSpace_ == Space &&
      scopeLength_ == Doc->Nodes.size() && scopeFirst_ == first) {
    return scopeNodes_;
  }
  ++revision_;
  scopeNodes_.clear();
  for (const auto& n : Doc->Nodes) {
    if (n && n->Space() == Space) scopeNodes_.push_back(n);
  }
  scopeDocument_ = Doc;
  scopeSpace_ = Space;
  scopeLength_ = Doc->Nodes.size();
  scopeFirst_ = std::move(first);
  return scopeNodes_;
}

void Editor::Touch() { ++revision_; }

const BoxIndex* Editor::Index() {
  // Inside a transaction the gesture may move nodes without the editor knowing.
  if (pre_) return nullptr;
  const auto& nodes = Nodes();
  if (indexed_ && indexRevision_ == revision_) return &index_;
  std::vector<editor::Box> boxes;
  std::vector<bool> apart;
  boxes.reserve(nodes.size());
  apart.reserve(nodes.size());
  for (const auto& n : nodes) {
    editor::Box b = BoxForNode(n.get());
    const doc::Kind& k = n->Kind;
    // Frames and mind maps are hit by their titles and topics, and a box that takes its
    // height from the card's layout changes without the editor knowing.
    bool measured = k != doc::Kind::Code && !(n->H > 0) && !(aspect(*n) > 0);
    apart.push_back(k == doc::Kind::Frame || k == doc::Kind::MindMap || measured);
    if (k == doc::Kind::Ink) {
      // A stroke's samples and its pen's reach, which may pass its box; the samples' box is
      // kept with their list by the node's place, so a rebuild after an edit reads only the
      // lists that changed.
      const doc::List<float>& list = n->Points();
      const size_t at = boxes.size();
      if (sampleBoxes_.size() <= at) sampleBoxes_.resize(at + 1);
      auto& [held, sb] = sampleBoxes_[at];
      if (!held.SameStorage(list)) {
        held = list;
        sb = {0, 0, -1, -1};
        const auto& pts = list.Items();
        for (size_t i = 0; i + 1 < pts.size(); i += 2) {
          double x = pts[i], y = pts[i + 1];
          if (!std::isfinite(x) || !std::isfinite(y)) continue;
          sb = sb.W < 0 ? editor::Box{x, y, 0, 0} : sb.Union({x, y, 0, 0});
        }
      }
      double r = 0.5 * doc::InkExtent(n->Pen(), n->Width());
      if (sb.W >= 0) b = b.Union({n->X + sb.X - r, n->Y + sb.Y - r, sb.W + 2 * r, sb.H + 2 * r});
    } else if (boxes.size() < sampleBoxes_.size()) {
      sampleBoxes_[boxes.size()] = {};
    }
    boxes.push_back(b);
  }
  sampleBoxes_.resize(std::min(sampleBoxes_.size(), boxes.size()));
  index_.Build(boxes, apart);
  indexRevision_ = revision_;
  indexed_ = true;
  return &index_;
}

void Editor::ClearScope() {
  ++revision_;
  scopeNodes_.clear();
  scopeDocument_.reset();
  scopeFirst_.reset();
}

void Editor::Begin() {
  if (!pre_) pre_ = Doc->Snapshot();
}

Result<> Editor::Commit() {
  ++revision_;
  ClearScope();
  if (!pre_) return {};
  doc::Canvas pre = std::move(*pre_);
  pre_.reset();
  if (doc::Equal(pre, *Doc)) return {};
  std::string bad = doc::NonFinite(*Doc, &pre);
  if (!bad.empty()) {
    restore(std::move(pre));
    return vexo::base::Fail(
        vexo::base::Errorf("plenith: change refused: {} is not a finite number", bad));
  }
  push(std::move(pre));
  redo_.clear();
  changed();
  return {};
}

Result<> Editor::Do(const std::function<void()>& change) {
  if (pre_) {
    change();
    return {};
  }
  pre_ = Doc->Snapshot();
  change();
  return Commit();
}

bool Editor::step(const std::function<void()>& change) { return Do(change).has_value(); }

void Editor::Undo() {
  ++revision_;
  StopEditing();
  if (undo_.empty()) return;
  doc::Canvas popped = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(Doc->Snapshot());
  restore(std::move(popped));
  changed();
}

void Editor::Redo() {
  ++revision_;
  StopEditing();
  if (redo_.empty()) return;
  doc::Canvas popped = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(Doc->Snapshot());
  restore(std::move(popped));
  changed();
}

void Editor::StartEditing(const doc::ID& id) {
  doc::Node* n = Node(id);
  if (n == nullptr) return;
  // A picture's caption footer shows while it is edited; no other box follows the edit.
  if (n->Kind == doc::Kind::Picture || (!Editing.empty() && Editing != id)) ++revision_;
  Sel = {id};
  started_ = n->Text;
  Editing = id;
}

void Editor::StopEditing() {
  if (Editing.empty()) return;
  ++revision_;
  doc::ID id = std::move(Editing);
  std::string started = std::move(started_);
  Editing = {};
  started_.clear();
  doc::Node* n = Node(id);
  if (n == nullptr || n->Text == started) return;
  push(withText(id, started));
  redo_.clear();
  changed();
}

void Editor::SetText(const doc::ID& id, const std::string& text) {
  doc::Node* n = Node(id);
  if (n == nullptr || n->Text == text) return;
  // Only a picture's box depends on its text (a caption adds a footer); typing in any other
  // card keeps the index.
  if (n->Kind == doc::Kind::Picture) ++revision_;
  n->Text = text;
  if (id == Editing && !pre_) changed();
}

void Editor::push(doc::Canvas snapshot) { undo_.push_back(std::move(snapshot)); }

// The entry handed in is private to the editor (popped from a stack or taken at Begin), so its
// records can become the live ones without another copy.
void Editor::restore(doc::Canvas snapshot) {
  ++revision_;
  ClearScope();
  *Doc = std::move(snapshot);
  dropMissing();
}

void Editor::changed() {
  if (OnChange) OnChange(std::make_shared<const doc::Canvas>(Doc->Snapshot()));
}

void Editor::dropMissing() {
  std::erase_if(Sel, [&](const doc::ID& id) { return Node(id) == nullptr; });
  if (!Editing.empty() && Node(Editing) == nullptr) {
    Editing = {};
    started_.clear();
  }
}

doc::Canvas Editor::withText(const doc::ID& id, const std::string& text) const {
  doc::Canvas s = Doc->Snapshot();
  for (const auto& n : s.Nodes) {
    if (n && n->ID == id && n->Space() == Space) {
      n->Text = text;
      break;
    }
  }
  return s;
}

}  // namespace plenith::editor
