// The pointer and keyboard side of connections: the connect tool, ports, drawing a new
// connection, re-attaching an end, dragging a label, selecting, the keys, and the handles and
// dragged line painted over the cards.
//
// Only the label drag holds an open transaction; a new connection or a re-attach writes the
// document once, at release, so that a cancelled gesture leaves nothing behind.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "internal/app/app.h"
#include "internal/cards/cards.h"
#include "internal/editor/connection.h"
#include "vexo/base/log.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::platform::KeyLetter;
using vexo::ui::Context;
using vexo::ui::Painter;
using vexo::ui::Rect;

namespace {

// Turns pointer and key input into connection gestures, whose whole state lives in
// connections.gesture. A press in connectionInput starts one, moves update or redraw it, and the
// release writes the result or drops it; cancelConnectionGesture ends it early. Ports and drop
// targets come from connections.boxes, end handles and label positions from connections.routes, so
// both must be filled before input can hit anything. While a line is dragged, draftConnectionPath
// applies the same drop lookup as the release, and paintConnectionHandles draws the outcome.
constexpr std::array<const doc::Side*, 4> kPortSides = {&doc::Side::Top, &doc::Side::Right,
                                                        &doc::Side::Bottom, &doc::Side::Left};

// A full view over the canvas: connections take no input there.
bool canvasCovered(const App& a) {
  return a.mdOpen() || a.notebookOpen() || (a.pdfFullOpen() && !a.pdfCanvasActive());
}

// The middle of a card's side on screen.
editor::Vec portPoint(const editor::Editor& ed, const doc::Side& side, const editor::Box& b) {
  // For a card at (100, 100), 200 square, the right side gives the page point (300, 200), which is
  // then turned into screen coordinates.
  return ed.ToScreen(editor::ConnectionAnchor(side, b, b.Center()).first);
}

void commitLabelDrag(editor::Editor& ed) {
  if (auto r = ed.Commit(); !r) vexo::base::Log("plenith: {}", r.error().Message());
}

}  // namespace

void App::selectConnection(const doc::ID& id) {
  stopEditing();
  closeMap();
  stopReading();
  // Delete and EditSelection turn to the connection just when no card is selected, so the card
  // selection has to go.
  ed->SelectNone();
  connections.selected = id;
  currentTool = toolSelect;
  inkMenu = false;
}

void App::connectTool() {
  if (pdfReadingView() || (primaryIsOpen() && !pdfCanvasActive())) return;
  cancelConnectionGesture();
  // A second call switches the tool off again, but not while a view covers the canvas: then the
  // view is closed and the tool stays on.
  if (currentTool == toolConnect && !canvasCovered(*this)) {
    currentTool = toolSelect;
    return;
  }
  if (mdOpen()) closeTextFull();
  closeNotebook();
  stopEditing();
  closeMap();
  stopReading();
  currentTool = toolConnect;
  inkMenu = false;
  connections.selected = {};
  ed->SelectNone();
}

void App::cancelConnectionGesture() {
  // Emptied first, so a second call finds nothing to do. New and re-attached lines have written
  // nothing yet and need no more than this.
  cards::connectionGesture g = std::exchange(connections.gesture, {});
  if (!g.active || !g.label) return;
  // With the old position back, the commit finds no change and records no undo step.
  if (doc::Connection* e = ed->Doc->Connection(g.edge)) e->LabelPosition = g.before.LabelPosition;
  // The transaction opened at the press is closed even when its connection went meanwhile.
  commitLabelDrag(*ed);
}

void App::removeSelectedConnection() {
  doc::ID id = std::exchange(connections.selected, {});
  // The label editor goes with its connection, and the text typed so far is not stored.
  if (connections.editing == id) connections.editing = {};
  ed->RemoveConnection(id);
}

