// Canvas zoom and pan by wheel and pinch, the zoom burst that shows whole steps of 1/48
// octave and settles on the exact zoom, and the fit insets that keep content clear of the bars.
#include <algorithm>
#include <cmath>

#include "internal/app/app.h"
#include "internal/editor/camera.h"
#include "internal/prefs/prefs.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::InputEvent;

namespace {

// Exact equality is intended: a running zoom burst recognises its own camera this way, so a pan or
// any other camera change, however small, ends the burst.
bool same(const doc::Camera& a, const doc::Camera& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

// The zoom rounded to a whole power of 2^(1/48), halves away from zero.
double zoomStep(double z) { return std::exp2(std::round(48 * std::log2(z)) / 48); }

}  // namespace

// Gives 40 when the bounds are empty or taller than wide, as before layout or for a vertical
// strip: 300 × 44 gives 44, 30 × 44 gives 40.
double horizontalToolHeight(double w, double h) { return h > 0 && h <= w ? h : 40; }

bool App::panZoom(double x, double y, const InputEvent& e) {
  if (e.Kind == vexo::ui::InputScroll) {
    if (e.Mods & vexo::platform::ModCtrl) {
      // The exponential makes wheel deltas multiply, so equal turns up and down cancel out; a DY
      // of 100 scales by e^-1, about 0.37.
      zoomCanvasAt(e.Time, x, y, std::exp(-0.01 * double(e.DY)));
    } else {
      ed->Pan(-double(e.DX), -double(e.DY));
    }
    return true;
  }
  if (e.Kind == vexo::ui::InputZoom) {
    zoomCanvasAt(e.Time, x, y, e.Scale);
    return true;
  }
  return false;
}

void App::zoomCanvasAt(vexo::base::Clock::Time t, double x, double y, double f) {
  editor::Vec p{x, y};
  bool smooth = !frameFullOpen() && ed->Space.empty() && ed->Editing.empty() && !drawing() &&
                drag.kind == dragNone;
  if (!smooth) {
    // Drop the pending target first, or finishCanvasZoom could still be holding a burst when the
    // exact zoom is applied.
    canvasZoom = {};
    ed->ZoomAt(p, f);
    return;
  }
  canvasZoomGesture& g = canvasZoom;
  doc::Camera cam = ed->Cam();
  // The first event of a burst is shown exactly; only events that follow before the deadline, on
  // the same document and an untouched camera, are stepped.
  if (g.document.lock() != ed->Doc || !same(g.shown, cam) || t >= g.until) {
    g.target = editor::ZoomCameraAt(cam, p, f);
    g.shown = g.target;
    g.document = ed->Doc;
  } else {
    // Factors accumulate on the unrounded target, so rounding never adds up: 1.1 then 1.2 from
    // zoom 1 gives a target of 1.32, shown as 2^(19/48), about 1.316.
    g.target = editor::ZoomCameraAt(g.target, p, f);
    double z = zoomStep(g.target.Z);
    g.shown = editor::ZoomCameraAt(g.target, p, z / g.target.Z);
    // Overwrites the product's rounding error, so that the comparison with cam.Z below can be
    // exact.
    g.shown.Z = z;
    if (z == cam.Z && std::abs(g.shown.X - cam.X) + std::abs(g.shown.Y - cam.Y) < 1e-9) {
      g.shown = cam;
    }
  }
  g.until = t + kZoomSettle;
  ed->SetCam(g.shown);
  // Read back what the editor holds, since same() later compares against exactly that.
  g.shown = ed->Cam();
}

void App::finishCanvasZoom(Context& c) {
  canvasZoomGesture& g = canvasZoom;
  if (g.document.expired()) return;
  // If another action moved the camera or a mode opened, the burst is dropped without applying its
  // target, which would undo that move.
  bool live = g.document.lock() == ed->Doc && ed->Space.empty() && !frameFullOpen() &&
              !mdOpen() && !notebookOpen() && ed->Editing.empty() && !drawing() &&
              same(ed->Cam(), g.shown);
  if (!live) {
    canvasZoom = {};
    return;
  }
  using Time = vexo::base::Clock::Time;
  Time now{std::chrono::duration_cast<Time::duration>(c.Now())};
  if (now < g.until) {
    // Asks for a wake-up only when settling will visibly change the camera.
    if (!same(g.target, g.shown)) c.After(g.until - now);
    return;
  }
  ed->SetCam(g.target);
  canvasZoom = {};
}

double App::penToolsTop(Context& c) {
  if (frameFullOpen() || pdfFullOpen() || notebookOpen()) return fullTop(c);
  vexo::ui::TitleBar bar = c.TitleBar();
  return std::max(0.0, double(bar.Top) + double(bar.Height));
}

// Extra distance for the pen panel when it shares the toolbar's side; 0 otherwise. A 44 high
// toolbar at the bottom gives 56.
double App::penPanelOffset(Context& c, double top) {
  const prefs::Preferences& p = preferences();
  if (!canvasToolbarVisible() || p.PenToolbarPosition != p.ToolbarPosition) return 0;
  if (p.ToolbarPosition == "left" || p.ToolbarPosition == "right") return 52;
  vexo::ui::Rect b = toolbarHandle.Bounds(c);
  double h = horizontalToolHeight(b.W, b.H);
  return p.ToolbarPosition == "top" ? fullTop(c) - top + 6 + h + 12 : h + 12;
}

void App::updateFitInsets(Context& c) {
  editor::Insets in;
  if (Preview) {
    ed->FitInsets = in;
    return;
  }
  vexo::ui::TitleBar bar = c.TitleBar();
  in.Top = std::max(0.0, double(bar.Top) + double(bar.Height));
  if (frameFullOpen() || pdfFullOpen() || mdOpen() || notebookOpen()) in.Top = fullTop(c);
  if (inkMenu && drawing()) reservePenTools(c, in, inkToolsHandle);
  if (pdfPanelVisible()) reservePenTools(c, in, pdfToolsHandle);
  if (canvasToolbarVisible()) {
    vexo::ui::Rect b = toolbarHandle.Bounds(c);
    double t = horizontalToolHeight(b.W, b.H);
    const std::string& at = preferences().ToolbarPosition;
    if (at == "left") {
      in.Left = std::max(in.Left, 56.0);
    } else if (at == "right") {
      in.Right = std::max(in.Right, 56.0);
    } else if (at == "top") {
      in.Top = std::max(in.Top, t + 16 + fullTop(c));
    } else {
      in.Bottom = std::max(in.Bottom, t + 16);
    }
  }
  // Each side holds the largest reservation, not a sum; penPanelOffset already counts the toolbar
  // where both share a side.
  ed->FitInsets = in;
}

void App::reservePenTools(Context& c, editor::Insets& in, const vexo::ui::Handle& h) {
  vexo::ui::Rect b = h.Bounds(c);
  double w = b.W, hh = b.H;
  double top = penToolsTop(c), off = penPanelOffset(c, top);
  // A vertical 40 × 200 strip gives 70, so 86 on the left with no offset; a horizontal or empty
  // one falls back to 70.
  double d = w > 0 && w <= hh ? w + 30 : 70;
  double r = std::max(horizontalToolHeight(w, hh), 70.0);
  const std::string& at = preferences().PenToolbarPosition;
  if (at == "left") {
    in.Left = std::max(in.Left, d + 16 + off);
  } else if (at == "right") {
    in.Right = std::max(in.Right, d + 16 + off);
  } else if (at == "bottom") {
    in.Bottom = std::max(in.Bottom, 16 + off + r);
  } else if (at == "top") {
    in.Top = std::max(in.Top, top + 10 + off + r);
  }
}

}  // namespace plenith::app
