#include "vexo/internal/text/engine.h"

namespace vexo::text {

// Until the stand-in engine is built in, other platforms fall back to the stub.
base::Result<std::unique_ptr<engine>> newPlatformEngine() {
  return base::Fail(base::NewError("no platform text engine is built in"));
}

}  // namespace vexo::text
