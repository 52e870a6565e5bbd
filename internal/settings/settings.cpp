// The settings window's view: see settings.h.
#include "internal/settings/settings.h"

#include "internal/locale/locale.h"
#include "vexo/ui/api.h"

namespace plenith::settings {

namespace {

// Clear of the window buttons in the hidden title bar.
constexpr float kTitleBarHeight = 38, kPadding = 24;

}  // namespace

std::function<void(vexo::ui::Context&)> SettingsView(const std::string& libraryDir,
                                                     const SyncSettings& sync,
                                                     const std::vector<Action>& about) {
  (void)libraryDir;
  (void)about;
  return [tab = sync.InitialTab](vexo::ui::Context& c) {
    namespace ui = vexo::ui;
    const ui::Theme& theme = c.Theme();
    ui::Column(c).Grow(1).Background(theme.Background).Children([&] {
      ui::Box(c).Height(kTitleBarHeight).DragWindow();
      c.Key(tab.empty() ? "page" : tab);
      ui::Text(c, locale::tr(c, "Settings")).TextColor(theme.Text).PaddingX(kPadding);
    });
  };
}

}  // namespace plenith::settings
