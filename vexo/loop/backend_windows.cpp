// The Windows program must not fall back to the headless back end: a window that never appears
// is worse than a clear stop.
#include "vexo/base/error.h"
#include "vexo/loop/internal.h"

namespace vexo::loop::detail {

std::shared_ptr<platform::Backend> newBuildBackend() {
  base::fatal("vexo: this build has no Windows back end yet; a test must choose the headless one "
              "with SetNewBackend");
}

}  // namespace vexo::loop::detail
