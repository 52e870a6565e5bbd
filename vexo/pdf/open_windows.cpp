#include "vexo/pdf/engine.h"
#include "vexo/pdf/internal.h"

namespace vexo::pdf {

// PDFium; only when it cannot be loaded at all, the system's engine. Any other failure of PDFium
// (a damaged or locked file) is final. Development builds have the stand-in after both.
base::Result<std::unique_ptr<engine>> openDefault(std::string_view data) {
  auto e = detail::openPDFium(data);
  if (e || !e.error().SameAs(ErrNoEngine)) return e;
  e = detail::openWinRT(data);
#ifdef VEXO_PDF_STANDIN
  if (!e && e.error().SameAs(ErrNoEngine)) return detail::openStandIn(data);
#endif
  return e;
}

}  // namespace vexo::pdf
