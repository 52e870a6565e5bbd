/*
 * Runs the module on the headless back end, sending media commands through the back end's handler
 * and reading back what the system would show.
 */
#include "vexo/nowplaying/nowplaying.h"

#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"

namespace vexo::nowplaying {
namespace {

TEST(NowPlayingTest, CommandsReachTheHandlerWhenSet) {
  base::FakeClock clock;
  auto backend = headless::New();
  app::Application app(app::Options{
      .Backend = backend, .Clock = &clock, .Exit = [](int) {}, .Launch = launch::Process{}});
  NowPlayingModule media(app);
  media.Install();
  std::vector<int64_t> heard;
  app.WhenReady([&] {
    auto& h = *backend->Handler();
    h.MediaCommand(1, std::chrono::seconds(0));  // no handler: ignored
    media.SetHandler([&](platform::MediaCommand cmd, std::chrono::nanoseconds pos) {
      // Command and position go into one list, so the final comparison also proves that command 1
      // left nothing behind.
      heard.push_back(cmd);
      heard.push_back(std::chrono::duration_cast<std::chrono::seconds>(pos).count());
    });
    h.MediaCommand(2, std::chrono::seconds(30));
    media.Set(platform::NowPlayingInfo{.Title = "Song"});
    EXPECT_EQ(backend->HeadlessNowPlaying().Info->Title, "Song");
    media.Set(std::nullopt);
    EXPECT_FALSE(backend->HeadlessNowPlaying().Info);
    app.Quit();
  });
  ASSERT_TRUE(app.Run());
  // The 30 seconds survive the trip through nanoseconds.
  EXPECT_EQ(heard, (std::vector<int64_t>{2, 30}));
}

}  // namespace
}  // namespace vexo::nowplaying
