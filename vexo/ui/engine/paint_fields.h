// Private to the package: what an element carries for painting (decoration, custom drawing,
// ink bounds), kept apart from the node's layout inputs so that a pass resets it at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "vexo/internal/scene/affine.h"
#include "vexo/ui/engine/record_pool.h"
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

// A group of node fields that most elements never set, made on the first write (in its type's
// pool) and kept with the node's slot when the arena recycles it, so that a plain element
// carries one word for it and its reset costs a test. An absent record reads as the defaults.
template <typename T>
class sideRec {
 public:
  sideRec() = default;
  sideRec(const sideRec& o)
      : bits_(o.on() ? reinterpret_cast<uintptr_t>(recordPool<T>::make(*o.ptr())) | 1 : 0) {}
  sideRec(sideRec&& o) noexcept : bits_(std::exchange(o.bits_, 0)) {}
  sideRec& operator=(const sideRec& o) {
    if (this == &o) return *this;
    if (o.on()) edit() = *o.ptr();
    else clear();
    return *this;
  }
  sideRec& operator=(sideRec&& o) noexcept {
    if (this != &o) {
      recordPool<T>::drop(ptr());
      bits_ = std::exchange(o.bits_, 0);
    }
    return *this;
  }
  ~sideRec() { recordPool<T>::drop(ptr()); }

  const T* operator->() const { return on() ? ptr() : &blank_; }
  const T& operator*() const { return *operator->(); }
  // Whether the record was written since the last reset.
  explicit operator bool() const { return on(); }
  // The record for writing, made or taken back into use now.
  T& edit() {
    static_assert(alignof(T) >= 2, "the mark of a written record is its pointer's low bit");
    if (ptr() == nullptr) bits_ = reinterpret_cast<uintptr_t>(recordPool<T>::make());
    bits_ |= 1;
    return *ptr();
  }
  // The record for changing what was written; null when nothing was.
  T* mut() { return on() ? ptr() : nullptr; }
  // The word that holds the record's address and, in its low bit, whether it was written
  // (anyWritten).
  uintptr_t word() const { return bits_; }
  // Back to the defaults, keeping the record and the storage inside it; a record with a
  // blank() of its own clears itself in place, its strings' storage kept.
  void clear() {
    if (!on()) return;
    if constexpr (requires(T& t) { t.blank(); }) {
      ptr()->blank();
    } else {
      *ptr() = blank_;
    }
    bits_ &= ~uintptr_t(1);
  }

 private:
  bool on() const { return bits_ & 1; }
  T* ptr() const { return reinterpret_cast<T*>(bits_ & ~uintptr_t(1)); }

  static inline const T blank_{};
  // The record's address, its low bit set while the record is written.
  uintptr_t bits_ = 0;
};

// Whether any of the side records was written: their marks tested as one word.
template <typename... R>
[[gnu::always_inline]] inline bool anyWritten(const R&... r) {
  return ((r.word() | ...) & 1) != 0;
}

// What fewer elements paint: gradients and stripes, shadows, drawing and styling functions,
// dividers, pictures and icons, effects and materials.
struct paintRec {
  LinearGradient grad;
  std::shared_ptr<gradients> grads;
  stripeFill stripes;
  std::vector<boxShadow> shadows;
  std::function<void(Painter&, Rect)> paintFn, paintAfterFn;
  // Run on the node just before it is painted, so hover and press looks follow the latest
  // input without a rebuild.
  std::function<void(node&)> styleFn;
  dividerLine divide;
  std::shared_ptr<scene::Image> picture;
  std::shared_ptr<const SVG> svg;  // what an icon element draws
  Fit fit = FitContain;
  bool gray = false;
  bool pixelated = false;  // an enlarged bitmap keeps hard pixel edges
  // Painting through a layer (effect.cpp): a custom effect, a blur radius, a kept layer, and
  // the mark that the element is being rendered into its own layer.
  std::shared_ptr<ui::Effect> effect;
  float blur = 0;
  std::shared_ptr<const layerKeeper> cache;
  bool effecting = false;
  std::shared_ptr<ui::Material> material;  // painted when fill is fillMaterial

  // Back to the defaults in place, field by field: a frame clears the record of every
  // element that painted with a function, and assigning a blank record over it copied every
  // field, functions and gradients included.
  void blank() {
    static_assert(sizeof(paintRec) == 344, "blank the new member of paintRec");
    grad.From = grad.To = {};
    grad.Angle = grad.Start = grad.End = 0;
    grad.Oklab = false;
    grad.Stops.clear();
    grads.reset();
    stripes = {};
    shadows.clear();
    paintFn = paintAfterFn = nullptr;
    styleFn = nullptr;
    divide = {};
    picture.reset();
    svg.reset();
    fit = FitContain;
    gray = pixelated = false;
    effect.reset();
    blur = 0;
    cache.reset();
    effecting = false;
    material.reset();
  }
};

// What most elements paint with: fill kind, border, corners, opacity, text decoration, ink
// bounds and the world transform; plain values, so that a reset assigns them at once.
struct paintPlain {
  uint8_t fill = fillColor;
  BorderStyle borderStyle = BorderSolid;
  bool opacitySet = false;
  bool inkSet = false;
  bool noCull = false;
  // Set by the commit when the element and all below it draw nothing but plain text: painting
  // it is painting those texts (Painter::plainBlock).
  bool plainDraw = false;
  Color borderC;
  float opacity = 0;
  Corners radii{};  // corner radii in layout units
  // Window coordinates: left, top, right, bottom; culling trusts them only once set.
  std::array<float, 4> ink{};
  // Layout space to window; unset is identity.
  scene::Affine world;
  textStyle textDeco;
};

// The plain paint fields and the rest, in paint.
struct paintFields : paintPlain {
  sideRec<paintRec> paint;
};

// The glyphs of one paint of a text, each glyph's Y taken from its baseline.
struct keptRun {
  std::vector<uint32_t> ends;  // per line, the end of its glyphs
  std::vector<scene::Glyph> glyphs;
};

// The glyphs a text element's last paint put into the scene, kept so that painting the same
// layout at the same x, in the same colour and atlases, and wholly inside the clip, copies
// them onto its baselines instead of asking the text system again (scrolling moves texts only
// up and down).
struct keptGlyphs {
  std::shared_ptr<const text::Layout> layout;  // held, so that its address stays its own
  float x = 0, scale = 0;
  scene::Color color;
  bool opaque = false;
  uint64_t epoch = 0;  // the atlases' mark; 0 matches no paint
  // Set with epoch. Never changed once made, so that a row new to the view takes the glyphs
  // of its shared layout without copying them.
  std::shared_ptr<const keptRun> run;
  // The layout's glyphs at x and scale, in device units: the rightmost pen and the leftmost
  // end of ink, so that a clip is known to show them all without a pass over the glyphs.
  // Unset when a position was not a number.
  float penMax = 0, inkMin = 0;
  bool reach = false;

  // Forgets what was kept.
  void clear() {
    layout.reset();
    epoch = 0;
    reach = false;
    run.reset();
  }
};

// Ink bounds of an element from its window box, its shadows and its children's ink; called
// after the children were given theirs. With plain, the element itself draws as a plainDraw
// element may, and it is marked so when all its children are.
void setInk(node* n, float x, float y, float w, float h, bool plain = false);
// The clip of a clipping element and its radii.
std::pair<Rect, Corners> clipRect(const node* n);
// The box less borders and padding.
Rect contentBox(const node* n);
// Whether the element has a visible border.
bool hasBorder(const node* n);

}  // namespace vexo::ui::detail
