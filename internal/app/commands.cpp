// Card commands: creating, opening, closing, deleting, restacking, recolouring cards, undo and
// the view's zoom commands. Every change goes through one Editor transaction.
#include <algorithm>

#include "internal/app/app.h"
#include "internal/cards/cards.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/log.h"
#include "vexo/base/strings.h"

namespace plenith::app {

namespace {

// Turns user commands into editor calls and keeps the tool, the open edit and the selection in
// step with them. Creation runs through add, which picks a path by kind and for ordinary cards
// leaves the drawing tool and opens the new card. An in-place edit starts in edit, which first
// ends the previous one through stopEditing, where blank labels and blank frame titles are tidied
// up. Changes to the selected cards' properties share one transaction per command, and a failed
// transaction is logged rather than returned. Undo and Redo settle a running gesture or edit
// before they touch the history.
void run(editor::Editor& ed, const std::function<void()>& change) {
  if (auto r = ed.Do(change); !r) vexo::base::Log("plenith: {}", r.error().Message());
}

// Changes every selected card of the current space in one step.
void eachSelected(editor::Editor& ed, const std::function<void(doc::Node&)>& change) {
  // The loop sits inside a single Do, so a selection of five cards is still one undo step; IDs
  // without a node are skipped.
  run(ed, [&] {
    for (const doc::ID& id : ed.Sel) {
      if (doc::Node* n = ed.Node(id)) change(*n);
    }
  });
}

// The height a new card is centred with; its stored height is the editor's.
double placementHeight(const doc::Kind& k) {
  if (k == doc::Kind::Markdown) return 240;
  if (k == doc::Kind::Sticky) return 200;
  if (k == doc::Kind::Code) return 64;
  if (k == doc::Kind::Diagram) return 120;
  if (k == doc::Kind::Formula) return 60;
  return 80;
}

bool blank(const std::string& s) { return vexo::base::TrimSpace(s).empty(); }

}  // namespace

// Formula, Code and Diagram have a switch; other kinds pass. The preferences are read at the call,
// so a change applies to the next card.
bool blockCreationEnabled(const doc::Kind& k) {
  const prefs::BlockPreferences& b = prefs::Current().Blocks;
  if (k == doc::Kind::Formula) return b.Formula;
  if (k == doc::Kind::Code) return b.Code;
  if (k == doc::Kind::Diagram) return b.Diagram;
  return true;
}

vexo::ui::Color stickyColor(std::string_view color) { return cards::stickyColor(color); }

std::string langLabel(const std::string& lang) {
  if (lang.empty()) return "Plain";
  // The display names of the code languages come with their table; until then the ID.
  std::string out = lang;
  // Reading out[0] relies on the empty case having returned above. Just ASCII a to z is raised, so
  // "zig" gives "Zig" and other first bytes stay.
  if (out[0] >= 'a' && out[0] <= 'z') out[0] = char(out[0] - 'a' + 'A');
  return out;
}

// The centre in page units: with VW 1000, zoom 2 and cam.X 50 it is 1000 / 2 / 2 - 50 = 200.
editor::Vec App::viewCentre() const {
  doc::Camera cam = ed->Cam();
  return {ed->VW / cam.Z / 2 - cam.X, ed->VH / cam.Z / 2 - cam.Y};
}

void App::add(const doc::Kind& kind, double x, double y) {
  if (pdfReadingView() || !blockCreationEnabled(kind)) return;
  if (kind == doc::Kind::Frame) {
    addFrame(x, y);
    return;
  }
  if (kind == doc::Kind::Notebook) {
    addNotebook(x, y);
    return;
  }
  if (kind == doc::Kind::Text) {
    // addText takes a left edge and a vertical middle, so x moves left here while y passes
    // unchanged.
    addText(x - 120, y);
    return;
  }
  if (kind == doc::Kind::MindMap) {
    doc::ID id = ed->Add(kind, {x, y});
    stopDrawing();
    if (id.empty()) return;
    // Ready for typing: what the user types replaces the root's stand-in text.
    openMap(id);
    editTopic();
    maps.draft.clear();
    return;
  }
  // Copied before the card is made, so that a new sticky note takes the colour preferred now.
  ed->DefaultNoteColor = preferences().NoteColor;
  doc::ID id = ed->Add(kind, {x - doc::DefaultWidth(kind) / 2, y - placementHeight(kind) / 2});
  // The drawing tool is left even when Add gave no ID; the check follows.
  stopDrawing();
  if (id.empty()) return;
  if (kind == doc::Kind::Diagram) {
    openDiagramFull(id);
  } else {
    edit(id);
  }
}

void App::addText(double x, double y) {
  double b = frame.base;
  doc::ID id;
  // The label's size is part of the step that creates it, so that undo and the saved file
  // see the label as it was made.
  run(*ed, [&] {
    // With frame.base 14 the label's top lies 17.325 + 4 above y, so y = 100 gives 78.675. The ID
    // stays empty if nothing is added.
    id = ed->Add(doc::Kind::Text, {x - 4, y - (1.5 * b * 1.65 / 2 + 4)});
    if (doc::Node* n = ed->Node(id)) n->Set().Size = 1.5;
  });
  stopDrawing();
  if (!id.empty()) edit(id);
}

void App::NewBlock(const doc::Kind& kind) {
  editor::Vec c = viewCentre();
  add(kind, c.X, c.Y);
}

void App::edit(const doc::ID& id) {
  const doc::Node* n = ed->Node(id);
  if (n == nullptr) return;
  const doc::Kind& k = n->Kind;
  // Ink returns before stopEditing, so an edit already open on another card carries on.
  if (k == doc::Kind::Ink) return;
  if (k == doc::Kind::PDF) {
    if (preferences().PDFOpen == "full") openPDFFull(id);
    else startReading(id);
  } else if (k == doc::Kind::Notebook) {
    openNotebook(id);
  } else if (k == doc::Kind::MindMap) {
    openMap(id);
    selectTopic(*n, pointer.X, pointer.Y);
  } else {
    closeMap();
    stopEditing();
    if (k == doc::Kind::Frame) frames.draft = n->Text;
    // Advances for each in-place edit, even of the same card again; PDF, notebook and mind map
    // cards leave it alone.
    ++editKey;
    ed->StartEditing(id);
  }
}

void App::EditSelection() {
  if (connectionSelected() && ed->Sel.empty()) {
    editConnectionLabel();
  } else if (ed->Sel.size() == 1) {
    edit(ed->Sel.front());
  }
}

void App::stopEditing() {
  if (mdEditing()) {
    endTextFullEdit();
    return;
  }
  if (ed->Editing.empty()) return;
  // Copied, because the card must still be found after the edit has ended.
  doc::ID id = ed->Editing;
  if (const doc::Node* n = ed->Node(id); n && n->Kind == doc::Kind::Frame && blank(n->Text)) {
    ed->SetText(id, "Frame");
  }
  ed->StopEditing();
  docs.erase(id);
  // Looked up afresh after the edit has closed. Just Text cards are dropped for being blank; an
  // empty sticky note stays.
  if (const doc::Node* n = ed->Node(id); n && n->Kind == doc::Kind::Text && blank(n->Text)) {
    ed->Remove({id});
  }
}

void App::Delete() {
  if (pdfReadingView() || (primaryIsOpen() && !pdfCanvasActive())) return;
  if (connectionSelected() && ed->Sel.empty()) {
    removeSelectedConnection();
    return;
  }
  // A connection comes first, then a mind map topic, and the selected cards last, so one key press
  // deletes one sort of thing.
  if (deleteMapTopic()) return;
  ed->Remove(ed->Sel);
}

void App::Duplicate() { ed->Duplicate(ed->Sel); }
void App::Raise() { ed->BringToFront(ed->Sel); }
void App::Lower() { ed->SendToBack(ed->Sel); }
void App::Forward() { ed->BringForward(ed->Sel); }
void App::Backward() { ed->SendBackward(ed->Sel); }

void App::Undo() {
  // Cancelling the gesture uses up the command: the history stays as it is until the next Undo.
  if (connectionGesture()) {
    cancelConnectionGesture();
    return;
  }
  endGesture();
  stopEditing();
  ed->Undo();
}

void App::Redo() {
  if (connectionGesture()) {
    cancelConnectionGesture();
    return;
  }
  endGesture();
  stopEditing();
  ed->Redo();
}

void App::ZoomIn() { ed->ZoomIn(); }
void App::ZoomOut() { ed->ZoomOut(); }
void App::ResetZoom() { ed->ResetZoom(); }
void App::ZoomToFit() { ed->ZoomToFit(); }
void App::ConnectCards() { connectTool(); }

void App::setColor(const std::string& color) {
  eachSelected(*ed, [&](doc::Node& n) {
    // An empty colour clears a frame but leaves sticky notes as they were.
    if (n.Kind == doc::Kind::Frame || (n.Kind == doc::Kind::Sticky && !color.empty())) {
      n.Set().Color = color;
    }
  });
}

void App::cycleColor() {
  eachSelected(*ed, [&](doc::Node& n) {
    if (n.Kind != doc::Kind::Sticky) return;
    auto it = std::find(noteColors.begin(), noteColors.end(), n.Color());
    // A colour not in the list counts as the last one, so that it becomes the first.
    size_t i = it == noteColors.end() ? noteColors.size() - 1 : size_t(it - noteColors.begin());
    // The modulo brings the last colour round to index 0. noteColors must not be empty.
    n.Set().Color = std::string(noteColors[(i + 1) % noteColors.size()]);
  });
}

void App::setLang(const std::string& lang) {
  eachSelected(*ed, [&](doc::Node& n) {
    if (n.Kind == doc::Kind::Code) n.Set().Lang = lang;
  });
}

// True when at least one Code card is selected and all selected Code cards have this language;
// other kinds are ignored.
bool App::langIs(const std::string& lang) {
  bool any = false;
  for (const doc::ID& id : ed->Sel) {
    const doc::Node* n = ed->Node(id);
    if (n == nullptr || n->Kind != doc::Kind::Code) continue;
    if (n->Lang() != lang) return false;
    any = true;
  }
  return any;
}

// Null unless the selection is exactly one PDF card whose asset is in the document, so callers
// must check the result.
doc::Node* App::onePDF() {
  if (ed->Sel.size() != 1) return nullptr;
  doc::Node* n = ed->Node(ed->Sel.front());
  if (n == nullptr || n->Kind != doc::Kind::PDF || ed->Doc->Asset(n->AssetID()) == nullptr) {
    return nullptr;
  }
  return n;
}

}  // namespace plenith::app
