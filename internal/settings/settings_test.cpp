#include "internal/settings/settings.h"

#include <gtest/gtest.h>

namespace plenith::settings {
namespace {

TEST(SettingsTest, AViewForEveryPage) {
  EXPECT_TRUE(SettingsView("/lib", {.Disabled = true}, {}));
  EXPECT_TRUE(SettingsView("/lib", {.Disabled = true, .InitialTab = "About"}, {Action{}}));
}

}  // namespace
}  // namespace plenith::settings
