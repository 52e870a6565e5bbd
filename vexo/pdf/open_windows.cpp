#include "vexo/pdf/engine.h"
#include "vexo/pdf/internal.h"

namespace vexo::pdf {

// PDFium; only when it cannot be loaded at all, the system's engine. Any other failure of PDFium
// (a damaged or locked file) is final.
base::Result<std::unique_ptr<engine>> openDefault(std::string_view data) {
  auto e = detail::openPDFium(data);
  if (e || !e.error().SameAs(ErrNoEngine)) return e;
  return detail::openWinRT(data);
}

}  // namespace vexo::pdf
