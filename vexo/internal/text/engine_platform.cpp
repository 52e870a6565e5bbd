#include "vexo/internal/text/engine.h"

namespace vexo::text {

// The platform engines come later; until then every platform falls back to the stub.
base::Result<std::unique_ptr<engine>> newPlatformEngine() {
  return base::Fail(base::NewError("no platform text engine is built in"));
}

}  // namespace vexo::text
