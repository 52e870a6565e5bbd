// Picture elements: a bitmap or an SVG document fitted into the element's box, with the
// natural size the layout gives pictures and icons.
#include <memory>
#include <utility>

#include "vexo/ui/bitmap.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/internal.h"
#include "vexo/ui/internal_layout.h"
#include "vexo/ui/widgets.h"

namespace vexo::ui {

using namespace detail;

Element Image(Context& c, std::shared_ptr<const ImageSource> source) {
  return controlScope(c, [&](engine& e) {
    node* n = e.c.newElement(kindImage);
    if (auto bm = std::dynamic_pointer_cast<const Bitmap>(source)) {
      n->picture = bm->img;
    } else if (auto svg = std::dynamic_pointer_cast<const SVG>(source)) {
      n->svg = std::move(svg);
    }
    if (source) {
      auto [w, h] = source->imageSize();
      // Sizes come from decoded pictures, yet a NaN or infinite side must not become a ratio.
      if (h > 0 && w > 0 && std::isfinite(w / h)) n->ls.aspect = w / h;
    }
    return wrapElement(n);
  });
}

std::pair<float, float> detail::intrinsicSize(const node* n) {
  if (n->kind == kindImage) {
    if (n->picture) return {float(n->picture->W), float(n->picture->H)};
    if (n->svg) return {n->svg->w, n->svg->h};
    return {0, 0};
  }
  if (n->kind == kindIcon) {
    float f = n->fontSize > 0 ? n->fontSize : 14;
    if (n->svg && n->svg->h > 0) return {n->svg->w * f / n->svg->h, f};
    return {f, f};
  }
  return {0, 0};
}

}  // namespace vexo::ui
