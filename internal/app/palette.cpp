// The command palette's lists of a canvas window: the window's own commands, then those of the
// open notebook, the full-screen PDF or the canvas, rebuilt every frame while the palette is
// open so that they follow the window's state.
#include "internal/app/app.h"

namespace plenith::app {

using chrome::paletteAction;
using chrome::paletteCommand;

namespace {

// The card kinds the canvas list offers, in order, with their keys.
struct kindCommand {
  // A pointer, read only when the list is built, so this static table doesn't depend on the kind
  // constants being initialised before it.
  const doc::Kind* kind;
  std::string_view title, keys;
};
const kindCommand kindCommands[] = {
    {&doc::Kind::Markdown, "New Markdown Block", "M"}, {&doc::Kind::Sticky, "New Note", "N"},
    {&doc::Kind::Text, "New Text", "T"},               {&doc::Kind::MindMap, "New Mind Map", "I"},
    {&doc::Kind::Notebook, "New Notebook", "B"},       {&doc::Kind::Code, "New Code Block", "C"},
    {&doc::Kind::Diagram, "New Diagram", "D"},         {&doc::Kind::Formula, "New Formula", "F"},
    {&doc::Kind::Frame, "New Frame", ""},
};

}  // namespace

// Builds the list from the top down: the host's commands come first, then the first open view that
// matches adds its own and returns. The canvas commands at the end are reached only when no such
// view is open, so the order of these checks decides which view wins.
std::vector<paletteCommand> App::paletteCommands() {
  std::vector<paletteCommand> out;
  auto add = [&out](std::string name, std::string keys, std::function<void()> fn) {
    out.push_back({std::move(name), std::move(keys), paletteAction(std::move(fn))});
  };
  std::shared_ptr<Host> h = host.lock();
  // The cast gives null both for an expired host and for one without these commands, so either
  // case skips the block.
  if (dynamic_cast<canvasCommandHost*>(h.get()) != nullptr) {
    // The host is looked up when the command runs, after the palette closed.
    auto call = [weak = host](void (canvasCommandHost::*m)()) {
      // Captures the weak pointer, so a listed command doesn't keep the host alive and does
      // nothing once it is gone.
      return [weak, m] {
        std::shared_ptr<Host> h = weak.lock();
        if (auto* commands = dynamic_cast<canvasCommandHost*>(h.get())) (commands->*m)();
      };
    };
    add("New Canvas", "Cmd+N", call(&canvasCommandHost::NewCanvas));
    add("Library", "Cmd+Shift+L", call(&canvasCommandHost::ShowLibrary));
    add("Settings…", "", call(&canvasCommandHost::ShowSettings));
  }
  if (notebookOpen()) {
    auto nb = notebookPaletteCommands();
    out.insert(out.end(), nb.begin(), nb.end());
    return out;
  }
  if (mdOpen()) {
    if (!mdEditing()) add("Edit Text", "Enter", [this] { editTextFull(); });
    return out;
  }
  // A full PDF whose canvas is active falls through to the canvas commands, unless the reading
  // view is on.
  if (pdfFullOpen() && !(pdfCanvasActive() && !pdfReadingView())) {
    auto pdf = pdfPaletteCommands();
    out.insert(out.end(), pdf.begin(), pdf.end());
    return out;
  }
  // Here the list ends with the host's commands alone, or stays empty without them.
  if (topicPadOpen() || topicPreviewOpen()) return out;

  add("Search the canvas", "Cmd+F", [this] { focusSearch(); });
  for (const kindCommand& k : kindCommands) {
    if (!blockCreationEnabled(*k.kind)) continue;
    // Copies the kind into the closure, since the command runs after this loop has ended.
    add(std::string(k.title), std::string(k.keys), [this, kind = *k.kind] { NewBlock(kind); });
  }
  // Both insert commands need a live host, but unlike the block above they accept one of any type.
  if (h) {
    add("Insert Picture…", "Cmd+Shift+I", [this] { InsertPictureFromDialog(); });
    add("Insert PDF…", "CmdOrCtrl+Alt+P", [this] { InsertPDFFromDialog(); });
  }
  add("Select Tool", "V", [this] { stopDrawing(); });
  add("Hand", "H", [this] {
    currentTool = toolHand;
    inkMenu = false;
  });
  add("Connect Cards", "L", [this] { ConnectCards(); });
  add("Pen", "P", [this] { draw(toolPen); });
  add("Eraser", "E", [this] { draw(toolEraser); });
  add("Zoom In", "Cmd+=", [this] { ZoomIn(); });
  add("Zoom Out", "Cmd+-", [this] { ZoomOut(); });
  if (frameFullOpen()) {
    // Pushed directly because fullTop needs the Context of the moment the command runs, which the
    // functions passed to add don't receive. In a full frame this entry replaces both Actual Size
    // and the canvas's Zoom to Fit.
    out.push_back({"Zoom to Fit", "Shift+1",
                   [this](vexo::ui::Context& c) { fitFrameFull(fullTop(c)); }});
  } else {
    add("Actual Size", "Cmd+0", [this] { ResetZoom(); });
    add("Zoom to Fit", "Shift+1", [this] { ZoomToFit(); });
  }
  // While a card's text is being edited, none of these are offered, undo and redo included. Edit
  // Text needs exactly one selected card or a selected connection; Duplicate and Frame Selection
  // take one card or more, so a connection alone doesn't bring them up.
  if (ed->Editing.empty()) {
    if (ed->Sel.size() == 1 || connectionSelected()) {
      add("Edit Text", "Enter", [this] { EditSelection(); });
    }
    if (!ed->Sel.empty()) {
      add("Duplicate", "Cmd+D", [this] { Duplicate(); });
      add("Frame Selection", "Cmd+Alt+G", [this] { FrameSelection(); });
    }
    if (ed->CanUndo()) add("Undo", "Cmd+Z", [this] { Undo(); });
    if (ed->CanRedo()) add("Redo", "Cmd+Shift+Z", [this] { Redo(); });
  }
  return out;
}

// The two zoom factors are reciprocal, 1.25 * 0.8 = 1, so Zoom In followed by Zoom Out returns to
// the same scale unless a limit cuts in between.
std::vector<paletteCommand> App::notebookPaletteCommands() {
  return {
      {"Pen", "P", paletteAction([this] { setNotebookTool(0); })},
      {"Eraser", "E", paletteAction([this] { setNotebookTool(1); })},
      {"Add Page", "", paletteAction([this] { addSheetInView(); })},
      {"Zoom In", "Cmd+=", paletteAction([this] { zoomNotebook(1.25); })},
      {"Zoom Out", "Cmd+-", paletteAction([this] { zoomNotebook(0.8); })},
      {"Fit Width", "Cmd+0", paletteAction([this] { fitNotebook(); })},
  };
}

// The tool entries set pdf.tool directly instead of going through draw, so they leave the canvas's
// own currentTool alone. Search shares focusSearch with the canvas list.
std::vector<paletteCommand> App::pdfPaletteCommands() {
  return {
      {"Search PDF", "Cmd+F", paletteAction([this] { focusSearch(); })},
      {"Select Text", "V", paletteAction([this] { pdf.tool = pdfToolSelect; })},
      {"Pen", "P", paletteAction([this] { pdf.tool = pdfToolPen; })},
      {"Eraser", "E", paletteAction([this] { pdf.tool = pdfToolErase; })},
      {"Zoom In", "Cmd+=", paletteAction([this] { zoomPDF(1.25); })},
      {"Zoom Out", "Cmd+-", paletteAction([this] { zoomPDF(0.8); })},
      {"Fit Width", "", paletteAction([this] { fitPDFWidth(); })},
  };
}

}  // namespace plenith::app
