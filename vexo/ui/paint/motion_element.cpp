// The element methods of animated values: they find the element's motion records and the
// frame they run in, and answer neutrally when there is none.
#include <chrono>
#include <cmath>

#include "vexo/base/error.h"
#include "vexo/ui/element.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/motion.h"
#include "vexo/ui/timeline.h"

namespace vexo::ui {

using namespace detail;

namespace {

struct bound {
  motionState* ms = nullptr;
  motionFrame f;
};

// The records and frame of e, or none when the element, its state or its engine is gone.
bound bind(const Element& e, bool make) {
  node* n = e.resolve();
  if (n == nullptr || n->st == nullptr || n->c == nullptr || n->c->rt == nullptr) return {};
  engine* rt = n->c->rt;
  if (rt->closed) return {};
  state* st = n->st;
  if (!st->motion) {
    // Pure queries pass make as false, so asking about an element that never animated allocates
    // nothing.
    if (!make) return {};
    st->motion = std::make_unique<motionState>();
  }
  bound b;
  b.ms = st->motion.get();
  b.f.now = n->c->now;
  b.f.frame = rt->frame;
  b.f.reduce = rt->preferences().ReduceMotion;
  // Zero means that no frame is instant; otherwise the mark holds only for the frame whose number
  // it carries.
  b.f.instant = rt->instantFrame != 0 && rt->instantFrame == rt->frame;
  b.f.animating = &rt->animating;
  return b;
}

}  // namespace

float Element::AnimateTo(const ElementKey& key, float target, const Animation& anim) const {
  // Arguments are checked before binding, so a bad target fails even on an element that is gone.
  checkAnimation(target, anim);
  bound b = bind(*this, true);
  return b.ms ? b.ms->animateTo(b.f, key.hash(), target, anim) : target;
}

float Element::Spring(const ElementKey& key, float target, const SpringOptions& opts) const {
  Animation a;
  // Duration stays zero, which is what makes the channel run a spring instead of a tween.
  a.Spring = opts;
  return AnimateTo(key, target, a);
}

float Element::Jump(const ElementKey& key, float value) const {
  if (!std::isfinite(value)) base::fatal("ui: animation values must be finite");
  bound b = bind(*this, true);
  return b.ms ? b.ms->jump(b.f, key.hash(), value) : value;
}

Color Element::AnimateColor(const ElementKey& key, Color target, const Animation& anim) const {
  // A colour has no single number to check, so 0 stands in and only the animation's options are
  // tested.
  checkAnimation(0, anim);
  bound b = bind(*this, true);
  return b.ms ? b.ms->animateColor(b.f, key.hash(), target, anim) : target;
}

float Element::Keyframes(const ElementKey& key, const std::vector<Keyframe>& frames,
                         const KeyframeOptions& opts) const {
  // This check also guarantees that the fallback below has a first frame to return.
  checkKeyframes(frames, &opts, 1);
  bound b = bind(*this, true);
  return b.ms ? b.ms->keyframes(b.f, key.hash(), frames, opts) : frames.front().Value;
}

float Element::Animate(const ElementKey& key, std::chrono::nanoseconds d, float target) const {
  return AnimateWith(key, d, Easing(EaseOut), target);
}

float Element::AnimateWith(const ElementKey& key, std::chrono::nanoseconds d, const Easing& ease,
                           float target) const {
  // The duration is raised to at least 1 ms here, so a zero or negative d gives a very short tween
  // and does not fail the check that follows.
  Animation a = tween(d, ease);
  checkAnimation(target, a);
  // An element that is no longer live shows nothing moving.
  bound b = bind(*this, true);
  return b.ms ? b.ms->animateTo(b.f, key.hash(), target, a) : 0;
}

float Element::Loop(const ElementKey& key, std::chrono::nanoseconds period,
                    const Easing& ease) const {
  // The first call creates the record and fixes the loop's starting time.
  bound b = bind(*this, true);
  return b.ms ? b.ms->loop(b.f, key.hash(), period, ease) : 0;
}

float Element::Velocity(const ElementKey& key) const {
  bound b = bind(*this, false);
  return b.ms ? b.ms->velocity(key.hash()) : 0;
}

bool Element::Settled(const ElementKey& key) const {
  bound b = bind(*this, false);
  return b.ms ? b.ms->settled(key.hash()) : true;
}

bool Element::Arrived(const ElementKey& key) const {
  bound b = bind(*this, false);
  // The current frame number is passed on, so the answer is true only during the build of the
  // frame in which the value came to rest.
  return b.ms ? b.ms->arrived(key.hash(), b.f.frame) : false;
}

ui::Timeline Element::Timeline(const ElementKey& key, const TimelineOptions& o) const {
  checkTimeline(o);
  node* n = resolve();
  if (n == nullptr || n->st == nullptr || n->c == nullptr || n->c->rt == nullptr) return {};
  engine* rt = n->c->rt;
  if (rt->closed) return {};
  state* st = n->st;
  if (!st->timelines) st->timelines = std::make_unique<std::unordered_map<uint64_t, timelineState>>();
  // Creates the timeline on first use. References into an unordered_map survive later insertions,
  // so the returned handle stays valid when more timelines are added.
  timelineState& tl = (*st->timelines)[key.hash()];
  // Node, frame and pass must all match: a second build of the same frame has another pass and may
  // ask for the timeline again.
  if (tl.begun && tl.node == n && tl.frame == rt->frame && tl.pass == rt->pass) {
    base::fatal(fmt::format(
        "ui: an element asked for its Timeline {} twice in one build: give each timeline a key "
        "of its own",
        key.literal()));
  }
  tl.node = n;
  motionFrame f{n->c->now, rt->frame, rt->preferences().ReduceMotion, false, &rt->animating};
  tl.begin(f, rt->pass, o);
  return ui::Timeline(&tl);
}

}  // namespace vexo::ui
