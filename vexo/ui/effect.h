// Element effects: an element with a custom Effect, a blur or a kept layer is painted with its
// subtree into an offscreen layer first; the layer is then handed to the effect, or drawn into
// the window's scene as one image, blurred or not. Kept layers re-render only when what was
// painted into them changed.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "vexo/internal/scene/differ.h"
#include "vexo/ui/bitmap.h"
#include "vexo/ui/element.h"

namespace vexo::ui {

class Painter;

// The extension point for custom effects; the toolkit defines none of its own.
class Effect {
 public:
  virtual ~Effect() = default;
  // How far, in layout units, the effect draws beyond the box on each side (negative: 0).
  virtual Point EffectMargin() const = 0;
  // Paints the result with p, whose transform is the element's and whose clip and opacity are
  // its parent's. box is the element's box in layout units; layer holds the element and its
  // subtree (margin included) in device pixels; offset is where box's top left lies in it.
  virtual void PaintEffect(Painter& p, Rect box, Bitmap& layer, Point offset) = 0;
};

// An element background that paints the box itself (fill kind material).
class Material {
 public:
  virtual ~Material() = default;
  // Paints the box (layout units) with its corner radii: top-left, top-right, bottom-right,
  // bottom-left.
  virtual void PaintMaterial(Painter& p, Rect box, std::array<float, 4> radii) = 0;
};

// A material that needs per-element state builds the one actually used from the element, in
// every build pass that sets it.
class MaterialBuilder : public Material {
 public:
  virtual std::shared_ptr<Material> BuildMaterial(Element e) = 0;
};

namespace detail {

struct node;

// One rendered drawing that elements drawing the same share: never rendered again, so that
// an element whose drawing changes leaves the others' picture alone.
struct sharedLook {
  std::shared_ptr<Canvas> canvas;  // its scene is the drawing the pixels show
  scene::Differ differ;            // remembers that scene
  uint64_t used = 0;               // the window's frame that last drew it
};

// What a cached element's layer keeps: the layer's previous scene and a differ against it, or,
// shared, the look it drew last.
struct layerCache {
  std::shared_ptr<scene::Scene> spare;
  scene::Differ differ;
  std::shared_ptr<sharedLook> look;
};

// A window's shared looks, up to the bound: beyond it those no element draws go first, oldest
// first.
struct sharedLooks {
  static constexpr size_t bound = 32;
  std::vector<std::shared_ptr<sharedLook>> all;
};

// How an element's painting is kept in a layer.
class layerKeeper {
 public:
  virtual ~layerKeeper() = default;
  // The rectangle the layer must cover, in layout units.
  virtual Rect area(const node* n) const = 0;
  // Renders fn into the top-left w x h device pixels of the layer at scale s, leaving the
  // image untouched when the rendering did not change; answers the canvas to draw.
  virtual Canvas& draw(Canvas& layer, Painter& p, float s, float w, float h,
                       const std::function<void(Painter&)>& fn) const = 0;
};

// The kept layer of every cached element; the shared one draws, for every element whose
// drawing is the same, one canvas of the window's shared looks.
const std::shared_ptr<const layerKeeper>& keptLayer();
const std::shared_ptr<const layerKeeper>& sharedLayer();

// Whether every component of a lies within 1e-4 of the identity.
bool nearIdentity(const scene::Affine& a);
// Rewrites the world transforms of n's subtree so that it paints without w, moved by (dx, dy).
void unworld(node* n, const scene::Affine& w, float dx, float dy);

}  // namespace detail

}  // namespace vexo::ui