App::portHit App::connectionPort(double x, double y) {
  portHit best;
  // Starts as the reach in screen pixels, then shrinks to the best distance found.
  double nearest = 14;
  const auto& nodes = ed->Nodes();
  // From the top card down. As the comparison below is strict, the upper card keeps a port that
  // ties with a lower one.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    auto b = connections.boxes.find((*it)->ID);
    if (b == connections.boxes.end()) continue;
    for (const doc::Side* side : kPortSides) {
      editor::Vec p = portPoint(*ed, *side, b->second);
      double d = std::hypot(p.X - x, p.Y - y);
      if (!(d < nearest)) continue;
      // A port hidden by another card is passed over. With a card at (290, 150), 100 square, over
      // a port at (300, 200), a pointer there gets the upper card's left port, 10 away. Frames do
      // not hide ports.
      if (doc::ID top = topmost(p.X, p.Y); !top.empty() && top != b->first) {
        const doc::Node* o = ed->Node(top);
        if (o != nullptr && o->Kind != doc::Kind::Frame) continue;
      }
      best = {b->first, *side, true};
      nearest = d;
    }
  }
  return best;
}

App::portHit App::connectionDrop(double x, double y) {
  // A port in reach wins over the card's body: 10 px above a card's top port, the drop takes the
  // top side; well inside the card, the side is automatic.
  if (portHit p = connectionPort(x, y); p.found) return p;
  doc::ID top = topmost(x, y);
  if (!top.empty() && connections.boxes.contains(top)) return {top, doc::Side::Auto, true};
  return {};
}

