// Tooltips: which element's tooltip shows (one per window), and its box in the overlay layer.
#include <algorithm>
#include <chrono>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/widget_seams.h"
#include "vexo/ui/widgetset/internal.h"

namespace vexo::ui::detail {

using std::chrono::milliseconds;

// The window's tooltip record: the candidates under the pointer and the keyboard focus, since
// when each has been one, the element whose tooltip is shown and the one dismissed.
struct tooltips {
  uint64_t frame = 0;
  int pass = -1;
  uint64_t shown = 0;
  bool byFocus = false;
  uint64_t hover = 0, focus = 0;
  Time hoverSince{}, focusSince{};
  uint64_t dismissed = 0;
  Time lastShown{};
};

namespace {

constexpr milliseconds restDelay{600}, followWindow{400};

tooltips& record(engine& e) {
  if (!e.tips) e.tips = std::make_shared<tooltips>();
  return *e.tips;
}

bool carriesTip(const state* s) { return s && !s->tip.empty() && !(s->flags & flagDisabled); }

// Whether a press this frame landed in the element or in what hangs from it.
bool pressedWithin(engine& e, uint64_t id, uint64_t anchor) {
  for (uint64_t down : e.downs) {
    uint64_t at = down;
    for (int i = 0; i < 1000 && at != 0; ++i) {
      if (at == id || (anchor != 0 && at == anchor)) return true;
      const state* s = e.existing(at);
      at = s == nullptr ? 0 : s->anchor != 0 ? s->anchor : s->parent;
    }
  }
  return false;
}

}  // namespace

uint64_t showTooltip(engine& e) {
  tooltips& t = record(e);
  if (t.frame == e.frame && t.pass == e.pass) return t.shown;
  t.frame = e.frame;
  t.pass = e.pass;
  Time now = e.c.now;
  if (t.shown != 0) t.lastShown = now;

  uint64_t hover = 0;
  for (uint64_t id : e.hover) {  // innermost first
    if (carriesTip(e.existing(id))) {
      hover = id;
      break;
    }
  }
  if (hover != t.hover) {
    t.hover = hover;
    t.hoverSince = now;
  }
  uint64_t focus = 0;
  if (e.focusVisible && e.in.windowFocused && carriesTip(e.existing(e.focused))) focus = e.focused;
  if (focus != t.focus) {
    t.focus = focus;
    t.focusSince = now;
  }

  // A dismissed tooltip waits until both the pointer and the focus have left its element.
  if (t.hover != t.dismissed && t.focus != t.dismissed) t.dismissed = 0;
  if (e.pressed != 0 && t.hover != 0) t.dismissed = t.hover;

  t.shown = 0;
  t.byFocus = false;
  bool hoverUsable = t.hover != 0 && t.hover != t.dismissed;
  if (t.focus != 0 && t.focus != t.dismissed && (!hoverUsable || t.focusSince >= t.hoverSince)) {
    t.shown = t.focus;
    t.byFocus = true;
  } else if (hoverUsable) {
    bool following = t.lastShown != Time{} && t.hoverSince <= t.lastShown + followWindow;
    if (following || now - t.hoverSince >= restDelay) {
      t.shown = t.hover;
    } else {
      e.scheduleAt(t.hoverSince + restDelay);
    }
  }
  return t.shown;
}

void requestTooltip(node& n, const std::string& text) {
  engine& e = *n.c->rt;
  n.flags |= flagHover;
  if (n.st == nullptr || !e.pub) return;
  tooltips& t = record(e);
  uint64_t anchor = n.behave->popover ? n.behave->popover->id : 0;
  if (n.st->clicks > 0 || pressedWithin(e, n.id, anchor)) t.dismissed = n.id;
  if (e.c.inert || showTooltip(e) != n.id || t.dismissed == n.id) return;

  Context& c = *e.pub;
  const Theme& th = *e.c.theme;
  float s = th.Space(1);
  auto [bg, fg] = th.inverse();
  Element el = wrapElement(&n);
  Overlay(c, [&] {
    Element box = Box(c)
                      .Absolute()
                      .PassThrough()
                      .Role(RoleTooltip)
                      .MaxWidth(80 * s)
                      .Padding(1.25f * s, 2 * s)
                      .Radius(1.25f * s)
                      .Background(bg)
                      .TextColor(fg)
                      .FontSize(th.Rem(1) - 1)
                      .Shadow(0, 2, 8, 0, Color{0, 0, 0, 0x33})
                      .Margin(0, 0, 1.5f * s, 0)
                      .AttachTo(el, AnchorTop, AnchorBottom);
    box.Children([&] { Text(c, text); });
    if (box.OverlayShortcut(0, platform::Key::Escape)) t.dismissed = n.id;
  });
}

}  // namespace vexo::ui::detail
