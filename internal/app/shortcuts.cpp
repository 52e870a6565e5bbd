// The canvas window's keyboard map: the key goes first to whatever mode owns the keyboard, and
// only then to the canvas table. The first rule that matches wins and consumes the key; a
// combination not tested in a frame stays free for the focused element.
#include "internal/app/app.h"
#include "internal/prefs/prefs.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::platform::KeyDigit;
using vexo::platform::KeyLetter;
using vexo::platform::Modifiers;
using vexo::ui::Context;

namespace {

constexpr Modifiers kNone = 0, kShift = vexo::platform::ModShift, kAlt = vexo::platform::ModAlt;

}  // namespace

// The order of the tests is the order of precedence. Each early return keeps a key from reaching
// the tables below, so moving a rule changes who gets the key.
void App::shortcuts(Context& c) {
  auto key = [&](Modifiers m, Key k) { return c.Shortcut(m, k); };
  if (modeKeys(c)) return;
  // Tested ahead of the search field and the card editor, so Ctrl+F works from inside both.
  if (key(kPrimary, KeyLetter('F'))) {
    focusSearch();
    return;
  }
  // Plain letters typed into the search field would otherwise create cards or switch tools; the
  // field's own stepping keys are handled by searchKeys.
  if (searchFocused(c)) return;
  if (!ed->Editing.empty()) {
    if (key(kNone, Key::Escape)) stopEditing();
    // Returns even when Escape was not pressed, so Delete or Ctrl+Z belongs to the text being
    // edited and not to the cards.
    return;
  }
  if (connectionLabelEditing() || connectionKeys(c)) return;
  if ((frameFullOpen() && frameFullKeys(c)) || (mapActive() && mapKeys(c))) return;
  // The canvas keeps its keys ahead of the reader's when it has a selection, an active map, or
  // select() is false. In other cases pdfFullKeys is asked first.
  bool ownCanvas = pdfCanvasActive() && (!ed->Sel.empty() || mapActive() || !select());
  if (pdfFullOpen() && !ownCanvas && pdfFullKeys(c)) return;
  // With no card selected, copy and select-all act on the text being read. With a selection they
  // go on to the tables below, where canvasKeys applies them to cards.
  if (pdfCanvasActive() && ed->Sel.empty() && select()) {
    if (key(kPrimary, KeyLetter('C'))) {
      copyReading();
      return;
    }
    if (key(kPrimary, KeyLetter('A'))) {
      selectAllReading();
      return;
    }
  }
  bool organizing = pdfCanvasActive() && !pdfReadingView();
  // Reading ends the chain whether or not a key matched, so letters such as N, or Delete, cannot
  // change the cards meanwhile.
  if (reading() && !organizing) {
    readingKeys(c);
    return;
  }
  canvasKeys(c);
}

// The history keys act on the editor's history, after the running gesture has ended.
void App::undo(bool redo) {
  endGesture();
  if (redo) {
    ed->Redo();
  } else {
    ed->Undo();
  }
}

// The reduced map for reading. Unlike canvasKeys it also turns pages with Up and Down, and its
// tool letters set the PDF tool rather than the canvas's.
void App::readingKeys(Context& c) {
  auto key = [&](Modifiers m, Key k) { return c.Shortcut(m, k); };
  if (key(kNone, Key::Escape)) {
    // Escape is consumed even when the primary document is open, but then reading goes on.
    if (!primaryIsOpen()) stopReading();
  } else if (key(kNone, KeyLetter('L'))) {
    if (!pdfReadingView()) connectTool();
  } else if (key(kPrimary, KeyLetter('Z'))) {
    undo(false);
  } else if (key(kPrimary | kShift, KeyLetter('Z')) || key(kPrimary, KeyLetter('Y'))) {
    undo(true);
  } else if (key(kNone, KeyLetter('V'))) {
    pdf.tool = pdfToolSelect;
  } else if (key(kNone, KeyLetter('H'))) {
    // With text selected, H highlights it and the tool stays as it was; only when there is nothing
    // to highlight does it pick the highlighter.
    if (!highlightSelection()) pdf.tool = pdfToolHighlight;
  } else if (key(kNone, KeyLetter('P'))) {
    pdf.tool = pdfToolPen;
  } else if (key(kNone, KeyLetter('E'))) {
    pdf.tool = pdfToolErase;
  } else if (key(kPrimary, KeyLetter('C'))) {
    copyReading();
  } else if (key(kPrimary, KeyLetter('A'))) {
    selectAllReading();
  } else if (key(kNone, Key::Right) || key(kNone, Key::PageDown) || key(kNone, Key::Down)) {
    turnPage(1);
  } else if (key(kNone, Key::Left) || key(kNone, Key::PageUp) || key(kNone, Key::Up)) {
    turnPage(-1);
  }
}

