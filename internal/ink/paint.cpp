/*
 * Gives each kind of stroke (plain saved, saved with cuts, live, whole card) its own entry and
 * hands the arguments unchanged to the matching function in detail, keeping no state here: what
 * lasts between calls lives in the buffers and shape caches the caller passes in.
 */
#include "internal/ink/paint.h"

#include "internal/ink/internal.h"

namespace plenith::ink {

// Takes no cuts; a stroke that has some must go through paintSavedInk for them to show.
void paintStyledInk(vexo::ui::Painter& p, inkPaintBuffers& b, inkShapeCache& shapes,
                    const inkKey& key, const doc::List<float>& points,
                    const doc::List<float>& pressure, const inkStyle& s) {
  detail::paintSaved(p, b, shapes, key, points, pressure, s);
}

void paintSavedInk(vexo::ui::Painter& p, inkPaintBuffers& b, inkShapeCache& shapes,
                   const inkKey& key, const doc::List<float>& points,
                   const doc::List<float>& pressure, const doc::List<doc::InkCut>& cuts,
                   const inkStyle& s) {
  detail::paintSavedCut(p, b, shapes, key, points, pressure, cuts, s);
}

void paintLiveInk(vexo::ui::Painter& p, inkPaintBuffers& b, liveInkShape& live,
                  std::span<const float> points, std::span<const float> pressure,
                  const inkStyle& s) {
  detail::paintLive(p, b, live, points, pressure, s);
}

void paintInkCard(vexo::ui::Painter& p, inkPaintBuffers& b, inkShapeCache& shapes,
                  const doc::Node& card, float left, float top, float zoom, bool selected,
                  const vexo::ui::Theme& theme) {
  detail::paintCard(p, b, shapes, card, left, top, zoom, selected, theme);
}

}  // namespace plenith::ink
