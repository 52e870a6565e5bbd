// Motion of animated values: easings, springs, tweens, keyframe sequences and the channel that
// moves one number towards a target on the frame clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/ui/color.h"

namespace vexo::ui {

// A curve from progress 0..1 to eased progress; empty means the default of the caller.
using Easing = std::function<float(float)>;

float Linear(float x);
float EaseOut(float x);
float EaseInOut(float x);

// A damped spring, given either by Duration and Bounce or by Stiffness and Damping.
struct SpringOptions {
  std::chrono::nanoseconds Duration{};  // period of the undamped oscillation; 0 means 500 ms
  double Bounce = 0;                    // -1..1: 0 critical, positive bouncier
  double Mass = 0;                      // 0 means 1
  double Stiffness = 0;
  double Damping = 0;
  double Precision = 0;  // rest tolerance in value units; 0 means 0.001
  float Velocity = 0;    // initial velocity in units per second when non-zero
};

// A tween when Duration is positive, else a spring.
struct Animation {
  std::chrono::nanoseconds Duration{};
  Easing Ease;  // empty means EaseOut
  SpringOptions Spring;
  std::chrono::nanoseconds Delay{};
};

struct Keyframe {
  std::chrono::nanoseconds At{};
  float Value = 0;
  Easing Ease;  // of the segment that ends here; empty means Linear
};

inline constexpr int RepeatForever = -1;

struct KeyframeOptions {
  uint64_t Run = 0;  // a different value restarts the running sequence
  int Repeat = 0;    // further cycles after the first, or RepeatForever
  bool Alternate = false;
  std::chrono::nanoseconds Delay{};
  std::chrono::nanoseconds RepeatDelay{};
};

// The resistance of an overscroll: v beyond [min, max] approaches size asymptotically.
float Rubberband(float v, float min, float max, float size);

namespace detail {

using Time = base::Clock::Time;

struct springPhysics {
  double m = 1, k = 0, c = 0, eps = 0.001;
};

// Resolves and validates spring options; misuse stops the program.
springPhysics physics(const SpringOptions& o);

// Displacement and velocity of a damped spring after t seconds, in closed form.
std::pair<double, double> solveSpring(double x0, double v0, double m, double k, double c,
                                      double t);

// Seconds of a duration, whole seconds and remainder apart so that long spans keep precision.
double seconds(std::chrono::nanoseconds d);

// One animated number.
struct channel {
  double value = 0, velocity = 0, target = 0;
  Time at{};
  bool moving = false;
  double m = 1, k = 0, c = 0, eps = 0.001;
  bool curve = false;
  double from = 0;
  Time start{};
  std::chrono::nanoseconds duration{};
  Easing ease;
  bool pending = false;
  double pendingTo = 0;
  Time pendingAt{};
  Animation pendingAnim;
  uint64_t rested = 0;
  bool jumped = false;

  static channel resting(double v, Time now) {
    channel ch;
    ch.value = ch.target = v;
    ch.at = now;
    return ch;
  }
  bool active() const { return moving || pending; }
  void retarget(double to, const Animation& anim);
  void step(Time now);
  void advance(Time now);
  // Retargets now, or after anim.Delay.
  void headFor(double to, const Animation& anim, Time now);
  void rest();
};

struct playheadAt {
  int64_t position = 0;
  int64_t cycle = 0;
  bool done = false;
};

// Where a repeated sequence of length ns stands after elapsed ns.
playheadAt playhead(int64_t elapsed, int64_t length, int repeat, bool alternate,
                    int64_t repeatDelay);

struct sequence {
  std::vector<Keyframe> frames;
  KeyframeOptions options;
  Time start{};
  float from = 0, value = 0;
  bool done = false;
  uint64_t rested = 0;

  float endValue() const;
  // (done, value) at now.
  std::pair<bool, float> sample(Time now) const;
};

struct colorMotion {
  Color from, to, shown;
  channel k;
};

// The frame a motion method runs in.
struct motionFrame {
  Time now{};
  uint64_t frame = 0;
  bool reduce = false;   // the system asks for reduced motion
  bool instant = false;  // the view disabled animations for this frame
  bool* animating = nullptr;  // set when another frame is needed
};

// The motion records of one element's persistent state, by key hash.
struct motionState {
  std::unordered_map<uint64_t, channel> motions;
  std::unordered_map<uint64_t, colorMotion> colorMotions;
  std::unordered_map<uint64_t, sequence> sequences;
  std::unordered_map<uint64_t, Time> anims;

  float animateTo(const motionFrame& f, uint64_t key, float to, const Animation& anim);
  float jump(const motionFrame& f, uint64_t key, float value);
  Color animateColor(const motionFrame& f, uint64_t key, Color to, const Animation& anim);
  float keyframes(const motionFrame& f, uint64_t key, const std::vector<Keyframe>& frames,
                  const KeyframeOptions& opts);
  float loop(const motionFrame& f, uint64_t key, std::chrono::nanoseconds period,
             const Easing& ease);
  float velocity(uint64_t key) const;
  bool settled(uint64_t key) const;
  bool arrived(uint64_t key, uint64_t frame) const;
};

// Argument checks that run even without an element.
void checkAnimation(float to, const Animation& anim);
void checkKeyframes(const std::vector<Keyframe>& frames, const KeyframeOptions* opts, size_t n);
Animation tween(std::chrono::nanoseconds d, Easing ease);

// Mix of two colours with their channels premultiplied by alpha.
Color mixPremultiplied(Color a, Color b, float t);

}  // namespace detail
}  // namespace vexo::ui
