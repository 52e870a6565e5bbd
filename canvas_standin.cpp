// A stand-in for the canvas view-controller: see canvas_standin.h.
#include "canvas_standin.h"

#include "vexo/ui/api.h"

namespace plenith {

// The lambda holds the shared pointer by value, so the view lives as long as the content built
// from it. Each build counts a frame and reads the title and nodes afresh; nodes without text show
// nothing.
std::shared_ptr<vexo::content::Content> canvasView::Content(std::shared_ptr<canvasView> v) {
  return vexo::ui::View([v](vexo::ui::Context& c) {
    ++v->frames;
    const vexo::ui::Theme& theme = c.Theme();
    vexo::ui::Column(c).Grow(1).Center().Background(theme.Background).Children([&] {
      vexo::ui::Text(c, v->title_()).TextColor(theme.Text).FontSize(theme.Rem(1.5f));
      for (const auto& n : v->canvas.Nodes) {
        if (!n->Text.empty()) vexo::ui::Text(c, n->Text).TextColor(theme.TextMuted);
      }
    });
  });
}

}  // namespace plenith
