// The marks of PDF pages as they are drawn: highlight rectangles made from the glyph boxes of a
// selection, and the painting of one mark. The reader, the annotated export and notebooks all
// paint marks through here. UI thread only (the ink painters' caches are not shared).
#pragma once

#include <span>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/ink/cache.h"
#include "internal/ink/paint.h"
#include "vexo/base/geometry.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/theme.h"

namespace plenith::cards {

// One rectangle per text line of glyph boxes in reading order, in the boxes' units. Boxes with
// no area are skipped; a box joins the last rectangle when their vertical overlap is at least
// half the smaller height and it starts no more than one unit left of it.
std::vector<doc::PageRect> lineRects(std::span<const vexo::base::RectD> boxes);

// Paints one mark of a page. visible is the part of the page that shows, in page units; a page
// point (x, y) lands at (originX + x * scale, originY + y * scale). Ink takes its stroke colour
// and its shape from shapes (keyed by the mark's ID); a highlight fills each of its rectangles
// that overlaps visible with the highlight colour, corners rounded by 1.5 * scale. Other kinds
// paint nothing.
void paintPDFMark(vexo::ui::Painter& p, ink::inkPaintBuffers& b, ink::inkShapeCache& shapes,
                  const doc::Mark& mark, const vexo::ui::Theme& theme,
                  const ink::inkBounds& visible, float originX, float originY, float scale);

}  // namespace plenith::cards
