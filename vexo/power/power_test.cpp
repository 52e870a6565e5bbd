/*
 * Runs the power module over the headless back end with one listener on each list. The notices are
 * sent once the application is ready, and heard is compared only after Run returns, so both the
 * order and the absence of extra calls are checked.
 */
#include "vexo/power/power.h"

#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"

namespace vexo::power {
namespace {

TEST(PowerTest, EventsReachTheirListsOnceWatched) {
  base::FakeClock clock;
  auto backend = headless::New();
  app::Application app(app::Options{
      .Backend = backend, .Clock = &clock, .Exit = [](int) {}, .Launch = launch::Process{}});
  PowerModule power(app);
  power.Install();
  std::vector<std::string> heard;
  power.OnSuspend([&] { heard.push_back("suspend"); });
  auto stop = power.OnResume([&] { heard.push_back("resume"); });
  power.OnLockScreen([&] { heard.push_back("lock"); });
  power.OnUnlockScreen([&] { heard.push_back("unlock"); });
  app.WhenReady([&] {
    using N = platform::PowerEventName;
    auto& p = backend->HeadlessPower();
    // The fifth name, "hibernate", belongs to no list, so five sends leave four entries.
    for (const auto& n : {N::Suspend, N::Resume, N::LockScreen, N::UnlockScreen, N("hibernate")}) {
      p.Send(n);
    }
    // Behind the system's messages.
    backend->Post([&] {
      // With the listener removed first, the direct resume below adds no second "resume".
      stop();
      power.event(N::Resume);
      app.Quit();
    });
  });
  ASSERT_TRUE(app.Run());
  EXPECT_EQ(heard, (std::vector<std::string>{"suspend", "resume", "lock", "unlock"}));
}

}  // namespace
}  // namespace vexo::power
