// The lines of a laid-out map: the curve joining each topic to its parent, the underline of
// topics at depth 2 and deeper, and the curly bracket of each summary. Plain polylines (17
// points a branch, 38 a bracket) in an element's box at zoom z; no state.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>

#include "internal/editor/geometry.h"
#include "internal/mindmap/layout.h"
#include "vexo/ui/color.h"
#include "vexo/ui/painter.h"

namespace plenith::mindmap {

// The colour of a branch index.
using BranchColors = std::function<vexo::ui::Color(int64_t branch)>;

// Grey for summary brackets whose topic has no branch.
inline constexpr vexo::ui::Color BracketGrey = vexo::ui::RGBA(0x8C, 0x8F, 0x98, 255);

// Where lines go: one polyline with its width and colour.
using LineSink =
    std::function<void(std::span<const vexo::base::Point>, float width, vexo::ui::Color)>;

// Card-local canvas units to pixels: (x·z + X, y·z + Y), x and y narrowed to floats first.
struct CardToPixels {
  float X = 0, Y = 0, Z = 1;
  vexo::base::Point operator()(double x, double y) const {
    return {float(x) * Z + X, float(y) * Z + Y};
  }
};

// Every branch line, underline and bracket of the layout; with a view box (card-local canvas
// units) the topics whose lines lie outside it are skipped.
void branchLines(const Layout& l, const BranchColors& colors, CardToPixels at,
                 std::optional<editor::Box> view, const LineSink& out);
// The bracket of one summary topic, 1.5·z wide.
void bracketLine(CardToPixels at, const Placed& s, vexo::ui::Color c, const LineSink& out);

// The same, painted with the painter's polylines; the element box is x, y, w, h in pixels.
void paintBranchesIn(vexo::ui::Painter& p, const Layout& l, const BranchColors& colors, float x,
                     float y, float w, float h, double z, std::optional<editor::Box> view);
void paintBracket(vexo::ui::Painter& p, CardToPixels at, const Placed& s, vexo::ui::Color c);

}  // namespace plenith::mindmap
