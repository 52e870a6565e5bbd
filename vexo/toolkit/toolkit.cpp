#include "vexo/toolkit/toolkit.h"

#include <memory>

#include "vexo/dialog/dialog.h"
#include "vexo/menu/menu.h"
#include "vexo/menu/roles.h"
#include "vexo/window/page_hooks.h"
#include "vexo/window/window.h"

namespace vexo::toolkit {

void Install(app::Application& app, modules::Services& services) {
  // Before anything below can look up one of the toolkit's texts.
  locale::addTranslations();
  window::Install(app);
  menu::Install(app);
  dialog::Install(app);

  // The services outlive every window and menu, so the hooks may hold them by address.
  locale::Locale* loc = &services.Locale;
  auto& h = loc->GetHooks();
  h.RelabelMenus = [] { menu::relabelMenus(); };
  h.PlatformTexts = [](const std::string& tag) {
    return std::make_shared<const platform::Texts>(menu::platformTexts(tag));
  };
  h.ContentLocaleChanged = [] { window::ContentLocaleChanged(); };
  // Pages read the tag and direction back through the window package's locale hooks below.
  h.PagesLocaleChanged = [](const std::string&) { window::PagesLocaleChanged(); };
  menu::SetLanguageFunc([loc] { return loc->Language(); });

  // The application's locale methods are the locale service's.
  auto& a = app.GetHooks();
  a.SetLocale = [loc](std::string_view tag) { loc->SetLocale(tag); };
  a.Locale = [loc] { return loc->Current(); };
  a.Region = [loc] { return loc->Region(); };
  loc->OnLocaleChanged([&app](const std::string& tag) { app.localeChanged(tag); });

  auto& w = window::detail::Hooks();
  w.locale = [loc] { return loc->Current(); };
  w.region = [loc] {
    auto r = loc->Region();
    return platform::Region{.Locale = r.Locale, .FirstWeekday = r.FirstWeekday, .HourCycle = r.HourCycle};
  };
  w.rightToLeft = [loc] { return loc->RightToLeft(); };
}

void Process() {
  static const bool done = [] {
    Install(app::App(), modules::Process());
    return true;
  }();
  (void)done;
}

}  // namespace vexo::toolkit
