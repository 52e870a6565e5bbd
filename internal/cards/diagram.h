// Mermaid diagrams on the canvas: diagram cards, the full view's preview and Mermaid fences in
// Markdown. Layout is the expensive step, so laid-out diagrams (and their errors) are cached
// by card, by fence source and width, and in the full view, and laid out again only when the
// source or the width changes; painting reuses them every frame.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/doc/canvas.h"
#include "vexo/base/error.h"
#include "vexo/internal/mermaid/layout.h"
#include "vexo/internal/mermaid/paint.h"
#include "vexo/ui/element.h"

namespace plenith::cards {

// One laid-out diagram. Neither sc nor err: the source is empty or only white space.
struct diagram {
  std::string src;
  double width = 0;  // the width it is valid for: the card's, or the layout width
  std::shared_ptr<const vexo::mermaid::Diagram> sc;
  double fit = 1;  // scale into the layout width: 1, or less when the diagram came out wider
  std::optional<vexo::base::Error> err;
};

using diagramMap = std::unordered_map<doc::ID, diagram>;
using fenceMap = std::unordered_map<std::string, diagram>;

// A fence cache holding more than this many entries is emptied before a new one is stored.
inline constexpr size_t kFenceEntries = 128;

// The diagram looks of the light and the dark UI theme.
const vexo::mermaid::Theme& diagramLook(bool dark);

// Lays the source out for a layout width.
diagram layoutDiagram(std::string_view source, double width);
// The card's layout, laid out again when its text or width changed.
const diagram& diagramOf(diagramMap& diagrams, const doc::Node& card);
// A fence's layout by source and width.
const diagram& fenceDiagram(fenceMap& fences, std::string_view source, double width);
// The key of a fence: the source, a zero byte, the width with one decimal.
std::string fenceKey(std::string_view source, double width);
// The card's height in canvas units.
double diagramHeight(diagramMap& diagrams, const doc::Node& card);

// The body of a diagram card at the camera's zoom.
void diagramBody(vexo::ui::Context& c, diagramMap& diagrams, const doc::Node& card, double zoom);
// The full view's preview of the card at a width in pixels, kept in slot.
void diagramFullPreview(vexo::ui::Context& c, std::optional<diagram>& slot, const doc::Node& card, double width);
// A Mermaid fence in Markdown at a layout width and scale.
void mermaid(vexo::ui::Context& c, fenceMap& fences, std::string_view source, double width, double scale);

// The per-item drawing of diagrams too small to read: no titles, no text, lines of at least
// 0.75 pixels.
void drawSmallDiagramItem(vexo::mermaid::ItemPainter& p, const vexo::mermaid::Item& item,
                          vexo::mermaid::Style& style, const std::function<void()>& drawDefault);

// The text up to its first line feed.
std::string_view firstLine(std::string_view text);

}  // namespace plenith::cards
