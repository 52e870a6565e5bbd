// The settings window's view: a header with the title and the tab strip over the scrolling
// page of the selected tab (General, Defaults, Shortcuts, Sync while enabled, About).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/settings/blocks.h"
#include "internal/settings/syncfolders.h"
#include "vexo/base/clock.h"
#include "vexo/base/error.h"

namespace vexo::ui {
class Context;
struct Theme;
}  // namespace vexo::ui

namespace plenith::settings {

// How the host configures the Sync page; the page refers to it and never changes it. The
// shipped shell sets Disabled. Every function may be empty.
struct SyncSettings {
  bool Disabled = false;           // no Sync tab at all
  std::string InitialTab;          // the page shown first; empty or unknown: "General"
  std::function<void()> OnClose;   // set: a "Done" button in the header calls it
  // Runs work away from the UI thread, then done with its error on the UI thread, once. Empty:
  // the page runs the work on a background task and hands done to the main loop.
  std::function<void(std::function<vexo::base::Result<>()> work,
                     std::function<void(const vexo::base::Result<>&)> done)>
      Async;
  std::string UnavailableReason;  // shown when the page has no sync manager
  std::shared_ptr<settings::Manager> Manager;  // none: the page says sync could not start
  // Present: the iCloud section; the signed-in account's identifier.
  std::function<vexo::base::Result<std::string>(const vexo::base::CancelScope&)> CloudKitAccount;
  // Shows a folder's local directory.
  std::function<vexo::base::Result<>(const Folder&)> OpenFolder;
  // Replaces the built-in connection test.
  std::function<vexo::base::Result<>(const vexo::base::CancelScope&, const std::string& endpoint,
                                     const Credentials&)>
      CheckConnection;
  vexo::base::Clock* Clock = nullptr;  // of the operations' deadlines; none: the application's
};

// What the about page offers; an empty action offers nothing.
using Action = std::function<void()>;

// How a change of theme or language reaches the application; empty ones apply nothing.
struct Appliers {
  std::function<void(std::string_view)> theme;
  std::function<void(std::string_view)> language;
};

// One tab: its English name (label key and page selector) and its icon.
struct settingsTab {
  std::string name;
  std::string face;
};

// The tabs the window shows for sync.
std::vector<settingsTab> settingsTabList(const SyncSettings& sync);

// "System", then each language of the catalog by its tag, labelled with its autonym.
const std::vector<settingsOption>& languageOptions();

// Stores theme, applies it and saves.
void setTheme(std::string_view theme, const Appliers& apply);

// The view function of the settings window for the library folder (which it does not use);
// about's first action, when set, is the update check.
std::function<void(vexo::ui::Context&)> SettingsView(const std::string& libraryDir,
                                                     const SyncSettings& sync,
                                                     const std::vector<Action>& about,
                                                     Appliers apply = {});

// The General and About pages.
void settingsGeneral(vexo::ui::Context& c, const vexo::ui::Theme& t, const Appliers& apply);
void settingsAbout(vexo::ui::Context& c, const vexo::ui::Theme& t, const Action& checkForUpdates);

}  // namespace plenith::settings
