// Pointer gestures: the routing of the canvas surface's input events, and the pan, move,
// resize, marquee, ink, erase and frame-draft gestures they drive.
#include <utility>

#include "internal/app/app.h"
#include "vexo/base/log.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::InputEvent;

namespace {

// Turns pointer events into gestures through one shared record, drag: pointerDown chooses the kind
// and fills it, pointerMove advances it, and pointerUp takes it out and finishes it. Move, resize
// and erase call Begin at the press and commit at the release, or in endGesture when another press
// interrupts them; changesCards names those three kinds. Input first stores the event time and
// pointer position in fields, because the ink and release code reads them from there.
bool changesCards(dragKind k) { return k == dragMove || k == dragResize || k == dragErase; }

void commit(editor::Editor& ed) {
  if (auto r = ed.Commit(); !r) vexo::base::Log("plenith: {}", r.error().Message());
}

}  // namespace

bool App::input(Context& c, const InputEvent& e) {
  using namespace vexo::ui;
  inkEventTime = e.Time;
  // Runs before the event reaches the stroke. If the hold deadline has passed and a shape is
  // recognised, this move or release adjusts that shape instead of adding another sample to the
  // raw stroke.
  if (e.Kind == InputPointerMove || e.Kind == InputPointerUp) recognizeHeldInk(e.Time);
  if (e.Kind == InputPointerDown) canvasZoom = {};
  vexo::ui::Rect b = handle.Bounds(c);
  double x = b.X + e.X, y = b.Y + e.Y;
  pointer = {x, y};

  if (pdfReadingView()) {
    if (e.Kind == InputCommand) {
      if (e.Text == "copy") return copyReading();
      if (e.Text == "selectAll") selectAllReading();
      return true;
    }
    if (e.Kind == InputPointerDown && e.Button != 1) handle.Focus(c);
    return pdfInput(c, e);
  }
  if (pdfCanvasInput(x, y, e) || connectionInput(c, e)) return true;
  // A plain wheel over a scrolling card is left unhandled here; with Ctrl or the primary modifier
  // held it carries on towards panZoom.
  if (e.Kind == InputScroll && !(e.Mods & (vexo::platform::ModCtrl | kPrimary)) &&
      overCardScroll(x, y)) {
    return false;
  }
  if (frameFullOpen()) return frameFullInput(c, e);

  switch (e.Kind) {
    case InputCommand:
      if (e.Text == "delete") {
        Delete();
        return true;
      }
      // While reading, copy and selectAll act on the text being read. Cards selected on a PDF
      // canvas take precedence and send the command to the clipboard code.
      if (!reading() || (pdfCanvasActive() && !ed->Sel.empty())) return clipboardCommand(e.Text);
      if (e.Text == "copy") return copyReading();
      if (e.Text == "selectAll") {
        selectAllReading();
        return true;
      }
      return false;
    case InputPointerDown: return pointerDown(c, x, y, e);
    case InputPointerUp: return pointerUp();
    case InputPointerMove: {
      bool handled = pointerMove(x, y);
      // A bare move changes nothing else, but the cursor may have to change with it.
      if (!handled && cursor(x, y) != shownCursor) c.Invalidate();
      return handled;
    }
    default: return panZoom(x, y, e);
  }
}

