// In-window drags of typed values: a press on a source that moves 4 units starts a drag, the
// accepting element under the pointer is tracked, the container under the pointer scrolls near
// its edges, and the release delivers the value. A source with platform data hands the drag to
// the platform instead. A press lost without a release (the window lost focus) ends the drag
// as cancelled, so a later release drops nothing.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "vexo/base/format.h"
#include "vexo/base/log.h"
#include "vexo/internal/image/image.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/transform_seams.h"

namespace vexo::ui {

using namespace detail;

namespace detail {

namespace {

// Tested again at the press, on moves and at the hand-off, so a source that loses its declaration
// in a later build can no longer start a drag.
bool isSource(const state& st) {
  return st.dragDrop->dragValue.has_value() || st.dragDrop->dragFn || st.source != nullptr;
}

// The first value drop target up the chain at (x, y) that accepts the value.
uint64_t valueTarget(engine& e, const std::any& value, float x, float y) {
  std::vector<uint64_t> chain;
  e.appendHitChain(chain, x, y);
  for (uint64_t id : chain) {
    const state* st = e.existing(id);
    // A disabled target or one that refuses the type is passed over, not a stop: an outer target
    // may still take the value.
    if (st != nullptr && (st->flags & flagDropTarget) && !(st->flags & flagDisabled) &&
        st->dragDrop->accepts && st->dragDrop->accepts(value)) {
      return id;
    }
  }
  return 0;
}

// Squared distance, so callers compare with 16 for 4 units and need no root: from x 10, a move to
// 13.9 gives 15.21 and waits, a move to 14 gives 16 and starts.
float dist2(Point a, float x, float y) { return (a.X - x) * (a.X - x) + (a.Y - y) * (a.Y - y); }

// Moves a press on a plain element to the drag source around it once it has moved 4 units.
state* handPress(engine& e, state* pressed, float x, float y) {
  state* src = e.scr.pressDragger ? e.existing(e.scr.pressDragger) : nullptr;
  if (src == nullptr || e.scr.drag || !isSource(*src)) return nullptr;
  // pressX and pressY are local to the pressed element, so they must become window units before
  // e.pressed changes hands.
  Point first = toWindowPoint(*pressed, e.in.pressX, e.in.pressY);
  if (dist2(first, x, y) < 16) return nullptr;
  e.scr.pressDragger = 0;
  pressed->pressPending = false;
  e.pressed = src->id;
  src->pressPending = true;
  // The same window point in the source's own units: a button at (60, 10) pressed at its (10, 10)
  // becomes (70, 20) in a card at the origin. dragMove measures from there again, so the distance
  // already covered still counts and the drag starts in the same move.
  Point p = src->local(first.X, first.Y);
  e.in.pressX = p.X;
  e.in.pressY = p.Y;
  e.in.drag.start(e.now(), first.X, first.Y);
  return src;
}

// Expects e.scr.drag to be set with native already true. The drag's end comes back through the
// wrapper below, whether the platform reports it or the start fails.
void startDataDrag(engine& e, state& src, float x, float y) {
  transfer::DragOptions opts = src.source->options;
  if (opts.Preview.empty()) {
    // A preview that cannot be made or encoded leaves the option empty, and the drag starts
    // without it.
    if (auto pv = dataPreview(e, src)) {
      if (auto png = image::EncodePNG(pv->first)) {
        opts.Preview = std::move(*png);
        opts.Hotspot = pv->second;
      }
    }
  }
  auto done = std::move(opts.Done);
  // The result may arrive after the engine is gone. The weak pointer then skips the engine's
  // state, and the source's own callback still runs.
  std::weak_ptr<engineLife> life = e.life;
  auto wrapper = [life, done](const transfer::Result& r) {
    if (auto l = life.lock()) {
      engine* rt = nullptr;
      {
        std::lock_guard lock(l->mu);
        rt = l->rt;
      }
      if (rt != nullptr) {
        // The press ends with the drag: with no pressed element and no button, dragMove ignores
        // moves until a new press.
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
  // A zoom of 0 counts as 1. The host gets zoomed units: at zoom 2 a pointer at (30, 30) is passed
  // as (60, 60).
  float z = e.contentZoom == 0 ? 1 : e.contentZoom;
  transfer::Data data = src.source->data();
  base::Result<> r = e.host->startDataDrag(std::move(data), e.scr.drag->value, std::move(opts),
                                           x * z, y * z);
  // A failed start takes the same way out. Without it the native drag would stay set, and dragEnd
  // would go on claiming releases.
  if (!r) wrapper(transfer::Result{.Err = r.error()});
}

}  // namespace

// Renders the whole scene and copies out the source's visible box, one pixel per zoomed unit, with
// the press point as hotspot. A box of 2000 by 100 at zoom 1 gives 512 by 100: it is cut, not
// scaled down.
std::optional<std::pair<image::RGBA, transfer::Point>> dataPreview(engine& e, const state& src) {
  float z = e.contentZoom == 0 ? 1 : e.contentZoom;
  float s = e.size().Scale;
  float fw = src.vw * z, fh = src.vh * z;
  // The negated comparison also turns away NaN, and infinities must go before the casts to
  // integers.
  if (!(fw >= 1 && fh >= 1) || !std::isfinite(fw) || !std::isfinite(fh)) return std::nullopt;
  auto w = std::min<int64_t>(int64_t(fw), 512), h = std::min<int64_t>(int64_t(fh), 512);
  raster::Image frame;
  frame.Resize(e.scene->Width, e.scene->Height);
  raster::Render(frame, *e.scene);
  image::RGBA out{w, h, std::vector<uint8_t>(size_t(w * h * 4)), true};
  for (int64_t i = 0; i < h; ++i) {
    for (int64_t j = 0; j < w; ++j) {
      // Nearest sampling from image pixel to frame pixel: with zoom 1, scale 2 and vx 100, column
      // 5 reads frame column 210. Pixels that fall outside the frame stay transparent.
      float sx = (float(j) / z + src.vx) * s, sy = (float(i) / z + src.vy) * s;
      if (!(sx >= 0 && sy >= 0 && sx < float(frame.W) && sy < float(frame.H))) continue;
      const uint8_t* p = &frame.Pix[size_t(int64_t(sy) * frame.Stride + int64_t(sx) * 4)];
      uint8_t* q = &out.Pix[size_t((i * w + j) * 4)];
      // The frame stores blue first and the image red first, so the two swap.
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
    }
  }
  Point press = toWindowPoint(src, e.in.pressX, e.in.pressY);
  // Keeps the hotspot inside the image: negative or NaN gives 0, and 500 in a height of 100 gives
  // 99. The cap at 1e9 keeps the cast in range.
  auto clampTo = [](float v, int64_t most) {
    if (!(v > 0)) return int64_t(0);
    return std::min(int64_t(std::min(v, 1e9f)), most - 1);
  };
  transfer::Point hot{clampTo((press.X - src.vx) * z, w), clampTo((press.Y - src.vy) * z, h)};
  return std::pair{std::move(out), hot};
}

uint64_t findPressDragger(engine& e, const std::vector<uint64_t>& chain, const state& pressed) {
  if (isSource(pressed) || (pressed.flags & (flagTextField | flagPointer | flagDrag |
                                             flagSelectable))) {
    return 0;
  }
  // The chain runs from the innermost element outwards, so ids before the pressed one are not
  // around it. If the pressed element is not in the chain, the answer is 0.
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
    if (dist2(grab, x, y) < 16) return;
    const dragDropRec& dd = *src->dragDrop;
    // A producer wins over a fixed value and runs when the threshold is crossed, not at the press.
    // One that yields nothing, with no platform data either, is asked again on the next move.
    std::any payload = dd.dragFn ? dd.dragFn() : dd.dragValue;
    // A producer that yields nothing starts no drag: the press goes on as a plain press.
    if (!payload.has_value() && src->source == nullptr) return;
    e.scr.drag = valueDrag{.src = src->id, .value = std::move(payload), .offX = e.in.pressX,
                           .offY = e.in.pressY};
    e.scr.drag->count = dd.dragCount;
    if (src->source != nullptr) {
      e.scr.drag->native = true;
      // A failed start resets e.scr.drag inside this call, so nothing after it may touch the drag.
      startDataDrag(e, *src, x, y);
      return;
    }
  }
  valueDrag& d = *e.scr.drag;
  // A cancelled drag stays recorded until the release but no longer looks for targets.
  if (d.native || d.canceled) return;
  d.over = valueTarget(e, d.value, x, y);
  e.requestFrame();
}

// True means the release belonged to a drag, even one that was cancelled, found no target or was
// turned away by dropsFull. A native drag is left for its result callback to end.
bool dragEnd(engine& e) {
  if (!e.scr.drag) return false;
  if (e.scr.drag->native) return true;
  valueDrag d = std::move(*e.scr.drag);
  e.scr.drag.reset();
  if (!d.canceled && !dropsFull(e)) {
    // Looked up afresh instead of using d.over, because a build since the last move may have moved
    // the target or removed its declaration.
    if (uint64_t t = valueTarget(e, d.value, e.pointerX, e.pointerY)) {
      state* st = e.existing(t);
      // Copied here because the landing takes the value by move below; the element and the landing
      // each need their own.
      st->dragDrop.edit().droppedValue = d.value;
      st->hasDropped = true;
      st->dragDrop.edit().dropAt = st->local(e.pointerX, e.pointerY);
      landing& l = land(e);
      l.src = d.src;
      l.over = t;
      l.value = std::move(d.value);
    }
  }
  e.requestFrame();
  return true;
}

// Marks the drag instead of removing it, so that the coming release is still claimed by dragEnd
// and drops nothing. A second cancel returns false.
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

// No release will follow, so the record goes at once. A native drag belongs to the platform and
// outlives the window's press.
void dragLost(engine& e) {
  if (!e.scr.drag || e.scr.drag->native) return;
  e.scr.drag.reset();
  e.requestFrame();
}

void dragScroll(engine& e) {
  bool running = e.scr.drag && !e.scr.drag->canceled && !e.scr.drag->native;
  // Files that have just landed on the target no longer count as hovering over it.
  bool filesOver = e.dropOver != 0 && !(e.scr.landed && e.scr.landed->fileOver == e.dropOver);
  if (!running && !filesOver && !e.scr.incoming) return;
  std::vector<uint64_t> chain;
  e.appendHitChain(chain, e.pointerX, e.pointerY);
  for (uint64_t id : chain) {
    state* st = e.existing(id);
    if (st == nullptr || !(st->flags & flagScrollY)) continue;
    auto p = toLocalPoint(*st, e.pointerX, e.pointerY);
    if (!p) return;
    float y = p->Y, h = st->h, step = 0;
    // The step grows towards the edge: 4 units from the bottom gives 0.5 x (32 - 4) = 14, at the
    // edge itself 16. In a box under 64 high the zones overlap and the top one wins.
    if (y < 32) step = -(32 - y) * 0.5f;
    else if (h - y < 32) step = 0.5f * (32 - (h - y));
    if (step != 0 && scrollBy(e, *st, 0, step)) {
      // Keeps frames coming while the pointer rests near the edge, until scrollBy reports no
      // movement.
      e.animating = true;
      // The content moved under a still pointer, so another target may be there now.
      if (running) e.scr.drag->over = valueTarget(e, e.scr.drag->value, e.pointerX, e.pointerY);
    }
    // The innermost scroller alone is tried; one at its end does not pass the scroll to an outer
    // one.
    return;
  }
}

// Drops within one frame share a record; a record from an earlier frame is replaced by an empty
// one.
landing& land(engine& e) {
  if (!e.scr.landed || e.scr.landed->frame != e.frame) e.scr.landed = landing{.frame = e.frame};
  return *e.scr.landed;
}

// The landing outlives the release so that the views can still see the drag in the frame that
// delivers the drop. The first call after the frame number has moved on clears it.
void endLanding(engine& e) {
  if (!e.scr.landed || e.frame == e.scr.landed->frame) return;
  // A newer file drag over another element keeps its own dropOver.
  if (e.scr.landed->fileOver != 0 && e.dropOver == e.scr.landed->fileOver) e.dropOver = 0;
  e.scr.landed.reset();
  e.host->requestFrame();  // the drag's end shows in the next frame
}

bool holdsDrop(const state& st) {
  return st.hasDropped || st.dataDropped || !st.dragDrop->droppedFiles.empty();
}

// Counts unread drops on elements missing from the current frame. Those built in it are left out,
// as they can read theirs.
bool dropsFull(const engine& e) {
  size_t waiting = 0;
  for (const auto& [id, st] : e.states) {
    if (st->seen != e.frame && holdsDrop(*st)) ++waiting;
  }
  return waiting >= maxWaitingDrops;
}

void dropLost(engine& e, state& st) {
  std::string msg = fmt::format(
      "ui: a drop on element {:#x} is let go unread: the element was not built for {} frames",
      st.id, dropWaitFrames);
  const std::vector<std::string>& files = st.dragDrop->droppedFiles;
  if (!files.empty()) msg += fmt::format(" ({} files)", files.size());
  base::LogLine(msg);
  // Holds the list at 50 warnings by letting the oldest go.
  if (e.warnings.size() == 50) e.warnings.pop_front();
  e.warnings.push_back(std::move(msg));
  // With the flags and files cleared, holdsDrop turns false and the state no longer counts as
  // waiting.
  st.hasDropped = st.dataDropped = false;
  if (dragDropRec* d = st.dragDrop.mut()) {
    d->droppedFiles.clear();
    d->droppedValue.reset();
    d->droppedData = {};
  }
}

// Ties a running drag to the source's node in this build, which paintDrag needs. A fixed value is
// refreshed too, so the drop delivers the latest one; a native drag keeps the value it started
// with.
void dragBuilt(engine& e, node* n) {
  if (!e.scr.drag || e.scr.drag->src != n->id) return;
  e.scr.drag->elem = n;
  if (!e.scr.drag->native && n->st && n->st->dragDrop->dragValue.has_value()) {
    e.scr.drag->value = n->st->dragDrop->dragValue;
    e.scr.drag->count = n->st->dragDrop->dragCount;
  }
}

namespace {

// Saves the transforms parent first. restoreWorlds reads them back in the same order, so the
// subtree must not change in between.
void shiftWorlds(node* n, const scene::Affine& by, std::vector<scene::Affine>& saved) {
  saved.push_back(n->world);
  n->world = by.Mul(n->world);
  for (node* ch = n->first; ch; ch = ch->next) shiftWorlds(ch, by, saved);
}

void restoreWorlds(node* n, const std::vector<scene::Affine>& saved, size_t& i) {
  n->world = saved[i++];
  for (node* ch = n->first; ch; ch = ch->next) restoreWorlds(ch, saved, i);
}

// The count of dragged things beside the pointer, above 1.
void paintBadge(engine& e, Painter& p, int64_t count) {
  const Theme& th = p.Theme();
  text::Params tp;
  tp.Text = fmt::format("{}", count);
  tp.Style.Size = (th.FontSize > 0 ? th.FontSize : 14) - 2;
  tp.Style.Weight = 600;
  std::shared_ptr<const text::Layout> l = e.text->Layout(tp);
  if (!l) return;
  float tw = l->Width, th2 = l->Height;
  // At least as wide as high, so a single digit sits in a round badge.
  float h = th2 + 4, w = std::max(tw + 10, th2 + 4);
  // The bottom edge lands 10 above the pointer: y + h = pointerY - th2 - 14 + th2 + 4.
  float x = e.pointerX + 10, y = e.pointerY - th2 - 14;
  p.transform = {};
  p.Fill({x, y, w, h}, th.Accent, h / 2);
  p.textLayout(l.get(), x + (w - tw) / 2, y + 2, th.AccentText, textStyle{});
}

}  // namespace

// Paints the source's own nodes a second time, shifted to the pointer, then puts back everything
// it changed on the nodes and the painter.
void paintDrag(engine& e, float w, float h) {
  if (!e.scr.drag) return;
  valueDrag& d = *e.scr.drag;
  node* n = d.elem;
  // A source left out of the current build has no node of this epoch, so no copy is drawn.
  if (d.canceled || d.native || n == nullptr || n->c != &e.c || n->epoch != e.epoch) return;
  auto [gx, gy] = n->world.Set ? n->world.Point(n->x + d.offX, n->y + d.offY)
                               : std::pair{n->x + d.offX, n->y + d.offY};
  // Keeps the grab point under the pointer: grabbed at (10, 10) with the pointer at (150, 210), a
  // source at the origin shifts by (140, 200).
  scene::Affine by = scene::Translation(e.pointerX - gx, e.pointerY - gy);
  std::vector<scene::Affine> saved;
  shiftWorlds(n, by, saved);

  Painter& p = e.painter;
  float opacity = p.opacity;
  Rect clip = p.clip;
  Theme* theme = p.theme;
  scene::Affine transform = p.transform;
  bool cull = p.cull, ownOpacity = n->opacitySet;
  // Painting starts in the middle of the tree, so the nearest theme around the source has to be
  // found by hand.
  p.theme = nullptr;
  for (node* a = n; a != nullptr; a = a->parent) {
    if (a->behave->themed) {
      p.theme = a->behave->themed;
      break;
    }
  }
  // The copy shows at full strength even when the source dims itself while dragged.
  p.opacity = 0.75f;
  // Opens the clip to the full area, or a clip left in the painter could cut the copy.
  p.clip = {0, 0, w, h};
  p.cull = false;
  n->opacitySet = false;
  p.element(n);
  p.opacity = 1;
  if (d.count) {
    int64_t k = d.count(d.value);
    if (k > 1) paintBadge(e, p, k);
  }
  n->opacitySet = ownOpacity;
  p.opacity = opacity;
  p.clip = clip;
  p.theme = theme;
  p.transform = transform;
  p.cull = cull;
  size_t i = 0;
  // Without this the source would stay at the copy's place.
  restoreWorlds(n, saved, i);
}

}  // namespace detail

Element Element::DragFrom(std::function<std::any()> producer) const {
  node* n = resolve();
  if (n == nullptr || n->st == nullptr || n->c->rt->closed) return withNode(*this, [](node&) {});
  n->flags |= flagDrag | flagHover;
  n->st->dragDrop.edit().dragFn = std::move(producer);
  dragBuilt(*n->c->rt, n);
  return wrapElement(n);
}

Element Element::dragCounted(std::any value, std::function<int64_t(const std::any&)> count) const {
  Element el = Drag(std::move(value));
  node* n = el.resolve();
  if (n == nullptr || n->st == nullptr) return el;
  n->st->dragDrop.edit().dragCount = std::move(count);
  engine& e = *n->c->rt;
  // The count is stored after Drag has run, so a drag already under way is handed it here.
  if (e.scr.drag && e.scr.drag->src == n->id && !e.scr.drag->native) {
    e.scr.drag->count = n->st->dragDrop->dragCount;
  }
  return el;
}

bool Element::Dragging() const {
  node* n = resolve();
  if (n == nullptr || n->c->rt->closed) return false;
  const scrollCore& sc = n->c->rt->scr;
  const auto& d = sc.drag;
  // A landing still counts as dragging, so a target that the view builds only during a drag exists
  // in the frame that delivers its drop.
  if ((d && d->src == n->id && !d->canceled) || (sc.landed && sc.landed->src == n->id)) {
    return true;
  }
  // A Draggable element pressed with the primary button that moved beyond the threshold.
  const engine& e = *n->c->rt;
  return e.pressed == n->id && e.in.pressButton == 0 && inputEnabled(n) && draggedFar(e, *n->st);
}

// Asking also declares: the call makes the element a drop target for this type. The value comes
// from a platform drag first, then a landing, then the running drag.
std::optional<std::any> Element::dragOverOf(std::type_index type) const {
  node* n = resolve();
  if (n == nullptr || n->st == nullptr) return std::nullopt;
  n->flags |= flagDropTarget;
  // The match is on the exact type, so a struct wrapping an int is refused by an int target.
  n->st->dragDrop.edit().accepts = [type](const std::any& v) {
    return std::type_index(v.type()) == type;
  };
  const scrollCore& sc = n->c->rt->scr;
  if (sc.incoming && sc.dataOver == n->id) {  // a platform drag over this target
    if (std::type_index(sc.incoming->Local.type()) != type) return std::nullopt;
    return sc.incoming->Local;
  }
  if (sc.landed && sc.landed->over == n->id) {  // the frame that delivers a drop
    if (std::type_index(sc.landed->value.type()) != type) return std::nullopt;
    return sc.landed->value;
  }
  const auto& d = sc.drag;
  if (!d || d->canceled || d->native || d->over != n->id ||
      std::type_index(d->value.type()) != type) {
    return std::nullopt;
  }
  return d->value;
}

}  // namespace vexo::ui
