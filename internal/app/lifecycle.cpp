// The end of an App's life and the PDF documents it holds open.
#include "internal/app/app.h"

namespace plenith::app {

void App::Close() {
  bool was = false;
  if (!closed.compare_exchange_strong(was, true)) return;
  // Taken under the lock that trackPDF tests closed under, so that every document is closed
  // exactly once: here, or by trackPDF when it arrives later. None is closed under the lock.
  std::unique_ptr<std::set<std::shared_ptr<pdfDocument>>> taken;
  {
    std::lock_guard lock(pdf.resourcesMu);
    taken = std::move(pdf.resources);
  }
  if (taken) {
    for (const auto& d : *taken) d->Close();
  }
  // The ink caches hold sheets and marks of the document; a closed App keeps none.
  notebookInk = {};
  markIndex = {};
  inkPaint.masks.clear();
  inkPaint.pencil.clear();
}

bool App::trackPDF(const std::shared_ptr<pdfDocument>& d) {
  {
    std::lock_guard lock(pdf.resourcesMu);
    if (!closed.load()) {
      if (!pdf.resources) pdf.resources = std::make_unique<std::set<std::shared_ptr<pdfDocument>>>();
      pdf.resources->insert(d);
      return true;
    }
  }
  d->Close();
  return false;
}

void App::releasePDF(const std::shared_ptr<pdfDocument>& d) {
  {
    std::lock_guard lock(pdf.resourcesMu);
    if (pdf.resources) pdf.resources->erase(d);
  }
  d->Close();
}

}  // namespace plenith::app
