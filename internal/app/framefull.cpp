// A frame open full screen: only the frame and its cards on the ordinary canvas, the rest
// masked, the camera held on the frame, and a top bar with the frame's title and zoom.
//
// Index: opening and closing · membership · fitting and clamping · the view and its bar · keys
// and input · painting.
#include <algorithm>
#include <cmath>

#include "internal/app/app.h"
#include "internal/cards/cards.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/fullbar.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::platform::KeyDigit;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Painter;
using vexo::ui::Rect;

// ---- opening and closing ----

bool App::frameFullOpen() const { return !frameFull.id.empty(); }

// Reopening the frame already shown does nothing, so its saved camera and members survive. Another
// open frame is closed first, which puts the earlier camera back, so the one stored below is not
// that frame's.
void App::openFrameFull(const doc::ID& id) {
  const doc::Node* n = ed->Node(id);
  if (n == nullptr || n->Kind != doc::Kind::Frame || frameFull.id == id) return;
  if (frameFullOpen()) closeFrameFull();
  stopEditing();
  closeMap();
  stopReading();
  closeNotebook();
  if (pdfFullOpen() && !pdfCanvasActive()) closePDFFull();
  if (mdOpen()) closeTextFull();
  currentTool = toolSelect;
  inkMenu = false;
  drag = {};
  // Members are taken once, here, so moving a card later does not drop it from the view. known
  // holds the id of each node there is now, which lets frameFullMember tell cards made afterwards
  // from cards that were outside the frame.
  frameFullState s{.id = id, .cam = ed->Cam()};
  if (auto members = ed->Members(id)) s.members.insert(members->begin(), members->end());
  for (const auto& m : ed->Nodes()) s.known.insert(m->ID);
  frameFull = std::move(s);
  ed->Select({id});
}

void App::closeFrameFull() {
  if (!frameFullOpen()) return;
  stopEditing();
  // The state is emptied first, so frameFullOpen() is already false while the selection and camera
  // change. The camera goes back even when the frame has been deleted.
  frameFullState s = std::exchange(frameFull, {});
  if (const doc::Node* n = ed->Node(s.id); n && n->Kind == doc::Kind::Frame) ed->Select({s.id});
  ed->SetCam(s.cam);
}

// ---- membership ----

bool App::frameFullMember(const doc::ID& id) {
  if (!frameFullOpen() || id.empty()) return false;
  // The order matters: a card that was outside at opening is in known but not in members and is
  // refused. Only an id in neither set reaches the test below, so asking can itself add a member.
  if (frameFull.members.contains(id)) return true;
  if (frameFull.known.contains(id)) return false;
  const doc::Node* n = ed->Node(id);
  if (n == nullptr || n->Kind == doc::Kind::Frame) return false;
  // Made while the view is open: it stays shown until the view closes, wherever it lies.
  frameFull.members.insert(id);
  return true;
}

bool App::frameFullContains(double x, double y) {
  auto [found, b] = frameFullBounds();
  if (!found) return false;
  Rect r = screenRect(b.X, b.Y, b.W, b.H);
  return r.X <= x && x <= r.X + r.W && r.Y <= y && y <= r.Y + r.H;
}

// The flag is false when no view is open, or when the node is gone or no longer a frame;
// frameFullView takes that as the sign to close.
std::pair<bool, editor::Box> App::frameFullBounds() {
  if (!frameFullOpen()) return {false, {}};
  const doc::Node* n = ed->Node(frameFull.id);
  if (n == nullptr || n->Kind != doc::Kind::Frame) return {false, {}};
  return {true, ed->BoxForNode(n)};
}

// ---- fitting and clamping ----

void App::fitFrameFull(double top) {
  auto [found, b] = frameFullBounds();
  if (!found || ed->VW <= 0) return;
  ed->FitBox(b, top);
  // The zoom the fit arrived at becomes the floor for clampFrameFullZoom, so a new fit also resets
  // that limit.
  frameFull.minZoom = ed->Cam().Z;
}

// Raises the zoom to the fitted one about the middle of the frame: with a floor of 0.5 and a zoom
// of 0.4 the factor is 1.25. A floor of 0 or less sets no limit.
void App::clampFrameFullZoom() {
  double z = ed->Cam().Z;
  if (!frameFullOpen() || frameFull.minZoom <= 0 || z >= frameFull.minZoom) return;
  auto [found, b] = frameFullBounds();
  if (!found) return;
  Rect r = screenRect(b.X, b.Y, b.W, b.H);
  ed->ZoomAt({double(r.X + r.W / 2), double(r.Y + r.H / 2)}, frameFull.minZoom / z);
}

