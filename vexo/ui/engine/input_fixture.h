// Test fixtures of the input tests: a tester over the scripted text engine.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"

namespace vexo::ui::testing {

inline text::System& fakeText() {
  static text::System sys([] { return std::make_unique<text::fakeEngine>(); });
  return sys;
}

inline std::unique_ptr<Tester> tester(ViewFunc view) {
  return coreNewTester(std::move(view), 200, 100, {.Text = &fakeText()});
}

// An element's box in the last frame: its state's, or for one built without a state (a list
// row's plain box or text) its node's in the last pass.
inline std::optional<Rect> boxOf(Tester& t, uint64_t id) {
  if (const detail::state* st = t.runtime().existing(id)) return Rect{st->x, st->y, st->w, st->h};
  const detail::buildContext& b = t.runtime().c;
  for (int i = 0; i < b.used; ++i) {
    const detail::node& n = (*b.chunks[size_t(i / 32)])[size_t(i % 32)];
    if (n.id == id) return Rect{n.x, n.y, n.w, n.h};
  }
  return std::nullopt;
}

// A pointer event of one click at (x, y).
inline platform::SurfaceEvent pointer(platform::SurfaceEventKind kind, float x, float y,
                                      int64_t button = 0) {
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = x;
  ev.Y = y;
  ev.Button = button;
  ev.Clicks = 1;
  return ev;
}

// Typed text, as the platform sends it after its input method.
inline platform::SurfaceEvent typed(std::string text) {
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::Text;
  ev.Text = std::move(text);
  return ev;
}

inline platform::SurfaceEvent keyDown(platform::Key k, platform::Modifiers mods = 0) {
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::KeyDown;
  ev.Key = ev.PhysicalKey = k;
  ev.Mods = mods;
  return ev;
}

}  // namespace vexo::ui::testing
