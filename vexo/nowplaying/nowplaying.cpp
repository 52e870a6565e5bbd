/*
 * Passes now-playing details to the back end on the main thread and media commands from it to a
 * single replaceable handler.
 */
#include "vexo/nowplaying/nowplaying.h"

namespace vexo::nowplaying {

void NowPlayingModule::Install() {
  hooked_.Add(app_.OnMediaCommand([this](platform::MediaCommand cmd,
                                          std::chrono::nanoseconds position) {
    command(cmd, position);
  }));
}

void NowPlayingModule::Set(const std::optional<platform::NowPlayingInfo>& info) {
  app_.Loop().OnMain([&] { app_.Backend().NowPlaying().Set(info ? &*info : nullptr); });
}

void NowPlayingModule::SetHandler(Handler fn) {
  std::lock_guard lock(mu_);
  handler_ = std::move(fn);
}

void NowPlayingModule::command(platform::MediaCommand cmd, std::chrono::nanoseconds position) {
  // The handler is copied under the lock and called after its release, so it may call SetHandler
  // itself without a deadlock.
  Handler fn;
  {
    std::lock_guard lock(mu_);
    fn = handler_;
  }
  if (fn) fn(cmd, position);
}

}  // namespace vexo::nowplaying