void App::clampFrameFull(double top) {
  auto [found, b] = frameFullBounds();
  double vw = ed->VW, vh = ed->VH;
  if (!found || vw <= 0 || top >= vh) return;
  doc::Camera cam = ed->Cam();
  double z = cam.Z;
  auto keep = [](double v, double lo, double hi) {
    return std::clamp(v, std::min(lo, hi), std::max(lo, hi));
  };
  // In a view 1000 wide, a frame 600 wide on screen gives a = 360, so its left edge may lie from
  // 40 to 360. A frame 1500 wide gives -540, and the edge may lie from -540 to 40, so both ends
  // can be reached. keep orders the limits because std::clamp needs the low one first.
  double a = vw - 40 - b.W * z, bottom = vh - 40 - b.H * z;
  double sx = keep((cam.X + b.X) * z, 40, a), sy = keep((cam.Y + b.Y) * z, top + 40, bottom);
  ed->SetCam({sx / z - b.X, sy / z - b.Y, z});
}

// Holds the dragged point to the frame's edge on the side the handle moves. Corners are limited on
// both axes, middle handles on one: the right handle leaves p.Y alone.
editor::Vec App::clampFrameFullResize(editor::Handle h, editor::Vec p) {
  auto [found, f] = frameFullBounds();
  if (!found) return p;
  if (h == editor::HandleTopRight || h == editor::HandleRight || h == editor::HandleBottomRight) {
    p.X = std::min(p.X, f.Right());
  } else if (h == editor::HandleTopLeft || h == editor::HandleBottomLeft ||
             h == editor::HandleLeft) {
    p.X = std::max(p.X, f.X);
  }
  if (h == editor::HandleTopLeft || h == editor::HandleTop || h == editor::HandleTopRight) {
    p.Y = std::max(p.Y, f.Y);
  } else if (h == editor::HandleBottomRight || h == editor::HandleBottom ||
             h == editor::HandleBottomLeft) {
    p.Y = std::min(p.Y, f.Bottom());
  }
  return p;
}

void App::clampFrameFullMoved() {
  auto [found, f] = frameFullBounds();
  if (!found) return;
  for (const auto& [id, o] : drag.orig) {
    if (!frameFullMember(id)) continue;
    doc::Node* n = ed->Node(id);
    if (n == nullptr || n->Kind == doc::Kind::Frame) continue;
    editor::Box b = ed->BoxForNode(n);
    // An oversized card is narrowed before it is placed; only stickies are also cut in height. The
    // box is measured again after each change, so the steps below use the current size.
    if (f.W < b.W) n->W = f.W;
    b = ed->BoxForNode(n);
    if (f.H < b.H && n->Kind == doc::Kind::Sticky) n->H = f.H;
    b = ed->BoxForNode(n);
    n->X = std::max(n->X, f.X);
    n->Y = std::max(n->Y, f.Y);
    // A card still larger than the frame keeps to the left or top edge. In a frame from 100 to
    // 500, a card 150 wide at 420 goes to 350.
    if (f.W >= b.W && n->X + b.W > f.Right()) n->X = f.Right() - b.W;
    if (f.H >= b.H && n->Y + b.H > f.Bottom()) n->Y = f.Bottom() - b.H;
  }
}

// ---- the view and its bar ----

bool App::frameFullView(Context& c) {
  auto [found, box] = frameFullBounds();
  if (!found) {
    closeFrameFull();
    return false;
  }
  double top = fullTop(c);
  // The fit waits for a canvas width; until then placed is left unset and the next call tries
  // again.
  if (!frameFull.placed && ed->VW > 0) {
    fitFrameFull(top);
    frameFull.placed = true;
  }
  // Zoom comes first, since the position limits are computed from it.
  clampFrameFullZoom();
  clampFrameFull(top);
  canvas(c);
  if (!frameFullOpen()) return true;
  const vexo::ui::Theme& t = c.Theme();
  const doc::Node* f = ed->Node(frameFull.id);
  std::string_view title = f ? vexo::base::TrimSpace(f->Text) : std::string_view();
  chrome::FullBar bar{.height = top};
  fullBarBack(bar, [this] { closeFrameFull(); }, false);
  // This lambda refers to locals such as title and t, so it must not run after the function
  // returns; the back action captures only this.
  bar.title = [&](float) {
    c.Key("frame-full-title");
    vexo::ui::Text(c, title.empty() ? locale::tr(c, "Untitled frame") : std::string(title))
        .FontSize(chrome::textSize(c, 13))
        .FontWeight(600)
        .TextColor(t.Text)
        .NoWrap()
        .Ellipsis("…")
        .MaxWidth(360)
        .IgnoreInput();
  };
  bar.trailing.push_back([&](float s) { frameFullZoom(c, t, s); });
  chrome::fullBar(c, t, bar);
  inkPanel(c);
  textBar(c);
  toolbar(c);
  return true;
}

