// Editing the active mind map: which card takes keys and presses, its selected topic and run of
// siblings, inline typing, and the keys of the map. Every edit parses the card's text, changes
// the tree and writes the whole text back as one step.
//
// Index: the active map · topics under a point · presses · typing · keys · runs of siblings
#include "internal/app/app.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::platform::KeyLetter;
using vexo::platform::Modifiers;
using vexo::ui::Context;

namespace {

// Keeps one map active in maps.id, with maps.sel as the path of its selected topic, and turns
// presses and keys into edits of it. An edit parses the card's text with mapTopic, changes that
// tree and writes its Markdown back, while hit tests and sibling runs read the cached layout.
// Typing goes into maps.draft between Begin in editTopic or startFresh and the commit in
// finishTopic or cancelTopic. So finishTopic has to run before maps.id or maps.sel changes, or the
// draft would land on another topic.
void commitTopic(editor::Editor& ed) {
  if (auto r = ed.Commit(); !r) vexo::base::Log("plenith: {}", r.error().Message());
}

}  // namespace

// ---- the active map ----

void App::openMap(const doc::ID& id) {
  stopEditing();
  stopReading();
  // Still writes to the map that was active, so it comes before the new id is set.
  finishTopic();
  maps.id = id;
  // An empty path is the root.
  maps.sel = {};
  maps.span.reset();
  ed->Select({id});
}

void App::closeMap() {
  // The draft is written while id still names its map; an empty id afterwards means that no map is
  // active.
  finishTopic();
  maps.id = {};
}

// Gives the active card and a tree parsed from its text, or two nulls when there is no such card
// or it is not a mind map. The caller owns the tree, and a change to it reaches the card only when
// its Markdown is written to n->Text.
std::pair<doc::Node*, std::unique_ptr<mindmap::Topic>> App::mapTopic() {
  doc::Node* n = maps.id.empty() ? nullptr : ed->Node(maps.id);
  if (n == nullptr || n->Kind != doc::Kind::MindMap) return {nullptr, nullptr};
  return {n, mindmap::Parse(n->Text)};
}

// ---- topics under a point ----

std::optional<mindmap::Path> App::topicAt(const doc::ID& id, double x, double y) {
  // Hits are tested against the cached layout, so a map without one yet has no topic under any
  // point.
  auto it = maps.layouts.find(id);
  if (it == maps.layouts.end()) return std::nullopt;
  editor::Box box = ed->Box(id);
  doc::Camera cam = ed->Cam();
  const mindmap::Layout& l = it->second->l;
  int64_t i = l.At(x / cam.Z - cam.X - box.X, y / cam.Z - cam.Y - box.Y);
  if (i < 0) return std::nullopt;
  return l.PathAt(i);
}

bool App::mapTopicAt(const doc::Node& n, double x, double y) {
  return topicAt(n.ID, x, y).has_value();
}

// Whether the box b, in canvas coordinates, overlaps a topic, and not just the card's empty space.
// Boxes that merely share an edge do not overlap, and a map without a layout counts as touched.
bool App::mapTouches(const doc::ID& id, const editor::Box& b) {
  auto it = maps.layouts.find(id);
  if (it == maps.layouts.end()) return true;
  editor::Box box = ed->Box(id);
  for (const mindmap::Placed& p : it->second->l.Topics) {
    double l = box.X + p.X, t = box.Y + p.Y;
    if (b.X < l + p.W && b.X + b.W > l && b.Y < t + p.H && b.Y + b.H > t) return true;
  }
  return false;
}

// The cached tree of the active map, when it has one.
const mindmap::Topic* App::mapTree() const {
  auto it = maps.layouts.find(maps.id);
  return it == maps.layouts.end() ? nullptr : it->second->root.get();
}

// ---- presses ----

