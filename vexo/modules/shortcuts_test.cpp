/*
 * Runs the shortcut, notification and off-main helpers inside an application on a headless back
 * end. The fixture builds that application with a fake clock and an Exit that does nothing; its
 * run method executes the test's body once the application is ready and then quits, so Run returns
 * and the results can be compared. Callbacks append to one shared vector, which makes their order
 * part of the check as well as their number.
 */
#include "vexo/modules/notifications.h"
#include "vexo/modules/offmain.h"
#include "vexo/modules/shortcuts.h"

#include <thread>

#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"

namespace vexo::modules {
namespace {

struct shortcutFixture {
  // The application keeps a pointer to this clock, so the clock stands before it: members are
  // destroyed in reverse order.
  base::FakeClock clock;
  std::shared_ptr<headless::Backend> backend;
  std::unique_ptr<app::Application> app;
  std::vector<std::string> steps;

  explicit shortcutFixture(headless::Options o = {}) : backend(headless::New(std::move(o))) {
    app = std::make_unique<app::Application>(app::Options{
        .Backend = backend, .Clock = &clock, .Exit = [](int) {}, .Launch = launch::Process{}});
  }
  void run(std::function<void()> fn) {
    app->WhenReady([this, fn] {
      // A failed ASSERT inside fn leaves only fn, so Quit still follows and the loop ends.
      fn();
      app->Quit();
    });
    ASSERT_TRUE(app->Run());
  }
};

TEST(ShortcutsTest, PressesReachTheirCallback) {
  shortcutFixture f;
  GlobalShortcutModule keys(*f.app);
  keys.Install();
  f.run([&] {
    auto a = keys.Register("CmdOrCtrl+Shift+K", [&] { f.steps.push_back("a"); });
    auto b = keys.Register("Alt+F9", [&] { f.steps.push_back("b"); });
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // Pressed in the opposite order to registration, so the expected "b", "a" shows that the ID
    // picks the callback.
    EXPECT_TRUE(f.backend->PressHotkey(*b));
    EXPECT_TRUE(f.backend->PressHotkey(*a));

    auto bad = keys.Register("Ctrl+Nonsense+", [] {});
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().Message().starts_with(
        "vexo: cannot register the global shortcut \"Ctrl+Nonsense+\": accelerator: "))
        << bad.error().Message();
    // The same keys twice: the system refuses the second.
    EXPECT_FALSE(keys.Register("Alt+F9", [] {}));

    keys.Unregister(*a);
    // The back end must have let go of the keys too, not only the module's table.
    EXPECT_FALSE(f.backend->PressHotkey(*a));
    keys.pressed(12345);  // unknown: ignored
  });
  EXPECT_EQ(f.steps, (std::vector<std::string>{"b", "a"}));
}

TEST(NotificationsTest, ClicksReachTheNotificationThenTheApplication) {
  shortcutFixture f;
  NotificationModule notes(*f.app);
  notes.Install();
  f.app->OnNotificationClick([&](const std::string& id) { f.steps.push_back("app " + id); });
  f.run([&] {
    auto n = std::make_shared<Notification>(platform::Notification{.ID = "n1", .Title = "Hi"});
    n->OnClick([&] { f.steps.push_back("own"); });
    ASSERT_TRUE(notes.Show(n));
    auto unnamed = std::make_shared<Notification>(platform::Notification{.Title = "No id"});
    ASSERT_TRUE(notes.Show(unnamed));
    // Show writes the ID it made into the caller's own object.
    EXPECT_FALSE(unnamed->Info.ID.empty());
    EXPECT_EQ(f.backend->Notifications().size(), 2u);
    f.backend->ClickNotification("n1");
    notes.Remove("n1");
    EXPECT_EQ(f.backend->Notifications().size(), 1u);
    // A click the module no longer knows still reaches the application.
    f.backend->Handler()->NotificationClicked("n1");
  });
  // The first click gives "own" and "app n1"; the click after Remove adds only the second "app
  // n1".
  EXPECT_EQ(f.steps, (std::vector<std::string>{"own", "app n1", "app n1"}));
}

TEST(NotificationsTest, RefusedWhereNotAllowed) {
  headless::Options o;
  o.Notifications = false;
  shortcutFixture f(o);
  NotificationModule notes(*f.app);
  f.run([&] {
    auto r = notes.Show(std::make_shared<Notification>(platform::Notification{.ID = "x"}));
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), ErrNotificationsNotAllowed));
    EXPECT_EQ(r.error().Message(), "vexo: the user does not allow notifications");
  });
}

TEST(OffMainTest, WhereTheWorkRuns) {
  shortcutFixture f;
  auto ui = std::this_thread::get_id();
  // Before Run: directly, also on the UI thread.
  EXPECT_EQ(OffMain(f.app->Loop(), [] { return std::this_thread::get_id(); }), ui);
  f.run([&] {
    // While running, on the UI thread: elsewhere, with the UI thread still handling work.
    bool handled = false;
    // This callback occupies the UI thread, so the posted work can run only if OffMain keeps the
    // loop turning while it waits.
    f.app->Loop().Post([&] { handled = true; });
    auto where = OffMain(f.app->Loop(), [&] {
      f.app->Loop().OnMain([] {});  // would deadlock if the UI thread were blocked
      return std::this_thread::get_id();
    });
    EXPECT_NE(where, ui);
    EXPECT_TRUE(handled);
    // On a background task: on that task.
    std::thread([&] {
      // The join below blocks the UI thread, so a call from here would hang if it needed that
      // thread.
      auto self = std::this_thread::get_id();
      EXPECT_EQ(OffMain(f.app->Loop(), [] { return std::this_thread::get_id(); }), self);
    }).join();
  });
  // After the loop stopped: directly.
  EXPECT_EQ(OffMain(f.app->Loop(), [] { return std::this_thread::get_id(); }), ui);
}

}  // namespace
}  // namespace vexo::modules
