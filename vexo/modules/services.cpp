/*
 * Builds the services over one application and, in the constructor, installs the hooks of each but
 * Shell and Secrets, which have no install step here. Process keeps one such bundle for app::App()
 * and points the message catalogs at its locale.
 */
#include "vexo/modules/services.h"

#include "vexo/i18n/catalog.h"

namespace vexo::modules {

Services::Services(app::Application& app, locale::Options localeOptions)
    : Locale(app, std::move(localeOptions)),
      Clipboard(app),
      Shell(app),
      Theme(app),
      GlobalShortcuts(app),
      Notifications(app),
      Network(app),
      Power(app),
      NowPlaying(app),
      Secrets(app) {
  Locale.Install();
  Clipboard.Install();
  Theme.Install();
  GlobalShortcuts.Install();
  Notifications.Install();
  Network.Install();
  Power.Install();
  NowPlaying.Install();
}

Services& Process() {
  // Never destroyed: hooks and lookups may reach it until the process ends.
  static Services* s = [] {
    auto* made = new Services(app::App());
    auto* loc = &made->Locale;
    i18n::SetLocaleFunc([loc] { return loc->Lookup(); });
    return made;
  }();
  return *s;
}

}  // namespace vexo::modules
