// Layout transitions: after the box layout, every element that declared a transition is
// compared with the box it had last frame and shown on its way there instead, and background
// and border colours cross-fade while the element is painted.
#include <algorithm>
#include <cmath>

#include "vexo/internal/scene/fold.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/layout/internal.h"

namespace vexo::ui {

using namespace detail;
using namespace std::chrono_literals;

// ---- records ----

void detail::headFor(channel& ch, double to, const Animation& a, Time now) {
  // Bringing the channel up to now makes the comparison use its present state, and a queued goal
  // counts before the current one. A channel already bound for the same value, or resting on it,
  // is left alone, so repeated calls do not restart a running motion.
  ch.advance(now);
  double goal = ch.pending ? ch.pendingTo : ch.target;
  if (to == goal && (ch.active() || ch.value == to)) return;
  ch.headFor(to, a, now);
}

Animation detail::transitionAnimation(const ElementTransition& t) {
  // An explicit animation wins over Duration and Ease; a zero or negative duration falls back to
  // 200ms.
  if (t.Animation) return *t.Animation;
  return tween(t.Duration > 0ns ? t.Duration : 200ms, t.Ease);
}

void transitionRec::rest(const tbox& b, Time now) {
  for (int i = 0; i < 7; i++) ch[size_t(i)] = channel::resting(b.v[size_t(i)], now);
  moving = 0;
  collapse = 0;
}

// Groups outside the mask keep their course. Bits are added to moving here and cleared by sample
// once a group has ended, so a mask of 0 changes nothing.
void transitionRec::head(uint8_t mask, const tbox& b, Time now) {
  for (int i = 0; i < 7; i++) {
    if (groupOf(i) & mask) headFor(ch[size_t(i)], b.v[size_t(i)], anim, now);
  }
  moving |= mask;
}

tbox transitionRec::sample(const tbox& b, Time now) {
  // Assumes all groups have finished until an active channel proves otherwise, so x stays under
  // animation until y is done too. Groups at rest are pinned to the layout box, and once nothing
  // moves that box is returned exactly.
  uint8_t finished = groupAll;
  for (int i = 0; i < 7; i++) {
    channel& c = ch[size_t(i)];
    if (moving & groupOf(i)) {
      c.advance(now);
      if (c.active()) finished &= uint8_t(~groupOf(i));
    } else {
      c = channel::resting(b.v[size_t(i)], now);
    }
  }
  moving &= uint8_t(~finished);
  if (moving == 0) {
    collapse = 0;
    return b;
  }
  tbox out;
  for (int i = 0; i < 7; i++) out.v[size_t(i)] = float(ch[size_t(i)].value);
  return out;
}

// Carries a layout shift over to running motion in groups the transition does not animate, such as
// that of an enter. If x is at 30 on its way to 50 and the layout moves from 50 to 60, it goes on
// from 40 to 60. The target must still hold the previous layout box.
void transitionRec::follow(uint8_t properties, const tbox& b) {
  for (int i = 0; i < 4; i++) {
    uint8_t g = groupOf(i);
    if ((properties & g) || !(moving & g)) continue;
    float d = b.v[size_t(i)] - target.v[size_t(i)];
    if (d == 0) continue;
    channel& c = ch[size_t(i)];
    // When the layout width grows from 100 to 150, a running width of 40 becomes 60. A previous
    // size of zero has no ratio, so the difference is added instead.
    if (i >= 2 && target.v[size_t(i)] > 0) {
      // A running size keeps its proportion to the layout it is attached to.
      double f = double(b.v[size_t(i)]) / target.v[size_t(i)];
      c.value *= f, c.velocity *= f, c.target *= f, c.from *= f, c.pendingTo *= f;
    } else {
      c.value += d, c.target += d, c.from += d, c.pendingTo += d;
    }
  }
}

// Derives the far end of an enter or exit from a box. Clamping would let a NaN opacity through,
// hence the separate test. Reduced motion changes just the opacity. A scale of 0 counts as unset;
// axis 1 collapses the width, 2 the height and 0 neither.
tbox detail::moved(const tbox& b, const Motion& m, uint8_t axis, bool rm) {
  tbox o = b;
  o.v[4] = std::isnan(m.Opacity) ? 0 : std::clamp(m.Opacity, 0.0f, 1.0f);
  if (rm) return o;
  o.v[0] += m.X;
  o.v[1] += m.Y;
  if (m.Scale != 0) o.v[5] = m.Scale;
  o.v[6] = m.Rotate;
  if (axis == 1) o.v[2] = 0;
  if (axis == 2) o.v[3] = 0;
  return o;
}

namespace {

// Under reduced motion an enter or a new exit runs just when this holds; a collapse is ruled out
// even if it also fades.
bool fades(const Motion& m) { return m.Opacity < 1 && !m.Collapse; }

uint8_t properties(const ElementTransition& t) {
  uint8_t p = uint8_t((t.Position ? 1 : 0) | (t.Size ? 2 : 0) | (t.Colors ? 4 : 0));
  // With no property chosen, all three are animated.
  return p ? p : 7;
}

// The axis a child's extent collapses along: its parent's main axis.
uint8_t collapseAxis(const node* parent) {
  return parent && parent->ls().row && !parent->ls().grid ? 1 : 2;
}

bool hiddenUp(const node* n) {
  for (; n; n = n->parent) {
    if (n->hidden) return true;
  }
  return false;
}

bool finiteBox(const tbox& b) {
  for (float v : b.v) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Writes the sampled box into the node, with negative sizes and opacities cut to zero. The opacity
// multiplies the element's own, so 0.5 shown at 0.4 becomes 0.2, and the scale and turn are
// applied after the element's own transform.
void apply(engine& e, node* n, const transitionRec& r, const tbox& b) {
  float w = b.v[2], h = b.v[3];
  if (w != n->w || h != n->h) {
    w = std::max(w, 0.0f), h = std::max(h, 0.0f);
    if (r.collapse) {
      // The content keeps its final layout and is cut.
      n->w = w, n->h = h;
      n->flags |= flagClipX | flagClipY;
    } else {
      layouter{e}.layoutBox(n, w, h);
    }
  }
  n->x = b.v[0];
  n->y = b.v[1];
  if (b.v[4] < 1) {
    n->opacity = (n->opacitySet ? n->opacity : 1) * std::max(b.v[4], 0.0f);
    n->opacitySet = true;
  }
  if (b.turns()) {
    Transform& t = n->more.edit().transform;
    t = t.Then(Scaling(b.v[5], b.v[5]).Then(Rotation(b.v[6])));
  }
}

bool stillMoving(const channel& c) { return c.active(); }

void dropGhost(transitionRec& r) {
  r.ghost = nullptr;
  r.ghostNodes.clear();
}

// A detached, passive copy of a departed element and its subtree, positioned relative to its
// parent so that it can be placed under the former parent frame after frame.
node* ghostOf(transitionRec& r, const node* n, float px, float py) {
  // The record owns the copies through ghostNodes. The copied links and state pointer refer to the
  // old tree, so they are cleared, and add links the copies to one another.
  node* g = r.ghostNodes.emplace_back(std::make_unique<node>(*n)).get();
  g->parent = g->first = g->last = g->next = nullptr;
  g->nchild = 0;
  g->st = nullptr;
  g->c = nullptr;
  g->attach = 0;
  g->lay = 0;
  // Points into a pass the arena will recycle; a ghost outlives it.
  if (behaviourRec* b = g->behave.mut()) {
    b->themed = nullptr;
    b->popover = b->am.nameFrom = b->followX = nullptr;
  }
  if (paintRec* p = g->paint.mut()) p->paintFn = p->paintAfterFn = nullptr;
  if (extraRec* x = g->more.mut()) {
    x->focusTo = nullptr;
    x->objectFn = nullptr;
    x->copyData = nullptr;
  }
  if (accessRec* a = g->acc.mut()) {
    a->activeDescendant = nullptr;
    a->accFill = nullptr;
  }
  if (nodeMotion* m = g->mo.mut()) {
    m->poseSet = false;
    m->poseM = {};
    m->poseFade = 0;
    m->contentSet = false;
    m->ghosts = false;
  }
  g->flags = (g->flags & ~(flagScrollX | flagScrollY | flagFocusable | flagTextField | flagModal |
                           flagPage | flagClicks | flagDrag | flagDropTarget | flagFileDrop)) |
             flagInert;
  // A parent at 100 and an element at 120 give a ghost at 20. Children are taken relative to n in
  // the same way, so the copy can be placed as a whole.
  g->x = n->x - px;
  g->y = n->y - py;
  for (const node* ch = n->first; ch; ch = ch->next) {
    if (ch->mo->leaving) continue;
    g->add(ghostOf(r, ch, n->x, n->y));
  }
  return g;
}

}  // namespace

// Elements that stopped declaring their transition: those with an exit leave through a ghost
// under their former parent, painted beneath the live children.
void detail::animateExits(engine& e, node* root, Time now, bool rm, bool instant) {
  transitions& tr = e.trans;
  uint64_t frame = e.frame;
  bool mapped = false;
  tr.going.clear();
  for (auto it = tr.recs.begin(); it != tr.recs.end();) {
    transitionRec& r = *it->second;
    if (r.built == frame) {
      ++it;
      continue;
    }
    bool keep = true;
    // A new exit needs an element that was laid out in the previous frame and whose old node is
    // known. A ghost already running skips these tests, so an instant frame does not end it.
    if (!r.ghost && (!r.t.Exit || (rm && !fades(*r.t.Exit)) || instant || r.laid + 1 != frame ||
                     r.elem == nullptr)) {
      keep = false;
    }
    node* parent = nullptr;
    if (keep) {
      // The id map is built once, on demand, and before any ghost is attached below, so a frame
      // without exits does not walk the tree.
      if (!mapped) {
        tr.byID.clear();
        auto walk = [&](auto& self, node* n) -> void {
          tr.byID[n->id] = n;
          for (node* ch = n->first; ch; ch = ch->next) self(self, ch);
        };
        if (root) walk(walk, root);
        mapped = true;
      }
      auto p = tr.byID.find(r.parent);
      if (p == tr.byID.end() || p->second->mo->leaving) keep = false;
      else parent = p->second;
    }
    if (!keep) {
      it = tr.recs.erase(it);
      continue;
    }
    if (!r.ghost) {
      // The element's node of the last frame is intact: this frame built into the other pool.
      const node* old = r.elem;
      r.ghost = ghostOf(r, old, old->parent ? old->parent->x : 0, old->parent ? old->parent->y : 0);
      r.elem = nullptr;
      r.ghost->mo.edit().leaving = (old->flags & flagAbsolute) ? 2 : 1;
      r.ghost->flags |= flagAbsolute;
      // The old node's opacity already includes the transition's factor, which is divided out: 0.2
      // shown at 0.4 gives back 0.5. The floor of 0.001 avoids a division by zero.
      r.opacity = old->opacitySet ? old->opacity / std::max(r.shown.v[4], 0.001f) : 1;
      r.turn = old->more->transform.flat();
      r.gone = r.shown;
      r.exitAxis = rm || !r.t.Exit->Collapse ? 0 : collapseAxis(parent);
      r.collapse = r.exitAxis;
      r.head(groupAll, moved(r.gone, *r.t.Exit, r.exitAxis, rm), now);
      r.index = 0;
      if (old->parent) {
        for (const node* s = old->parent->first; s && s != old; s = s->next) r.index++;
      }
    }
    tr.going.push_back({it->first, &r, parent});
    ++it;
  }
  // Earlier siblings first, so that ghosts keep their order.
  for (size_t i = 1; i < tr.going.size(); i++) {
    for (size_t j = i; j > 0; j--) {
      const auto &a = tr.going[j - 1], &b = tr.going[j];
      if (a.r->index < b.r->index || (a.r->index == b.r->index && a.id < b.id)) break;
      std::swap(tr.going[j - 1], tr.going[j]);
    }
  }
  for (const transitions::exit& x : tr.going) {
    transitionRec& r = *x.r;
    tbox shown = r.sample(moved(r.gone, *r.t.Exit, r.exitAxis, rm), now);
    if (!r.moving) {
      // The loop runs over going, not over the records, so erasing here does not disturb it. The
      // ghost's nodes are freed with the record.
      tr.recs.erase(x.id);
      continue;
    }
    node* g = r.ghost;
    g->next = nullptr;
    x.parent->add(g);
    x.parent->mo.edit().ghosts = true;
    g->w = r.gone.v[2], g->h = r.gone.v[3];
    if (shown.v[2] != g->w || shown.v[3] != g->h) {
      g->w = std::max(shown.v[2], 0.0f), g->h = std::max(shown.v[3], 0.0f);
      g->flags |= flagClipX | flagClipY;
    }
    g->x = shown.v[0], g->y = shown.v[1];
    g->opacity = r.opacity * std::max(shown.v[4], 0.0f);
    g->opacitySet = true;
    scene::Affine m = r.turn;
    if (shown.turns()) {
      m = scene::Rotation(shown.v[6]).Mul(scene::Scaling(shown.v[5], shown.v[5])).Mul(m);
    }
    g->more.edit().transform = Transform(m);
    r.shown = shown;
    e.animating = true;
  }
  tr.going.clear();
}

// ---- the layout step ----

void detail::animateLayout(engine& e, node* root, float w, float h) {
  transitions& tr = e.trans;
  // A changed viewport size makes the frame instant, so resizing puts elements straight into their
  // new boxes.
  bool instant = w != tr.laidW || h != tr.laidH ||
                 (e.instantFrame != 0 && e.instantFrame == e.frame);
  tr.laidW = w, tr.laidH = h;
  tr.exitsBuilt = false;
  // Transition also clears a list of another epoch, but in a pass that declares nothing this line
  // has to do it, because the uses hold raw node pointers.
  if (tr.usesEpoch != e.epoch) tr.uses.clear();
  if (tr.uses.empty() && tr.recs.empty()) return;
  bool rm = e.preferences().ReduceMotion;
  Time now = e.c.now;
  uint64_t frame = e.frame;

  // Shallowest first, declaration order within a depth: parents move before their children
  // are laid out again inside them.
  int maxDepth = 0;
  for (const transitionUse& u : tr.uses) maxDepth = std::max(maxDepth, u.n->depth);
  // Counting sort by depth. Depths 1, 2, 1 give counts 0, 0, 2, 1 and running sums 0, 0, 2, 3, so
  // depth 1 starts at slot 0 and depth 2 at slot 2.
  tr.counts.assign(size_t(maxDepth) + 2, 0);
  for (const transitionUse& u : tr.uses) tr.counts[size_t(u.n->depth) + 1]++;
  for (size_t i = 1; i < tr.counts.size(); i++) tr.counts[i] += tr.counts[i - 1];
  tr.sorted.assign(tr.uses.size(), nullptr);
  for (transitionUse& u : tr.uses) tr.sorted[size_t(tr.counts[size_t(u.n->depth)]++)] = &u;

  // First pass: records.
  size_t kept = 0;
  // Reads the layout boxes of all declared elements before the second pass writes to nodes, since
  // laying out a parent at an interim size can change its children's boxes.
  for (transitionUse* u : tr.sorted) {
    node* n = u->n;
    if (n->parent == nullptr) continue;
    if (hiddenUp(n)) {
      // Without its record a hidden element plays no exit, and it counts as fresh when it is shown
      // again.
      tr.recs.erase(n->id);
      continue;
    }
    auto& slot = tr.recs[n->id];
    if (!slot) slot = std::make_unique<transitionRec>();
    transitionRec& r = *slot;
    if (r.built == frame) {
      // A second declaration: the later options win on the same element; another element
      // with the same id is ignored.
      if (r.elem == n) {
        r.t = u->t;
        r.anim = transitionAnimation(r.t);
        r.props = properties(r.t);
      }
      continue;
    }
    r.fresh = r.laid + 1 != frame;
    r.t = u->t;
    r.anim = transitionAnimation(r.t);
    r.props = properties(r.t);
    r.elem = n;
    n->mo.edit().transitioned = true;
    r.parent = n->parent->id;
    r.built = frame;
    r.next = tbox::of(n->x, n->y, n->w, n->h);
    if (r.ghost) {
      // Back before its exit ended: it returns from wherever its ghost was.
      dropGhost(r);
      // Makes the second pass continue the motion started here instead of putting the element at
      // rest.
      r.fresh = false;
      r.collapse = 0;
      r.head(groupAll, r.next, now);
    }
    if (r.t.Exit) tr.exitsBuilt = true;
    tr.sorted[kept++] = u;
  }
  tr.sorted.resize(kept);

  // Second pass: motion.
  for (transitionUse* u : tr.sorted) {
    node* n = u->n;
    transitionRec& r = *tr.recs[n->id];
    if (r.fresh) {
      r.rest(r.next, now);
      const std::optional<Motion>& m = r.t.Enter;
      // Enter plays for an element born in this frame under an older parent. Children of a parent
      // that is itself new appear along with it.
      bool enters = m && (!rm || fades(*m)) && !instant && n->st && n->st->born == frame &&
                    !(n->parent->st && n->parent->st->born == frame);
      if (enters) {
        uint8_t axis = rm || !m->Collapse ? 0 : collapseAxis(n->parent);
        tbox from = moved(r.next, *m, axis, rm);
        if (finiteBox(from)) {
          // The order matters: rest clears collapse, so the axis is set after it, and head then
          // starts from the resting values.
          r.rest(from, now);
          r.collapse = axis;
          r.head(groupAll, r.next, now);
        }
      }
    } else if (instant || (rm && (r.moving & ~groupAlpha))) {
      r.rest(r.next, now);
    } else {
      uint8_t changed = 0;
      if (!rm) {
        // The layout is compared with the previous target, not with the box on screen, so an
        // unchanged layout lets a running motion go on.
        if ((r.props & 1) && (r.next.v[0] != r.target.v[0] || r.next.v[1] != r.target.v[1])) {
          changed |= groupPos;
        }
        if ((r.props & 2) && (r.next.v[2] != r.target.v[2] || r.next.v[3] != r.target.v[3])) {
          changed |= groupSize;
        }
      }
      // After a gap the old target is not the previous frame's box and cannot serve as the
      // reference for a shift.
      if (r.laid + 1 == frame) r.follow(r.props, r.next);
      r.head(changed, r.next, now);
    }
    r.target = r.next;
    r.laid = frame;
    tbox shown = r.moving ? r.sample(r.next, now) : r.next;
    if (r.moving) e.animating = true;
    else r.rest(r.next, now);
    r.shown = shown;
    apply(e, n, r, shown);
  }

  animateExits(e, root, now, rm, instant);
}

// ---- colours ----

void detail::animateColors(engine& e, node* n) {
  auto it = e.trans.recs.find(n->id);
  if (it == e.trans.recs.end()) return;
  transitionRec& r = *it->second;
  if (r.built != e.frame || r.elem != n || !(r.props & 4)) return;
  Time now = e.c.now;
  // The blend is computed once per frame. The end of the function overwrites the node's colours,
  // so a repeated call would otherwise take the blend for a new target.
  if (r.colorFrame != e.frame) {
    std::array<Color, 2> cur{n->bg, n->borderC};
    bool instant = e.instantFrame != 0 && e.instantFrame == e.frame;
    if (!r.colorSet || r.colorFrame + 1 != e.frame) {
      r.colorMoving = false;
    } else if (cur != r.colorTarget) {
      if (instant) {
        r.colorMoving = false;
      } else {
        // A running cross-fade continues from what is on screen.
        r.colorFrom = r.colorShown;
        // A single progress from 0 to 1 drives both colours; the clamp below keeps an overshooting
        // curve within that range.
        r.colorK = channel::resting(0, now);
        headFor(r.colorK, 1, r.anim, now);
        r.colorMoving = true;
      }
    }
    r.colorSet = true;
    r.colorTarget = cur;
    r.colorFrame = e.frame;
    r.colorShown = cur;
    if (r.colorMoving) {
      r.colorK.advance(now);
      if (stillMoving(r.colorK)) {
        float k = std::clamp(float(r.colorK.value), 0.0f, 1.0f);
        for (size_t i = 0; i < 2; i++) r.colorShown[i] = mixPremultiplied(r.colorFrom[i], cur[i], k);
        e.animating = true;
      } else {
        r.colorMoving = false;
      }
    }
    if (r.t.Match) {
      auto m = e.trans.matched.find(*r.t.Match);
      if (m != e.trans.matched.end() && m->second.id == n->id) m->second.colors = r.colorShown;
    }
  }
  n->bg = r.colorShown[0];
  n->borderC = r.colorShown[1];
}

// ---- the element methods ----

Element Element::Transition(const ElementTransition& t) const {
  return withNode(*this, [&](node& n) {
    if (n.c == nullptr || n.c->rt == nullptr) return;
    transitions& tr = n.c->rt->trans;
    if (tr.usesEpoch != n.c->rt->epoch) {
      tr.uses.clear();
      tr.usesEpoch = n.c->rt->epoch;
    }
    // Keeps the node's address for the layout step of the same pass; the epoch test above drops
    // addresses from earlier passes first.
    tr.uses.push_back({&n, t});
    scene::FoldTranslations();
  });
}

bool Element::Transitioning() const {
  node* n = resolve();
  if (n == nullptr || n->st == nullptr || n->c == nullptr || n->c->rt == nullptr) return false;
  engine& e = *n->c->rt;
  if (e.closed) return false;
  uint64_t f = e.frame;
  // In frame 10 the stamps 9 and 10 count, and 0 means unset. A view runs before the layout step,
  // when records still carry the previous frame's number.
  auto recent = [f](uint64_t at) { return at != 0 && at + 1 >= f; };
  if (n->st->pose && recent(n->st->pose->frame)) {
    for (const channel& c : n->st->pose->ch) {
      if (c.active()) return true;
    }
  }
  if (const dragRec* d = n->st->drg.get(); d && recent(d->frame)) {
    if (d->ch[0].active() || d->ch[1].active()) return true;
  }
  auto it = e.trans.recs.find(n->id);
  if (it != e.trans.recs.end() && recent(it->second->built)) {
    const transitionRec& r = *it->second;
    if (r.moving || r.colorMoving || r.matching) return true;
  }
  return false;
}

}  // namespace vexo::ui
