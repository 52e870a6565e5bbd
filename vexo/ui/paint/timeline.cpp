/*
 * Plays tweens along a timeline that is declared anew in each build. begin must come first: it
 * takes over the length the last frame's build measured, moves the raw clock and derives the
 * position t. The Tween and Label calls that follow place themselves by prevStart, prevEnd and the
 * labels so far, so their order matters. Each Tween reads t and may extend build, which becomes
 * the duration at the next frame.
 */
#include "vexo/ui/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vexo/base/error.h"

namespace vexo::ui {

using std::chrono::nanoseconds;

Placement AfterPrevious(nanoseconds offset) { return {placeAfterPrevious, offset, {}}; }
Placement WithPrevious(nanoseconds offset) { return {placeWithPrevious, offset, {}}; }
Placement At(nanoseconds t) { return {placeAt, t, {}}; }
Placement AtLabel(std::string name, nanoseconds offset) {
  return {placeAtLabel, offset, std::move(name)};
}

namespace detail {

namespace {

constexpr int64_t maxNs = std::numeric_limits<int64_t>::max();

// Sums and products of times saturate rather than wrap.
int64_t add(int64_t a, int64_t b) {
  int64_t r;
  // A sum overflows only when both terms have the same sign, so the sign of b tells the direction.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? maxNs : std::numeric_limits<int64_t>::min();
  return r;
}

int64_t mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return maxNs;
  return r;
}

// The length of all plays with their pauses.
int64_t total(const TimelineOptions& o, int64_t duration) {
  if (o.Repeat == RepeatForever || duration <= 0) return duration;
  // Pauses lie between plays, not after the last: Repeat 1 with 1 s plays and a 500 ms pause gives
  // 2 * 1 s + 500 ms = 2.5 s.
  return add(mul(int64_t(o.Repeat) + 1, duration), mul(o.Repeat, o.RepeatDelay.count()));
}

}  // namespace

void checkTimeline(const TimelineOptions& o) {
  if (o.Repeat < RepeatForever || o.Delay < nanoseconds{} || o.RepeatDelay < nanoseconds{}) {
    base::fatal(
        "ui: a Timeline Repeat must be RepeatForever or nonnegative, and its delays nonnegative");
  }
  if (o.Seek && o.Progress) base::fatal("ui: a Timeline takes Seek or Progress, not both");
}

void timelineState::begin(const motionFrame& f, int p, const TimelineOptions& o) {
  animating = f.animating;
  prevStart = prevEnd = 0;
  if (!begun || frame != f.frame) {
    begun = true;
    frame = f.frame;
    pass = p;
    duration = build;
    build = 0;
    labels.clear();
    tick(f, o);
  } else if (pass != p) {
    // Another pass of the same frame declares the tweens again, so length and labels start over
    // while the clock and duration stand still.
    pass = p;
    build = 0;
    labels.clear();
    cue(f, o);
  } else {
    cue(f, o);
  }
}

void timelineState::tick(const motionFrame& f, const TimelineOptions& o) {
  if (started) {
    built = true;
    int64_t dt = (f.now - at).count();
    at = f.now;
    if (dt > 0 && moving) {
      // Running back stops at the delay, and the inner min keeps a raw already inside the delay
      // where it is. With a delay of 100, raw 150 less 80 stops at 100, and raw 40 stays 40.
      raw = reverse ? std::max(raw - dt, std::min(o.Delay.count(), raw)) : add(raw, dt);
    }
  } else {
    started = true;
    at = f.now;
    run = o.Run;
  }
  cue(f, o);
}

void timelineState::cue(const motionFrame& f, const TimelineOptions& o) {
  int64_t delay = o.Delay.count();
  if (o.Run != run) {
    run = o.Run;
    raw = 0;
    done = over = false;
    rested = 0;
    if (o.Reverse) raw = add(delay, total(o, duration));
  }
  reverse = o.Reverse;
  if (o.Seek) {
    raw = add(delay, o.Seek->count());
  } else if (o.Progress) {
    // A share that is not a number, or a product beyond the range of times, is held at an end.
    double at = double(*o.Progress) * double(duration);
    // Casting a NaN or an out-of-range double to an integer is undefined, so the limits are tested
    // before the cast.
    int64_t off = std::isnan(at) ? 0 : at >= 9.2e18 ? maxNs : at <= -9.2e18 ? -maxNs : int64_t(at);
    raw = add(delay, off);
  }
  bool held = o.Seek || o.Progress;
  if (held) {
    over = false;
  } else if (!o.Paused && f.reduce) {
    // This sticks until a new Run or a held position clears it, even if reduced motion is switched
    // off meanwhile.
    over = true;
  }
  if (over) {
    atStart = o.Reverse || (o.Alternate && o.Repeat % 2 != 0);
    t = atStart ? 0 : duration;
    done = true;
    moving = false;
    holding = true;
  } else {
    // Overshoot is cut off so that a later Reverse sets out from the end itself.
    if (o.Repeat != RepeatForever && duration > 0) raw = std::min(raw, add(delay, total(o, duration)));
    raw = std::max<int64_t>(raw, 0);
    int64_t e = raw - delay;
    playheadAt ph = playhead(e, duration, o.Repeat, o.Alternate, o.RepeatDelay.count());
    t = ph.position;
    done = ph.done;
    // A zero length in the first frame only means that nothing has been measured yet, so an empty
    // timeline counts as done only after an earlier build.
    if (e > 0 && duration <= 0) done = built;
    if (reverse) done = e <= 0;
    holding = o.Paused || held;
    moving = !done && !holding;
    if (!done) {
      rested = 0;
      // A held timeline needs a further frame until its length is known.
      if ((moving || (held && !built)) && animating) *animating = true;
      return;
    }
  }
  // Keeps the first frame at rest, so Arrived holds for that frame alone.
  if (rested == 0) rested = f.frame;
}

int64_t timelineState::place(const Placement& p) const {
  int64_t at = p.at.count(), base = 0;
  switch (p.kind) {
    case placeAfterPrevious: base = prevEnd; break;
    case placeWithPrevious: base = prevStart; break;
    case placeAt: break;
    case placeAtLabel: {
      // Searched from the back, so the latest of several labels with one name wins.
      auto it = std::find_if(labels.rbegin(), labels.rend(),
                             [&](const auto& l) { return l.first == p.label; });
      if (it == labels.rend()) base::fatal("ui: a Timeline has no label " + p.label);
      base = it->second;
      break;
    }
  }
  return std::max<int64_t>(add(base, at), 0);
}

}  // namespace detail