void App::canvasKeys(Context& c) {
  auto key = [&](Modifiers m, Key k) { return c.Shortcut(m, k); };
  // The paging keys are claimed before every rule, whether or not a page turns.
  bool on = key(kNone, Key::Right);
  // key() stands on the left of || so that it runs even when `on` is already true; the other way
  // round, PageDown would go untested and so unclaimed.
  on = key(kNone, Key::PageDown) || on;
  if (on && turnPage(1)) return;
  bool back = key(kNone, Key::Left);
  back = key(kNone, Key::PageUp) || back;
  if (back && turnPage(-1)) return;
  // A paging key that turned no page still stops here and does not reach the rules below.
  if (on || back) return;

  const prefs::BlockPreferences& blocks = preferences().Blocks;
  if (key(kPrimary, KeyLetter('Z'))) {
    undo(false);
    return;
  }
  // Ctrl+1 to Ctrl+9 go to frames 0 to 8; Ctrl+0 is left out because it resets the zoom further
  // down.
  for (int n = 1; n <= 9; ++n) {
    if (key(kPrimary, KeyDigit(n))) {
      goToFrame(n - 1);
      return;
    }
  }
  if (key(kPrimary | kShift, KeyLetter('Z')) || key(kPrimary, KeyLetter('Y'))) {
    undo(true);
  } else if (key(kNone, KeyLetter('M'))) {
    NewBlock(doc::Kind::Markdown);
  } else if (key(kNone, KeyLetter('N'))) {
    NewBlock(doc::Kind::Sticky);
  } else if (key(kNone, KeyLetter('T'))) {
    NewBlock(doc::Kind::Text);
  } else if (blocks.Code && key(kNone, KeyLetter('C'))) {
    NewBlock(doc::Kind::Code);
  } else if (blocks.Diagram && key(kNone, KeyLetter('D'))) {
    NewBlock(doc::Kind::Diagram);
  } else if (blocks.Formula && key(kNone, KeyLetter('F'))) {
    NewBlock(doc::Kind::Formula);
  } else if (key(kNone, KeyLetter('I'))) {
    NewBlock(doc::Kind::MindMap);
  } else if (key(kNone, KeyLetter('V'))) {
    currentTool = toolSelect;
  } else if (key(kNone, KeyLetter('L'))) {
    connectTool();
  } else if (key(kNone, KeyLetter('P'))) {
    draw(toolPen);
  } else if (key(kNone, KeyLetter('E'))) {
    draw(toolEraser);
  } else if (key(kNone, KeyLetter('H'))) {
    currentTool = toolHand;
  } else if (key(kNone, KeyLetter('S'))) {
    currentTool = toolFrame;
    // Choosing the frame tool closes the drawing panel, while the hand tool leaves it open.
    inkMenu = false;
  } else if (key(kNone, KeyLetter('B'))) {
    NewBlock(doc::Kind::Notebook);
  } else if (key(kPrimary, KeyLetter('A'))) {
    ed->SelectAll();
  } else if (key(kPrimary, KeyLetter('D'))) {
    ed->Duplicate(ed->Sel);
  } else if (key(kPrimary, KeyLetter('V'))) {
    Paste();
  } else if (key(kPrimary, KeyLetter('C'))) {
    Copy();
  } else if (key(kPrimary, KeyLetter('X'))) {
    Cut();
  } else if (key(kPrimary | kAlt, Key::RightBracket)) {
    Raise();
  } else if (key(kPrimary, Key::RightBracket)) {
    Forward();
  } else if (key(kPrimary, Key::LeftBracket)) {
    Backward();
  } else if (key(kPrimary | kAlt, Key::LeftBracket)) {
    Lower();
  } else if (key(kNone, Key::Backspace) || key(kNone, Key::Delete)) {
    ed->Remove(ed->Sel);
  } else if (key(kNone, Key::Enter)) {
    // Enter with no card or several selected is consumed but opens nothing.
    if (ed->Sel.size() == 1) edit(ed->Sel.front());
  } else if (key(kPrimary, Key::Equals)) {
    ZoomIn();
  } else if (key(kPrimary, Key::Minus)) {
    ZoomOut();
  } else if (key(kPrimary, KeyDigit(0))) {
    ResetZoom();
  } else if (key(kShift, KeyDigit(1))) {
    ZoomToFit();
  } else if (key(kAlt, KeyLetter('C'))) {
    cycleColor();
  } else if (key(kNone, Key::Escape)) {
    stopDrawing();
    ed->SelectNone();
  }
}

}  // namespace plenith::app
