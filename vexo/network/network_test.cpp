#include "vexo/network/network.h"

#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"

namespace vexo::network {
namespace {

TEST(NetworkTest, ListenersHearEachChangeOnce) {
  base::FakeClock clock;
  auto backend = headless::New();
  app::Application app(app::Options{
      .Backend = backend, .Clock = &clock, .Exit = [](int) {}, .Launch = launch::Process{}});
  NetworkModule net(app);
  net.Install();
  std::vector<std::string> heard;
  net.OnChange([&](const NetworkStatus& s) { heard.push_back(WriteNetworkStatus(s)); });
  app.WhenReady([&] {
    EXPECT_TRUE(net.Status().Online);
    auto& h = *backend->Handler();
    // The status when the watch started was online: unchanged reports fire nothing.
    h.NetworkChanged({.Online = true, .Metered = false});
    h.NetworkChanged({.Online = true, .Metered = false});
    h.NetworkChanged({.Online = true, .Metered = true});
    // The watch started with the first listener: the system's own reports arrive.
    backend->HeadlessNetwork().SetStatus({.Online = false, .Metered = false});
    backend->Post([&] { app.Quit(); });
  });
  ASSERT_TRUE(app.Run());
  EXPECT_EQ(heard, (std::vector<std::string>{R"({"online":true,"metered":true})",
                                             R"({"online":false,"metered":false})"}));
}

}  // namespace
}  // namespace vexo::network
