// The window's side of the window state file: the debounce of geometry changes and the final
// capture and save.
#include <chrono>

#include "vexo/app/app.h"
#include "vexo/window/internal.h"
#include "vexo/window_state/window_state.h"

namespace vexo::window::detail {

namespace {
// A burst of moves and resizes costs one capture, this long after the last.
constexpr std::chrono::milliseconds kStateDebounce{300};
}  // namespace

void stateChanged(Window& w) {
  State& s = Of(w);
  if (s.stateKey.empty()) return;
  if (s.stateTimerSet) {
    s.stateTimer.Reset(kStateDebounce);
    return;
  }
  s.stateTimerSet = true;
  auto* loop = &Loop();
  s.stateTimer = App().Clock().AfterFunc(kStateDebounce, [weak = s.self, loop] {
    // The timer only posts: a stopped loop refuses, and nothing happens.
    (void)loop->Post([weak] {
      if (auto w = weak.lock()) captureState(*w);
    });
  });
}

void captureState(Window& w) {
  State& s = Of(w);
  if (s.stateKey.empty() || !s.native) return;
  window_state::Capture(s.stateKey, *s.native);
}

void closeState(Window& w) {
  State& s = Of(w);
  if (s.stateTimerSet) {
    s.stateTimer.Stop();
    s.stateTimer = base::Timer();
    s.stateTimerSet = false;
  }
  if (s.stateKey.empty()) return;
  captureState(w);
  window_state::Save();
}

}  // namespace vexo::window::detail
