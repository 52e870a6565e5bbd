// Media: what the system shows as playing, and the media keys' commands, which reach one
// handler when the application sets one.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "vexo/app/app.h"
#include "vexo/events/events.h"

namespace vexo::nowplaying {

using Handler = std::function<void(platform::MediaCommand, std::chrono::nanoseconds position)>;

class NowPlayingModule {
 public:
  explicit NowPlayingModule(app::Application& app) : app_(app) {}
  NowPlayingModule(const NowPlayingModule&) = delete;
  NowPlayingModule& operator=(const NowPlayingModule&) = delete;

  // Listens for the back end's media commands. UI thread, before Run.
  void Install();

  // What the system shows; none clears it. Any thread.
  void Set(const std::optional<platform::NowPlayingInfo>& info);
  // None: commands are ignored. Any thread.
  void SetHandler(Handler fn);

  // A media command arrived. UI thread.
  void command(platform::MediaCommand cmd, std::chrono::nanoseconds position);

 private:
  app::Application& app_;
  std::mutex mu_;
  Handler handler_;
  events::Registrations hooked_;
};

}  // namespace vexo::nowplaying
