// The Mermaid renderer's adapter to the UI: a font set over the text system's shared fonts
// that measures diagram text for layout and shapes it for painting, and painting of laid-out
// diagrams through the Painter (paths for shapes and markers, shaped glyphs for text).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vexo/internal/mermaid/layout.h"
#include "vexo/internal/mermaid/paint.h"
#include "vexo/ui/painter.h"

namespace vexo::ui::mermaid {

using vexo::mermaid::Diagram;
using vexo::mermaid::ItemHook;
using vexo::mermaid::ItemPainter;
using vexo::mermaid::Theme;

// Text of diagrams in one family of the shared fonts (empty: the text layer's default).
// Shaped lines are kept by text and size, up to a bound, for every painter that uses the set.
class FontSet {
 public:
  explicit FontSet(std::string family = "") : family_(std::move(family)) {}
  const std::string& Family() const { return family_; }
  // The size of a line of text: its advance, and the font's line height at that size.
  base::SizeD Measure(std::string_view text, double size) const;
  struct Line {
    std::vector<Glyph> Glyphs;
    float Width = 0, Ascent = 0, Descent = 0, Height = 0;
  };
  // A line shaped at a size.
  std::shared_ptr<const Line> Shaped(std::string_view text, float size) const;
  // Lines shaped so far (cache misses).
  int64_t ShapedCount() const;

  static constexpr size_t kMaxLines = 4096;

 private:
  std::string family_;
  mutable std::mutex mu_;
  mutable std::unordered_map<std::string, std::shared_ptr<const Line>> lines_;
  mutable int64_t shaped_ = 0;
};

// The process-wide set in the default family.
const std::shared_ptr<const FontSet>& SharedFonts();

// Layout options with the set's measurer and the width the diagram is shown in; links,
// images and padding as the application wants them (off, off, 0).
vexo::mermaid::LayoutOptions LayoutOptionsFor(const std::shared_ptr<const FontSet>& fonts, double maxWidth);

struct PaintOptions {
  const Theme* Look = nullptr;  // none: the renderer's default look
  const FontSet* Fonts = nullptr;  // none: the shared set
  double Scale = 1;  // painter units per diagram unit
  ItemHook Hook;
};

// Paints the diagram with its top-left corner at the point, in the painter's units.
void Paint(Painter& p, const Diagram& d, const PaintOptions& o, Point at);

// A colour of the renderer's look as a UI colour.
inline Color ColorOf(vexo::mermaid::Color c) { return Color{c.R, c.G, c.B, c.A}; }

}  // namespace vexo::ui::mermaid
