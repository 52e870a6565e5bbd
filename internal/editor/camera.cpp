/*
 * Maps between screen and canvas as screen = (canvas + camera) * zoom, and pans, zooms and fits
 * that camera. Reads go through Cam, which picks the main camera or the one of the current PDF
 * space, and writes end in setCamera, which stores into the same place. Stepping and resetting the
 * zoom are expressed as factors for ZoomAt about the middle of the view.
 */
#include "internal/editor/camera.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "internal/editor/editor.h"

namespace plenith::editor {

namespace {

// Must stay in ascending order, as zoomStep's loops rely on it. Beyond its ends the steps go to
// the zoom limits.
constexpr std::array<double, 8> zoomLadder = {0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4};
constexpr double minZoom = 0.1;
constexpr double maxZoom = 8;

bool finite(const doc::Camera& c) {
  return std::isfinite(c.X) && std::isfinite(c.Y) && std::isfinite(c.Z);
}

}  // namespace

namespace detail {
double clampZoom(double z) { return std::max(minZoom, std::min(maxZoom, z)); }
}  // namespace detail

doc::Camera ZoomCameraAt(const doc::Camera& cam, Vec s, double factor) {
  // Written as !(factor > 0) so that NaN is refused too.
  if (!(factor > 0) || !std::isfinite(factor)) return cam;
  double z = detail::clampZoom(cam.Z * factor);
  // Solves s / z - new = s / old - camera, using the limited zoom so the point also holds at a
  // limit. For s 300, camera 0 and zoom 1 to 2: 150 - 300 = -150.
  return {s.X / z - (s.X / cam.Z - cam.X), s.Y / z - (s.Y / cam.Z - cam.Y), z};
}

doc::Camera Editor::Cam() const {
  if (Space.empty()) return Doc->Camera;
  doc::Camera c;
  auto it = Doc->PDFCanvases.find(Space);
  if (it != Doc->PDFCanvases.end()) c = it->second.Camera;
  // Callers divide by Z, so a missing entry or unusable zoom reads as 1.
  if (!(c.Z > 0)) c.Z = 1;
  return c;
}

// A camera that is not finite could not be written to the file, so it is never stored; the
// camera bypasses the transaction's own check.
void Editor::setCamera(const doc::Camera& cam) {
  if (!finite(cam)) return;
  if (Space.empty()) {
    Doc->Camera = cam;
    return;
  }
  // Creates the space's entry on its first write.
  Doc->PDFCanvases[Space].Camera = cam;
}

void Editor::SetCam(const doc::Camera& cam) {
  setCamera({cam.X, cam.Y, detail::clampZoom(cam.Z)});
}

Vec Editor::ToScreen(Vec p) const {
  doc::Camera c = Cam();
  return {(p.X + c.X) * c.Z, (p.Y + c.Y) * c.Z};
}

Vec Editor::ToPage(Vec s) const {
  doc::Camera c = Cam();
  return {s.X / c.Z - c.X, s.Y / c.Z - c.Y};
}

editor::Box Editor::ViewBox() const {
  doc::Camera c = Cam();
  return {-c.X, -c.Y, VW / c.Z, VH / c.Z};
}

void Editor::Pan(double dx, double dy) {
  doc::Camera c = Cam();
  c.X += dx / c.Z;
  c.Y += dy / c.Z;
  setCamera(c);
}

void Editor::ZoomAt(Vec screen, double factor) {
  doc::Camera c = Cam();
  doc::Camera z = ZoomCameraAt(c, screen, factor);
  if (z.X == c.X && z.Y == c.Y && z.Z == c.Z) return;
  setCamera(z);
}

void Editor::zoomStep(int direction) {
  double z = Cam().Z;
  double target = direction > 0 ? maxZoom : minZoom;
  if (direction > 0) {
    for (double step : zoomLadder) {
      if (step > z + 0.000001) {
        target = step;
        break;
      }
    }
  } else {
    for (double step : zoomLadder) {
      // No break: the last smaller step is the nearest one.
      if (step < z - 0.000001) target = step;
    }
  }
  ZoomAt({VW * 0.5, VH * 0.5}, target / z);
}

void Editor::ZoomIn() { zoomStep(1); }
void Editor::ZoomOut() { zoomStep(-1); }

void Editor::ResetZoom() { ZoomAt({VW * 0.5, VH * 0.5}, 1 / Cam().Z); }

void Editor::ZoomToFit() {
  if (Nodes().empty()) {
    SetCam({0, 0, 1});
    return;
  }
  double x = FitInsets.Left;
  double y = std::max(0.0, FitInsets.Top);
  fitBox(Bounds(), {x, y, VW - x - FitInsets.Right, VH - y - FitInsets.Bottom}, 40);
}

void Editor::fitBox(const editor::Box& b, const editor::Box& v, double margin) {
  if (!(b.W > 0) || !(b.H > 0) || !(v.W > 0) || !(v.H > 0)) return;
  // Takes at most a quarter of the view per side, so half remains for the content.
  double m = std::min({margin, v.W * 0.25, v.H * 0.25});
  double z = detail::clampZoom(std::min((v.W - 2 * m) / b.W, (v.H - 2 * m) / b.H));
  setCamera({(v.X + v.W * 0.5) / z - (b.X + b.W * 0.5), (v.Y + v.H * 0.5) / z - (b.Y + b.H * 0.5),
             z});
}

}  // namespace plenith::editor
