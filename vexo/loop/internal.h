// What the files of the loop package share and nobody else uses.
#pragma once

#include <memory>

#include "vexo/internal/platform/backend.h"

namespace vexo::loop::detail {

// The production back end of this build, one file per platform. Stops the program when the build
// has none.
std::shared_ptr<platform::Backend> newBuildBackend();

}  // namespace vexo::loop::detail