bool App::pointerDown(Context& c, double x, double y, const InputEvent& e) {
  bool left = e.Button == 0;
  if (left && (overControl(c, x, y) || overCopy(c, x, y) || overExcerptSource(c, x, y))) {
    return false;
  }
  // A press while a gesture runs (another button, or a release that never came) ends it
  // first, so that the next gesture opens a transaction of its own.
  endGesture();
  if (topicPadOpen()) saveTopicHandwriting();
  // A press inside the card being edited goes to its text editor, unless a resize handle lies
  // under the pointer; then it continues below so the card can still be resized.
  if (left && select() && overEditing(x, y)) {
    const doc::Node* n = ed->Node(ed->Editing);
    if (n != nullptr && (n->Kind == doc::Kind::Sticky || n->Kind == doc::Kind::Picture) &&
        !resizeTarget(x, y).found) {
      focusEditor(c, *n);
      return false;
    }
  }
  handle.Focus(c);
  editor::Vec p{x, y};
  if (e.Button == 2) {
    drag = {.kind = dragPan, .from = p, .cur = p};
    return true;
  }
  if (e.Button == 1) {
    secondaryPress(x, y);
    return false;
  }
  if (currentTool == toolEraser) {
    drag = {.kind = dragErase, .from = p, .cur = p, .prev = p};
    // The transaction must be open before the first eraseAt, so that what the press itself erases
    // belongs to the same undo step as the rest of the stroke.
    ed->Begin();
    eraseAt(x, y, x, y);
    return true;
  }
  if (currentTool == toolPen) return inkDown(x, y);
  if (currentTool == toolFrame) {
    stopEditing();
    drag = {.kind = dragFrameDraft, .from = p, .cur = p};
    return true;
  }

  if (reading() && !pdfCanvasActive() && readingDown(e.Clicks, x, y)) return true;
  if (topicImageDown(c, x, y)) return true;
  auto [taken, claimed] = mapDown(e.Clicks, e.Mods, x, y);
  if (claimed) return false;
  if (taken) return true;
  if (currentTool == toolHand) {
    drag = {.kind = dragPan, .from = p, .cur = p};
    return true;
  }
  if (!ed->Editing.empty() && !overEditing(x, y)) stopEditing();
  doc::ID id = topmost(x, y);
  resizeHit h = resizeTarget(x, y);
  if (e.Clicks > 1) {
    if (!id.empty()) {
      const doc::Node* n = ed->Node(id);
      if (n != nullptr && n->Kind == doc::Kind::Diagram) {
        openDiagramFull(id);
      } else {
        edit(id);
      }
      return true;
    }
    if (select() && !mapActive() && !h.found) {
      drag = {};
      editor::Vec at = ed->ToPage(p);
      addText(at.X, at.Y);
      return true;
    }
  }
  if (h.found) {
    // box keeps the card's size at the press, and each move resizes from it, so nothing
    // accumulates. A 200 × 200 card at (100, 100), dragged from (300, 300) to (340, 320) at zoom
    // 1, becomes 240 × 220.
    drag = {.kind = dragResize, .node = h.id, .handle = h.handle, .box = ed->Box(h.id)};
    drag.from = drag.cur = p;
    ed->Begin();
    return true;
  }
  if (id.empty()) {
    ed->SelectNone();
    bool pan = pdfCanvasActive() && !(e.Mods & vexo::platform::ModShift);
    drag = {.kind = pan ? dragPan : dragMarquee, .from = p, .cur = p};
    return true;
  }
  // Pressing an already selected card keeps the selection, so the whole group moves. The move
  // starts after a toggle too: with A and B selected, a shift press on B drops B and the drag
  // moves A.
  if (e.Mods & (vexo::platform::ModShift | vexo::platform::ModCtrl | kPrimary)) {
    ed->Toggle(id);
  } else if (!ed->IsSelected(id)) {
    ed->Select({id});
  }
  startMove(id, p);
  return true;
}

void App::startMove(const doc::ID& id, editor::Vec p) {
  drag = {.kind = dragMove, .node = id, .from = p, .cur = p, .grab = ed->ToPage(p),
          .orig = origins(), .frame = ed->FrameOf(id)};
  for (const auto& n : ed->Nodes()) {
    if (auto it = drag.orig.find(n->ID); it != drag.orig.end()) {
      drag.moved.emplace_back(n, it->second);
    }
  }
  ed->Begin();
}

// drag is cleared before the commit. An ink stroke ended here is dropped without a card, since its
// points lived only in drag.
void App::endGesture() {
  dragKind k = std::exchange(drag, {}).kind;
  if (changesCards(k)) commit(*ed);
}

