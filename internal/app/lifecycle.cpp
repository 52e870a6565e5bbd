// The end of an App's life and the PDF documents it holds open.
#include "internal/app/app.h"
#include "vexo/base/task.h"

namespace plenith::app {

void App::Close() {
  bool was = false;
  if (!closed.compare_exchange_strong(was, true)) return;
  std::shared_ptr<pdfQueue> q = pdf.queue;
  if (q) {
    std::lock_guard l(q->mu);
    q->closed = true;
    q->now.clear();
    q->later.clear();
    // A running worker signals done as it ends.
    if (!q->started) q->donePromise.set_value();
  }
  // Taken under the lock that trackPDF tests closed under, so that every document is closed
  // exactly once: here, or by trackPDF when it arrives later. None is closed under the lock.
  std::unique_ptr<std::set<std::shared_ptr<vexo::pdf::Document>>> taken;
  {
    std::lock_guard lock(pdf.resourcesMu);
    taken = std::move(pdf.resources);
  }
  std::vector<std::shared_ptr<vexo::pdf::Document>> docs;
  if (taken) docs.assign(taken->begin(), taken->end());
  auto released = std::make_shared<std::promise<void>>();
  pdf.released = released->get_future().share();
  closeOff(std::move(docs), [released] { released->set_value(); });
  if (pdf.docs) pdf.docs->clear();
  pdf.images.clear();
  pdf.pending.clear();
  // The ink caches hold sheets and marks of the document; a closed App keeps none.
  notebookInk = {};
  markIndex = {};
  inkPaint.masks.clear();
  inkPaint.pencil.clear();
}

void App::closeOff(std::vector<std::shared_ptr<vexo::pdf::Document>> docs,
                   std::function<void()> after) {
  auto closeAll = [docs = std::move(docs), after = std::move(after)] {
    for (const auto& d : docs) d->Close();
    if (after) after();
  };
  if (!host.lock()) {
    closeAll();
    return;
  }
  if (std::shared_ptr<pdfQueue> q = pdf.queue) {
    std::lock_guard l(q->mu);
    if (q->started) {
      // The worker runs it before it takes its next job or ends.
      q->closing.emplace_back(std::move(closeAll));
      return;
    }
  }
  std::function<void()> task = std::move(closeAll);
  if (!vexo::base::Go(task)) task();
}

bool App::trackPDF(const std::shared_ptr<vexo::pdf::Document>& d) {
  {
    std::lock_guard lock(pdf.resourcesMu);
    if (!closed.load()) {
      if (!pdf.resources) {
        pdf.resources = std::make_unique<std::set<std::shared_ptr<vexo::pdf::Document>>>();
      }
      pdf.resources->insert(d);
      return true;
    }
  }
  d->Close();
  return false;
}

void App::releasePDF(const std::shared_ptr<vexo::pdf::Document>& d) {
  {
    std::lock_guard lock(pdf.resourcesMu);
    if (pdf.resources) pdf.resources->erase(d);
  }
  closeOff({d});
}

}  // namespace plenith::app
