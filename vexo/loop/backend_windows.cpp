// The Windows program runs on the Win32 back end.
#include "vexo/internal/windows/backend.h"
#include "vexo/loop/internal.h"

namespace vexo::loop::detail {

std::shared_ptr<platform::Backend> newBuildBackend() { return windows::New(); }

}  // namespace vexo::loop::detail
