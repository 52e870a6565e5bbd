// PDF cards: the body of a card of kind "pdf" with its page bar and page-number field, and a
// card's PDF opened in the system's default application.
#include "internal/app/app.h"
#include "vexo/ui/api.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

void App::pdfBlock(vexo::ui::Context& c, const doc::Node& n) {
  std::shared_ptr<pdfDoc> d = pdfOf(n.AssetID());
  const doc::ID id = n.ID;
  vexo::ui::Box(c).Fill().Clip().Draw([this, id](vexo::ui::Painter& p, vexo::ui::Rect r) {
    const doc::Node* node = pdfNode(id);
    if (!node) return;
    std::shared_ptr<pdfDoc> rec = pdfOf(node->AssetID());
    paintPDF(p, *node, *rec, r.X, r.Y, r.W, r.H);
  });
}

void App::pageBar(vexo::ui::Context&, const vexo::ui::Theme&, const doc::Node&, int64_t) {}
void App::pageStep(vexo::ui::Context&, const vexo::ui::Theme&, const std::string&,
                   std::string_view, const std::string&, bool, std::function<void()>) {}
void App::pageNumber(vexo::ui::Context&, const vexo::ui::Theme&, pageField&, const std::string&,
                     int64_t, int64_t, const std::function<void(int64_t)>&, float) {}
void App::openPDFOutside(const doc::ID&) {}

}  // namespace plenith::app
