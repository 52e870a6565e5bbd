// Connections as the canvas shows them: the per-window route cache (routes in canvas units,
// their screen points and shaped labels), the connection layer's painting (halo, solid or
// dashed line, arrowheads, label boxes), the stroke helpers it shares with the line being
// dragged, and the hit test. The route geometry itself is the editor's ConnectionPath.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/editor/editor.h"
#include "vexo/ui/color.h"
#include "vexo/ui/element.h"
#include "vexo/ui/focus.h"
#include "vexo/ui/theme.h"

namespace vexo::ui {
class Painter;
class TextLayout;
}  // namespace vexo::ui

namespace plenith::cards {

// The pointer gesture on connections; the zero value is idle.
struct connectionGesture {
  bool active = false;
  doc::ID edge;           // re-attached, or whose label is dragged; empty for a new one
  doc::Endpoint from;
  doc::Endpoint to;       // empty card while a new connection is not dropped
  int end = 0;            // the dragged end: 1 from, 2 to
  bool label = false;     // the label of edge is dragged
  doc::Connection before;  // a label drag: the connection when it began
};

// One cached route: kept while its two end boxes and sides stay exactly the same.
struct connectionRoute {
  editor::Box from, to;
  doc::Side fromSide, toSide;
  doc::Connection edge;  // refreshed every frame
  std::vector<editor::Vec> points;  // canvas units, never empty
  editor::Box bounds;
  std::vector<vexo::ui::Point> screen;  // points under camera
  doc::Camera camera;
  std::shared_ptr<const vexo::ui::TextLayout> text;  // the shaped label; none until needed
  std::string textValue;
  double textZoom = 0;
  uint64_t routed = 0;  // the routing that last kept it
};

// The connection state of one canvas window.
struct connectionState {
  doc::ID selected;
  doc::ID hovered;
  std::unordered_map<doc::ID, std::shared_ptr<connectionRoute>> routes;
  // Counts the routings: a route not stamped by the last one is dropped.
  uint64_t routed = 0;
  std::shared_ptr<connectionRoute> draft;
  std::unordered_map<doc::ID, editor::Box> boxes;  // connectable cards of the space
  std::vector<doc::ID> order;                      // visible connections, drawing order
  connectionGesture gesture;
  // The label editor.
  doc::ID editing;
  std::string text;
  bool focus = false;
  bool focused = false;
  vexo::ui::Handle field;
};

// Fills boxes with the cards of the space that are not ink and that shown accepts (none: all),
// order with the connections whose two ends have a box, and keeps routes for exactly those,
// recomputed only when an end box or a side changed.
void routeConnections(connectionState& s, editor::Editor& ed,
                      const std::function<bool(const doc::ID&)>& shown);

// The route's points on screen under cam, rebuilt only when the camera changed.
const std::vector<vexo::ui::Point>& connectionScreen(connectionRoute& r, const doc::Camera& cam);
// The label's box on screen; width 0 when no label shows (none, or below zoom 1/3). Shapes the
// label when its text or the zoom changed.
vexo::ui::Rect connectionLabelRect(connectionRoute& r, const doc::Camera& cam);
// The point on the route at its label position; a position that is not a finite number in
// 0..1 counts as the middle.
editor::Vec labelPoint(const connectionRoute& r);

// The colour of a connection: the muted text colour at 85 % for the empty text, else inkColor.
vexo::ui::Color connectionColor(const vexo::ui::Theme& t, std::string_view color);

// The line with its arrowheads: shortened by the heads, dashed or solid, heads on top.
void paintConnectionStroke(vexo::ui::Painter& p, std::span<const vexo::ui::Point> pts,
                           std::string_view arrows, bool dashed, float z, vexo::ui::Rect clip,
                           vexo::ui::Color c);
// A solid polyline; a stroke over 9,216 device px² of bounds or 384 device px on a side is
// drawn in 96-device-pixel tiles, each with only its part of the line.
void paintConnectionLine(vexo::ui::Painter& p, std::span<const vexo::ui::Point> pts, float width,
                         vexo::ui::Color c);
// A dashed polyline: 8·unit drawn, 6·unit gap, the phase running on across corners; dashes only
// inside clip.
void paintConnectionDashes(vexo::ui::Painter& p, std::span<const vexo::ui::Point> pts,
                           float width, float unit, vexo::ui::Rect clip, vexo::ui::Color c);
// The dashes of a polyline inside clip, in order, as the two ends of each.
void connectionDashes(std::span<const vexo::ui::Point> pts, float unit, vexo::ui::Rect clip,
                      const std::function<void(vexo::ui::Point, vexo::ui::Point)>& dash);
// Pulls the ends that carry a head back toward the point before them by min(1.25·z, L/4).
void shortenForArrows(std::span<vexo::ui::Point> pts, std::string_view arrows, float z);
void paintConnectionArrows(vexo::ui::Painter& p, std::span<const vexo::ui::Point> pts,
                           std::string_view arrows, float z, vexo::ui::Color c);
// The polyline clipped to r into out (cleared first); runs are separated by a point whose x is
// NaN.
void clipConnectionLine(std::vector<vexo::ui::Point>& out, std::span<const vexo::ui::Point> pts,
                        vexo::ui::Rect r);
// Liang–Barsky: whether the segment a→b meets r, and the fractions where it enters and leaves.
struct segmentClip {
  bool accepted = false;
  double t0 = 0, t1 = 1;
};
segmentClip clipConnectionSegment(vexo::ui::Rect r, vexo::ui::Point a, vexo::ui::Point b);

// What painting the layer needs besides the routes.
struct connectionPaint {
  doc::Camera cam;
  double vw = 0, vh = 0;
  bool preview = false;  // a cover preview: nothing shows as selected
  vexo::ui::Color canvas;  // the canvas colour under labels
};
void paintConnections(vexo::ui::Painter& p, connectionState& s, const connectionPaint& how,
                      vexo::ui::Rect layer);

// The connection under a screen point: labels and lines within 8 px, the one drawn last first.
// The caller has already ruled out points on cards that hide connections.
doc::ID connectionHit(connectionState& s, const doc::Camera& cam, double x, double y);

}  // namespace plenith::cards
