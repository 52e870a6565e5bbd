// The annotated PDF export of a PDF card: the App collects the asset's bytes and marks on the
// UI thread, and the host runs the write, which touches nothing of the App, on a task of its own.
#include "internal/app/app.h"
#include "internal/cards/pdfexport.h"
#include "internal/cards/pictures.h"
#include "vexo/pdf/pdf.h"

namespace plenith::app {

void App::exportAnnotatedPDF(pdfExportHost& h, const doc::ID& asset) {
  auto found = ed->Doc->Assets.find(asset);
  if (found == ed->Doc->Assets.end() || !found->second) return;
  // The asset is shared and never changed in place: the write reads its data text without a copy.
  std::shared_ptr<const doc::Asset> a = found->second;
  cards::pdfMarksByPage marks;
  for (const auto& m : ed->Doc->Marks) {
    if (m && m->Asset == asset) marks[m->Page].push_back(m);
  }
  h.ExportAnnotatedPDF(
      a->Name, [a, marks = std::move(marks)](
                   const std::function<vexo::base::Result<>(std::string_view)>& sink)
                   -> vexo::base::Result<> {
        auto bytes = cards::decodeDataURL(a->Src);
        if (!bytes) return vexo::base::Fail(vexo::pdf::ErrNotPDF);
        return cards::writeAnnotatedPDF(sink, *bytes, marks);
      });
}

}  // namespace plenith::app
