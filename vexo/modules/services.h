// The toolkit's services of one application, each with its hooks installed into the
// application: locale, clipboard, shell, theme, global shortcuts, notifications, network,
// power, media and secrets.
#pragma once

#include "vexo/app/app.h"
#include "vexo/clipboard/clipboard.h"
#include "vexo/locale/locale.h"
#include "vexo/modules/notifications.h"
#include "vexo/modules/shell.h"
#include "vexo/modules/shortcuts.h"
#include "vexo/modules/theme.h"
#include "vexo/network/network.h"
#include "vexo/nowplaying/nowplaying.h"
#include "vexo/power/power.h"
#include "vexo/secrets/secrets.h"

namespace vexo::modules {

struct Services {
  // Installs every service's hooks into app: on the UI thread, before Run.
  explicit Services(app::Application& app, locale::Options localeOptions = {});
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  locale::Locale Locale;
  clipboard::ClipboardModule Clipboard;
  ShellModule Shell;
  ThemeModule Theme;
  GlobalShortcutModule GlobalShortcuts;
  NotificationModule Notifications;
  network::NetworkModule Network;
  power::PowerModule Power;
  nowplaying::NowPlayingModule NowPlaying;
  secrets::SecretsModule Secrets;
};

// The process's services over app::App(), made on first use, which belongs on the UI thread
// before Run; the locale becomes the message catalogs' current-locale provider.
Services& Process();

}  // namespace vexo::modules
