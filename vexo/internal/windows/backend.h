// The Windows back end: the platform contract on Win32 windows, GDI and DirectComposition. Built
// only in the Windows build; the loop chooses it there.
#pragma once

#include <memory>

#include "vexo/internal/platform/backend.h"

namespace vexo::windows {

// A new back end; the calling thread becomes its UI thread.
std::shared_ptr<platform::Backend> New();

}  // namespace vexo::windows
