// Private to the package: what an element carries for painting (decoration, custom drawing,
// ink bounds), kept apart from the node's layout inputs so that a pass resets it at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vexo/internal/scene/affine.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {
class Effect;
class Material;
}  // namespace vexo::ui

namespace vexo::ui::detail {

class layerKeeper;
struct node;

// How an element's background is filled.
inline constexpr uint8_t fillColor = 0, fillLinear = 1, fillStripes = 2, fillMaterial = 3,
                         fillConic = 4, fillRadial = 5;
// What an element's border is painted with.
inline constexpr uint8_t borderPlain = 0, borderLinearPaint = 1, borderConicPaint = 2;

struct boxShadow {
  float x = 0, y = 0, blur = 0, spread = 0;
  Color color;
  bool inset = false;
};

struct stripeFill {
  Color c;
  float width = 0, gap = 0, angle = 0;
};

// The rarer gradients, made on first use.
struct gradients {
  ConicGradient conic;
  RadialGradient radial;
  LinearGradient borderLinear;
  ConicGradient borderConic;
  uint8_t border = borderPlain;
};

// Lines between a container's children.
struct dividerLine {
  float width = 0;
  Color color;
};

struct paintFields {
  uint8_t fill = fillColor;
  LinearGradient grad;
  std::shared_ptr<gradients> grads;
  stripeFill stripes;
  Color borderC;
  BorderStyle borderStyle = BorderSolid;
  Corners radii{};  // corner radii in layout units
  std::vector<boxShadow> shadows;
  float opacity = 0;
  bool opacitySet = false;
  std::function<void(Painter&, Rect)> paintFn, paintAfterFn;
  // Run on the node just before it is painted, so hover and press looks follow the latest
  // input without a rebuild.
  std::function<void(node&)> styleFn;
  std::function<void(Painter&, int64_t, Rect)> objectFn;
  textStyle textDeco;
  // Window coordinates: left, top, right, bottom; culling trusts them only once set.
  std::array<float, 4> ink{};
  bool inkSet = false;
  bool noCull = false;
  dividerLine divide;
  std::shared_ptr<scene::Image> picture;
  std::shared_ptr<const SVG> svg;  // what an icon element draws
  Fit fit = FitContain;
  bool gray = false;
  bool pixelated = false;  // an enlarged bitmap keeps hard pixel edges
  // Layout space to window; unset is identity.
  scene::Affine world;
  // Painting through a layer (effect.cpp): a custom effect, a blur radius, a kept layer, and
  // the mark that the element is being rendered into its own layer.
  std::shared_ptr<ui::Effect> effect;
  float blur = 0;
  std::shared_ptr<const layerKeeper> cache;
  bool effecting = false;
  std::shared_ptr<ui::Material> material;  // painted when fill is fillMaterial
};

// The glyphs a text element's last paint put into the scene, with each glyph's Y taken from
// its baseline, kept so that painting the same layout at the same x, in the same colour and
// atlases, and wholly inside the clip, copies them onto its baselines instead of asking the
// text system again (scrolling moves texts only up and down).
struct keptGlyphs {
  std::shared_ptr<const text::Layout> layout;  // held, so that its address stays its own
  float x = 0, scale = 0;
  scene::Color color;
  bool opaque = false;
  uint64_t epoch = 0;  // the atlases' mark; 0 matches no paint
  std::vector<uint32_t> ends;  // per line, the end of its glyphs
  std::vector<scene::Glyph> glyphs;

  // Forgets what was kept, keeping the storage.
  void clear() {
    layout.reset();
    epoch = 0;
    ends.clear();
    glyphs.clear();
  }
};

// Ink bounds of an element from its window box, its shadows and its children's ink; called
// after the children were given theirs.
void setInk(node* n, float x, float y, float w, float h);
// The clip of a clipping element and its radii.
std::pair<Rect, Corners> clipRect(const node* n);
// The box less borders and padding.
Rect contentBox(const node* n);
// Whether the element has a visible border.
bool hasBorder(const node* n);

}  // namespace vexo::ui::detail
