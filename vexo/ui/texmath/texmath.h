// The math typesetter's adapter to the UI: renderers that typeset TeX formulas with a layout
// cache, draw the typeset box through the Painter with glyph outlines as cached path fills,
// resolve colours by role against the painter's theme, and give the Markdown view its inline
// math objects.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vexo/base/error.h"
#include "vexo/internal/texmath/layout.h"
#include "vexo/ui/markdown/view.h"
#include "vexo/ui/painter.h"

namespace vexo::ui::texmath {

using vexo::texmath::MathBox;
using vexo::texmath::TexColor;

// The math font that ships in the program.
std::string_view MathFontBytes();

// A loaded math font with what typesetting keeps about its glyphs; shared by every renderer.
using FontSet = vexo::texmath::Typesetter;
base::Result<std::shared_ptr<const FontSet>> LoadMathFont(std::string_view bytes);

// A glyph's colour from its explicit colour or role (hasColor false: neither).
using ColorResolver = std::function<Color(const Painter&, bool hasColor, const TexColor&)>;

// The theme's resolution: an explicit colour unchanged, danger and muted from the painter's
// theme (the light theme when it has none), everything else its text colour.
Color ThemeColor(const Painter& p, bool hasColor, const TexColor& c);

struct Settings {
  float BaseSize = 20;     // inline math
  float DisplaySize = 24;  // display math when the request gives no size
  int CacheSize = 128;     // typeset layouts kept
  ColorResolver Resolve;   // none: ThemeColor
};

struct Request {
  float Size = 0;      // 0: the renderer's size for the mode
  float MaxWidth = 0;  // 0: unlimited
  bool Center = true;
};

class Renderer : public std::enable_shared_from_this<Renderer> {
 public:
  Renderer(std::shared_ptr<const FontSet> fonts, Settings s);

  // Typesets a formula, or answers from the layout cache. An empty source gives a box of no
  // size; a formula that does not read is an error.
  base::Result<std::shared_ptr<const MathBox>> Render(std::string_view source, bool display,
                                                      const Request& r = {});
  // Draws the box centred in dst.
  void Draw(Painter& p, const MathBox& box, Rect dst) const;
  // Inline math for the Markdown view: false when the source does not typeset.
  std::pair<markdown::InlineObject, bool> InlineMath(const std::string& source, float size);

  const Settings& settings() const { return s_; }
  // How many formulas were typeset (cache misses) so far.
  int64_t Typeset() const;

 private:
  struct entry {
    std::string key;
    std::shared_ptr<const MathBox> box;
  };
  std::shared_ptr<const FontSet> fonts_;
  Settings s_;
  mutable std::mutex mu_;
  std::list<entry> lru_;  // most recent first
  std::unordered_map<std::string, std::list<entry>::iterator> index_;
  int64_t typeset_ = 0;
};

base::Result<std::shared_ptr<Renderer>> NewRenderer(std::shared_ptr<const FontSet> fonts, Settings s);

}  // namespace vexo::ui::texmath
