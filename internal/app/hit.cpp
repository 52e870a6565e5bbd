// Canvas hit testing, the conversions between canvas boxes and the screen, and the cursor.
#include <algorithm>
#include <cmath>

#include "internal/app/app.h"
#include "internal/app/cursors.h"

namespace plenith::app {

using vexo::ui::Rect;

namespace {

// Edges included.
bool inside(const Rect& r, double x, double y) {
  return r.X <= x && x <= r.X + r.W && r.Y <= y && y <= r.Y + r.H;
}

// Counts the bytes that do not continue a UTF-8 sequence, so three characters of three bytes each
// give 3, not 9.
size_t runes(const std::string& s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

}  // namespace

Rect rectOf(double x1, double y1, double x2, double y2) {
  return {float(std::min(x1, x2)), float(std::min(y1, y2)), float(std::abs(x2 - x1)),
          float(std::abs(y2 - y1))};
}

// The camera offset is in canvas units and is added before scaling: with the camera at (-10, 5)
// and zoom 2, canvas point (12, -1) lands on screen at (4, 8).
Rect App::screenRect(double x, double y, double w, double h) const {
  doc::Camera cam = ed->Cam();
  return {float((x + cam.X) * cam.Z), float((y + cam.Y) * cam.Z), float(w * cam.Z),
          float(h * cam.Z)};
}

editor::Vec App::screenHandle(editor::Handle h, const editor::Box& b) const {
  return ed->ToScreen(b.HandlePoint(h));
}

editor::Box App::marqueeBox(const dragState& d) const {
  editor::Vec a = ed->ToPage(d.from), b = ed->ToPage(d.cur);
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::abs(b.X - a.X), std::abs(b.Y - a.Y)};
}

Rect App::titleRect(const doc::Node& f) {
  double z = ed->Cam().Z;
  editor::Box b = ed->BoxForNode(&f);
  Rect r = screenRect(b.X, b.Y, b.W, b.H);
  double s = titleSize(), th = 1.6 * s;
  // A title never laid out yet: an estimate from its length.
  auto w = frames.widths.find(f.ID);
  // The estimate allows 0.6 of the text size per character and one character more: "Plan" at size
  // 13 gives 39.
  double tw = w != frames.widths.end() && w->second > 0 ? double(w->second)
                                                        : 0.6 * s * double(runes(f.Text) + 1);
  if (z < 0.25) tw += 14;
  // While the title is edited, its width follows the frame's between 160 and 420, but the limits
  // in the returns below still apply, so a frame 100 wide gets 100 at zoom 1.
  if (ed->Editing == f.ID) tw = std::max(std::min(double(r.W), 420.0), 160.0);
  if (z < 0.25) {
    // Far out the tab lies inside the frame's corner. The padding shrinks with the frame, 2 for a
    // shorter side of 8, and the size never falls under 1.
    double pad = std::min(4.0, 0.25 * std::min(r.W, r.H));
    return {float(r.X + pad), float(r.Y + pad), float(std::min(tw, std::max(r.W - 2 * pad, 1.0))),
            float(std::min(th + 4, std::max(r.H - 2 * pad, 1.0)))};
  }
  return {r.X, float(r.Y - th - 2), float(std::min(tw, std::max(double(r.W), 60.0))), float(th)};
}

bool App::frameHit(const doc::Node& f, double x, double y) {
  if (inside(titleRect(f), x, y)) return true;
  editor::Box b = ed->BoxForNode(&f);
  Rect r = screenRect(b.X, b.Y, b.W, b.H);
  // The border is a band from 6 outside to 6 inside, in screen units. With the left edge at 100, x
  // = 94 and 105.9 hit but 106 does not, as the inner rectangle owns its edge. A frame 12 or less
  // across has no inner rectangle, so all of it hits.
  if (!inside({r.X - 6, r.Y - 6, r.W + 12, r.H + 12}, x, y)) return false;
  Rect in{r.X + 6, r.Y + 6, r.W - 12, r.H - 12};
  return in.W <= 0 || in.H <= 0 || !inside(in, x, y);
}

doc::ID App::topmost(double x, double y) {
  if (pdfReadingView()) return {};
  const auto& nodes = ed->Nodes();
  bool full = frameFullOpen();
  // In the full frame view a card that is no member is passed over, and the search goes on to the
  // cards beneath it.
  auto shown = [&](const doc::Node& n) { return !full || frameFullMember(n.ID); };
  auto hit = [&](const doc::Node& n) {
    if (!shown(n)) return false;
    if (n.Kind == doc::Kind::Frame) return frameHit(n, x, y);
    if (n.Kind == doc::Kind::MindMap) return mapTopicAt(n, x, y);
    editor::Box b = ed->BoxForNode(&n);
    Rect r = screenRect(b.X, b.Y, b.W, b.H);
    return n.Kind == doc::Kind::Ink ? nearInk(n, r, x, y, 10) : inside(r, x, y);
  };
  // The nodes whose boxes lie near the point, highest first: the index's when there is one,
  // else every node.
  std::vector<size_t> near;
  const editor::BoxIndex* index = ed->Index();
  if (index) {
    // The reach is in screen units and is divided by the zoom for the index: 17 becomes 34 at zoom
    // 0.5.
    double z = ed->Cam().Z;
    // The ink tolerance and a frame's edge reach past a box; a pixel more for rounding.
    index->At(ed->ToPage({x, y}), 17 / (z > 0 ? z : 1), near);
  }
  auto first = [&](auto&& pred) -> doc::ID {
    if (index) {
      for (size_t i : near) {
        if (pred(*nodes[i])) return nodes[i]->ID;
      }
      return {};
    }
    // Later nodes lie on top, hence the walk from the back.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
      if (pred(**it)) return (*it)->ID;
    }
    return {};
  };
  // Far out, frame titles are what a press means.
  if (ed->Cam().Z < 0.25) {
    doc::ID title = first([&](const doc::Node& n) {
      return n.Kind == doc::Kind::Frame && shown(n) && inside(titleRect(n), x, y);
    });
    if (!title.empty()) return title;
  }
  return first(hit);
}

