// Notebooks: sheets of ruled paper with ink strokes. Every edit builds new sheet and stroke
// lists, because snapshots share the old ones.
#include <algorithm>
#include <unordered_set>

#include "internal/editor/editor.h"
#include "internal/editor/ink.h"

namespace plenith::editor {

namespace {

using Sheets = std::vector<std::shared_ptr<const doc::Sheet>>;

// The index stays signed until it is checked; cast first, -1 would turn into a huge position.
bool inside(const Sheets& v, int64_t i) { return i >= 0 && i < static_cast<int64_t>(v.size()); }

// A new record copied from the sheet at the index, or null.
std::shared_ptr<doc::Sheet> sheetAt(const Sheets& v, int64_t i) {
  if (!inside(v, i) || !v[static_cast<size_t>(i)]) return nullptr;
  return std::make_shared<doc::Sheet>(*v[static_cast<size_t>(i)]);
}

// Takes over only ruling and spacing, so the sheet starts without ink.
doc::Sheet blank(const doc::PaperStyle& style) {
  doc::Sheet s;
  s.Ruling = style.Ruling;
  s.Spacing = style.Spacing;
  return s;
}

}  // namespace

// A PDF's pages are counted from its asset, a notebook's from its own sheets. A missing node, a
// missing asset or another kind gives 0.
int64_t Editor::Pages(const doc::ID& id) {
  doc::Node* n = Node(id);
  if (n == nullptr) return 0;
  if (n->Kind == doc::Kind::PDF) {
    const doc::Asset* a = Doc->Asset(n->AssetID());
    return a != nullptr ? static_cast<int64_t>(a->Pages.size()) : 0;
  }
  if (n->Kind == doc::Kind::Notebook) return static_cast<int64_t>(n->Sheets().size());
  return 0;
}

doc::ID Editor::AddNotebook(Vec center, const std::string& title) {
  return AddNotebookOf(center, title, "a4", {"lined", 0});
}

doc::ID Editor::AddNotebookOf(Vec center, const std::string& title, const std::string& paper,
                              const doc::PaperStyle& style) {
  // The match is exact: anything but "letter", "A4" included, becomes "a4".
  std::string p = paper == "letter" ? "letter" : "a4";
  doc::PaperStyle s = style;
  // An empty ruling is a valid choice and is kept; unknown names fall back to "lined".
  if (s.Ruling != "lined" && s.Ruling != "grid" && s.Ruling != "dots" && !s.Ruling.empty()) {
    s.Ruling = "lined";
  }
  auto [pw, ph] = doc::PaperSize(p);
  // The height serves only to centre the node and is not stored in H. Letter paper, 816 by 1056,
  // gives 300 * 1056 / 816 ≈ 388.2, so a centre at y = 1000 puts the top near 805.9.
  double h = 300 * ph / pw;
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = doc::Kind::Notebook;
  n->W = 300;
  n->X = center.X - 150;
  n->Y = center.Y - h / 2;
  n->Text = title;
  n->Set().Paper = p;
  n->Set().Sheets = doc::List<std::shared_ptr<const doc::Sheet>>(
      {std::make_shared<const doc::Sheet>(blank(s))});
  doc::ID id = n->ID;
  // When the step fails, the selection stays as it was and the caller gets an empty id.
  if (!step([&] { AddNode(n); })) return {};
  Sel = {id};
  return id;
}

doc::Node* Editor::notebook(const doc::ID& id) {
  doc::Node* n = Node(id);
  return n != nullptr && n->Kind == doc::Kind::Notebook ? n : nullptr;
}

// Runs a change of the whole sheet list as one step. The callback owns its copy and hands back the
// new list; returning it unchanged is how it declines.
void Editor::editSheets(const doc::ID& id, const std::function<Sheets(Sheets)>& edit) {
  doc::Node* n = notebook(id);
  if (n == nullptr) return;
  step([&] {
    // One copy of the sheet pointers: a deep notebook costs its pointers, never its strokes.
    const auto& before = n->Sheets();
    Sheets after = edit(before.Copy());
    // Compares pointers, not contents, so an edit that changes a sheet must put a new record in
    // its place to be noticed.
    if (after.size() != before.size() || !std::equal(after.begin(), after.end(), before.begin())) {
      n->Set().Sheets = doc::ChunkedList<std::shared_ptr<const doc::Sheet>>(after);
    }
    const int64_t count = static_cast<int64_t>(n->Sheets().size());
    // Keeps the page on a sheet: page 4 with four sheets left becomes 3. The outer max gives 0
    // when the list is empty.
    n->Set().Page = std::max<int64_t>(std::min(n->Page(), count - 1), 0);
  });
}

// Changes one sheet as one step. The callback works on a fresh copy, since the old record is
// shared with snapshots, and returns false to leave the notebook untouched. A bad index or a null
// sheet never reaches it.
void Editor::editSheet(const doc::ID& id, int64_t sheet,
                       const std::function<bool(doc::Sheet&)>& edit) {
  doc::Node* n = notebook(id);
  if (n == nullptr) return;
  step([&] {
    // The other sheets stay shared, chunk by chunk: a deep notebook costs no more than a short one.
    const auto& sheets = n->Sheets();
    if (sheet < 0 || sheet >= static_cast<int64_t>(sheets.size())) return;
    const auto& was = sheets[static_cast<size_t>(sheet)];
    if (!was) return;
    auto s = std::make_shared<doc::Sheet>(*was);
    if (!edit(*s)) return;
    n->Set().Sheets = sheets.With(static_cast<size_t>(sheet), std::move(s));
    const int64_t count = static_cast<int64_t>(n->Sheets().size());
    n->Set().Page = std::max<int64_t>(std::min(n->Page(), count - 1), 0);
  });
}

void Editor::AddStroke(const doc::ID& id, int64_t sheet, doc::Stroke& stroke) {
  // The new id is written back to the caller's stroke, even when the sheet turns out not to exist
  // and nothing is added.
  if (stroke.ID.empty()) stroke.ID = doc::NewStrokeID();
  auto added = std::make_shared<const doc::Stroke>(stroke);
  editSheet(id, sheet, [&](doc::Sheet& s) {
    auto ink = s.Ink.Copy();
    ink.push_back(added);
    s.Ink = doc::List<std::shared_ptr<const doc::Stroke>>(std::move(ink));
    return true;
  });
}

void Editor::RemoveStrokes(const doc::ID& id, int64_t sheet, const std::vector<doc::ID>& ids) {
  if (ids.empty()) return;
  std::unordered_set<doc::ID> gone(ids.begin(), ids.end());
  editSheet(id, sheet, [&](doc::Sheet& s) {
    std::vector<std::shared_ptr<const doc::Stroke>> ink;
    for (const auto& st : s.Ink) {
      // Null entries stay, so the size comparison below counts removed strokes only.
      if (!st || !gone.contains(st->ID)) ink.push_back(st);
    }
    // Nothing matched: declining here avoids a step without effect.
    if (ink.size() == s.Ink.size()) return false;
    s.Ink = doc::List<std::shared_ptr<const doc::Stroke>>(std::move(ink));
    return true;
  });
}

// A null value drops the stroke, another record takes its place in the drawing order, and ids not
// on this sheet are ignored.
void Editor::ReplaceStrokes(const doc::ID& id, int64_t sheet,
                            const std::map<doc::ID, std::shared_ptr<const doc::Stroke>>& with) {
  if (with.empty()) return;
  editSheet(id, sheet, [&](doc::Sheet& s) {
    s.Ink = doc::List<std::shared_ptr<const doc::Stroke>>(detail::replaceItems(s.Ink, with));
    return true;
  });
}

int64_t Editor::InsertSheet(const doc::ID& id, int64_t after) {
  doc::Node* n = notebook(id);
  if (n == nullptr) return -1;
  doc::PaperStyle style = n->NotebookStyle();
  int64_t count = static_cast<int64_t>(n->Sheets().size());
  // Clamps after to -1 … count - 1, then goes one further. With three sheets, 99 gives 3 (the end)
  // and -5 gives 0 (the front), so the insert position is valid even for an empty list.
  int64_t pos = std::min(count - 1, std::max<int64_t>(after, -1)) + 1;
  editSheets(id, [&](Sheets v) {
    v.insert(v.begin() + pos, std::make_shared<const doc::Sheet>(blank(style)));
    return v;
  });
  return pos;
}

// The copy keeps the ids of its strokes. Stroke edits name the sheet as well, so they reach one of
// the two and not the other.
int64_t Editor::DuplicateSheet(const doc::ID& id, int64_t index) {
  int64_t result = -1;
  editSheets(id, [&](Sheets v) {
    auto s = sheetAt(v, index);
    if (!s) return v;
    v.insert(v.begin() + index + 1, std::move(s));
    // Set inside the callback, so a missing notebook, a bad index or a null sheet leaves -1.
    result = index + 1;
    return v;
  });
  return result;
}

bool Editor::DeleteSheet(const doc::ID& id, int64_t index) {
  bool done = false;
  editSheets(id, [&](Sheets v) {
    // A notebook keeps at least one sheet, so deleting the last one is declined.
    if (v.size() < 2 || !inside(v, index)) return v;
    v.erase(v.begin() + index);
    done = true;
    return v;
  });
  return done;
}

void Editor::SetNotebookStyle(const doc::ID& id, const doc::PaperStyle& style) {
  doc::Node* n = notebook(id);
  if (n == nullptr) return;
  step([&] { n->SetNotebookStyle(style); });
}

}  // namespace plenith::editor
