#include "vexo/toolkit/toolkit.h"

#include <memory>

#include "vexo/dialog/dialog.h"
#include "vexo/menu/menu.h"
#include "vexo/menu/roles.h"
#include "vexo/window/window.h"

namespace vexo::toolkit {

namespace {
// The windows read the shown language, region and direction from the locale service.
class windowLocale final : public window::LocaleSource {
 public:
  explicit windowLocale(locale::Locale& l) : l_(l) {}
  std::string Locale() override { return l_.Current(); }
  platform::Region Region() override {
    auto r = l_.Region();
    return platform::Region{
        .Locale = r.Locale, .FirstWeekday = r.FirstWeekday, .HourCycle = r.HourCycle};
  }
  bool RightToLeft() override { return l_.RightToLeft(); }

 private:
  locale::Locale& l_;
};
}  // namespace

void Install(app::Application& app, modules::Services& services) {
  // Before anything below can look up one of the toolkit's texts.
  locale::addTranslations();
  window::Install(app);
  menu::Install(app);
  dialog::Install(app);

  // The services outlive every window and menu, so these may hold them by address.
  locale::Locale* loc = &services.Locale;
  loc->SetPlatformTexts([](const std::string& tag) {
    return std::make_shared<const platform::Texts>(menu::platformTexts(tag));
  });
  (void)loc->OnRelabelMenus([] { menu::relabelMenus(); });
  (void)loc->OnContentLocaleChanged([] { window::ContentLocaleChanged(); });
  // Pages read the tag and direction back through the windows' locale source below.
  (void)loc->OnPagesLocaleChanged([](const std::string&) { window::PagesLocaleChanged(); });
  menu::SetLanguageFunc([loc] { return loc->Language(); });
  window::SetLocaleSource(std::make_shared<windowLocale>(*loc));
}

void Process() {
  static const bool done = [] {
    Install(app::App(), modules::Process());
    return true;
  }();
  (void)done;
}

}  // namespace vexo::toolkit
