// Fitting a table column: before the element carrying the fit is measured, every cell of the
// column is sized to the widest preferred width among them, and the table's layout records it.
#include <algorithm>

#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/layout/internal.h"
#include "vexo/ui/lists/internal.h"

namespace vexo::ui::detail {

void tableFit::apply(layouter& l) {
  if (done) return;
  done = true;
  if (drag != nullptr) drag->fit.clear();
  float w = 0;
  for (node* c : cells) {
    c->editLs(&layoutStyle::width) = {};
    c->ms = {};
    w = std::max(w, l.intrinsic(c, true));
  }
  for (node* c : cells) {
    c->editLs(&layoutStyle::width) = {w, unitPx};
    c->editLs(&layoutStyle::grow) = 0;
    c->editLs(&layoutStyle::shrink) = 0;
    c->ms = {};
    // Sizes cached above the cell were measured with its old width.
    for (node* a = c->parent; a != nullptr && (a->ms.intrOK != 0 || a->ms.nmeasure != 0);
         a = a->parent) {
      a->ms.intrOK = 0;
      a->ms.nmeasure = 0;
    }
  }
  if (layout == nullptr) return;
  auto widths = layout->Widths
                    ? std::make_shared<std::vector<std::pair<std::string, float>>>(*layout->Widths)
                    : std::make_shared<std::vector<std::pair<std::string, float>>>();
  auto it = std::find_if(widths->begin(), widths->end(), [&](auto& p) { return p.first == id; });
  if (it != widths->end()) {
    it->second = w;
  } else {
    widths->emplace_back(id, w);
  }
  layout->Widths = std::move(widths);
}

void fitColumn(layouter& l, node* n) {
  std::shared_ptr<tableFit> fit = n->more->colFit;  // the fit may measure n itself
  fit->apply(l);
}

}  // namespace vexo::ui::detail
