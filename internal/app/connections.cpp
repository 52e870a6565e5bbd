// The connection layer of the canvas: the selection kept in step with the document, the route
// cache refreshed once per frame, the layer element that paints the connections, and the hit
// test (cards hide connections, frames do not).
#include "internal/app/app.h"
#include "internal/cards/cards.h"
#include "vexo/ui/api.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

using vexo::ui::Painter;
using vexo::ui::Rect;

bool App::connectionGesture() const { return connections.gesture.active; }
// The label flag counts only during an active gesture, so a value left from an earlier drag has no
// effect.
bool App::connectionLabelDrag() const {
  return connections.gesture.active && connections.gesture.label;
}
bool App::connectionLabelEditing() const { return !connections.editing.empty(); }
bool App::connectionSelected() const { return !connections.selected.empty(); }

void App::syncConnections() {
  cards::connectionState& s = connections;
  if (pdfReadingView()) {
    // With the order empty connectionHit finds nothing, and connectionLayer adds no layer unless a
    // gesture is active. The selection and cached routes are left alone.
    s.order.clear();
    return;
  }
  // A connection stays selected only while it exists, no card is selected and the select tool is
  // active. Open label text is stored before its ID is cleared, so selecting a card does not lose
  // it.
  if (!s.selected.empty() && (ed->Doc->Connection(s.selected) == nullptr || !ed->Sel.empty() ||
                              currentTool != toolSelect)) {
    if (!s.editing.empty()) {
      commitConnectionLabel();
      s.editing = {};
    }
    s.selected = {};
  }
  if (!s.editing.empty() && ed->Doc->Connection(s.editing) == nullptr) s.editing = {};
  // Even a document without connections must go on to routing while the connect tool or a gesture
  // is active.
  if (ed->Doc->Connections.empty() && currentTool != toolConnect && !s.gesture.active) {
    s.routes.clear();
    s.order.clear();
    return;
  }
  // Stays an empty function outside the full frame view; inside it, only the frame's members pass.
  std::function<bool(const doc::ID&)> shown;
  if (frameFullOpen()) shown = [this](const doc::ID& id) { return frameFullMember(id); };
  cards::routeConnections(s, *ed, shown);
}

void App::connectionLayer(vexo::ui::Context& c) {
  // An active gesture needs the layer even when no connection exists yet.
  if (connections.order.empty() && !connections.gesture.active) return;
  c.Key("connections");
  // Covers the canvas but ignores input; clicks are matched through connectionHit instead.
  vexo::ui::Box(c)
      .Absolute()
      .Top(0)
      .Left(0)
      .Right(0)
      .Bottom(0)
      .IgnoreInput()
      .Draw([this](Painter& p, Rect r) { paintConnections(p, r); });
}

void App::paintConnections(Painter& p, Rect r) {
  cards::paintConnections(p, connections,
                          {.cam = ed->Cam(),
                           .vw = ed->VW,
                           .vh = ed->VH,
                           .preview = Preview,
                           .canvas = cards::canvasColor(p.Theme())},
                          r);
}

doc::ID App::connectionHit(double x, double y) {
  if (pdfReadingView() || connections.order.empty()) return {};
  // Only the topmost item decides: a frame there lets the test go on to the connections.
  if (doc::ID top = topmost(x, y); !top.empty()) {
    const doc::Node* n = ed->Node(top);
    if (n != nullptr && n->Kind != doc::Kind::Frame) return {};
  }
  return cards::connectionHit(connections, ed->Cam(), x, y);
}

}  // namespace plenith::app
