// The eraser on the canvas: a movement erases the ink cards under it, and the eraser circle
// replaces the system pointer over the surface. The geometry is package ink's.
#include <cmath>
#include <map>
#include <memory>

#include "internal/app/app.h"
#include "internal/app/cursors.h"
#include "internal/ink/erase.h"
#include "internal/prefs/prefs.h"

namespace plenith::app {

// Turns one pointer movement into page space, sweeps it over the ink nodes and gathers the changed
// ones by ID, so that ReplaceInkNodes gets them all in one call after the loop. bindDrawingCursor
// is the display side: it sets the element's cursor and returns the square for the eraser circle,
// or an empty one.
void App::eraseAt(double x0, double y0, double x1, double y1) {
  const double z = ed->Cam().Z;
  if (!(z > 0) || !std::isfinite(z)) return;
  const editor::Vec a = ed->ToPage({x0, y0}), b = ed->ToPage({x1, y1});
  const prefs::Preferences& pr = preferences();
  const bool pixel = pr.EraserMode == "pixel";
  std::map<doc::ID, std::shared_ptr<doc::Node>> changed;
  for (const std::shared_ptr<doc::Node>& n : ed->Nodes()) {
    if (n->Kind != doc::Kind::Ink) continue;
    if (frameFullOpen() && !frameFullMember(n->ID)) continue;
    // The sweep is in the node's own coordinates, and 1 / z keeps the eraser's size constant on
    // screen: size 12 at zoom 2 spans 6 page units.
    const ink::eraserSweep s =
        ink::newEraserSweep(a.X - n->X, a.Y - n->Y, b.X - n->X, b.Y - n->Y, 1 / z, pr.EraserSize);
    if (!s.overBox(0, 0, n->W, n->H)) continue;
    const ink::inkShape& shape = inkShapes.inkShapeOf(n->ID, n->Points(), z);
    ink::inkEdit e =
        s.editInk(shape.line, n->Points().Items(), n->InkCuts(), n->Width(), n->Pen(), pixel);
    if (!e.changed) continue;
    std::shared_ptr<doc::Node> kept;
    // Without cuts, kept stays null, which marks the card for removal.
    if (e.cuts) {
      kept = std::make_shared<doc::Node>(*n);
      kept->Set().InkCuts = std::move(*e.cuts);
    }
    changed[n->ID] = std::move(kept);
  }
  ed->ReplaceInkNodes(changed);
}

vexo::ui::Rect App::bindDrawingCursor(
    vexo::ui::Element el, vexo::ui::Point origin, bool erasing,
    const std::function<vexo::platform::Cursor(double, double)>& cursorFn) {
  bool inside = false;
  const vexo::ui::Point at = el.PointerPosition(inside);
  if (erasing && !Preview && el.Hovered() && inside) {
    const vexo::platform::Cursor kind = cursorFn(at.X, at.Y);
    el.Cursor(kind);
    if (kind != cur::none) return {};
    const float d = float(ink::normalizeEraserSize(preferences().EraserSize));
    // A pointer at (310, 320) with size 20 gives a square from (300, 310).
    return {at.X - d / 2, at.Y - d / 2, d, d};
  }
  const vexo::platform::Cursor kind = cursorFn(pointer.X - origin.X, pointer.Y - origin.Y);
  // No circle is returned on this path, so a hidden cursor is replaced by 0.
  el.Cursor(kind == cur::none ? 0 : kind);
  return {};
}

}  // namespace plenith::app
