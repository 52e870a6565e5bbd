// The size controls: the stored width rule, commits rounded to the step, and the wheel with its
// notches, precise remainder, limits and momentum, through the tester.
#include "internal/ink/sizes.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "internal/prefs/prefs.h"
#include "vexo/base/file.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"

namespace plenith::ink {
namespace {

namespace ui = vexo::ui;
using SK = vexo::platform::SurfaceEventKind;

TEST(Sizes, NormalizePenWidthAndCommits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    double in, want;
  };
  // The results can be compared exactly, because dividing a whole number by ten gives the same
  // double as the decimal literal. Infinity and 1e300 part ways: the first is not finite and gives
  // 2, the second is clamped to 32.
  for (const row& r : std::vector<row>{{0, 2}, {-1, 2}, {nan, 2}, {inf, 2}, {-inf, 2},
                                       {0.2, 0.5}, {40, 32}, {2.34, 2.3}, {2.35, 2.4},
                                       {32, 32}, {1e300, 32}}) {
    EXPECT_EQ(normalizePenWidth(r.in), r.want) << r.in;
  }
  EXPECT_DOUBLE_EQ(commitToolSize(1.26, kPenWidthMin, kPenWidthMax, kPenWidthStep), 1.3);
  // 12.5 is a tie and goes away from zero to 13. Below, 0.01 rounds to 0 first, and the clamp then
  // lifts it to 0.5.
  EXPECT_EQ(commitToolSize(12.5, kEraserSizeMin, kEraserSizeMax, kEraserSizeStep), 13);
  EXPECT_EQ(commitToolSize(0.01, kPenWidthMin, kPenWidthMax, kPenWidthStep), 0.5);
  EXPECT_EQ(commitToolSize(99, kEraserSizeMin, kEraserSizeMax, kEraserSizeStep), 64);
}

// The slider of a tester: 2 pt, every commit recorded, the wheel sent over the slider.
struct sizeView {
  // The width and the commits are declared before the tester so that they exist before its view
  // refers to them and are destroyed after it. The view captures this, so a sizeView must stay
  // where it was built.
  double width = 2;
  std::vector<double> commits;
  std::unique_ptr<ui::Tester> t = ui::testing::tester([this](ui::Context& c) {
    ui::Box(c).Absolute().Left(0).Top(0).Children([&] {
      penWidthSlider(c, c.Theme(), "w", &width, [this](double v) { commits.push_back(v); });
    });
  });
  void wheel(double dx, double dy, bool precise = false, bool momentum = false) {
    // The slider sits at the top left, 144 wide and 28 high, so (70, 14) is well inside it.
    t->Send({.Kind = SK::Scroll, .X = 70, .Y = 14, .DX = dx, .DY = dy, .Precise = precise,
             .Momentum = momentum});
    t->Frame();
  }
};

TEST(Sizes, WheelMovesByStepsAndStopsAtTheLimits) {
  sizeView v;
  // The slider has to be built once before a wheel event can find its handler.
  v.t->Frame();
  v.wheel(0, -1);  // a notch up grows
  EXPECT_DOUBLE_EQ(v.width, 2.1);
  v.wheel(0, 1);
  EXPECT_DOUBLE_EQ(v.width, 2.0);
  v.wheel(1, 0);  // horizontal without vertical: a positive delta grows
  EXPECT_DOUBLE_EQ(v.width, 2.1);
  ASSERT_EQ(v.commits.size(), 3u);

  v.commits.clear();
  // Written past the control, which is enough because the handler reads the width through its
  // pointer when the event comes.
  v.width = 32;
  v.wheel(0, -1);
  EXPECT_EQ(v.width, 32);
  EXPECT_TRUE(v.commits.empty()) << "a growing notch at the maximum calls nothing";
  v.wheel(0, 1);
  EXPECT_DOUBLE_EQ(v.width, 31.9);

  v.commits.clear();
  // Without the momentum flag this would count as one growing notch, from 31.9 to 32, so the empty
  // list shows that the flag alone stops it.
  v.wheel(0, -40, false, true);
  EXPECT_TRUE(v.commits.empty()) << "momentum never moves the value";
}

TEST(Sizes, PreciseScrollingKeepsItsRemainder) {
  double rest = 0;
  std::vector<double> commits;
  auto commit = [&](double v) { commits.push_back(v); };
  // Each event is worth 3/8 of a step, so the remainder runs 0.375, 0.75, 1.125. The third call
  // commits a single step, 2 to 2.1, and leaves 0.125. The value passed in stays 2 throughout, as
  // the commit here only records.
  ui::InputEvent e{.Kind = ui::InputScroll, .DY = -3, .Precise = true};
  EXPECT_TRUE(toolSizeWheel(e, rest, 2, kPenWidthMin, kPenWidthMax, kPenWidthStep, commit));
  EXPECT_TRUE(toolSizeWheel(e, rest, 2, kPenWidthMin, kPenWidthMax, kPenWidthStep, commit));
  EXPECT_TRUE(commits.empty());
  EXPECT_TRUE(toolSizeWheel(e, rest, 2, kPenWidthMin, kPenWidthMax, kPenWidthStep, commit));
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_DOUBLE_EQ(commits[0], 2.1);
  EXPECT_DOUBLE_EQ(rest, 1.0 / 8);
  // With both deltas zero the function returns before it reaches the remainder.
  ui::InputEvent none{.Kind = ui::InputScroll};
  EXPECT_FALSE(toolSizeWheel(none, rest, 2, 0.5, 32, 0.1, commit)) << "no delta: not consumed";
}

TEST(Sizes, ValueTextAndLabel) {
  double size = 12, width = 0.5;
  auto t = ui::testing::tester([&](ui::Context& c) {
    ui::Column(c).Children([&] {
      // Both sliders get an empty change callback, which the control has to accept.
      eraserSizeSlider(c, c.Theme(), "e", &size, nullptr);
      penWidthSlider(c, c.Theme(), "w", &width, nullptr);
    });
  });
  t->Send({.Kind = SK::AccessConnected});
  t->Frame();
  std::set<std::string> labels, texts;
  for (const auto& n : t->Host().access.Nodes) labels.insert(n.Label);
  EXPECT_TRUE(labels.count("Eraser size slider"));
  EXPECT_TRUE(labels.count("Pen width slider"));
  bool twelve = false, half = false;
  for (const auto& n : t->Host().access.Nodes) {
    // The text beside the slider may reach the accessibility tree as a node's label or as its
    // value, so either counts. The two sizes also check the formats: no decimals for the eraser,
    // one for the pen.
    twelve = twelve || n.Label == "12 pt" || n.Value == "12 pt";
    half = half || n.Label == "0.5 pt" || n.Value == "0.5 pt";
  }
  EXPECT_TRUE(twelve);
  EXPECT_TRUE(half);
}

// A drag changes the width on every step, and the settings file is written once, when the
// thumb is let go.
TEST(Sizes, ADragSavesTheLastValueOnRelease) {
  const std::string dir = vexo::base::MkdirTemp("", "sizes-").value();
  const std::string path = vexo::base::JoinPath(dir, prefs::kFileName);
  // The preferences are shared by the whole process, so they are reset and then loaded from the
  // new, empty directory before the slider is bound to them.
  prefs::Current() = {};
  ASSERT_TRUE(prefs::LoadPreferences(dir));
  std::vector<double> commits;
  auto t = ui::testing::tester([&commits](ui::Context& c) {
    ui::Box(c).Absolute().Left(0).Top(0).Children([&] {
      // The slider edits the preference itself, so the new width is already in place when the
      // callback saves. The save has to report success during the drag as well, when nothing
      // reaches the disk yet.
      penWidthSlider(c, c.Theme(), "w", &prefs::Current().InkWidth, [&commits](double x) {
        commits.push_back(x);
        EXPECT_TRUE(prefs::SavePreferences());
      });
    });
  });
  t->Frame();
  auto pointer = [&t](SK kind, float x) {
    t->Send({.Kind = kind, .X = x, .Y = 14, .Button = 0, .Clicks = 1});
    // A frame after every event lets the slider see each move as a separate change, and the
    // release as a held frame followed by one that is not.
    t->Frame();
  };
  pointer(SK::PointerDown, 30);
  for (float x : {50.f, 70.f, 90.f, 110.f}) pointer(SK::PointerMove, x);
  // There is at least one commit for each of the four moves; the press may add another.
  EXPECT_GE(commits.size(), 4u);
  EXPECT_FALSE(vexo::base::Exists(path).value()) << "nothing is written while the thumb is held";
  pointer(SK::PointerUp, 110);
  const std::string file = vexo::base::ReadFile(path, 1 << 20).value_or("");
  EXPECT_NE(file.find(fmt::format("\"inkWidth\": {}", prefs::Current().InkWidth)),
            std::string::npos)
      << file;
  EXPECT_GT(prefs::Current().InkWidth, 2);
  // The tester goes before the preferences are reset, since its view holds a pointer into them and
  // a reference to the commits.
  t.reset();
  (void)prefs::LoadPreferences("");
  // Later tests in the same process start from default preferences again.
  prefs::Current() = {};
  (void)vexo::base::RemoveAll(dir);
}

}  // namespace
}  // namespace plenith::ink
