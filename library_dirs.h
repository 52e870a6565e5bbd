// Where the library lives: the library folder, the state folder beside it and the cache folder,
// and which paths are canvas files.
#pragma once

#include <string>
#include <string_view>

#include "vexo/base/error.h"

namespace plenith::library {

// The canvas file extension, with its dot.
inline constexpr std::string_view kCanvasExt = ".vellumor";

// The library folder, created with its parents when missing: "Plenith/Canvases" inside the
// folder APPDATA names, else inside "AppData/Roaming" of the home folder. The home folder must
// be known either way.
vexo::base::Result<std::string> Dir();
// The folder of the settings and other state: the parent of the library folder.
std::string StateDir(const std::string& libraryDir);
// "Plenith" inside the user cache folder, created when missing.
vexo::base::Result<std::string> CacheDir();
// Whether the last path element ends in ".vellumor", in any letter case.
bool IsCanvas(std::string_view path);

}  // namespace plenith::library