std::pair<bool, bool> App::mapDown(int64_t clicks, Modifiers mods, double x, double y) {
  // In the result, the first flag says that the map took the press, the second that it fell on
  // something drawn over the map or on the topic being typed. The width test keeps an empty
  // rectangle from matching.
  auto over = [x, y](const vexo::ui::Rect& r) {
    return r.W > 0 && r.X <= x && x <= r.X + r.W && r.Y <= y && y <= r.Y + r.H;
  };
  if (!maps.id.empty() && maps.plusOn && over(maps.plusBox)) return {false, true};
  if (maps.hoverOn && over(maps.hoverPlusBox)) return {false, true};
  if (!maps.id.empty() && maps.barOn && over(maps.barBox)) return {false, true};
  // Badges are looked for on every mind map, active or not, and before topics, or the press would
  // select a topic instead.
  for (const auto& n : ed->Nodes()) {
    if (n->Kind == doc::Kind::MindMap && badgeAt(n->ID, x, y)) return {false, true};
  }
  if (!maps.id.empty()) {
    std::optional<mindmap::Path> hit = topicAt(maps.id, x, y);
    if (maps.editing) {
      // A press inside the topic being typed keeps the draft open and asks for the focus again;
      // any other press ends the typing first and then acts as usual.
      if (hit && *hit == maps.sel) {
        maps.focus = true;
        return {false, true};
      }
      finishTopic();
    }
    if (hit) {
      if (clicks >= 2) {
        maps.sel = *hit;
        maps.span.reset();
        editTopic();
        return {true, false};
      }
      // Shift extends the run just to a sibling of the selected topic; for any other topic
      // extendSpan refuses and the press selects as usual.
      if ((mods & vexo::platform::ModShift) != 0 && extendSpan(*hit)) return {true, false};
      if (mods == 0 && previewTopicImage(maps.id, *hit, x, y)) return {true, false};
      bool took = pressTopic(*hit, x, y);
      // The root is selected by a press but cannot be dragged, so the press is not reported as
      // taken.
      return {!hit->empty() && took, false};
    }
    // A press beside the topics closes this map and goes on, so that the same press can open
    // another map under the pointer.
    closeMap();
  }
  doc::ID id = topmost(x, y);
  const doc::Node* n = id.empty() ? nullptr : ed->Node(id);
  if (n == nullptr || n->Kind != doc::Kind::MindMap) return {false, false};
  std::optional<mindmap::Path> hit = topicAt(id, x, y);
  if (!hit) return {false, false};
  openMap(id);
  return {pressTopic(*hit, x, y), false};
}

// Selects the topic and readies a drag, which stays a plain press until mapDragMove sees enough
// movement. The root and summaries are selected without one; the result is false for the root
// alone.
bool App::pressTopic(const mindmap::Path& path, double x, double y) {
  if (path != maps.sel) maps.icons = maps.colors = false;
  maps.sel = path;
  maps.span.reset();
  if (path.empty()) return false;
  const mindmap::Topic* tree = mapTree();
  if (tree != nullptr && tree->IsSummary(path)) return true;
  maps.drag = {};
  maps.drag.on = true;
  maps.drag.from = path;
  maps.drag.start = maps.drag.cur = {x, y};
  return true;
}

// A right press on a map selects the topic under it, and the root elsewhere.
void App::selectTopic(const doc::Node& map, double x, double y) {
  if (maps.id != map.ID) openMap(map.ID);
  std::optional<mindmap::Path> hit = topicAt(map.ID, x, y);
  // Comes before sel changes, because finishTopic writes the draft to the topic at maps.sel.
  if (!hit || *hit != maps.sel) finishTopic();
  maps.sel = hit.value_or(mindmap::Path{});
  maps.span.reset();
}

// ---- typing ----

void App::editTopic() {
  auto [n, root] = mapTopic();
  const mindmap::Topic* t = root ? root->At(maps.sel) : nullptr;
  if (t == nullptr) return;
  // Handled before Begin, so that no step is left open here.
  if (t->Type == "handwriting") {
    openTopicHandwriting();
    return;
  }
  // For a topic just made, startFresh has already begun the step; finishTopic commits once for
  // both cases.
  if (!maps.fresh) ed->Begin();
  maps.editing = true;
  maps.focus = true;
  // A root still holding the stand-in text of a new map is typed afresh, not appended to.
  maps.draft = maps.sel.empty() && t->Text == mindmap::DefaultRootText ? "" : t->Text;
}

void App::newTopic(bool child) {
  auto [n, root] = mapTopic();
  if (n == nullptr) return;
  // The tree is a private copy, so when adding fails nothing has to be taken back.
  auto [path, ok] = child ? root->AddChild(maps.sel, "") : root->AddSibling(maps.sel, "");
  if (!ok) return;
  startFresh(*n, *root, std::move(path));
}

// Writes a tree with a topic just made, and types it; the making and the typing are one step.
void App::startFresh(doc::Node& n, const mindmap::Topic& root, mindmap::Path path) {
  ed->Begin();
  // Written before editTopic, which parses the card again and must find the new topic at maps.sel.
  n.Text = root.Markdown();
  maps.sel = std::move(path);
  // Set before editTopic, which would otherwise begin a second step.
  maps.fresh = true;
  editTopic();
  maps.draft.clear();
}

