// Formulas on the canvas: the math renderers the application keeps (one per text colour,
// shared by every window and by cover rendering on background tasks), the body of a formula
// card, and math switched on in a Markdown view's options.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "vexo/ui/color.h"
#include "vexo/ui/element.h"
#include "vexo/ui/markdown/view.h"
#include "vexo/ui/texmath/texmath.h"

namespace plenith::cards {

using MathRenderer = std::shared_ptr<vexo::ui::texmath::Renderer>;

// The renderers by colour. The font is loaded once, on first need, whatever the outcome; a
// renderer that cannot be made is not kept, so the next call tries again. At most kMax
// renderers are kept, the least recently asked for going first, but never one still held
// elsewhere: a canvas with many text colours would otherwise grow the map for ever.
class mathRenderers {
 public:
  static constexpr size_t kMax = 32;
  explicit mathRenderers(std::function<std::string_view()> fontBytes);
  // The renderer for a colour (the zero colour: the theme's), or none without a font.
  MathRenderer in(vexo::ui::Color c);
  size_t size() const;

 private:
  using key = std::tuple<uint8_t, uint8_t, uint8_t, uint8_t>;
  struct entry {
    MathRenderer r;
    uint64_t used = 0;
  };
  std::function<std::string_view()> bytes_;
  std::once_flag once_;
  std::shared_ptr<const vexo::ui::texmath::FontSet> fonts_;
  mutable std::mutex mu_;
  std::map<key, entry> byColor_;
  uint64_t tick_ = 0;
};

// The process-wide renderers over the program's math font.
mathRenderers& mathRendererCache();
MathRenderer mathRendererIn(vexo::ui::Color c);

// One display formula at a font size in pixels and a maximum width in canvas units (0:
// unlimited), zoom being the camera's: the typeset box, the source in the danger colour when
// it does not typeset, in the muted colour without a renderer, nothing when it is empty.
void formulaIn(vexo::ui::Context& c, const MathRenderer& r, std::string_view source, float size,
               double maxWidth, double zoom);
// The same with the theme's colours.
void formula(vexo::ui::Context& c, std::string_view source, float size, double maxWidth, double zoom);

// Switches math on in a Markdown view's options: inline and display math typeset in the
// colour's renderer (the zero colour: the theme's), display math at the zoom of the moment it
// is built. Without a renderer the options stay as they are.
void bindMath(vexo::ui::markdown::Options& o, float size, double maxWidth, vexo::ui::Color colour,
              std::function<double()> zoom, mathRenderers& from = mathRendererCache());

}  // namespace plenith::cards