App::resizeHit App::resizeTarget(double x, double y) {
  if (pdfReadingView() || ed->Sel.size() != 1) return {};
  const doc::Node* n = ed->Node(ed->Sel.front());
  if (n == nullptr || n->Kind == doc::Kind::MindMap) return {};
  editor::Box b = ed->BoxForNode(n);
  Rect r = screenRect(b.X, b.Y, b.W, b.H);
  resizeHit best;
  double nearest = 8;
  for (editor::Handle h = 0; h < 8; ++h) {
    bool middle = h == editor::HandleTop || h == editor::HandleBottom;
    bool side = h == editor::HandleRight || h == editor::HandleLeft;
    // Measured on screen, so zoom counts: a card 60 high at zoom 0.5 is 30 and loses its top and
    // bottom handles. Corners are kept at any size.
    if ((middle && r.H < 32) || (side && r.W < 32)) continue;
    editor::Vec s = screenHandle(h, b);
    double d = std::hypot(s.X - x, s.Y - y);
    // A first handle may be exactly 8 away, but a later one must be strictly nearer, so the lower
    // number wins a tie.
    if (d <= nearest && (!best.found || d < nearest)) {
      best = {n->ID, h, true};
      nearest = d;
    }
  }
  return best;
}

bool App::overEditing(double x, double y) {
  if (ed->Editing.empty()) return false;
  const doc::Node* n = ed->Node(ed->Editing);
  if (n == nullptr) return false;
  // A frame is edited through its title, so its body does not count as being over the text.
  if (n->Kind == doc::Kind::Frame) return inside(titleRect(*n), x, y);
  editor::Box b = ed->BoxForNode(n);
  return inside(screenRect(b.X, b.Y, b.W, b.H), x, y);
}

std::unordered_map<doc::ID, editor::Vec> App::origins() {
  std::unordered_map<doc::ID, editor::Vec> out;
  // Members of selected frames are included, and ids without a node are skipped.
  for (const doc::ID& id : ed->WithMembers(ed->Sel)) {
    if (const doc::Node* n = ed->Node(id)) out[id] = {n->X, n->Y};
  }
  return out;
}

// The first match wins, so the order of these tests is the order of precedence: a connection
// gesture outranks the tool, and the tool outranks the resize handles.
vexo::platform::Cursor App::cursor(double x, double y) {
  if (pdfReadingView()) return pdfFullCursor(x, y);
  if (connectionGesture()) return connectionLabelDrag() ? cur::grab : cur::crosshair;
  if (currentTool == toolConnect) return cur::crosshair;
  if (select() && !connectionHit(x, y).empty()) return cur::hand;
  if (topicResizing()) return cur::diagonal;
  bool panning = drag.kind == dragPan;
  // This returns before the tool and handle tests, so pen, hand and handles show the arrow here.
  // The eraser hides the cursor only over the frame.
  if (frameFullOpen()) {
    if (panning) return cur::grab;
    return currentTool == toolEraser && frameFullContains(x, y) ? cur::none : cur::arrow;
  }
  if (currentTool == toolPen || currentTool == toolFrame) return cur::crosshair;
  if (currentTool == toolEraser) return panning ? cur::grab : cur::none;
  if (pdfCanvasActive() && select() && topmost(x, y).empty()) return pdfFullCursor(x, y);
  if (auto [c, found] = readingCursor(x, y); found) return c;
  if (currentTool == toolHand || panning) return cur::grab;
  if (resizeHit h = resizeTarget(x, y); h.found) {
    switch (h.handle) {
      case editor::HandleTopLeft:
      case editor::HandleBottomRight: return cur::diagonal;
      case editor::HandleTop:
      case editor::HandleBottom: return cur::upDown;
      case editor::HandleTopRight:
      case editor::HandleBottomLeft: return cur::antidiagonal;
      default: return cur::leftRight;
    }
  }
  return cur::arrow;
}

}  // namespace plenith::app