// Does nothing unless a topic is being typed, so callers can use it before any change of map or
// selection.
void App::finishTopic() {
  if (!maps.editing) return;
  maps.editing = false;
  std::string draft = std::move(maps.draft);
  maps.draft.clear();
  auto [n, root] = mapTopic();
  if (mindmap::Topic* t = root ? root->At(maps.sel) : nullptr) {
    for (size_t i = draft.find("\r\n"); i != std::string::npos; i = draft.find("\r\n", i)) {
      // Drops the carriage return and keeps the newline: "a\r\nb" becomes "a\nb". The search goes
      // on from the same place.
      draft.erase(i, 1);
    }
    // Blank text becomes empty, but the topic itself stays.
    t->Text = std::string(vexo::base::TrimSpace(draft));
    n->Text = root->Markdown();
  }
  maps.fresh = false;
  // Runs even when the topic is no longer found, since the step begun for the typing must still be
  // closed.
  commitTopic(*ed);
  maps.blur = true;
}

void App::cancelTopic() {
  // A topic that was just made is taken out again and the selection moves to the path Remove
  // returns; the open step is still committed.
  if (maps.fresh) {
    auto [n, root] = mapTopic();
    if (n != nullptr) {
      auto [path, ok] = root->Remove(maps.sel);
      if (ok) {
        maps.sel = std::move(path);
        n->Text = root->Markdown();
      }
    }
    maps.editing = false;
    maps.fresh = false;
    maps.draft.clear();
    commitTopic(*ed);
    maps.blur = true;
    return;
  }
  auto [n, root] = mapTopic();
  // An existing topic gets its stored text back as the draft, so finishTopic writes what was there
  // and closes the step as usual.
  if (const mindmap::Topic* t = root ? root->At(maps.sel) : nullptr) maps.draft = t->Text;
  finishTopic();
}

// ---- keys ----

bool App::mapKeys(Context& c) {
  auto key = [&](Modifiers m, Key k) { return c.Shortcut(m, k); };
  constexpr Modifiers none = 0, shift = vexo::platform::ModShift, alt = vexo::platform::ModAlt;
  // While typing, just Escape and Tab act here, yet the result is true for any key, so the caller
  // does not treat typed keys as map commands.
  if (maps.editing) {
    if (key(none, Key::Escape)) {
      cancelTopic();
    } else if (key(none, Key::Tab)) {
      // The typed text must be in the card first, because newTopic parses it anew and adds the
      // child to that tree.
      finishTopic();
      newTopic(true);
    }
    return true;
  }
  // With the root selected, Enter and Space count as handled but do nothing. Their branch has to
  // stay ahead of the later ones for a new sibling and for folding.
  bool root = maps.sel.empty();
  if (key(none, Key::Backspace) || key(none, Key::Delete)) {
    Delete();
  } else if (root && (key(none, Key::Enter) || key(none, Key::Space))) {
  } else if (key(none, Key::Escape)) {
    closeMap();
  } else if (key(kPrimary, KeyLetter('Z'))) {
    undo(false);
  } else if (key(kPrimary | shift, KeyLetter('Z')) || key(kPrimary, KeyLetter('Y'))) {
    undo(true);
  } else if (key(none, Key::Tab) || key(none, Key::Insert)) {
    newTopic(true);
  } else if (key(none, Key::Enter)) {
    newTopic(false);
  } else if (key(none, vexo::platform::KeyF(2))) {
    editTopic();
  } else if (key(none, Key::Space)) {
    toggleFold();
  } else if (key(kPrimary, KeyLetter('V'))) {
    (void)pasteTopicImage();
  } else if (key(kPrimary, vexo::platform::KeyDigit(1))) {
    setTopicIcon("priority-1");
  } else if (key(kPrimary, vexo::platform::KeyDigit(2))) {
    setTopicIcon("priority-2");
  } else if (key(kPrimary, vexo::platform::KeyDigit(3))) {
    setTopicIcon("priority-3");
  } else if (key(kPrimary, Key::RightBracket)) {
    addSummary();
  } else if (key(shift, Key::Up)) {
    stepSpan(-1);
  } else if (key(shift, Key::Down)) {
    stepSpan(1);
  } else if (key(alt, Key::Up)) {
    moveTopic(-1);
  } else if (key(alt, Key::Down)) {
    moveTopic(1);
  } else if (key(none, Key::Left)) {
    stepTopic(-1, 0);
  } else if (key(none, Key::Right)) {
    stepTopic(1, 0);
  } else if (key(none, Key::Up)) {
    stepTopic(0, -1);
  } else if (key(none, Key::Down)) {
    stepTopic(0, 1);
  } else {
    // An unmatched key is passed on when the root is selected, and held back when another topic
    // is.
    return !root;
  }
  return true;
}

