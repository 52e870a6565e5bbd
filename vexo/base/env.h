// The process's surroundings: environment variables, the running program's file, the working
// folder and the user's folders, as UTF-8 text on every platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vexo/base/error.h"

namespace vexo::base {

// The variable's value, or nothing when it is not set (an empty value is set).
std::optional<std::string> LookupEnv(const std::string& name);
// The variable's value; empty when it is not set.
std::string Getenv(const std::string& name);
Result<> Setenv(const std::string& name, const std::string& value);
// Removes the variable, also for programs started from here.
Result<> Unsetenv(const std::string& name);

// The running program's file.
Result<std::string> ExecutablePath();
// The current working folder.
Result<std::string> WorkingDir();
// The user's home folder: USERPROFILE on Windows, HOME elsewhere.
Result<std::string> HomeDir();
// Where the user's applications keep their settings: APPDATA on Windows, XDG_CONFIG_HOME or
// ~/.config elsewhere.
Result<std::string> UserConfigDir();
// Where the user's applications keep caches: LOCALAPPDATA on Windows, XDG_CACHE_HOME or
// ~/.cache elsewhere.
Result<std::string> UserCacheDir();

}  // namespace vexo::base
