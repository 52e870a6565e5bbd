// Least stand-in for the input layer that comes later: a press-and-release click router.
// It is replaced whole by its own layer; the frame loop calls it only through the engine.
#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;

void engine::surfaceEvent(const platform::SurfaceEvent& ev) {
  using K = platform::SurfaceEventKind;
  if (ev.Kind == K::Frame) {
    surfaceFrame();
    return;
  }
  if (closed) return;
  input = true;
  pointerX = float(ev.X);
  pointerY = float(ev.Y);
  // The innermost click target of the hovered chain.
  auto under = [&]() -> state* {
    for (uint64_t id : hoverChain(pointerX, pointerY)) {
      state* st = existing(id);
      if (st && (st->flags & flagClicks)) return st;
    }
    return nullptr;
  };
  bool pointing = ev.Kind == K::PointerMove || ev.Kind == K::PointerDown || ev.Kind == K::PointerUp;
  if (pointing) pointerIn = true;
  if (ev.Kind == K::PointerLeave) pointerIn = false;
  if (pointing || ev.Kind == K::PointerLeave) {
    hover = pointerIn ? hoverChain(pointerX, pointerY) : std::vector<uint64_t>{};
  }
  switch (ev.Kind) {
    case K::PointerDown: {
      // Every press counts for the presses-outside test, on a click target or not.
      std::vector<uint64_t> chain = hoverChain(pointerX, pointerY);
      if (!chain.empty()) downs.push_back(chain.front());
      if (state* st = under()) pressed = st->id;
      break;
    }
    case K::PointerUp:
      if (state* st = under(); st && st->id == pressed && !(st->flags & flagDisabled)) {
        st->clicks += 1;
        st->clickMods = ev.Mods;
      }
      pressed = 0;
      break;
    default: break;
  }
  requestFrame();
}

}  // namespace vexo::ui