void App::frameFullZoom(Context& c, const vexo::ui::Theme& t, float) {
  barButton(c, t, "frame-zoom-out", "minus", locale::tr(c, "Zoom out"), false, [this, c]() mutable {
    ZoomOut();
    clampFrameFullZoom();
    clampFrameFull(fullTop(c));
  });
  c.Key("frame-zoom-label");
  vexo::ui::Text(c, locale::trf(c, "%d%%", zoomPercent(ed->Cam().Z)))
      .FontSize(chrome::textSize(c, 12))
      .TextColor(t.TextMuted)
      .Width(chrome::textSize(c, 42))
      .TextAlign(vexo::ui::AlignCenter);
  barButton(c, t, "frame-zoom-in", "plus", locale::tr(c, "Zoom in"), false, [this, c]() mutable {
    ZoomIn();
    clampFrameFull(fullTop(c));
  });
  barButton(c, t, "frame-zoom-fit", "maximize-2", locale::tr(c, "Fit frame"), false,
            [this, c]() mutable {
              fitFrameFull(fullTop(c));
              frameFull.placed = true;
            });
}

// ---- keys and input ----

bool App::frameFullKeys(Context& c) {
  if (!frameFullOpen()) return false;
  auto key = [&](vexo::platform::Modifiers m, Key k) { return c.Shortcut(m, k); };
  // With another tool in hand, the first Escape goes back to selecting and the next one closes the
  // view.
  if (key(0, Key::Escape)) {
    if (!select()) {
      currentTool = toolSelect;
      inkMenu = false;
    } else {
      closeFrameFull();
    }
    return true;
  }
  if (key(kPrimary, KeyDigit(0)) || key(vexo::platform::ModShift, KeyDigit(1))) {
    fitFrameFull(fullTop(c));
    frameFull.placed = true;
    return true;
  }
  if (key(kPrimary, Key::Minus)) {
    ZoomOut();
    clampFrameFullZoom();
    clampFrameFull(fullTop(c));
    return true;
  }
  if (key(kPrimary, Key::Equals)) {
    ZoomIn();
    clampFrameFull(fullTop(c));
    return true;
  }
  return false;
}

bool App::frameFullInput(Context& c, const vexo::ui::InputEvent& e) {
  using namespace vexo::ui;
  double x = pointer.X, y = pointer.Y;
  switch (e.Kind) {
    case InputPointerDown:
      // A press outside the frame reaches no card: it only ends editing and counts as used.
      if (frameFullContains(x, y)) return pointerDown(c, x, y, e);
      stopEditing();
      return true;
    case InputPointerUp: return pointerUp();
    case InputPointerMove: {
      bool used = pointerMove(x, y);
      clampFrameFull(fullTop(c));
      return used;
    }
    default: {
      bool used = panZoom(x, y, e);
      clampFrameFullZoom();
      clampFrameFull(fullTop(c));
      return used;
    }
  }
}

// ---- painting ----

void App::paintFrameFullGround(Painter& p) {
  auto [found, b] = frameFullBounds();
  if (!found) return;
  Rect r = screenRect(b.X, b.Y, b.W, b.H);
  // The node needs no null test, as found proves it exists. The corner radius follows the zoom up
  // to a limit: 8 at zoom 1, 10 from 1.25 up.
  p.Fill(r, cards::frameFill(p.Theme(), ed->Node(frameFull.id)->Color()),
         float(std::min(10.0, 8 * ed->Cam().Z)));
}

void App::paintFrameFullMask(Painter& p, Rect a) {
  auto [found, b] = frameFullBounds();
  if (!found) return;
  Rect r = screenRect(b.X, b.Y, b.W, b.H);
  vexo::ui::Color ground = cards::canvasColor(p.Theme());
  auto fill = [&](float x0, float y0, float x1, float y1) {
    x0 = std::max(x0, a.X);
    y0 = std::max(y0, a.Y);
    x1 = std::min(x1, a.X + a.W);
    y1 = std::min(y1, a.Y + a.H);
    if (x0 < x1 && y0 < y1) p.Fill({x0, y0, x1 - x0, y1 - y0}, ground);
  };
  // Top and bottom strips span the whole area, the side ones only the frame's height, so none
  // overlap. They hide only what is already painted, so the cards must come before them.
  fill(a.X, a.Y, a.X + a.W, r.Y);
  fill(a.X, r.Y + r.H, a.X + a.W, a.Y + a.H);
  fill(a.X, r.Y, r.X, r.Y + r.H);
  fill(r.X + r.W, r.Y, a.X + a.W, r.Y + r.H);
  p.Stroke(r, p.Theme().Border, float(std::min(10.0, 8 * ed->Cam().Z)), 1);
}

}  // namespace plenith::app