// True means the event is used up; false lets it go on to the cards, even where the selection
// changed here.
bool App::connectionInput(Context& c, const vexo::ui::InputEvent& e) {
  using namespace vexo::ui;
  if (Preview || canvasCovered(*this)) return false;
  cards::connectionState& s = connections;
  cards::connectionGesture& g = s.gesture;
  double x = pointer.X, y = pointer.Y;
  if (g.active && e.Kind == InputPointerUp) {
    // The gesture is moved out before anything is written, so it is already over when the document
    // changes.
    cards::connectionGesture d = std::exchange(g, {});
    if (d.label) {
      commitLabelDrag(*ed);
      c.Invalidate();
      return true;
    }
    if (portHit t = connectionDrop(x, y); t.found) {
      (d.end == 1 ? d.from : d.to) = {t.id, t.side};
      if (!d.edge.empty()) {
        if (const doc::Connection* stored = ed->Doc->Connection(d.edge)) {
          // The change is made on a copy and handed to SetConnection, so the stored connection is
          // not altered outside an undo step.
          doc::Connection copy = *stored;
          copy.From = d.from;
          copy.To = d.to;
          ed->SetConnection(copy);
        }
      } else {
        // Cards that are already joined give the existing connection, and a line back to its own
        // card gives an empty ID.
        s.selected = ed->Connect(d.from, d.to);
      }
    }
    // After a failed new line nothing is selected, so the connect tool stays on for another try.
    if (!s.selected.empty()) {
      currentTool = toolSelect;
      handle.Focus(c);
    }
    c.Invalidate();
    return true;
  }
  if (g.active && e.Kind == InputPointerMove) {
    if (g.label) {
      auto r = s.routes.find(g.edge);
      doc::Connection* stored = ed->Doc->Connection(g.edge);
      // The route or the connection can go during the drag; the label then stays where it is.
      if (r != s.routes.end() && r->second && stored != nullptr) {
        // The share of the route up to the point nearest the pointer: on a straight route from x =
        // 300 to 500, x = 330 gives 0.15, and x = 1000 is held at 0.95.
        double t = editor::PathClosest(r->second->points, ed->ToPage({x, y})).second;
        stored->LabelPosition = std::clamp(t, 0.05, 0.95);
      }
    }
    c.Invalidate();
    return true;
  }
  if (e.Kind == InputPointerMove) {
    if (currentTool == toolConnect) {
      c.Invalidate();
      return true;
    }
    if (select() && !s.order.empty()) {
      doc::ID h = connectionHit(x, y);
      if (h != s.hovered || !s.selected.empty()) {
        s.hovered = h;
        c.Invalidate();
      }
    }
    return false;
  }
  if (e.Kind != InputPointerDown || (e.Button != 0 && e.Button != 1)) return false;
  if (!select() && currentTool != toolConnect) return false;
  if (frameFullOpen() && !frameFullContains(x, y)) return false;
  // Stores an open label before the press can change the selection.
  if (!s.editing.empty()) finishConnectionLabel(c, true);
  if (e.Button == 1) {
    doc::ID h = connectionHit(x, y);
    if (h.empty()) {
      s.selected = {};
    } else {
      selectConnection(h);
    }
    // Not used up, so that the right click can still open the context menu.
    return false;
  }
  if (currentTool == toolConnect) {
    portHit p = connectionPort(x, y);
    // Used up without effect, so that a missed port does not select or drag a card.
    if (!p.found) return true;
    handle.Focus(c);
    s.selected = {};
    g = {.active = true, .from = {p.id, p.side}, .end = 2};
    c.Invalidate();
    return true;
  }
  // The end handles are tried before the line itself, since a press on an end would otherwise just
  // select the connection again.
  if (auto r = s.routes.find(s.selected); !s.selected.empty() && r != s.routes.end() && r->second) {
    const auto& pts = cards::connectionScreen(*r->second, ed->Cam());
    for (int end : {1, 2}) {
      vexo::ui::Point q = end == 1 ? pts.front() : pts.back();
      if (std::hypot(q.X - x, q.Y - y) > 10) continue;
      const doc::Connection& edge = r->second->edge;
      // Both ends are copied, so the one not dragged keeps its card and side. The edge ID tells
      // the release to re-attach, not to connect.
      g = {.active = true, .edge = edge.ID, .from = edge.From, .to = edge.To, .end = end};
      c.Invalidate();
      return true;
    }
  }
  doc::ID h = connectionHit(x, y);
  if (h.empty()) {
    s.selected = {};
    return false;
  }
  selectConnection(h);
  if (e.Clicks < 2) {
    handle.Focus(c);
    auto r = s.routes.find(h);
    if (r != s.routes.end() && r->second) {
      Rect box = cards::connectionLabelRect(*r->second, ed->Cam());
      // The width is zero when there is no label to take hold of.
      if (box.W > 0 && box.X <= x && x <= box.X + box.W && box.Y <= y && y <= box.Y + box.H) {
        // Stays open until the release or cancelConnectionGesture commits it; one of the two must
        // follow.
        ed->Begin();
        g = {.active = true, .edge = h, .label = true, .before = r->second->edge};
      }
    }
  } else {
    editConnectionLabel();
    c.Invalidate();
  }
  return true;
}

bool App::connectionKeys(Context& c) {
  auto key = [&](vexo::platform::Modifiers m, Key k) { return c.Shortcut(m, k); };
  bool acted = false;
  if (connections.gesture.active) {
    // During a gesture the undo key cancels it instead of stepping back in the history.
    if (key(0, Key::Escape) || key(kPrimary, KeyLetter('Z'))) {
      cancelConnectionGesture();
      acted = true;
    }
  } else if (!connections.selected.empty()) {
    if (key(0, Key::Enter)) {
      editConnectionLabel();
      acted = true;
    } else if (key(0, Key::Delete) || key(0, Key::Backspace)) {
      // Goes through Delete rather than removing directly, so that its checks for open views
      // apply.
      Delete();
      acted = true;
    } else if (key(0, Key::Escape)) {
      connections.selected = {};
      acted = true;
    }
  }
  if (acted) c.Invalidate();
  return acted;
}

