#include "vexo/internal/text/engine.h"

namespace vexo::text {

// Until the DirectWrite engine is built in, Windows falls back to the stub.
base::Result<std::unique_ptr<engine>> newPlatformEngine() {
  return base::Fail(base::NewError("no platform text engine is built in"));
}

}  // namespace vexo::text
