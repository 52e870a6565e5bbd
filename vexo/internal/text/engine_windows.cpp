#include "vexo/internal/text/dwrite_windows.h"

namespace vexo::text {

// Windows lays text out with DirectWrite.
base::Result<std::unique_ptr<engine>> newPlatformEngine() {
  auto e = dwrite::create();
  if (!e) return base::Fail(e.error());
  return std::unique_ptr<engine>(std::move(*e));
}

}  // namespace vexo::text