void App::secondaryPress(double x, double y) {
  doc::ID id = topmost(x, y);
  if (id.empty()) {
    ed->SelectNone();
    return;
  }
  const doc::Node* n = ed->Node(id);
  if (n != nullptr && n->Kind == doc::Kind::MindMap) selectTopic(*n, x, y);
  if (!ed->IsSelected(id)) ed->Select({id});
}

bool App::pointerMove(double x, double y) {
  if (topicResizing()) {
    resizeTopicImage(x, y);
    return true;
  }
  if (readingPressed()) {
    readingMove(x, y);
    return true;
  }
  if (topicDragging()) {
    mapDragMove(x, y);
    return true;
  }
  editor::Vec p{x, y};
  drag.prev = drag.cur;
  drag.cur = p;
  switch (drag.kind) {
    case dragPan:
      // from advances with the pointer, so each call gets only the newest distance: x going 700,
      // 720, 730 pans by 20, then 10.
      ed->Pan(x - drag.from.X, y - drag.from.Y);
      drag.from = p;
      break;
    case dragMove: {
      editor::Vec c = ed->ToPage(p);
      for (const auto& [ref, o] : drag.moved) {
        std::shared_ptr<doc::Node> n = ref.lock();
        if (n == nullptr || n->Space() != ed->Space) continue;
        // Positions come from the press, not the previous move. With the card at (100, 100)
        // grabbed at (150, 150), a pointer at page point (250, 210) puts it at (200, 160).
        n->X = c.X - drag.grab.X + o.X;
        n->Y = c.Y - drag.grab.Y + o.Y;
      }
      clampFrameFullMoved();
      imageOverTopic(x, y);
      break;
    }
    case dragResize: {
      editor::Vec c = clampFrameFullResize(drag.handle, ed->ToPage(p));
      ed->ResizeFrom(drag.node, drag.handle, drag.box, c);
      break;
    }
    case dragInk: inkMove(x, y); break;
    // Erases along the segment from the previous position, so a fast stroke leaves no gaps between
    // events.
    case dragErase: eraseAt(drag.prev.X, drag.prev.Y, x, y); break;
    case dragNone: return false;
    default: break;  // the marquee and the frame draft only paint the current point
  }
  return true;
}

bool App::pointerUp() {
  if (topicResizing()) {
    endTopicResize();
    commit(*ed);
    return true;
  }
  if (readingPressed()) {
    readingUp(pointer.X, pointer.Y);
    return true;
  }
  if (topicDragging()) {
    mapDragUp();
    return true;
  }
  dragState d = std::exchange(drag, {});
  switch (d.kind) {
    case dragMove:
    case dragResize:
      // dropOnTopic runs before the commit, while the move's transaction is still open.
      if (d.kind == dragMove) dropOnTopic();
      commit(*ed);
      break;
    case dragMarquee: {
      editor::Box m = marqueeBox(d);
      ed->SelectIn(m);
      // SelectIn goes by the box alone; this drops cards outside an open frame and mind maps that
      // mapTouches says the marquee misses.
      std::erase_if(ed->Sel, [&](const doc::ID& id) {
        if (frameFullOpen() && !frameFullMember(id)) return true;
        const doc::Node* n = ed->Node(id);
        return n != nullptr && n->Kind == doc::Kind::MindMap && !mapTouches(id, m);
      });
      break;
    }
    case dragInk: inkUp(d); break;
    case dragErase:
      // The release may lie beyond the last move, so the remaining segment is erased before the
      // commit closes the step.
      if (pointer != d.cur) eraseAt(d.cur.X, d.cur.Y, pointer.X, pointer.Y);
      commit(*ed);
      break;
    case dragFrameDraft: finishFrame(d); break;
    default: break;
  }
  return d.kind != dragNone;
}

}  // namespace plenith::app
