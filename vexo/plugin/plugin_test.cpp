/*
 * Checks which registrations are accepted, the exact text of each refusal, and the error for
 * unbound methods. Each test builds its own Registry, not the process's, so names used in one
 * cannot collide with the other. The binder here is a lambda that records the names it receives
 * and refuses one of them, which shows both when binding happens and what a refusal leaves behind.
 */
#include "vexo/plugin/plugin.h"

#include <gtest/gtest.h>

namespace vexo::plugin {
namespace {

TEST(PluginTest, Registration) {
  Registry r;
  std::vector<std::string> bound;
  r.SetBinder([&](const std::string& name, const std::any&) -> base::Result<> {
    if (name == "plugin:taken") {
      return base::Fail(base::NewError("vexo: a service named plugin:taken is already bound"));
    }
    bound.push_back(name);
    return {};
  });

  // Each name breaks the rule in its own way: an upper-case letter, a leading digit, an
  // underscore, no characters, a leading hyphen.
  for (const char* name : {"Updater", "1st", "my_plugin", "", "-x"}) {
    auto e = r.use({.Name = name});
    ASSERT_FALSE(e) << name;
    EXPECT_EQ(e.error().Message(),
              fmt::format("vexo: plugin name \"{}\" must be lowercase letters, digits and "
                          "hyphens, starting with a letter",
                          name));
  }
  EXPECT_EQ(r.use({.Name = "vexo"}).error().Message(), "vexo: plugin name \"vexo\" is reserved");

  int setups = 0;
  ASSERT_TRUE(r.use({.Name = "updater", .Service = 42, .Setup = [&]() -> base::Result<> {
                       ++setups;
                       return {};
                     }}));
  EXPECT_EQ(r.use({.Name = "updater"}).error().Message(), "vexo: plugin updater is already used");
  EXPECT_EQ(setups, 1);
  // One entry only: the refused names and the duplicate never reached the binder.
  EXPECT_EQ(bound, std::vector<std::string>{"plugin:updater"});

  // A binding error names the plug-in, and nothing is recorded.
  EXPECT_EQ(r.use({.Name = "taken", .Service = 1}).error().Message(),
            "vexo: plugin taken: a service named plugin:taken is already bound");
  // The name is inserted only after binding succeeds, so a refused plug-in can be tried again.
  EXPECT_FALSE(r.Used("taken"));

  // A failed set-up is reported wrapped, and the name stays used.
  auto cause = base::NewError("no network");
  auto failed = r.use({.Name = "sync-2", .Setup = [&]() -> base::Result<> {
                         return base::Fail(cause);
                       }});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "vexo: plugin sync-2: no network");
  // The wrapper changes the message but keeps the cause in its chain, where Is finds it.
  EXPECT_TRUE(base::Is(failed.error(), cause));
  EXPECT_EQ(r.use({.Name = "sync-2"}).error().Message(), "vexo: plugin sync-2 is already used");

  EXPECT_EQ(base::CatchFatal([&] { r.Use({{.Name = "Bad"}}); }),
            "vexo: plugin name \"Bad\" must be lowercase letters, digits and hyphens, starting "
            "with a letter");
}

TEST(PluginTest, UnboundCalls) {
  Registry r;
  EXPECT_EQ(r.notBound("plugin:updater.Check").Message(),
            "the updater plugin is not used: call vexo.Use with it before App.Run");
  // No service is given, yet the name now counts as used, so the same call gets the general
  // message.
  ASSERT_TRUE(r.use({.Name = "updater"}));
  EXPECT_EQ(r.notBound("plugin:updater.Check").Message(),
            "method plugin:updater.Check is not bound");
  EXPECT_EQ(r.notBound("files.Read").Message(), "method files.Read is not bound");
}

}  // namespace
}  // namespace vexo::plugin
