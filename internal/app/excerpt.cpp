// The excerpt state's operations that the reader and the PDF tools use while the excerpt
// features are off: resetting and starting the region capture, and turning the read card's
// page as a view change.
#include "internal/app/app.h"

namespace plenith::app {

void App::cancelExcerptRegion() { pdfview::resetRegion(excerpts.region); }

void App::selectExcerptRegion() {
  cancelExcerptRegion();
  pdf.sel = {};
  excerpts.choices.clear();
  pdf.tool = pdfToolCapture;
}

// A view change, not an edit: no undo step; it reaches the file with the next save.
void App::showReadingPage(const doc::ID& id, int64_t page) {
  auto show = [&](doc::Node& n) {
    const doc::Asset* a = ed->Doc->Asset(n.AssetID());
    if (a != nullptr && page >= 0 && page < int64_t(a->Pages.size())) n.Set().Page = page;
  };
  if (doc::Node* n = ed->Doc->Node(id)) {
    show(*n);
  } else if (excerpts.reader && excerpts.reader->ID == id) {
    show(*excerpts.reader);
  } else {
    ed->ShowPage(id, page);
  }
}

}  // namespace plenith::app
