// Builds other than Windows have no GPU renderer yet: windows draw in software.
#include "vexo/ui/window_host.h"

namespace vexo::ui::detail {

base::Result<std::shared_ptr<gpuRenderer>> platformRenderer(const platform::SurfaceNative&) {
  return std::shared_ptr<gpuRenderer>();
}

}  // namespace vexo::ui::detail
