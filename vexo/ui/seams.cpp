// Least stand-ins for the layers that come later: a commit of boxes and flags into the
// states and a press-and-release click router. Each is replaced whole by
// its own layer; the frame loop calls them only through these engine methods.
#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

void commitNode(engine& e, node* n, uint32_t inherit) {
  state* st = n->st;
  uint32_t flags = n->flags | (inherit & flagDisabled);
  if (st) {
    st->x = n->x;
    st->y = n->y;
    st->w = n->w;
    st->h = n->h;
    st->flags = flags;
    st->parent = n->parent ? n->parent->id : 0;
    if ((flags & flagClicks) && !n->hidden &&
        !(flags & (flagPassThrough | flagInert | flagInvisible))) {
      e.hits.push_back({st->self, {n->x, n->y, n->w, n->h}, flags});
    }
  }
  if (n->hidden) return;
  for (node* ch = n->first; ch; ch = ch->next) commitNode(e, ch, flags);
  setInk(n, n->x, n->y, n->w, n->h);
}

}  // namespace

void engine::commit(node* root, float, float) {
  hits.clear();
  if (root) commitNode(*this, root, 0);
}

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
  auto under = [&]() -> state* {
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
      if (it->r.Contains(pointerX, pointerY)) return pool.get(it->st);
    }
    return nullptr;
  };
  switch (ev.Kind) {
    case K::PointerMove: pointerIn = true; break;
    case K::PointerLeave: pointerIn = false; break;
    case K::PointerDown:
      if (state* st = under()) {
        pressed = st->id;
        downs.push_back(st->id);
      }
      break;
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
