// Picture elements: a bitmap or an SVG document fitted into the element's box, with the
// natural size the layout gives pictures and icons.
#include <memory>
#include <utility>

#include "vexo/ui/bitmap.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/layout/internal.h"
#include "vexo/ui/widgets.h"

namespace vexo::ui {

using namespace detail;

Element Image(Context& c, std::shared_ptr<const ImageSource> source) {
  return controlScope(c, [&](engine& e) {
    node* n = e.c.newElement(kindImage);
    if (auto bm = std::dynamic_pointer_cast<const Bitmap>(source)) {
      n->paint.edit().picture = bm->img;
      n->paint.edit().pixelated = bm->pixelated;
    } else if (auto svg = std::dynamic_pointer_cast<const SVG>(source)) {
      n->paint.edit().svg = std::move(svg);
    }
    if (source) {
      auto [w, h] = source->imageSize();
      // Sizes come from decoded pictures, yet a NaN or infinite side must not become a ratio.
      if (h > 0 && w > 0 && std::isfinite(w / h)) n->editLs(&layoutStyle::aspect) = w / h;
    }
    return wrapElement(n);
  });
}

std::pair<float, float> detail::intrinsicSize(const node* n) {
  if (n->kind == kindImage) {
    if (n->paint->picture) return {float(n->paint->picture->W), float(n->paint->picture->H)};
    if (n->paint->svg) return {n->paint->svg->w, n->paint->svg->h};
    return {0, 0};
  }
  if (n->kind == kindIcon) {
    float f = n->fontSize > 0 ? n->fontSize : 14;
    if (n->paint->svg && n->paint->svg->h > 0) return {n->paint->svg->w * f / n->paint->svg->h, f};
    return {f, f};
  }
  return {0, 0};
}

}  // namespace vexo::ui
