// Notebook paper: sheet sizes and the distance between stacked sheets, the ruling of a sheet
// ("lined", "grid", "dots" or blank) and a whole sheet painted with its two ink layers. Every
// place that shows a sheet paints it here: the card, the notebook view, its page overview and
// the library's covers. Painting touches only the ink caches handed in. UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "internal/doc/canvas.h"
#include "internal/ink/cache.h"
#include "internal/ink/paint.h"
#include "vexo/ui/color.h"
#include "vexo/ui/painter.h"

namespace plenith::cards {

// Fixed paper colours, the same in both themes.
inline constexpr vexo::ui::Color paperColor = vexo::ui::RGB(255, 255, 255);
inline constexpr vexo::ui::Color ruleColor = vexo::ui::RGB(120, 165, 215);
inline constexpr vexo::ui::Color marginColor = vexo::ui::RGB(225, 95, 95);
inline constexpr vexo::ui::Color dotColor = vexo::ui::RGB(120, 130, 150);

// The space between two stacked sheets, sheet units.
inline constexpr double kSheetGap = 32;

// Width and height of a sheet, sheet units: 816 × 1056 for exactly "letter", else A4.
inline std::pair<double, double> paperSize(std::string_view paper) { return doc::PaperSize(paper); }
// The sheet height plus the gap: sheet i spans i × pitch to i × pitch + height.
inline double sheetPitch(std::string_view paper) { return paperSize(paper).second + kSheetGap; }

// Rules the sheet drawn into r at zoom (screen units per sheet unit), drawing only what can
// touch visible; positions and widths snap to the painter's device pixels. Unknown rulings and
// rules closer than 3 screen units draw nothing.
void paintRuling(vexo::ui::Painter& p, vexo::ui::Rect r, vexo::ui::Rect visible,
                 const doc::PaperStyle& style, double zoom);

// The caches a painted sheet's ink goes through, owned by the view that paints.
struct sheetCaches {
  ink::notebookInkCache& sheets;
  ink::inkShapeCache& shapes;
  ink::inkPaintBuffers& buffers;
};

// The whole sheet drawn into r at zoom in style: the paper fill always, then, where r meets
// clip and the painter's visible area, the ruling, the highlighter and marker layer, between
// (when given) and the other ink.
void paintSheetWithHighlight(vexo::ui::Painter& p, const sheetCaches& ink,
                             const std::shared_ptr<const doc::Sheet>& sheet, vexo::ui::Rect r,
                             const doc::PaperStyle& style, double zoom, vexo::ui::Rect clip,
                             const std::function<void()>& between);
inline void paintSheet(vexo::ui::Painter& p, const sheetCaches& ink,
                       const std::shared_ptr<const doc::Sheet>& sheet, vexo::ui::Rect r,
                       const doc::PaperStyle& style, double zoom, vexo::ui::Rect clip) {
  paintSheetWithHighlight(p, ink, sheet, r, style, zoom, clip, nullptr);
}

}  // namespace plenith::cards
