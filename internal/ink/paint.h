// Painting an ink stroke in the style of its pen: the fountain pen as its filled brush
// outline, every other pen as a polyline of constant width along the simplified line. Every
// surface that shows handwriting paints through here. UI thread only.
#pragma once

#include <span>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/doc/list.h"
#include "internal/doc/types.h"
#include "internal/ink/cache.h"
#include "internal/ink/live.h"
#include "internal/ink/mask.h"
#include "internal/ink/pencil.h"
#include "vexo/ui/color.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/path.h"
#include "vexo/ui/theme.h"

namespace plenith::ink {

// Storage reused from call to call: scratch valid only during one call, and the mask tiles
// of strokes with cuts, kept across frames.
struct inkPaintBuffers {
  vexo::ui::Path path;
  std::vector<vexo::base::Point> buf;
  inkMaskCache masks;
  pencilTextures pencil;
};

// How a stroke is painted: its pen and nominal width in stroke units, the map from stroke
// units to painter units (x·sx + ox, y·sy + oy) and its colour.
struct inkStyle {
  doc::PenKind pen;
  double width = 0;
  float ox = 0, oy = 0, sx = 1, sy = 1;
  vexo::ui::Color color;
};

// A saved stroke, its shape from the cache under key (the same key on every frame).
void paintStyledInk(vexo::ui::Painter& p, inkPaintBuffers& b, inkShapeCache& shapes,
                    const inkKey& key, const doc::List<float>& points,
                    const doc::List<float>& pressure, const inkStyle& s);
// A saved stroke with its cuts: nothing in a transparent colour; a stroke with cuts as mask
// tiles (the transform uses sx for both axes), else as paintStyledInk.
void paintSavedInk(vexo::ui::Painter& p, inkPaintBuffers& b, inkShapeCache& shapes,
                   const inkKey& key, const doc::List<float>& points,
                   const doc::List<float>& pressure, const doc::List<doc::InkCut>& cuts,
                   const inkStyle& s);
// The stroke being drawn, its shape from the live shape.
void paintLiveInk(vexo::ui::Painter& p, inkPaintBuffers& b, liveInkShape& live,
                  std::span<const float> points, std::span<const float> pressure,
                  const inkStyle& s);

// An ink card whose box shows at (left, top) on screen at zoom: its halo first when selected
// and not being edited (accent at 35 % alpha, the halo width × zoom + 4 pixels along the
// cached line), then the stroke in its stroke colour; both with the card's cuts.
void paintInkCard(vexo::ui::Painter& p, inkPaintBuffers& b, inkShapeCache& shapes,
                  const doc::Node& card, float left, float top, float zoom, bool selected,
                  const vexo::ui::Theme& theme);

}  // namespace plenith::ink