float Timeline::Tween(const ui::Tween& w, const Placement& p) const {
  if (!std::isfinite(w.From) || !std::isfinite(w.To)) {
    base::fatal("ui: tween values must be finite");
  }
  if (w.Duration < nanoseconds{}) base::fatal("ui: animation durations must not be negative");
  if (st_ == nullptr) return w.From;
  detail::timelineState& s = *st_;
  int64_t start = s.place(p), end = detail::add(start, w.Duration.count());
  if (end > s.build) {
    s.build = end;
    // The timeline had come to rest at the old end, but this build reaches further, so it plays
    // on.
    if (s.done && !s.over && !s.reverse && !s.holding && end > s.duration) {
      s.done = false;
      s.moving = true;
      if (s.animating) *s.animating = true;
    }
  }
  s.prevStart = start;
  s.prevEnd = end;
  if (s.over) return s.atStart ? w.From : w.To;
  int64_t t = s.t;
  if (w.Duration > nanoseconds{}) {
    if (t <= start) return w.From;
    if (t >= end) return w.To;
    float x = float(double(t - start) / double(w.Duration.count()));
    float e = w.Ease ? w.Ease(x) : EaseOut(x);
    return w.From + e * (w.To - w.From);
  }
  // A tween without length is a step at its start.
  return t >= start ? w.To : w.From;
}

void Timeline::Label(const std::string& name, const Placement& p) const {
  if (st_ != nullptr) st_->labels.emplace_back(name, st_->place(p));
}

nanoseconds Timeline::Duration() const {
  return st_ ? nanoseconds(std::max(st_->duration, st_->build)) : nanoseconds{};
}

nanoseconds Timeline::Time() const {
  if (st_ == nullptr) return {};
  if (st_->over) return st_->atStart ? nanoseconds{} : Duration();
  return std::min(nanoseconds(st_->t), Duration());
}

float Timeline::Progress() const {
  if (st_ == nullptr) return 0;
  if (st_->over) return st_->atStart ? 0 : 1;
  int64_t d = Duration().count();
  if (d <= 0) return st_->done && st_->t > 0 ? 1 : 0;
  return std::clamp(float(double(st_->t) / double(d)), 0.0f, 1.0f);
}

bool Timeline::Settled() const {
  if (st_ == nullptr) return false;
  // A build longer than the known duration will play on next frame, so it is not settled yet.
  return st_->done && (st_->over || st_->reverse || st_->build <= st_->duration);
}

bool Timeline::Arrived() const {
  return st_ != nullptr && st_->rested != 0 && st_->rested == st_->frame;
}

}  // namespace vexo::ui
