/*
 * Moves floats and colours towards their targets over frame time, by springs, eased tweens,
 * keyframe sequences and endless loops. motionState keeps one record per key. For floats and
 * colours a call first advances the record to the frame's time, then starts a new motion if the
 * target changed. A float runs on a channel of its own, while a colour mixes two colours by a
 * channel going from 0 to 1. Calls that leave something moving set the frame's animating flag, and
 * the frame in which a motion ends is noted for arrived.
 */
#include "vexo/ui/motion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "vexo/base/error.h"

namespace vexo::ui {

float Linear(float x) { return x; }

float EaseOut(float x) {
  float y = 1 - x;
  return 1 - y * y * y;
}

float EaseInOut(float x) {
  // The two cubic halves meet at 0.5 with the same slope; at 0.75, y is 0.5 and the result 1 -
  // 0.125 / 2 = 0.9375.
  if (x < 0.5f) return 4 * x * x * x;
  float y = 2 - 2 * x;
  return 1 - y * y * y / 2;
}

float Rubberband(float v, float min, float max, float size) {
  auto f = [size](float x) -> float {
    if (size <= 0) return 0;
    // The overshoot approaches size but grows ever more slowly: 100 past the limit with size 400
    // gives (1 - 1 / 1.1375) * 400, about 48.35.
    return (1 - 1 / (0.55f * x / size + 1)) * size;
  };
  if (v < min) return min - f(min - v);
  if (v > max) return max + f(v - max);
  return v;
}

namespace detail {

using std::chrono::nanoseconds;

double seconds(nanoseconds d) {
  int64_t n = d.count();
  // Whole seconds and the remainder are converted apart, so a count beyond a double's 53 bits is
  // not rounded before the division.
  return double(n / 1'000'000'000) + double(n % 1'000'000'000) / 1e9;
}

springPhysics physics(const SpringOptions& o) {
  // Finiteness comes first because NaN would pass the sign comparisons below.
  for (double v : {o.Bounce, o.Mass, o.Stiffness, o.Damping, o.Precision, double(o.Velocity)}) {
    if (!std::isfinite(v)) base::fatal("ui: spring values must be finite");
  }
  if (o.Mass < 0 || o.Stiffness < 0 || o.Damping < 0 || o.Precision < 0 ||
      o.Duration < nanoseconds{}) {
    base::fatal("ui: spring options must not be negative");
  }
  springPhysics p;
  // Zero means "not given" for mass, precision, stiffness, damping and duration, and picks the
  // default.
  p.m = o.Mass == 0 ? 1 : o.Mass;
  p.eps = o.Precision == 0 ? 0.001 : o.Precision;
  if (o.Stiffness != 0 || o.Damping != 0) {
    if (o.Duration != nanoseconds{} || o.Bounce != 0) {
      base::fatal("ui: a spring takes Duration and Bounce or Stiffness and Damping, not both");
    }
    p.k = o.Stiffness == 0 ? 170 : o.Stiffness;
    p.c = o.Damping == 0 ? 26 : o.Damping;
  } else {
    if (o.Bounce <= -1 || o.Bounce >= 1) base::fatal("ui: spring Bounce must be between -1 and 1");
    double t = seconds(o.Duration == nanoseconds{} ? std::chrono::milliseconds(500) : o.Duration);
    double w = 2 * std::numbers::pi / t;
    // The damping ratio: Bounce 0 is critical, 0.25 gives 0.75 and swings past the target, -0.5
    // gives 1 / 0.5 = 2 and creeps in.
    double zeta = o.Bounce >= 0 ? 1 - o.Bounce : 1 / (1 + o.Bounce);
    p.k = w * w * p.m;
    p.c = 2 * zeta * w * p.m;
  }
  // The solver divides by m and by roots of k / m, so an overflowing ratio or one that underflows
  // to zero has to stop here.
  if (!std::isfinite(p.k / p.m) || !std::isfinite(p.c / p.m) || p.k / p.m == 0) {
    base::fatal("ui: spring options exceed numerical range");
  }
  return p;
}

// Closed-form motion of a damped spring: x0 is the offset from the target, v0 the speed per
// second, and the result is both after t seconds. The step length costs no accuracy, so a long gap
// between frames needs no sub-steps. It requires positive m and k.
std::pair<double, double> solveSpring(double x0, double v0, double m, double k, double c,
                                      double t) {
  if (x0 == 0 && v0 == 0) return {0, 0};
  double w0sq = k / m, gamma = c / (2 * m), delta = gamma * gamma - w0sq, h = gamma * x0 + v0;
  // Close to critical damping the other two branches would divide by a difference near zero.
  if (std::abs(delta) < 1e-8 * w0sq) {
    double e = std::exp(-gamma * t);
    return {e * (x0 + t * h), e * (v0 - t * gamma * h)};
  }
  if (delta >= 0) {
    double sd = std::sqrt(delta);
    // The slow root is written as a quotient, since -gamma + sd would cancel most digits under
    // heavy damping.
    double r1 = -w0sq / (gamma + sd), r2 = -gamma - sd;
    double a = (v0 - r2 * x0) / (r1 - r2), b = x0 - a;
    double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
    return {a * e1 + b * e2, a * r1 * e1 + b * r2 * e2};
  }
  double wd = std::sqrt(-delta), e = std::exp(-gamma * t);
  double cs = std::cos(wd * t), sn = std::sin(wd * t), q = h / wd;
  double x = x0 * cs + q * sn;
  return {e * x, e * (wd * (q * cs - x0 * sn) - gamma * x)};
}

void channel::rest() {
  value = target;
  velocity = 0;
  moving = false;
}

// Starts a motion from the current value at time at, so the channel must already be advanced to
// the moment of the change. A Duration of zero or less selects the spring; a positive one selects
// the tween.
void channel::retarget(double to, const Animation& anim) {
  target = to;
  moving = true;
  jumped = false;
  if (anim.Duration <= nanoseconds{}) {
    curve = false;
    springPhysics p = physics(anim.Spring);
    m = p.m, k = p.k, c = p.c, eps = p.eps;
    // Without an explicit velocity the spring inherits the speed the channel already has, which
    // keeps a redirected motion smooth.
    if (anim.Spring.Velocity != 0) velocity = anim.Spring.Velocity;
    return;
  }
  curve = true;
  from = value;
  start = at;
  duration = anim.Duration;
  ease = anim.Ease ? anim.Ease : Easing(EaseOut);
}

void channel::step(Time now) {
  double dt = seconds(now - at);
  at = now;
  if (!(dt > 0)) return;
  bool wasJumped = jumped;
  jumped = false;
  if (moving && curve) {
    double dur = seconds(duration);
    double p = seconds(now - start) / dur;
    if (!(p < 1)) {
      rest();
      return;
    }
    float g = float(std::max(p, 0.0));
    // The slope is sampled 0.001 to either side, cut off at 0 and 1, then divided by the duration
    // to give units per second.
    float hi = std::min(g + 0.001f, 1.0f), lo = std::max(g - 0.001f, 0.0f);
    double span = target - from;
    value = from + double(ease(g)) * span;
    velocity = double(ease(hi) - ease(lo)) * span / double(hi - lo) / dur;
  } else if (moving) {
    auto [x, v] = solveSpring(value - target, velocity, m, k, c, dt);
    // A spring that left the range of doubles has nowhere sensible to go but its target.
    if (!std::isfinite(x) || !std::isfinite(v) ||
        (std::abs(x) <= eps && std::abs(v) <= std::sqrt(k / m) * eps)) {
      rest();
      return;
    }
    value = target + x;
    velocity = v;
  } else if (!(wasJumped && dt <= 0.1)) {
    // A resting channel has no speed, except that one measured by jump survives a single step of
    // up to 0.1 s, so that a spring can take it over.
    velocity = 0;
  }
}

void channel::advance(Time now) {
  // The old motion runs exactly up to the end of the delay and the new one starts there, so a late
  // frame does not shift the start.
  if (pending && now >= pendingAt) {
    step(pendingAt);
    pending = false;
    retarget(pendingTo, pendingAnim);
  }
  step(now);
}

void channel::headFor(double to, const Animation& anim, Time now) {
  // During the delay the channel keeps its present motion; a later change of target replaces the
  // waiting one.
  if (anim.Delay > nanoseconds{}) {
    pending = true;
    pendingTo = to;
    pendingAt = now + anim.Delay;
    pendingAnim = anim;
    pendingAnim.Delay = {};
    return;
  }
  pending = false;
  retarget(to, anim);
}

// Maps elapsed time to a position within 0 to length for positive lengths. repeat counts the plays
// after the first, so repeat 1 plays cycles 0 and 1.
playheadAt playhead(int64_t elapsed, int64_t length, int repeat, bool alternate,
                    int64_t repeatDelay) {
  if (elapsed <= 0) return {0, 0, false};
  if (length <= 0) return {elapsed, 0, false};
  int64_t period = length;
  // The pause is dropped when adding it would overflow the period.
  if (repeatDelay > 0 && repeatDelay <= std::numeric_limits<int64_t>::max() - length) {
    period = length + repeatDelay;
  }
  int64_t cycle = elapsed / period, rem = elapsed % period;
  bool odd = repeat % 2 != 0;
  if (repeat != RepeatForever) {
    int64_t last = int64_t(repeat);
    // The last cycle ends with its play and does not wait for the pause after it.
    if (cycle >= last + 1 || (cycle == last && rem >= length)) {
      return {alternate && odd ? 0 : length, cycle, true};
    }
  }
  // Time within the pause is held at the end of the play; odd cycles are then mirrored, so their
  // pause holds position 0.
  int64_t pos = std::min(length, rem);
  if (alternate && cycle % 2 != 0) pos = length - pos;
  return {pos, cycle, false};
}

float sequence::endValue() const {
  bool odd = options.Repeat % 2 != 0;
  return options.Alternate && odd ? frames.front().Value : frames.back().Value;
}

// Relies on checkKeyframes: two or more frames make frames[i - 1] and frames[i] valid, and
// strictly rising times keep the division below from being by zero.
std::pair<bool, float> sequence::sample(Time now) const {
  if (done) return {true, value};
  if (now < start) return {false, from};
  int64_t length = frames.back().At.count();
  playheadAt ph = playhead((now - start).count(), length, options.Repeat, options.Alternate,
                           options.RepeatDelay.count());
  if (ph.done) return {true, endValue()};
  size_t i = 1;
  while (i + 1 < frames.size() && frames[i].At.count() < ph.position) i++;
  const Keyframe& a = frames[i - 1];
  const Keyframe& b = frames[i];
  // Only the very first segment starts at from, the value shown before the run; later cycles start
  // at the first frame's own value.
  float s = i == 1 && ph.cycle == 0 ? from : a.Value;
  float p = float(double(ph.position - a.At.count()) / double((b.At - a.At).count()));
  float e = b.Ease ? b.Ease(p) : p;
  return {false, s + e * (b.Value - s)};
}

void checkAnimation(float to, const Animation& anim) {
  if (!std::isfinite(to)) base::fatal("ui: animation values must be finite");
  if (anim.Duration < nanoseconds{} || anim.Delay < nanoseconds{}) {
    base::fatal("ui: animation durations must not be negative");
  }
  // Called for its checks alone, so bad spring options fail even while nothing moves.
  if (anim.Duration == nanoseconds{}) physics(anim.Spring);
}

void checkKeyframes(const std::vector<Keyframe>& frames, const KeyframeOptions* opts, size_t n) {
  if (frames.size() < 2 || frames[0].At != nanoseconds{}) {
    base::fatal("ui: Keyframes needs at least two frames starting at zero");
  }
  for (const Keyframe& f : frames) {
    if (!std::isfinite(f.Value)) base::fatal("ui: keyframe values must be finite");
  }
  for (size_t i = 1; i < frames.size(); i++) {
    if (frames[i].At <= frames[i - 1].At) base::fatal("ui: keyframe times must strictly increase");
  }
  if (n > 1) base::fatal("ui: Keyframes takes at most one KeyframeOptions");
  if (opts != nullptr && (opts->Repeat < RepeatForever || opts->Delay < nanoseconds{} ||
                          opts->RepeatDelay < nanoseconds{})) {
    base::fatal("ui: keyframe Repeat must be RepeatForever or nonnegative, and Delay nonnegative");
  }
}

Animation tween(nanoseconds d, Easing ease) {
  Animation a;
  // At least 1 ms, because a zero Duration would select the spring in retarget.
  a.Duration = std::max<nanoseconds>(d, std::chrono::milliseconds(1));
  a.Ease = ease ? std::move(ease) : Easing(EaseOut);
  return a;
}

namespace {

uint8_t byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

}  // namespace

Color mixPremultiplied(Color a, Color b, float t) {
  t = std::isnan(t) ? 0 : std::clamp(t, 0.0f, 1.0f);
  double aa = a.A / 255.0, ba = b.A / 255.0, oa = aa + (ba - aa) * t;
  auto ch = [&](double x, double y) {
    // Colours are weighted by alpha while mixing and divided by the mixed alpha afterwards, so red
    // fading to transparent stays red; zero alpha yields black.
    double v = x * aa + (y * ba - x * aa) * t;
    return oa > 0 ? v / oa : 0.0;
  };
  Color out;
  out.R = byte(ch(a.R, b.R));
  out.G = byte(ch(a.G, b.G));
  out.B = byte(ch(a.B, b.B));
  out.A = byte(oa * 255);
  if (a.wide.ok() && b.wide.ok()) {
    for (int i = 0; i < 3; i++) {
      double v = ch(a.wide.v[i], b.wide.v[i]);
      out.wide.v[i] = int16_t(std::clamp(std::lround(v), -32768l, 32767l));
    }
  }
  return out;
}

float motionState::animateTo(const motionFrame& f, uint64_t key, float to,
                             const Animation& anim) {
  checkAnimation(to, anim);
  auto it = motions.find(key);
  // A first appearance shows its target at once, with nothing to animate from.
  if (it == motions.end()) {
    motions.emplace(key, channel::resting(to, f.now));
    return to;
  }
  channel& ch = it->second;
  bool wasActive = ch.active();
  ch.advance(f.now);
  if (f.reduce || f.instant) {
    // Snapping counts as an arrival only if it cut a motion short or changed the value.
    if (ch.active() || ch.value != to) ch.rested = f.frame;
    ch.value = ch.target = to;
    ch.velocity = 0;
    ch.moving = ch.pending = false;
    ch.at = f.now;
    return to;
  }
  // A waiting target counts as the goal, so repeating the same call each frame does not restart
  // its delay.
  double goal = ch.pending ? ch.pendingTo : ch.target;
  if (double(to) != goal) {
    ch.headFor(to, anim, f.now);
  } else if (ch.moving && !ch.curve && anim.Duration == std::chrono::nanoseconds{} &&
             !ch.pending) {
    // With the goal unchanged, a running spring takes up new constants but keeps its value and
    // speed.
    springPhysics p = physics(anim.Spring);
    ch.m = p.m, ch.k = p.k, ch.c = p.c, ch.eps = p.eps;
  }
  if (ch.active()) {
    if (f.animating) *f.animating = true;
  } else if (wasActive) {
    ch.rested = f.frame;
  }
  return float(ch.value);
}

float motionState::jump(const motionFrame& f, uint64_t key, float v) {
  if (!std::isfinite(v)) base::fatal("ui: animation values must be finite");
  auto it = motions.find(key);
  if (it == motions.end()) {
    motions.emplace(key, channel::resting(v, f.now));
    return v;
  }
  channel& ch = it->second;
  double dt = seconds(f.now - ch.at);
  if (dt > 0 && dt <= 0.1 && ch.jumped) {
    // Two jumps at most 0.1 s apart measure a speed: 10 units in 1/60 s is 600 per second. The old
    // value is needed here, so it is overwritten only afterwards.
    ch.velocity = (v - ch.value) / dt;
  } else if (dt > 0) {
    ch.advance(f.now);
    if (dt > 0.1) ch.velocity = 0;
  }
  ch.value = ch.target = v;
  ch.moving = ch.pending = false;
  ch.jumped = true;
  ch.at = f.now;
  return v;
}

Color motionState::animateColor(const motionFrame& f, uint64_t key, Color to,
                                const Animation& anim) {
  checkAnimation(0, anim);
  auto it = colorMotions.find(key);
  if (it == colorMotions.end()) {
    colorMotions.emplace(key, colorMotion{to, to, to, channel::resting(1, f.now)});
    return to;
  }
  colorMotion& cm = it->second;
  bool wasActive = cm.k.active();
  cm.k.advance(f.now);
  if (!(to == cm.to)) {
    if (f.instant) {
      cm.k = channel::resting(1, f.now);
    } else {
      // The new mix starts from the colour last shown, even in the middle of an earlier one.
      cm.from = cm.shown;
      cm.k = channel::resting(0, f.now);
      cm.k.headFor(1, anim, f.now);
    }
  }
  cm.to = to;
  if (cm.k.active()) {
    // A spring may run past 1, so progress is clamped before mixing.
    cm.shown = mixPremultiplied(cm.from, cm.to, float(std::clamp(cm.k.value, 0.0, 1.0)));
    if (f.animating) *f.animating = true;
  } else {
    cm.shown = cm.to;
    if (wasActive) cm.k.rested = f.frame;
  }
  return cm.shown;
}

float motionState::keyframes(const motionFrame& f, uint64_t key,
                             const std::vector<Keyframe>& frames, const KeyframeOptions& opts) {
  checkKeyframes(frames, &opts, 1);
  auto it = sequences.find(key);
  if (it == sequences.end() || it->second.options.Run != opts.Run) {
    // A changed Run restarts from the value the old sequence has now; with the same Run, the
    // stored frames and options stay in force and the arguments are only checked.
    float v = it == sequences.end() ? frames.front().Value : it->second.sample(f.now).second;
    sequence s;
    s.frames = frames;
    s.options = opts;
    s.start = f.now + opts.Delay;
    s.from = s.value = v;
    it = sequences.insert_or_assign(key, std::move(s)).first;
  }
  sequence& s = it->second;
  if (s.done) return s.value;
  if (f.reduce) {
    s.done = true;
    s.value = s.endValue();
    s.rested = f.frame;
    return s.value;
  }
  auto [done, v] = s.sample(f.now);
  s.value = v;
  if (done) {
    s.done = true;
    s.rested = f.frame;
  } else if (f.animating) {
    *f.animating = true;
  }
  return s.value;
}

float motionState::loop(const motionFrame& f, uint64_t key, std::chrono::nanoseconds period,
                        const Easing& ease) {
  Time start = anims.try_emplace(key, f.now).first->second;
  if (f.animating) *f.animating = true;
  // At least 1 ms, which also keeps the modulo from dividing by zero.
  int64_t p = std::max<int64_t>(period.count(), 1'000'000);
  int64_t rem = (f.now - start).count() % p;
  if (rem < 0) rem += p;
  float x = float(rem) / float(p);
  return ease ? ease(x) : EaseOut(x);
}

float motionState::velocity(uint64_t key) const {
  auto it = motions.find(key);
  return it == motions.end() ? 0 : float(it->second.velocity);
}

bool motionState::settled(uint64_t key) const {
  if (auto it = motions.find(key); it != motions.end()) return !it->second.active();
  if (auto it = colorMotions.find(key); it != colorMotions.end()) return !it->second.k.active();
  if (auto it = sequences.find(key); it != sequences.end()) return it->second.done;
  return true;
}

// True only for the frame in which the motion ended; frame 0 never matches.
bool motionState::arrived(uint64_t key, uint64_t frame) const {
  if (frame == 0) return false;
  if (auto it = motions.find(key); it != motions.end()) return it->second.rested == frame;
  if (auto it = colorMotions.find(key); it != colorMotions.end()) {
    return it->second.k.rested == frame;
  }
  if (auto it = sequences.find(key); it != sequences.end()) return it->second.rested == frame;
  return false;
}

}  // namespace detail
}  // namespace vexo::ui
