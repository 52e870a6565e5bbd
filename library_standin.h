// A stand-in for the library window until the issue "Library window" brings it: a window
// that lists the canvases of the library folder by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vexo/window/window.h"

namespace plenith {

// The names of the canvases directly in folder, without extension, in name order.
std::vector<std::string> libraryNames(const std::string& folder);

// Shows the library window, making it when it is not open; UI thread.
std::shared_ptr<vexo::window::Window> showLibrary();

}  // namespace plenith
