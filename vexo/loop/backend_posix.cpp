// Until a Linux back end exists, the native program runs on the headless one.
#include "vexo/internal/headless/backend.h"
#include "vexo/loop/internal.h"

namespace vexo::loop::detail {

std::shared_ptr<platform::Backend> newBuildBackend() { return headless::New(); }

}  // namespace vexo::loop::detail
