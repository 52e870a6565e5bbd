// Ink on the canvas: the pen gesture's capture, the card a finished stroke becomes, the stroke
// painted while it is drawn, and the hit test of ink cards. The geometry is package ink's; the
// methods here hand it the App's fields.
#include <chrono>
#include <utility>

#include "internal/app/app.h"
#include "internal/ink/card.h"
#include "internal/ink/color.h"
#include "internal/ink/pens.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/log.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

void App::beginInk(std::vector<float>& pts, double z) {
  ink::beginInk(inkCapture, inkLive, pts, z, ink::currentInkPen(preferences().InkPen),
                inkEventTime);
}

void App::captureInk(std::vector<float>& pts, double z) {
  ink::captureInk(inkCapture, pts, z, inkEventTime);
}

std::pair<doc::PenKind, std::optional<std::vector<float>>> App::capturedInk(
    std::span<const float> pts) {
  return ink::capturedInk(inkCapture, pts, ink::currentInkPen(preferences().InkPen));
}

double App::inkPointStep(double z) const { return ink::inkPointStep(inkCapture, z); }

std::string App::inkColorName() const {
  return ink::inkColorName(preferences().PenColors, preferences().InkPen);
}

double App::inkWidthNow() const { return ink::inkWidthNow(inkWidth, preferences().InkWidth); }

void App::drawInk(std::span<const float> pts, const doc::PenKind& pen,
                  std::optional<std::vector<float>> pressure) {
  if (auto r = ink::drawInk(*ed, pts, pen, std::move(pressure), inkColorName(), inkWidthNow());
      !r) {
    vexo::base::Log("plenith: {}", r.error().Message());
  }
}

bool App::nearInk(const doc::Node& n, vexo::ui::Rect box, double x, double y, double tolerance) {
  return ink::nearInk(n, {box.X, box.Y}, {x, y}, tolerance, ed->Cam().Z,
                      &inkHitBounds.of(n.Points()));
}

// Pencil tiles of strokes whose shapes were pruned give their buffers back.
void App::pruneInkShapes() {
  inkHitBounds.prune(*ed->Doc);
  const size_t before = inkShapes.size();
  // The cache holds no more than the cards and marks could own: nothing to prune, and no need
  // to list the handwriting strokes.
  if (before <= ed->Doc->Nodes.size() + ed->Doc->Marks.size()) return;
  inkShapes.prune(*ed->Doc, topicInkGens());
  if (inkShapes.size() != before) inkPaint.pencil.prune();
}

// The press starts the stroke with the canvas point under it; the ink card's transaction is
// its own, made at the release.
bool App::inkDown(double x, double y) {
  editor::Vec p{x, y}, at = ed->ToPage(p);
  drag = {.kind = dragInk, .from = p, .cur = p};
  drag.hold.still = p;
  ink::appendInkPoint(drag.ink, float(at.X), float(at.Y), 0);
  beginInk(drag.ink, ed->Cam().Z);
  return true;
}

void App::inkMove(double x, double y) {
  double z = ed->Cam().Z;
  editor::Vec at = ed->ToPage({x, y});
  ink::inkHold& h = drag.hold;
  if (!h.points.empty()) {
    if (h.adjust(at)) inkLive.reset();
    return;
  }
  if (h.restoredRaw) return;
  ink::appendInkPoint(drag.ink, float(at.X), float(at.Y), inkPointStep(z));
  captureInk(drag.ink, z);
  h.move(inkEventTime, x, y);
}

void App::inkUp(const dragState& d) {
  editor::Vec at = ed->ToPage(pointer);
  if (!d.hold.points.empty()) {
    ink::inkHold h = d.hold;
    h.adjust(at);
    std::optional<std::vector<float>> pressure;
    if (!h.pressure.empty()) pressure = std::move(h.pressure);
    drawInk(h.points, inkCapture.pen, std::move(pressure));
    return;
  }
  // The gesture was taken out of drag when it ended: its list is finished here, with the
  // release point unless Escape froze the stroke.
  std::vector<float> pts = d.ink;
  if (!d.hold.restoredRaw) {
    ink::appendInkPoint(pts, float(at.X), float(at.Y), 0);
    captureInk(pts, ed->Cam().Z);
  }
  auto [pen, pressure] = capturedInk(pts);
  drawInk(pts, pen, std::move(pressure));
}

void App::scheduleInkHold(vexo::ui::Context& c) {
  if (drag.kind != dragInk || drag.hold.deadline == vexo::base::Clock::Time{}) return;
  using Time = vexo::base::Clock::Time;
  const Time now{std::chrono::duration_cast<Time::duration>(c.Now())};
  if (drag.hold.deadline > now) {
    c.After(drag.hold.deadline - now);
    return;
  }
  recognizeHeldInk(now);
}

void App::recognizeHeldInk(vexo::base::Clock::Time now) {
  ink::inkHold& h = drag.hold;
  if (drag.kind != dragInk || h.deadline == vexo::base::Clock::Time{} || now < h.deadline) {
    return;
  }
  h.deadline = {};
  const double zoom = ed->Cam().Z;
  const ink::inkGeometry g = ink::recognizeInkGeometry(drag.ink, zoom);
  float mean = -1;
  if (inkCapture.pen == doc::PenKind::Pencil && !inkCapture.pressure.empty()) {
    float sum = 0;
    for (float p : inkCapture.pressure) sum += p;
    mean = sum / float(inkCapture.pressure.size());
  }
  h.show(g, ed->ToPage(drag.cur), zoom, mean);
  if (g.kind != ink::inkShapeNone) inkLive.reset();
}

void App::restoreHeldInk() {
  drag.hold = {.restoredRaw = true};
  inkLive.reset();
}

bool App::heldInkKeys(vexo::ui::Context& c) {
  if (drag.kind != dragInk || drag.hold.points.empty() ||
      !c.Shortcut(0, vexo::platform::Key::Escape)) {
    return false;
  }
  restoreHeldInk();
  return true;
}

void App::paintInk(vexo::ui::Painter& p, vexo::ui::Rect) {
  if (drag.kind != dragInk || drag.ink.size() < 2) return;
  doc::Camera cam = ed->Cam();
  float z = float(cam.Z);
  const doc::PenKind& pen = inkCapture.pen;
  std::string colour = inkColorName();
  const bool shape = !drag.hold.points.empty();
  ink::paintLiveInk(p, inkPaint, inkLive, shape ? drag.hold.points : drag.ink,
                    shape ? drag.hold.pressure : inkCapture.pressure,
                    {.pen = pen, .width = inkWidthNow(), .ox = float(cam.X * cam.Z),
                     .oy = float(cam.Y * cam.Z), .sx = z, .sy = z,
                     .color = ink::strokeColor(p.Theme(), colour, pen)});
}

}  // namespace plenith::app