std::vector<editor::Vec> App::draftConnectionPath() {
  const cards::connectionGesture& g = connections.gesture;
  if (!g.active || g.label) return {};
  doc::Endpoint from = g.from, to = g.to;
  doc::Endpoint& dragged = g.end == 1 ? from : to;
  const doc::ID fixed = g.end == 1 ? to.Node : from.Node;
  portHit t = connectionDrop(pointer.X, pointer.Y);
  // Over its own fixed card the end follows the pointer, as over empty canvas.
  bool follow = !t.found || t.id == fixed;
  if (!follow) dragged = {t.id, t.side};
  if (follow) dragged.Side = doc::Side::Auto;
  auto boxOf = [&](const doc::Endpoint& e, bool isDragged, editor::Box& out) {
    if (isDragged && follow) {
      editor::Vec p = ed->ToPage(pointer);
      // A box without size stands for the card that is not there yet, so the same routing serves
      // both cases.
      out = {p.X, p.Y, 0, 0};
      return true;
    }
    auto it = connections.boxes.find(e.Node);
    if (it == connections.boxes.end()) return false;
    out = it->second;
    return true;
  };
  editor::Box fb, tb;
  if (!boxOf(from, g.end == 1, fb) || !boxOf(to, g.end != 1, tb)) return {};
  const auto& d = connections.draft;
  // The route is reused while both boxes and sides are unchanged, for example while the pointer
  // moves about inside one target card.
  if (d && d->from == fb && d->to == tb && d->fromSide == from.Side && d->toSide == to.Side) {
    return d->points;
  }
  auto r = std::make_shared<cards::connectionRoute>();
  r->from = fb;
  r->to = tb;
  r->fromSide = from.Side;
  r->toSide = to.Side;
  r->points = editor::ConnectionPath(from.Side, fb, to.Side, tb);
  connections.draft = r;
  return r->points;
}

void App::paintConnectionHandles(Painter& p, Rect r) {
  if (Preview) return;
  const vexo::ui::Theme& t = p.Theme();
  vexo::ui::Color ground = cards::canvasColor(t);
  auto handleAt = [&](float x, float y, float radius) {
    Rect b{x - radius, y - radius, 2 * radius, 2 * radius};
    p.Fill(b, ground, radius);
    p.Stroke(b, t.Accent, radius, 1.5f);
  };
  cards::connectionState& s = connections;
  auto it = s.routes.find(s.selected);
  if (!s.selected.empty() && it != s.routes.end() && it->second) {
    const auto& pts = cards::connectionScreen(*it->second, ed->Cam());
    handleAt(pts.front().X, pts.front().Y, 5);
    handleAt(pts.back().X, pts.back().Y, 5);
  }
  const cards::connectionGesture& g = s.gesture;
  bool drawing = g.active && !g.label;
  if (currentTool == toolConnect || drawing) {
    // A set, so a card that is both near the pointer and an end of the line has its ports drawn
    // once.
    std::unordered_set<doc::ID> near;
    for (const auto& [id, b] : s.boxes) {
      Rect sr = screenRect(b.X, b.Y, b.W, b.H);
      if (sr.X - 20 <= pointer.X && pointer.X <= sr.X + sr.W + 20 && sr.Y - 20 <= pointer.Y &&
          pointer.Y <= sr.Y + sr.H + 20) {
        near.insert(id);
      }
    }
    if (g.active) {
      near.insert(g.from.Node);
      // A new line has no target card yet; its empty ID finds no box below and is skipped.
      near.insert(g.to.Node);
    }
    for (const doc::ID& id : near) {
      auto b = s.boxes.find(id);
      if (b == s.boxes.end()) continue;
      for (const doc::Side* side : kPortSides) {
        editor::Vec q = portPoint(*ed, *side, b->second);
        handleAt(float(q.X), float(q.Y), 4);
      }
    }
  }
  // The call also refreshes s.draft. Its result must be tested, because a draft from an earlier
  // gesture is not cleared and would otherwise be painted again.
  if (draftConnectionPath().size() >= 2 && s.draft) {
    const auto& pts = cards::connectionScreen(*s.draft, ed->Cam());
    cards::paintConnectionStroke(p, pts, doc::ArrowsEnd, false, float(ed->Cam().Z), r, t.Accent);
  }
}

}  // namespace plenith::app
