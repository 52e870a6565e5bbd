// Least stand-in for the layer that comes later: a commit of boxes, flags and the hit records
// of every element input can reach. It is replaced whole by its own layer; the frame loop
// calls it only through this engine method.
#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

void commitNode(engine& e, node* n, uint32_t inherit) {
  state* st = n->st;
  uint32_t flags = n->flags | (inherit & (flagDisabled | flagInert));
  if (st) {
    st->x = n->x;
    st->y = n->y;
    st->w = n->w;
    st->h = n->h;
    st->flags = flags;
    st->parent = n->parent ? n->parent->id : 0;
    if (!n->hidden && !(flags & (flagPassThrough | flagInert | flagInvisible))) {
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

}  // namespace vexo::ui
