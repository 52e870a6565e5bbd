// The settings window host: see settings_host.h.
#include "shell/settings_host.h"

#include "shell/doc_window.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "internal/settings/settings.h"
#include "shell/menubar.h"
#include "shell/startup.h"
#include "vexo/modules/theme.h"
#include "vexo/plugins/updater/updater.h"
#include "vexo/ui/api.h"

namespace plenith {

// The one settings state of the process, made on first use. Callbacks fetch it here when they run
// instead of capturing it.
settingsState& settingsHost() {
  static settingsState s;
  return s;
}

vexo::window::WindowOptions settingsWindowOptions(std::shared_ptr<vexo::content::Content> content) {
  auto o = shellWindowOptions(std::move(content));
  o.Title = locale::Text("Settings");
  o.Width = 560;
  o.Height = 500;
  o.MinWidth = 480;
  o.MinHeight = 360;
  o.AutoHideMenuBar = true;
  o.StateKey = "settings";
  return o;
}

std::function<void(vexo::ui::Context&)> settingsContent(const std::string& page) {
  settings::Appliers apply{
      .theme =
          [](std::string_view source) {
            // Without a theme object the choice is not applied here.
            if (shell().theme) shell().theme->SetSource(vexo::platform::ThemeSource(std::string(source)));
          },
      .language =
          [](std::string_view tag) {
            if (shell().app && shell().app->IsReady()) shell().app->SetLocale(tag);
          }};
  auto view = settings::SettingsView(shell().libraryDir, {.Disabled = true, .InitialTab = page},
                                     {settings::Action([] {
                                       // Registered at start-up; a check runs on a background
                                       // task and shows the update dialog.
                                       if (vexo::updater::processUpdater()) vexo::updater::CheckForUpdates();
                                     })},
                                     std::move(apply));
  return [view](vexo::ui::Context& c) {
    const auto& p = prefs::Current();
    // Copies, because p refers to the live preferences, which view(c) may change; comparing
    // through p afterwards would find no difference.
    auto blocks = p.Blocks;
    bool toolbar = p.MarkdownToolbarHidden;
    view(c);
    const auto& now = prefs::Current();
    // These are the three kinds blockMenuItems tests; a new switchable kind has to be added in
    // both places.
    bool blocksChanged = blocks.Formula != now.Blocks.Formula || blocks.Code != now.Blocks.Code ||
                         blocks.Diagram != now.Blocks.Diagram;
    // The Block menu lists only the kinds switched on.
    if (blocksChanged) installMenu();
    // The toolbar setting needs a redraw of the document windows but no new menu.
    if (blocksChanged || toolbar != now.MarkdownToolbarHidden) {
      for (auto& [w, rec] : docWindows()) w->Invalidate();
    }
  };
}

// Reuses the open window if there is one. An empty page then leaves its current page alone.
void showSettingsContent(const std::string& page) {
  auto& s = settingsHost();
  if (s.window && !s.window->IsDestroyed()) {
    if (!page.empty()) {
      // Swapped through the window's queue: the content function calls the view by reference, and
      // replacing it during that call would destroy the function being run.
      s.window->Update([page] {
        settingsHost().view = settingsContent(page);
        settingsHost().page = page;
      });
    }
    s.window->Show();
    s.window->Focus();
    return;
  }
  s.view = settingsContent(page);
  s.page = page;
  // The content looks the view up at each call, so another page can be shown without a new window.
  s.window = vexo::window::NewWindow(settingsWindowOptions(vexo::ui::View([](vexo::ui::Context& c) {
    if (auto& v = settingsHost().view) v(c);
  })));
  (void)s.window->OnClosed([key = s.window.get()] {
    auto& s = settingsHost();
    // If a newer window has taken the place of the closed one, its state must stay. key is only
    // compared, never dereferenced.
    if (s.window.get() != key) return;
    s = {};
  });
  s.window->Show();
}

// The title is translated only when the window is made, so an open window needs this after a
// language change.
void retitleSettings() {
  if (auto& w = settingsHost().window; w && !w->IsDestroyed()) w->SetTitle(locale::Text("Settings"));
}

}  // namespace plenith