void App::stepTopic(double dx, double dy) {
  auto it = maps.layouts.find(maps.id);
  if (it == maps.layouts.end()) return;
  const mindmap::Layout& l = it->second->l;
  // A selection the layout does not show falls back to entry 0, the root, and the step starts
  // there.
  int64_t i = std::max<int64_t>(l.Find(maps.sel), 0);
  if (size_t(i) >= l.Topics.size()) return;
  int64_t next = l.Next(i, dx, dy);
  if (next >= 0) maps.sel = l.PathAt(next);
}

// The selected topic changes places with a sibling and stays selected.
void App::moveTopic(int64_t delta) {
  mindmap::Path sel = maps.sel;
  (void)changeMap([&](mindmap::Topic& root) { return root.Move(sel, delta); });
}

void App::toggleFold() {
  mindmap::Path sel = maps.sel;
  (void)changeMap([&](mindmap::Topic& root) -> std::pair<mindmap::Path, bool> {
    mindmap::Topic* t = root.At(sel);
    // A topic without children has nothing to fold, so the callback reports no change.
    if (t == nullptr || t->Children.empty()) return {sel, false};
    t->Folded = !t->Folded;
    return {sel, true};
  });
}

// The same icon again removes it.
void App::setTopicIcon(const std::string& icon) {
  mindmap::Path sel = maps.sel;
  (void)changeMap([&](mindmap::Topic& root) -> std::pair<mindmap::Path, bool> {
    mindmap::Topic* t = root.At(sel);
    if (t == nullptr) return {sel, false};
    t->Icon = t->Icon == icon ? std::string() : icon;
    return {sel, true};
  });
}

// ---- runs of siblings ----

std::optional<std::pair<mindmap::Path, mindmap::Path>> App::spanRange() const {
  // The run lies between maps.sel, which stays put, and maps.span, its other end. The root and
  // summaries have none, hence no value.
  const mindmap::Topic* tree = mapTree();
  if (tree == nullptr || maps.sel.empty() || tree->IsSummary(maps.sel)) return std::nullopt;
  const std::optional<mindmap::Path>& s = maps.span;
  // A span left from another place in the tree is ignored, and the run is then the selected topic
  // alone.
  if (s && s->size() == maps.sel.size() && s->Parent() == maps.sel.Parent() &&
      !tree->IsSummary(*s)) {
    // Ordered by index whichever way it was extended: sel {1, 4} with span {1, 2} gives {1, 2} to
    // {1, 4}.
    if (s->back() < maps.sel.back()) return std::pair{*s, maps.sel};
    return std::pair{maps.sel, *s};
  }
  return std::pair{maps.sel, maps.sel};
}

bool App::inSpan(const mindmap::Path& p) const {
  auto r = spanRange();
  // Length and parent must match before the last index is compared. In a run from {1, 2} to {1,
  // 4}, {1, 3} is inside, while {2, 3} and {1, 3, 0} are not.
  return r && p.size() == r->first.size() && p.Parent() == r->first.Parent() &&
         r->first.back() <= p.back() && p.back() <= r->second.back();
}

bool App::extendSpan(const mindmap::Path& p) {
  const mindmap::Topic* tree = mapTree();
  if (maps.sel.empty() || p.size() != maps.sel.size() || p.Parent() != maps.sel.Parent() ||
      tree == nullptr || tree->IsSummary(p) || tree->IsSummary(maps.sel)) {
    return false;
  }
  // Coming back to the selected topic leaves a run of one, which is kept as no span at all.
  if (p == maps.sel) {
    maps.span.reset();
  } else {
    maps.span = p;
  }
  return true;
}

void App::stepSpan(int64_t delta) {
  const mindmap::Topic* tree = mapTree();
  if (tree == nullptr || maps.sel.empty()) return;
  // Moves the far end and leaves the selection alone. With sel {2} and span {3}, a step of 1 gives
  // {4}, and a step of -1 reaches {2} and drops the run.
  mindmap::Path end = maps.span.value_or(maps.sel);
  const mindmap::Topic* parent = tree->At(end.Parent());
  int64_t i = end.back() + delta;
  // At either end of the siblings the run stays as it is.
  if (parent == nullptr || i < 0 || i >= int64_t(parent->Children.size())) return;
  (void)extendSpan(end.Parent().Child(i));
}

void App::addSummary() {
  auto r = spanRange();
  auto [n, root] = mapTopic();
  if (!r || n == nullptr) return;
  // Without a span both ends are the selected topic, so the summary covers that one topic.
  auto [path, ok] = root->AddSummary(r->first, r->second, "");
  if (!ok) return;
  // The selection is about to move to the new summary, and the old run has no meaning there.
  maps.span.reset();
  startFresh(*n, *root, std::move(path));
}

}  // namespace plenith::app
