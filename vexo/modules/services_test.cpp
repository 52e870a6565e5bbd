/*
 * Runs a whole application on the headless back end with one bundle of services, sends a system
 * notice to several of them and checks what their listeners heard and in what order.
 */
#include "vexo/modules/services.h"

#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"

namespace vexo::modules {
namespace {

TEST(ServicesTest, EveryServiceIsHandedInAndReachesItsNotices) {
  base::FakeClock clock;
  auto backend = headless::New();
  app::Application app(app::Options{
      .Backend = backend, .Clock = &clock, .Exit = [](int) {}, .Launch = launch::Process{}});
  Services s(app, locale::Options{.Languages = [] { return std::vector<std::string>{"en", "de"}; }});
  // Each service answers once: a second bundle over the same application is misuse.
  auto second = base::CatchFatal([&] { Services again(app); });
  ASSERT_TRUE(second);
  // The locale is the first service to be installed, so it is the one named in the refusal.
  EXPECT_EQ(*second, "vexo: a second locale service was handed to the application");
  std::vector<std::string> heard;
  app.OnLocaleChanged([&](const std::string& tag) { heard.push_back(tag); });

  std::vector<std::string> steps;
  s.Power.OnResume([&] { steps.push_back("resume"); });
  s.Network.OnChange([&](const network::NetworkStatus& st) {
    steps.push_back(st.Online ? "online" : "offline");
  });
  s.NowPlaying.SetHandler([&](platform::MediaCommand cmd, std::chrono::nanoseconds) {
    steps.push_back("media " + std::to_string(cmd));
  });
  app.WhenReady([&] {
    EXPECT_EQ(s.Locale.Current(), "en");
    backend->HeadlessPower().Send(platform::PowerEventName::Resume);
    backend->HeadlessNetwork().SetStatus({.Online = false});
    backend->Handler()->MediaCommand(4, std::chrono::nanoseconds(0));
    // The application offers en and de, so the system's de-DE resolves to de. Listeners hear that
    // one change; the starting en is not reported to them.
    backend->HeadlessApp().SetSystemLocale({"de-DE"}, {"de-DE", 1, 24});
    // Quit is posted instead of called, so that notices already waiting in the queue are handled
    // before the loop ends.
    backend->Post([&] { app.Quit(); });
  });
  ASSERT_TRUE(app.Run());
  // The media command is sent after the power and network notices but heard first; those two
  // follow in the order they were sent.
  EXPECT_EQ(steps, (std::vector<std::string>{"media 4", "resume", "offline"}));
  EXPECT_EQ(s.Locale.Current(), "de");
  EXPECT_EQ(app.Locale(), "de");
  EXPECT_EQ(heard, std::vector<std::string>{"de"});
  EXPECT_TRUE(s.Clipboard.closed());
}

}  // namespace
}  // namespace vexo::modules
