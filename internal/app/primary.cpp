// A library document opens on its primary card: a Markdown document in its full view (in
// writing when the text is blank), a PDF in the reader and a notebook in its pages, the last
// two once their full views exist.
#include "internal/app/app.h"
#include "vexo/base/strings.h"

namespace plenith::app {

void App::OpenPrimary() {
  doc::Presentation p = ed->Doc->Presentation();
  if (p.Node.empty()) return;
  if (primaryIsOpen()) {
    if (p.Kind == doc::Kind::PDF) openPrimaryPDFReading();
    return;
  }
  closeFullViews();
  if (p.Kind == doc::Kind::Markdown && openTextFull(p.Node, doc::Kind::Markdown)) {
    const doc::Node* n = ed->Node(p.Node);
    if (n && vexo::base::TrimSpace(n->Text).empty()) editTextFull();
  } else if (p.Kind == doc::Kind::PDF) {
    openPrimaryPDFReading();
  }
}

// The PDF reader's organising and reading views come with the PDF subsystem; until then a PDF
// document opens as its canvas.
void App::openPrimaryPDFReading() {}

void App::closeFullViews() {
  closeTextFull();
  nb.open = {};
  // Closing a reader can return to an outer one.
  for (int i = 0; i < 64 && pdfFullOpen(); ++i) {
    closeFrameFull();
    pdf.full.id = {};
  }
  closeFrameFull();
  if (reading()) stopReading();
}

}  // namespace plenith::app
