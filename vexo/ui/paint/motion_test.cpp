// Easings, springs, tweens, keyframes and the element methods over them, on injected time.
#include "vexo/ui/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <limits>
#include <numbers>

#include "vexo/base/error.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Both stay infinite or NaN when narrowed to float, so they can also be used for float targets and
// velocities.
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notNumber = std::numeric_limits<double>::quiet_NaN();

// A frame at t after the epoch, numbered by its milliseconds so that frames differ.
struct clock {
  bool reduce = false, instant = false, animating = false;
  motionFrame at(nanoseconds t) {
    // Cleared for each frame made, so a later check of animating sees only what the calls given
    // that frame have set.
    animating = false;
    // Numbering starts at 1, since arrived rejects frame 0; times within the same millisecond
    // share a number.
    return {Time{} + 1h + t, uint64_t(t.count() / 1'000'000 + 1), reduce, instant, &animating};
  }
};

TEST(Easing, GoldenValues) {
  struct row {
    float x, linear, out, inOut;
  } rows[] = {
      {0, 0, 0, 0},           {0.25f, 0.25f, 0.578125f, 0.0625f},
      {0.5f, 0.5f, 0.875f, 0.5f}, {0.75f, 0.75f, 0.984375f, 0.9375f},
      {1, 1, 1, 1},
  };
  for (const row& r : rows) {
    // At x = 0.25, EaseOut leaves 0.75, whose cube is 0.421875, so the result is 0.578125.
    EXPECT_FLOAT_EQ(Linear(r.x), r.linear) << r.x;
    EXPECT_FLOAT_EQ(EaseOut(r.x), r.out) << r.x;
    EXPECT_FLOAT_EQ(EaseInOut(r.x), r.inOut) << r.x;
  }
  // NaN takes the second branch and stays NaN rather than becoming a number.
  EXPECT_TRUE(std::isnan(EaseInOut(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Spring, Physics) {
  springPhysics p = physics({});
  // The default spring lasts 0.5 s, so its angular frequency is 2 pi / 0.5 = 4 pi and its
  // stiffness the square of that, with mass 1.
  double w = 4 * std::numbers::pi;
  EXPECT_NEAR(p.k, w * w, 1e-9);
  EXPECT_NEAR(p.k, 157.91, 0.01);
  EXPECT_NEAR(p.c, 25.133, 0.001);
  EXPECT_EQ(p.m, 1);
  EXPECT_EQ(p.eps, 0.001);
  // Giving one of Stiffness and Damping selects the direct form, and the other takes its default.
  EXPECT_EQ(physics({.Stiffness = 300}).c, 26);
  EXPECT_EQ(physics({.Damping = 10}).k, 170);
  // Bounce -0.5: damping ratio 2.
  springPhysics over = physics({.Bounce = -0.5, .Mass = 2});
  // Stiffness and damping both scale with mass, so mass 2 leaves the damping ratio unchanged.
  EXPECT_NEAR(over.c / (2 * std::sqrt(over.k * over.m)), 2, 1e-12);
  springPhysics bouncy = physics({.Duration = 1s, .Bounce = 0.25});
  EXPECT_NEAR(bouncy.c / (2 * std::sqrt(bouncy.k)), 0.75, 1e-12);

  // The last two rows pass the sign and finiteness checks and fail on the ratio k / m alone: 1e10
  // / 1e-320 overflows to infinity, and 1e-300 / 1e300 underflows to zero.
  struct bad {
    SpringOptions o;
    const char* msg;
  } bads[] = {
      {{.Bounce = 1}, "ui: spring Bounce must be between -1 and 1"},
      {{.Bounce = -1}, "ui: spring Bounce must be between -1 and 1"},
      {{.Bounce = 0.2, .Stiffness = 100}, "ui: a spring takes Duration and Bounce or Stiffness "
                                          "and Damping, not both"},
      {{.Duration = 1s, .Damping = 3}, "ui: a spring takes Duration and Bounce or Stiffness "
                                       "and Damping, not both"},
      {{.Mass = -1}, "ui: spring options must not be negative"},
      {{.Duration = -1ms}, "ui: spring options must not be negative"},
      {{.Stiffness = infinity}, "ui: spring values must be finite"},
      {{.Damping = notNumber}, "ui: spring values must be finite"},
      {{.Velocity = float(infinity)}, "ui: spring values must be finite"},
      {{.Mass = 1e-320, .Stiffness = 1e10}, "ui: spring options exceed numerical range"},
      {{.Mass = 1e300, .Stiffness = 1e-300}, "ui: spring options exceed numerical range"},
  };
  for (const bad& b : bads) EXPECT_EQ(base::CatchFatal([&] { physics(b.o); }), b.msg);
}

// m x'' + c x' + k x = 0 integrated with small fourth-order steps: an independent reference.
std::pair<double, double> integrate(double x, double v, double m, double k, double c, double t) {
  const int n = 200000;
  double h = t / n;
  // The equation solved for acceleration, which is all the integrator knows about the spring.
  auto acc = [&](double x, double v) { return -(k * x + c * v) / m; };
  for (int i = 0; i < n; i++) {
    double k1x = v, k1v = acc(x, v);
    double k2x = v + h / 2 * k1v, k2v = acc(x + h / 2 * k1x, v + h / 2 * k1v);
    double k3x = v + h / 2 * k2v, k3v = acc(x + h / 2 * k2x, v + h / 2 * k2v);
    double k4x = v + h * k3v, k4v = acc(x + h * k3x, v + h * k3v);
    // The two midpoint slopes count double in the weighted mean of the four.
    x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
  return {x, v};
}

TEST(Spring, SolutionMatchesTheEquationInEveryRegime) {
  // The rows reach each branch of the solver. With gamma = c / 2m, the first has 13 * 13 - 170 =
  // -1 and swings, the critical one has 4 pi squared on both sides, and the fourth has 900 - 100 =
  // 800 and does not swing. In the last, the two decay rates lie far apart, about 0.05 and 400 per
  // second.
  struct row {
    const char* name;
    double m, k, c, x0, v0;
  } rows[] = {
      {"under", 1, 170, 26, -100, 0},
      {"under with velocity", 2, 300, 4, 10, -250},
      {"critical", 1, 16 * std::numbers::pi * std::numbers::pi, 8 * std::numbers::pi, -50, 30},
      {"over", 1, 100, 60, 40, 0},
      {"over, far root", 0.5, 10, 200, -1, 500},
  };
  for (const row& r : rows) {
    for (double t : {0.05, 0.3, 1.0}) {
      auto [x, v] = solveSpring(r.x0, r.v0, r.m, r.k, r.c, t);
      auto [rx, rv] = integrate(r.x0, r.v0, r.m, r.k, r.c, t);
      // Tolerances grow with the starting offset and speed, so large and small motions are held to
      // the same relative accuracy.
      double scale = std::abs(r.x0) + std::abs(r.v0);
      EXPECT_NEAR(x, rx, 1e-9 * scale) << r.name << " t=" << t;
      EXPECT_NEAR(v, rv, 1e-7 * scale) << r.name << " t=" << t;
      // The closed form composes: two half steps land where one whole step does.
      auto [hx, hv] = solveSpring(r.x0, r.v0, r.m, r.k, r.c, t / 2);
      auto [x2, v2] = solveSpring(hx, hv, r.m, r.k, r.c, t / 2);
      // Composition is what lets a channel step from frame to frame without drifting away from the
      // single solution.
      EXPECT_NEAR(x2, x, 1e-9 * scale) << r.name;
      EXPECT_NEAR(v2, v, 1e-7 * scale) << r.name;
    }
  }
  // Critical damping in closed form: x = e^(-wt)(x0 + (v0 + w x0)t).
  double w = 4 * std::numbers::pi;
  auto [x, v] = solveSpring(-50, 30, 1, w * w, 2 * w, 0.2);
  EXPECT_NEAR(x, std::exp(-w * 0.2) * (-50 + (30 + w * -50) * 0.2), 1e-9);
  // A spring at rest on its target returns exact zeros, hence the comparison without a tolerance.
  EXPECT_EQ(solveSpring(0, 0, 1, 170, 26, 5), std::make_pair(0.0, 0.0));
}

// Trajectories of an independent implementation (tools/spring-oracle): the closed form at each
// time, and a channel stepped frame by frame, agree with it to 1e-6 of the motion's scale.
TEST(Spring, MatchesTheOutsideReference) {
  std::ifstream in(base::SourcePath("vexo/ui/testdata/spring_trajectories.txt"));
  ASSERT_TRUE(in) << "missing vexo/ui/testdata/spring_trajectories.txt";
  struct springCase {
    double m, k, c, from, to, v;
    std::vector<std::array<double, 3>> at;
  };
  std::vector<springCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and those starting with # are skipped. A line starting with "case " opens a case
    // with mass, stiffness, damping, start, target and velocity; other lines are samples of time
    // in milliseconds, value and velocity.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    if (line.starts_with("case ")) {
      std::string word;
      springCase sc;
      ls >> word >> sc.m >> sc.k >> sc.c >> sc.from >> sc.to >> sc.v;
      cases.push_back(sc);
    } else {
      std::array<double, 3> row{};
      ls >> row[0] >> row[1] >> row[2];
      // A sample ahead of the first case would have no case to join, and back() on an empty vector
      // is undefined.
      ASSERT_FALSE(cases.empty());
      cases.back().at.push_back(row);
    }
  }
  // Without this count, a truncated file would let the loops below pass while checking little or
  // nothing.
  ASSERT_EQ(cases.size(), 7u);
  for (const springCase& sc : cases) {
    // Speed divided by the natural frequency is a distance, so a case driven mainly by its
    // velocity still gets a sensible tolerance.
    double span = std::abs(sc.to - sc.from) + std::abs(sc.v) / std::sqrt(sc.k / sc.m);
    double vspan = span * std::sqrt(sc.k / sc.m);
    channel ch = channel::resting(sc.from, Time{});
    // Set before the first step. The spring options leave Velocity at zero, so retarget keeps this
    // one.
    ch.velocity = sc.v;
    Animation a;
    // The tiny precision keeps step from snapping to the target while the remaining offset is
    // still larger than the tolerance compared here.
    a.Spring = {.Mass = sc.m, .Stiffness = sc.k, .Damping = sc.c, .Precision = 1e-12};
    ch.retarget(sc.to, a);
    for (const auto& [ms, value, velocity] : sc.at) {
      // The solver works on the offset from the target, so the target is added back before
      // comparing.
      auto [x, v] = solveSpring(sc.from - sc.to, sc.v, sc.m, sc.k, sc.c, ms / 1000);
      EXPECT_NEAR(sc.to + x, value, 1e-6 * std::max(std::abs(value), span)) << sc.k << " " << ms;
      EXPECT_NEAR(v, velocity, 1e-6 * vspan) << sc.k << " " << ms;
      // The channel continues from the previous sample, so errors would add up here, while the
      // closed form above starts afresh each time.
      ch.step(Time{} + std::chrono::milliseconds(int64_t(ms)));
      EXPECT_NEAR(ch.value, value, 1e-6 * std::max(std::abs(value), span)) << sc.k << " " << ms;
    }
  }
}

TEST(Channel, TweenAndRetargets) {
  motionState ms;
  clock c;
  Animation tw{.Duration = 300ms};
  EXPECT_EQ(ms.animateTo(c.at(0ms), 1, 0, tw), 0);  // first appearance does not animate
  EXPECT_FALSE(c.animating);
  // The target changed but no time has passed since, so the old value is still shown.
  EXPECT_EQ(ms.animateTo(c.at(0ms), 1, 100, tw), 0);
  EXPECT_TRUE(c.animating);
  // Halfway through 300 ms, EaseOut stands at 0.875 of the way from 0 to 100.
  EXPECT_FLOAT_EQ(ms.animateTo(c.at(150ms), 1, 100, tw), 87.5f);
  EXPECT_NEAR(ms.velocity(1), 3 * 0.25 * 100 / 0.3, 0.01);  // ease-out slope at one half
  EXPECT_FALSE(ms.settled(1));
  // Progress of exactly 1 already ends the tween, on the target itself.
  EXPECT_EQ(ms.animateTo(c.at(300ms), 1, 100, tw), 100);
  EXPECT_TRUE(ms.settled(1));
  EXPECT_TRUE(ms.arrived(1, c.at(300ms).frame));
  // The arrival belongs to the frame that noted it; the next frame has another number.
  EXPECT_FALSE(ms.arrived(1, c.at(316ms).frame));
  EXPECT_EQ(ms.velocity(1), 0);

  // A tween retargeted mid-way starts a fresh tween from where the value is.
  ms.animateTo(c.at(400ms), 1, 0, tw);
  float mid = ms.animateTo(c.at(550ms), 1, 0, tw);
  // The way back from 100 to 0 is again 0.875 done after 150 ms, which leaves 12.5.
  EXPECT_FLOAT_EQ(mid, 12.5f);
  EXPECT_FLOAT_EQ(ms.animateTo(c.at(550ms), 1, 200, tw), 12.5f);
  // The new tween covers 200 - 12.5 = 187.5, and its 300 ms count from the moment of the change.
  EXPECT_FLOAT_EQ(ms.animateTo(c.at(700ms), 1, 200, tw), 12.5f + 0.875f * 187.5f);

  // Time running backwards changes nothing.
  EXPECT_FLOAT_EQ(ms.animateTo(c.at(600ms), 1, 200, tw), 12.5f + 0.875f * 187.5f);

  // The checks come before the record is touched, so the failing calls leave the channel as it
  // was.
  EXPECT_EQ(base::CatchFatal([&] { ms.animateTo(c.at(0ms), 1, float(notNumber), tw); }),
            "ui: animation values must be finite");
  EXPECT_EQ(base::CatchFatal([&] { ms.animateTo(c.at(0ms), 1, 1, {.Delay = -1ns}); }),
            "ui: animation durations must not be negative");
}

TEST(Channel, SpringKeepsVelocityWhenRetargeted) {
  motionState ms;
  clock c;
  Animation sp;  // default spring
  ms.animateTo(c.at(0ms), 1, 0, sp);
  ms.animateTo(c.at(0ms), 1, 100, sp);
  float v1 = ms.animateTo(c.at(50ms), 1, 100, sp);
  springPhysics p = physics({});
  // The offset is value minus target, 0 - 100, and v1 adds the target back.
  auto [x, v] = solveSpring(-100, 0, p.m, p.k, p.c, 0.05);
  EXPECT_NEAR(v1, 100 + x, 1e-4);
  EXPECT_NEAR(ms.velocity(1), v, 1e-3);
  // Retargeting carries the momentum: the next step starts from (value, velocity).
  ms.animateTo(c.at(50ms), 1, -100, sp);
  float v2 = ms.animateTo(c.at(100ms), 1, -100, sp);
  // The value is 100 + x and the new target -100, so the offset is 100 + x + 100; v is the speed
  // carried over.
  auto [x2, vv2] = solveSpring(100 + x + 100, v, p.m, p.k, p.c, 0.05);
  EXPECT_NEAR(v2, -100 + x2, 1e-3);
  // One long gap needs no sub-steps and ends at rest on the target.
  EXPECT_EQ(ms.animateTo(c.at(20s), 1, -100, sp), -100);
  EXPECT_TRUE(ms.arrived(1, c.at(20s).frame));
  // An explicit initial velocity replaces the carried one.
  ms.animateTo(c.at(21s), 1, 0, {.Spring = {.Velocity = 1000}});
  // The target is unchanged in this call, so the spring's constants are refreshed but the starting
  // velocity is not applied a second time.
  ms.animateTo(c.at(21s + 10ms), 1, 0, {.Spring = {.Velocity = 1000}});
  auto [x3, v3] = solveSpring(-100, 1000, p.m, p.k, p.c, 0.01);
  EXPECT_NEAR(ms.velocity(1), v3, 1e-2);
}

TEST(Channel, DelayAndReducedMotion) {
  motionState ms;
  clock c;
  Animation tw{.Duration = 100ms, .Ease = Linear, .Delay = 200ms};
  ms.animateTo(c.at(0ms), 1, 0, tw);
  EXPECT_EQ(ms.animateTo(c.at(0ms), 1, 10, tw), 0);
  EXPECT_TRUE(c.animating);
  // A motion still waiting out its delay counts as active.
  EXPECT_FALSE(ms.settled(1));
  EXPECT_EQ(ms.animateTo(c.at(199ms), 1, 10, tw), 0);
  EXPECT_FLOAT_EQ(ms.animateTo(c.at(250ms), 1, 10, tw), 5);  // started exactly at 200 ms
  // A new target without delay cancels a waiting one.
  Animation now{.Duration = 100ms, .Ease = Linear};
  // By 300 ms the first tween has just reached 10; the new target 20 would wait until 500 ms.
  ms.animateTo(c.at(300ms), 1, 20, tw);
  // The value 10 is where the tween to 30 begins, as no time has passed since the change.
  EXPECT_FLOAT_EQ(ms.animateTo(c.at(300ms), 1, 30, now), 10);
  EXPECT_FLOAT_EQ(ms.animateTo(c.at(600ms), 1, 30, now), 30);

  c.reduce = true;
  EXPECT_EQ(ms.animateTo(c.at(700ms), 1, 50, now), 50);
  // Reduced motion goes from 30 to 50 in one frame, and that change still counts as an arrival.
  EXPECT_TRUE(ms.arrived(1, c.at(700ms).frame));
  EXPECT_TRUE(ms.settled(1));
  c.reduce = false;
  c.instant = true;
  // An instant frame snaps in the same way with reduced motion switched off.
  EXPECT_EQ(ms.animateTo(c.at(800ms), 1, 60, now), 60);
}

TEST(Channel, JumpMeasuresVelocity) {
  motionState ms;
  clock c;
  nanoseconds frame = nanoseconds(1'000'000'000 / 60);
  // Six jumps of 10 units, 1/60 s apart: from the third on, each measures 10 * 60 = 600 per
  // second.
  for (int i = 0; i <= 5; i++) ms.jump(c.at(frame * i), 1, float(10 * i));
  EXPECT_NEAR(ms.velocity(1), 600, 0.01);
  // A spring right after continues at that speed.
  ms.animateTo(c.at(frame * 6), 1, 50, {});
  // The target 50 is where the jumps ended, so no new motion starts; the measured speed outlives
  // this step because one frame is shorter than 0.1 s.
  EXPECT_NEAR(ms.velocity(1), 600, 0.01);
  ms.jump(c.at(frame * 7), 2, 0);
  ms.jump(c.at(frame * 8), 2, 10);
  // The first jump creates the record and the second has no earlier jump to measure from, so this
  // third one is the first to give a speed.
  ms.jump(c.at(frame * 9), 2, 20);
  EXPECT_GT(ms.velocity(2), 0);
  ms.jump(c.at(frame * 9 + 200ms), 2, 30);  // after a pause
  EXPECT_EQ(ms.velocity(2), 0);
}

TEST(Keyframes, PlayheadAndSequences) {
  motionState ms;
  clock c;
  std::vector<Keyframe> f = {{0s, 0}, {1s, 10}};
  // One repeat with Alternate runs 0 to 10 in the first second and back to 0 in the next.
  KeyframeOptions alt{.Repeat = 1, .Alternate = true};
  EXPECT_EQ(ms.keyframes(c.at(0ms), 1, f, alt), 0);
  EXPECT_FLOAT_EQ(ms.keyframes(c.at(500ms), 1, f, alt), 5);
  EXPECT_FLOAT_EQ(ms.keyframes(c.at(1500ms), 1, f, alt), 5);
  // At 1900 ms the second cycle is 900 ms in, mirrored to 100 ms, which gives 1.
  EXPECT_FLOAT_EQ(ms.keyframes(c.at(1900ms), 1, f, alt), 1);
  // An odd number of repeats with Alternate ends on the first frame's value.
  EXPECT_EQ(ms.keyframes(c.at(2000ms), 1, f, alt), 0);
  EXPECT_TRUE(ms.settled(1));
  EXPECT_TRUE(ms.arrived(1, c.at(2000ms).frame));

  // Forever with a pause that holds the end value.
  KeyframeOptions ever{.Run = 1, .Repeat = RepeatForever, .RepeatDelay = 500ms};
  ms.keyframes(c.at(3s), 2, f, ever);
  // 1200 ms into a period of 1500 ms lies in the pause, where the play is held at its end.
  EXPECT_FLOAT_EQ(ms.keyframes(c.at(4200ms), 2, f, ever), 10);
  // 1750 ms is one full period and 250 ms, a quarter of the way from 0 to 10.
  EXPECT_FLOAT_EQ(ms.keyframes(c.at(4750ms), 2, f, ever), 2.5f);
  // 1500 s are exactly 1000 periods, so a long run shows the same 2.5 as before.
  EXPECT_FLOAT_EQ(ms.keyframes(c.at(3s + 1500s + 250ms), 2, f, ever), 2.5f);
  EXPECT_FALSE(ms.settled(2));
  EXPECT_TRUE(c.animating);

  // A new Run restarts from the value on screen; same Run keeps the running sequence.
  KeyframeOptions run2{.Run = 2, .Repeat = RepeatForever, .RepeatDelay = 500ms};
  EXPECT_FLOAT_EQ(ms.keyframes(c.at(3s + 1500s + 250ms), 2, f, run2), 2.5f);
  // Half of the first segment, which now runs from 2.5 to 10 and so spans 7.5.
  EXPECT_FLOAT_EQ(ms.keyframes(c.at(3s + 1500s + 750ms), 2, f, run2), 2.5f + 0.5f * 7.5f);
  // New frames under the same Run are not taken up; the sequence plays on with the frames it
  // stored at its start.
  EXPECT_FLOAT_EQ(ms.keyframes(c.at(3s + 1500s + 750ms), 2, {{0s, 5}, {2s, 9}}, run2),
                  2.5f + 0.5f * 7.5f);
  c.reduce = true;
  // Reduced motion goes straight to the end value, even for a sequence that would repeat forever.
  EXPECT_EQ(ms.keyframes(c.at(3s + 1501s), 2, f, run2), 10);
  EXPECT_EQ(ms.keyframes(c.at(3s + 1501s), 3, f, alt), 0);  // alternate, odd repeat: start
  EXPECT_TRUE(ms.settled(2));

  // Overflowing periods and repeat counts stay in range.
  int64_t max = std::numeric_limits<int64_t>::max();
  playheadAt ph = playhead(max, 1000, RepeatForever, false, max);
  // The pause cannot be added to 1000 without overflowing, so the period is the play alone and the
  // position a plain remainder.
  EXPECT_EQ(ph.position, max % 1000);
  EXPECT_FALSE(ph.done);
  // The largest repeat count is widened to 64 bits before 1 is added, so the end can still be
  // computed and is long past here.
  EXPECT_TRUE(playhead(max, 1000, std::numeric_limits<int>::max(), false, max).done);
  EXPECT_EQ(playhead(-5, 1000, 0, false, 0).position, 0);

  // RepeatDelay shares the message for Delay. The checks run before a record is made, so key 9
  // stays unused from row to row.
  struct bad {
    std::vector<Keyframe> f;
    KeyframeOptions o;
    const char* msg;
  } bads[] = {
      {{{0s, 1}}, {}, "ui: Keyframes needs at least two frames starting at zero"},
      {{{1s, 1}, {2s, 2}}, {}, "ui: Keyframes needs at least two frames starting at zero"},
      {{{0s, 1}, {1s, float(infinity)}}, {}, "ui: keyframe values must be finite"},
      {{{0s, 1}, {1s, 2}, {1s, 3}}, {}, "ui: keyframe times must strictly increase"},
      {f, {.Repeat = -2}, "ui: keyframe Repeat must be RepeatForever or nonnegative, and Delay "
                          "nonnegative"},
      {f, {.RepeatDelay = -1ms}, "ui: keyframe Repeat must be RepeatForever or nonnegative, "
                                 "and Delay nonnegative"},
  };
  for (const bad& b : bads) {
    EXPECT_EQ(base::CatchFatal([&] { ms.keyframes(c.at(0ms), 9, b.f, b.o); }), b.msg);
  }
}

TEST(Keyframes, SegmentEasingAndDelay) {
  motionState ms;
  clock c;
  std::vector<Keyframe> f = {{0s, 0}, {1s, 10}, {3s, 20, EaseOut}};
  KeyframeOptions o{.Delay = 1s};
  EXPECT_EQ(ms.keyframes(c.at(0ms), 1, f, o), 0);
  // The sequence holds its first value until the delay of 1 s is over.
  EXPECT_EQ(ms.keyframes(c.at(900ms), 1, f, o), 0);
  EXPECT_FLOAT_EQ(ms.keyframes(c.at(1500ms), 1, f, o), 5);
  // Two seconds after the start is halfway between the frames at 1 s and 3 s. The easing is that
  // of the frame the segment leads to, so it adds 0.875 of 10.
  EXPECT_FLOAT_EQ(ms.keyframes(c.at(3s), 1, f, o), 10 + 10 * 0.875f);
  EXPECT_EQ(ms.keyframes(c.at(4s), 1, f, o), 20);
  EXPECT_TRUE(ms.settled(1));
}

TEST(Motion, RubberbandAndLoop) {
  // 0.55 * 100 / 400 = 0.1375, and 1 - 1 / 1.1375 of 400 is about 48.35 past the limit.
  EXPECT_NEAR(Rubberband(-100, 0, 1000, 400), -48.35f, 0.01f);
  EXPECT_NEAR(Rubberband(1100, 0, 1000, 400), 1048.35f, 0.01f);
  EXPECT_EQ(Rubberband(500, 0, 1000, 400), 500);
  // With no size to stretch over, the value stops at the limit.
  EXPECT_EQ(Rubberband(-100, 0, 1000, 0), 0);
  // However far the pull, the overshoot stays near the size of 400 at most.
  EXPECT_LT(Rubberband(-1e9f, 0, 1000, 400), -399);

  motionState ms;
  clock c;
  EXPECT_EQ(ms.loop(c.at(1s), 1, 1s, Linear), 0);
  EXPECT_TRUE(c.animating);
  EXPECT_FLOAT_EQ(ms.loop(c.at(1250ms), 1, 1s, Linear), 0.25f);
  // The second round shows the same quarter, as only the remainder of the period counts.
  EXPECT_FLOAT_EQ(ms.loop(c.at(2250ms), 1, 1s, Linear), 0.25f);
  EXPECT_TRUE(c.animating);  // even though the value did not change
  EXPECT_FLOAT_EQ(ms.loop(c.at(1s), 2, 0s, Linear), 0);
  // A period of zero is raised to 1 ms, so 1250 us is one round and a quarter.
  EXPECT_FLOAT_EQ(ms.loop(c.at(1s + 1250us), 2, 0s, Linear), 0.25f);
  EXPECT_FLOAT_EQ(ms.loop(c.at(1500ms), 1, 1s, {}), 0.875f);  // EaseOut when absent
}

TEST(Motion, ColorStartsFromTheShownColour) {
  motionState ms;
  clock c;
  c.reduce = true;  // not consulted for colours
  Color red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear{0, 0, 0, 0};
  Animation tw{.Duration = 100ms, .Ease = Linear};
  EXPECT_EQ(ms.animateColor(c.at(0ms), 1, red, tw), red);
  ms.animateColor(c.at(0ms), 1, blue, tw);
  Color mid = ms.animateColor(c.at(50ms), 1, blue, tw);
  // Halfway gives 127.5 in red and blue, which rounds to 128.
  EXPECT_EQ(mid, (Color{128, 0, 128, 255}));
  EXPECT_TRUE(c.animating);
  ms.animateColor(c.at(50ms), 1, red, tw);
  // The way back starts from the purple that was shown: halfway from 128 to 255 in red is 191.5,
  // rounded to 192, and blue falls to 64.
  EXPECT_EQ(ms.animateColor(c.at(100ms), 1, red, tw), (Color{192, 0, 64, 255}));
  EXPECT_EQ(ms.animateColor(c.at(150ms), 1, red, tw), red);
  EXPECT_TRUE(ms.arrived(1, c.at(150ms).frame));
  // Premultiplied: fading to transparent keeps the hue rather than darkening.
  EXPECT_EQ(mixPremultiplied(red, clear, 0.5f), (Color{255, 0, 0, 128}));
}

using text::fakeText;

TEST(Motion, ElementsAnimateOverFrames) {
  float target = 0, shown = -1;
  bool settled = false, instant = false;
  auto t = NewTester(
      [&](Context& c) {
        if (instant) c.DisableAnimations();
        Element e = Box(c);
        shown = e.Animate("x", 100ms, target);
        // Asked after Animate in the same build, so it answers for the value just computed.
        settled = e.Settled("x");
      },
      100, 100, {.Text = &fakeText()});
  t->Frame();
  EXPECT_EQ(shown, 0);
  target = 100;
  t->Frame();
  // The tween starts in this frame, so the first movement shows only once time has advanced.
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(t->FramePending());  // moving values keep frames coming
  t->Advance(50ms);
  t->Frame();
  EXPECT_FLOAT_EQ(shown, 87.5f);
  // 110 ms in total goes past the 100 ms tween, which must end exactly on its target.
  t->Advance(60ms);
  t->Frame();
  EXPECT_EQ(shown, 100);
  EXPECT_TRUE(settled);
  EXPECT_FALSE(t->FramePending());

  instant = true;
  target = 0;
  // With animations disabled, the changed target appears in the same frame and no further frame is
  // requested.
  t->Frame();
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(t->FramePending());
}

}  // namespace
}  // namespace vexo::ui
