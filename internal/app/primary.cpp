// A library document opens on its primary card: a Markdown document in its full view (in
// writing when the text is blank), a PDF in the reader and a notebook in its pages.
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
    openPDFFull(p.Node);
    openPrimaryPDFReading();
  } else if (p.Kind == doc::Kind::Notebook) {
    openNotebook(p.Node);
  }
}

// A PDF document shows its reader in the reading view; a reader not yet placed only has the
// stored view changed, so that it opens reading.
void App::openPrimaryPDFReading() {
  if (!pdfCanvasActive()) return;
  auto it = ed->Doc->PDFCanvases.find(ed->Space);
  if (it == ed->Doc->PDFCanvases.end() || it->second.View != "organizing") return;
  if (pdf.full.view.cam.placed) pdfCanvasViewpoint(false);
  else it->second.View = "reading";
}

void App::closeFullViews() {
  closeTextFull();
  closeNotebook();
  // Closing a reader can return to an outer one.
  for (int i = 0; i < 64 && pdfFullOpen(); ++i) {
    closeFrameFull();
    closePDFFull();
  }
  closeFrameFull();
  if (reading()) stopReading();
}

}  // namespace plenith::app
