// Media-session information: nothing on this system shows it.
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

platform::NowPlaying& Backend::NowPlaying() {
  static NowPlayingService nowPlaying;
  return nowPlaying;
}

}  // namespace vexo::windows::detail
