/*
 * Puts an application, its services and the toolkit together over the headless back end and
 * follows a change of language through them. A menu item, a window with native content and a
 * window with a page each record what reaches them. The language goes to German and back to the
 * system's choice, and the queue is drained after each change before anything is checked. The
 * checks sit in the WhenReady callback, since they need the running loop.
 */
#include "vexo/toolkit/toolkit.h"

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/content/content.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/internal/l10n/catalog.h"
#include "vexo/internal/surface/surface.h"
#include "vexo/menu/menu.h"
#include "vexo/menu/roles.h"
#include "vexo/internal/headless/window.h"
#include "vexo/window/page.h"
#include "vexo/window/window.h"

namespace vexo::toolkit {
namespace {

// Native content that keeps its connection and counts locale notices. The callback holds a plain
// this, so the content must outlive the calls; the test keeps it in a shared pointer until the
// end.
struct recordingContent : content::Content {
  std::shared_ptr<surface::Conn> conn;
  int localeNotices = 0;
  void AttachContent(std::shared_ptr<surface::Conn> c) override {
    conn = c;
    c->LocaleChanged = [this] { ++localeNotices; };
  }
};

// One application with every part installed, as the program puts it together.
TEST(ToolkitTest, AChangeOfLanguageReachesMenusContentAndPages) {
  if (!l10n::Translation("de")) GTEST_SKIP() << "no German translation";
  auto dir = base::MkdirTemp("", "toolkit");
  ASSERT_TRUE(dir);
  auto backend = headless::New();
  backend->HeadlessApp().CanSaveLocale = false;
  app::Application app(app::Options{
      .Backend = backend,
      .Exit = [](int) {},
      .Launch = launch::Process{.Args = {"prog"}},
  });
  app.SetName("Tool");
  paths::System sys = paths::DefaultSystem();
  // Points the configuration directory at the temporary one, so that the test does not depend on
  // the user's own settings.
  sys.ConfigDir = [&]() -> base::Result<std::string> { return *dir; };
  // An empty environment and a fixed language list make the starting language the same on every
  // machine: "en", the first entry.
  modules::Services services(
      app, locale::Options{
               .Env = [](const std::string&) -> std::optional<std::string> { return {}; },
               .Languages = [] { return std::vector<std::string>{"en", "de"}; },
               .System = sys,
           });
  // Must come before the menu and windows are made, since it binds those parts to this
  // application.
  Install(app, services);

  auto undo = menu::NewMenuItem({.Role = menu::roles::Undo});
  menu::SetApplicationMenu(menu::NewMenu({undo}));
  auto content = std::make_shared<recordingContent>();

  app.WhenReady([&] {
    auto w = window::NewWindow({.Hidden = true, .Content = content});
    ASSERT_TRUE(content->conn);
    auto pageWindow = window::NewWindow({.Hidden = true});
    auto page = std::dynamic_pointer_cast<headless::Window>(window::NativeOrNil(pageWindow));
    ASSERT_TRUE(page);
    page->Handler()->Message(window::testing::PageSecret(*pageWindow) + R"({"t":"dom-ready"})");
    backend->Drain();
    // Forgets the scripts run while the page was loading, so that the count of one further down
    // covers the language change alone.
    page->Evaluated.clear();
    EXPECT_EQ(undo->Label, "Undo");

    // The application's locale methods reach the locale service.
    std::vector<std::string> heard;
    auto stop = app.OnLocaleChanged([&](const std::string& tag) { heard.push_back(tag); });
    app.SetLocale("de");
    backend->Drain();
    EXPECT_EQ(services.Locale.Current(), "de");
    EXPECT_EQ(app.Locale(), "de");
    EXPECT_EQ(app.Region(), services.Locale.Region());
    EXPECT_EQ(heard, std::vector<std::string>{"de"});
    EXPECT_EQ(undo->Label, "Rückgängig");
    // The label is checked on both sides: in the item the program holds and in the menu the back
    // end was given.
    auto shown = backend->ApplicationMenu();
    ASSERT_TRUE(shown && !shown->Items.empty());
    EXPECT_EQ(shown->Items[0]->Label, "Rückgängig");
    EXPECT_GE(content->localeNotices, 1);
    EXPECT_EQ(content->conn->Locale(), "de");
    EXPECT_FALSE(content->conn->RightToLeft());
    ASSERT_EQ(page->Evaluated.size(), 1u);
    EXPECT_NE(page->Evaluated[0].find(R"("n":"vexo:locale","p":{"locale":"de","dir":"ltr"})"),
              std::string::npos)
        << page->Evaluated[0];

    // Following the system again brings the source language back everywhere.
    app.SetLocale("");
    backend->Drain();
    EXPECT_EQ(undo->Label, "Undo");
    // The empty tag is resolved before listeners hear it: they get "en", not "".
    EXPECT_EQ(heard, (std::vector<std::string>{"de", "en"}));
    stop();
    w->Destroy();
    pageWindow->Destroy();
    app.Quit();
  });
  ASSERT_TRUE(app.Run());
  (void)base::RemoveAll(*dir);
}

}  // namespace
}  // namespace vexo::toolkit
