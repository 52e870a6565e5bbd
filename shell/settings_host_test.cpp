#include "shell/settings_host.h"

#include <gtest/gtest.h>

#include "shell/shell_fixture_test.h"

namespace plenith {
namespace {

using testing::appFixture;

// One window: a page request switches the open window's page, a request without one keeps it,
// and closing it makes the next request start afresh on the first page.
TEST(SettingsHostTest, OneWindowOnTheRequestedPage) {
  appFixture f;
  std::vector<std::string> pages;
  std::vector<bool> same;
  vexo::window::WindowOptions opts;
  f.a->WhenReady([&] {
    showSettings();
    auto first = settingsHost().window;
    opts = settingsWindowOptions(nullptr);
    pages.push_back(settingsHost().page);
    showSettingsTab(std::string(kAboutPage));
    f.a->Loop().Post([&, first] {
      pages.push_back(settingsHost().page);
      showSettings();
      pages.push_back(settingsHost().page);
      same.push_back(settingsHost().window == first);
      first->Destroy();
      f.a->Loop().Post([&, first] {
        same.push_back(settingsHost().window == nullptr);
        showSettings();
        pages.push_back(settingsHost().page);
        same.push_back(settingsHost().window != first);
        settingsHost().window->Destroy();
        f.a->Quit();
      });
    });
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_EQ(pages, (std::vector<std::string>{"", "About", "About", ""}));
  EXPECT_EQ(same, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(opts.Title, "Settings");
  EXPECT_EQ(opts.Width, 560);
  EXPECT_EQ(opts.MinHeight, 360);
  EXPECT_EQ(opts.StateKey, "settings");
  EXPECT_TRUE(opts.AutoHideMenuBar);
}

}  // namespace
}  // namespace plenith
