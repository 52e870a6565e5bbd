// In-window drags of typed values: a press on a source that moves 4 units starts a drag, the
// accepting element under the pointer is tracked, the container under the pointer scrolls near
// its edges, and the release delivers the value. A source with platform data hands the drag to
// the platform instead. A press lost without a release (the window lost focus) ends the drag
// as cancelled, so a later release drops nothing.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;

namespace detail {

namespace {

// Keeps a drag in one optional record, e.scr.drag, that pointer, key and build code share.
// dragMove creates it, passes it to the host through startDataDrag if the source has platform
// data, and otherwise keeps its target current; dragEnd writes the value into the target's state.
// Targets exist through building: dragOverOf registers the type an element takes, and valueTarget
// relies on that. A native drag is cleared by the host's result callback, not by the release.
bool isSource(const state& st) { return st.dragValue.has_value() || st.source != nullptr; }

// The first value drop target up the chain at (x, y) that accepts the value.
uint64_t valueTarget(engine& e, const std::any& value, float x, float y) {
  std::vector<uint64_t> chain;
  e.appendHitChain(chain, x, y);
  for (uint64_t id : chain) {
    const state* st = e.existing(id);
    if (st != nullptr && (st->flags & flagDropTarget) && !(st->flags & flagDisabled) &&
        st->accepts && st->accepts(value)) {
      return id;
    }
  }
  return 0;
}

float dist2(Point a, float x, float y) { return (a.X - x) * (a.X - x) + (a.Y - y) * (a.Y - y); }

// Moves a press on a plain element to the drag source around it once it has moved 4 units.
state* handPress(engine& e, state* pressed, float x, float y) {
  state* src = e.scr.pressDragger ? e.existing(e.scr.pressDragger) : nullptr;
  if (src == nullptr || e.scr.drag || !isSource(*src)) return nullptr;
  // The press point is stored in the pressed element's own coordinates, so it passes through
  // window coordinates to be restated for the source. With a source at the origin, a press at (10,
  // 10) in a button at (60, 10) becomes (70, 20).
  Point first = toWindowPoint(*pressed, e.in.pressX, e.in.pressY);
  if (dist2(first, x, y) < 16) return nullptr;
  e.scr.pressDragger = 0;
  pressed->pressPending = false;
  e.pressed = src->id;
  src->pressPending = true;
  Point p = src->local(first.X, first.Y);
  e.in.pressX = p.X;
  e.in.pressY = p.Y;
  e.in.drag.start(e.now(), first.X, first.Y);
  return src;
}

// The wrapper serves as the platform's Done and is called directly when the host fails to start
// the drag, so both ways clear the drag and the press. It holds the engine weakly, since a result
// can outlive it; the source's own Done runs even then.
void startDataDrag(engine& e, state& src, float x, float y) {
  transfer::DragOptions opts = src.source->options;
  auto done = std::move(opts.Done);
  std::weak_ptr<engineLife> life = e.life;
  auto wrapper = [life, done](const transfer::Result& r) {
    if (auto l = life.lock()) {
      engine* rt = nullptr;
      {
        std::lock_guard lock(l->mu);
        rt = l->rt;
      }
      if (rt != nullptr) {
        rt->scr.drag.reset();
        if (state* p = rt->pressed ? rt->existing(rt->pressed) : nullptr) p->pressPending = false;
        rt->pressed = 0;
        rt->in.pressButton = -1;
        if (!rt->closed) rt->requestFrame();
      }
    }
    if (done) done(r);
  };
  opts.Done = wrapper;
  float z = e.contentZoom == 0 ? 1 : e.contentZoom;
  transfer::Data data = src.source->data();
  base::Result<> r = e.host->startDataDrag(std::move(data), e.scr.drag->value, std::move(opts),
                                           x * z, y * z);
  if (!r) wrapper(transfer::Result{.Err = r.error()});
}

}  // namespace

// Gives 0 when the pressed element is a source itself or has a pointer use of its own, such as a
// text field. Otherwise the first enabled source after the pressed element in the hit chain is
// taken.
uint64_t findPressDragger(engine& e, const std::vector<uint64_t>& chain, const state& pressed) {
  if (isSource(pressed) || (pressed.flags & (flagTextField | flagPointer | flagDrag |
                                             flagSelectable))) {
    return 0;
  }
  bool passed = false;
  for (uint64_t id : chain) {
    if (id == pressed.id) {
      passed = true;
      continue;
    }
    const state* st = e.existing(id);
    if (passed && st != nullptr && !(st->flags & flagDisabled) && isSource(*st)) return id;
  }
  return 0;
}

void dragMove(engine& e, float x, float y) {
  state* src = e.pressed ? e.existing(e.pressed) : nullptr;
  if (src == nullptr || e.in.pressButton != 0) return;
  if (!isSource(*src)) {
    src = handPress(e, src, x, y);
    if (src == nullptr) return;
  }
  if (!e.scr.drag) {
    Point grab = toWindowPoint(*src, e.in.pressX, e.in.pressY);
    // Distances are compared squared: a move of 3.9 gives 15.21 and waits, a move of 4 gives 16
    // and starts. handPress keeps the window point of the press, so the move that hands it over
    // also starts the drag.
    if (dist2(grab, x, y) < 16) return;
    if (!src->dragValue.has_value() && src->source == nullptr) return;
    e.scr.drag = valueDrag{.src = src->id, .value = src->dragValue, .offX = e.in.pressX,
                           .offY = e.in.pressY};
    if (src->source != nullptr) {
      e.scr.drag->native = true;
      startDataDrag(e, *src, x, y);
      return;
    }
  }
  valueDrag& d = *e.scr.drag;
  if (d.native || d.canceled) return;
  d.over = valueTarget(e, d.value, x, y);
  e.requestFrame();
}

// Returns true for a cancelled or native drag too, though neither delivers here. The target is
// looked up again at the release point, as d.over dates from the last move or scroll.
bool dragEnd(engine& e) {
  if (!e.scr.drag) return false;
  if (e.scr.drag->native) return true;
  valueDrag d = std::move(*e.scr.drag);
  e.scr.drag.reset();
  if (!d.canceled) {
    if (uint64_t t = valueTarget(e, d.value, e.pointerX, e.pointerY)) {
      state* st = e.existing(t);
      st->droppedValue = std::move(d.value);
      st->hasDropped = true;
      st->dropAt = st->local(e.pointerX, e.pointerY);
    }
  }
  e.requestFrame();
  return true;
}

// A cancelled in-window drag stays recorded until the release; if it were removed here, the next
// move could start a new drag from the same press.
bool dragCancel(engine& e) {
  if (!e.scr.drag || e.scr.drag->canceled) return false;
  if (e.scr.drag->native) {
    e.host->cancelDataDrag();
    return true;
  }
  e.scr.drag->canceled = true;
  e.scr.drag->over = 0;
  e.requestFrame();
  return true;
}

void dragLost(engine& e) {
  if (!e.scr.drag || e.scr.drag->native) return;
  e.scr.drag.reset();
  e.requestFrame();
}

void dragScroll(engine& e) {
  bool running = e.scr.drag && !e.scr.drag->canceled && !e.scr.drag->native;
  if (!running && e.dropOver == 0 && !e.scr.incoming) return;
  std::vector<uint64_t> chain;
  e.appendHitChain(chain, e.pointerX, e.pointerY);
  for (uint64_t id : chain) {
    state* st = e.existing(id);
    if (st == nullptr || !(st->flags & flagScrollY)) continue;
    auto p = toLocalPoint(*st, e.pointerX, e.pointerY);
    if (!p) return;
    float y = p->Y, h = st->h, step = 0;
    // The step grows towards the edge: 28 units away gives 2, 4 units away gives 14. Where both
    // zones overlap in a low box, the top edge wins.
    if (y < 32) step = -(32 - y) * 0.5f;
    else if (h - y < 32) step = 0.5f * (32 - (h - y));
    if (step != 0 && scrollBy(e, *st, 0, step)) {
      e.animating = true;
      // The content has moved under a resting pointer, so another element may now be the target.
      if (running) e.scr.drag->over = valueTarget(e, e.scr.drag->value, e.pointerX, e.pointerY);
    }
    return;
  }
}

// Refreshes the carried value from each build of the source, so a drop delivers what the source
// last offered.
void dragBuilt(engine& e, node* n) {
  if (!e.scr.drag || e.scr.drag->src != n->id) return;
  e.scr.drag->elem = n;
  if (!e.scr.drag->native && n->st) e.scr.drag->value = n->st->dragValue;
}

}  // namespace detail

bool Element::Dragging() const {
  node* n = resolve();
  if (n == nullptr || n->c->rt->closed) return false;
  const auto& d = n->c->rt->scr.drag;
  return d && d->src == n->id && !d->canceled;
}

std::optional<std::any> Element::dragOverOf(std::type_index type) const {
  node* n = resolve();
  if (n == nullptr || n->st == nullptr) return std::nullopt;
  // Asking for a type is what makes the element a target. The match is exact, with no conversion
  // between types.
  n->flags |= flagDropTarget;
  n->st->accepts = [type](const std::any& v) { return std::type_index(v.type()) == type; };
  const scrollCore& sc = n->c->rt->scr;
  if (sc.incoming && sc.dataOver == n->id) {  // a platform drag over this target
    if (std::type_index(sc.incoming->Local.type()) != type) return std::nullopt;
    return sc.incoming->Local;
  }
  const auto& d = sc.drag;
  if (!d || d->canceled || d->native || d->over != n->id ||
      std::type_index(d->value.type()) != type) {
    return std::nullopt;
  }
  return d->value;
}

}  // namespace vexo::ui
