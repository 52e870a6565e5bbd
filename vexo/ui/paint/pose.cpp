// Poses: an offset, scale, rotation and fade an element wears over its layout. The commit
// samples them; between rebuilds a repaint advances the moving ones and moves the affected
// subtrees without laying anything out again.
#include <algorithm>
#include <cmath>

#include "vexo/internal/scene/fold.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/transform_seams.h"

namespace vexo::ui {

using namespace detail;

namespace {

std::array<float, 5> poseValues(const Pose& p) {
  float fade = std::isnan(p.Fade) ? p.Fade : std::clamp(p.Fade, 0.0f, 1.0f);
  return {p.X, p.Y, p.Scale == 0 ? 1.0f : p.Scale, p.Rotate, fade};
}

bool moving(const poseRec& r) {
  for (const channel& c : r.ch) {
    if (c.active()) return true;
  }
  return false;
}

// The element's draggable glides through its pose, like the pose's own channels, but only
// while the view still declares it.
bool dragMoving(const engine& e, const node* n) {
  if (n->st == nullptr || !n->st->drg || n->st->drg->frame != e.frame) return false;
  const dragRec& d = *n->st->drg;
  return d.ch[0].active() || d.ch[1].active();
}

void showPose(engine& e, node* n, poseRec& r) {
  Time now = e.c.now;
  std::array<float, 5> v{};
  for (size_t i = 0; i < 5; i++) {
    if (r.ch[i].active()) r.ch[i].advance(now);
    v[i] = float(r.ch[i].value);
  }
  if (n->st != nullptr) {
    if (auto d = dragShown(e, *n->st, now)) {
      v[0] += d->X;
      v[1] += d->Y;
    }
  }
  nodeMotion& mo = n->mo.edit();
  mo.poseM = {};
  if (v[0] != 0 || v[1] != 0 || v[2] != 1 || v[3] != 0) {
    // Scaled first, then rotated, then moved.
    mo.poseM = scene::Translation(v[0], v[1]).Mul(
        scene::Rotation(v[3]).Mul(scene::Scaling(v[2], v[2])));
  }
  mo.poseFade = std::clamp(v[4], 0.0f, 1.0f);
  if (moving(r) || dragMoving(e, n)) e.repainting = e.repaintFull = true;
}

void updateWorld(node* n) {
  scene::Affine local = transformAt(n, n->x, n->y);
  n->world = (n->parent && n->id != overlayID) ? n->parent->world.Mul(local) : local;
  if (n->st) n->st->world = n->world;
  for (node* ch = n->first; ch; ch = ch->next) updateWorld(ch);
}

}  // namespace

Element Element::AnimatePose(const Pose& p, const Animation& anim) const {
  for (float v : poseValues(p)) {
    if (!std::isfinite(v)) base::fatal("ui: transform values must be finite");
  }
  if (anim.Duration < std::chrono::nanoseconds{} || anim.Delay < std::chrono::nanoseconds{}) {
    base::fatal("ui: animation durations must not be negative");
  }
  if (anim.Duration == std::chrono::nanoseconds{}) physics(anim.Spring);
  return withNode(*this, [&](node& n) {
    nodeMotion& mo = n.mo.edit();
    mo.pose = p;
    mo.poseAnim = anim;
    mo.poseSet = true;
    scene::FoldTranslations();
  });
}

void detail::samplePose(engine& e, node* n) {
  if (n->st == nullptr) return;
  std::array<float, 5> to = poseValues(n->mo->pose);
  Time now = e.c.now;
  std::unique_ptr<poseRec>& r = n->st->pose;
  // A first pose, or one resumed after a frame without, shows at once.
  if (!r || r->frame + 1 != e.frame) {
    if (!r) r = std::make_unique<poseRec>();
    for (size_t i = 0; i < 5; i++) r->ch[i] = channel::resting(to[i], now);
  }
  r->frame = e.frame;
  bool instant = e.instantFrame != 0 && e.instantFrame == e.frame;
  bool rm = e.preferences().ReduceMotion;
  for (size_t i = 0; i < 5; i++) {
    // Under reduced motion only the fade animates.
    if (instant || (rm && i < 4)) r->ch[i] = channel::resting(to[i], now);
    else headFor(r->ch[i], to[i], n->mo->poseAnim, now);
  }
  e.trans.posed.push_back(n);
  showPose(e, n, *r);
}

void detail::repose(engine& e) {
  std::vector<node*>& posed = e.trans.posed;
  bool any = false;
  for (node* n : posed) {
    n->mo.edit().reposed = false;
    if (n->st == nullptr || !n->st->pose) continue;
    if (!moving(*n->st->pose) && !dragMoving(e, n)) continue;
    showPose(e, n, *n->st->pose);
    n->mo.edit().reposed = true;
    any = true;
  }
  if (!any) return;
  // Moved elements are painted by a full paint, also on the step that brings them to rest.
  e.untracked = true;
  e.inkStale = true;
  for (node* n : posed) {
    if (!n->mo->reposed) continue;
    bool covered = false;
    for (node* a = n->parent; a && !covered; a = a->parent) {
      covered = a->mo->reposed;
      if (a->id == overlayID) break;
    }
    if (!covered) updateWorld(n);
  }
}

}  // namespace vexo::ui
