// The settings window's view. A stand-in until the issue "Settings" brings its pages: an empty
// page under the window's title.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vexo::ui {
class Context;
}

namespace plenith::settings {

// The sync page's settings: the window shows no sync page when Disabled.
struct SyncSettings {
  bool Disabled = false;
  std::string InitialTab;  // the page shown first; empty: the first page
};

// What the about page offers; an empty action offers nothing.
using Action = std::function<void()>;

// The view function of the settings window for the library folder.
std::function<void(vexo::ui::Context&)> SettingsView(const std::string& libraryDir,
                                                     const SyncSettings& sync,
                                                     const std::vector<Action>& about);

}  // namespace plenith::settings
