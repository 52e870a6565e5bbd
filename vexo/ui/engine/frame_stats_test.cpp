// Frame statistics: the setting's grammar and the line written for a slow frame.
#include "vexo/ui/engine/frame_stats.h"

#include <gtest/gtest.h>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;
namespace {

using namespace std::chrono_literals;

using text::fakeText;

// Runs each spelling through the parser and checks three things: on or off, the threshold, and
// whether a warning was logged. Case and surrounding spaces must not matter, and refused values
// must still turn statistics on at 8 ms.
TEST(FrameStats, SettingGrammar) {
  struct row {
    std::string v;
    bool on;
    std::chrono::nanoseconds threshold;
    bool warns;
  };
  for (const row& r : std::vector<row>{{"", false, 0ns, false},
                                       {"0", false, 0ns, false},
                                       {" Off ", false, 0ns, false},
                                       {"false", false, 0ns, false},
                                       {" ON ", true, 8ms, false},
                                       {"yes", true, 8ms, false},
                                       {"all", true, 0ns, false},
                                       {"2.5", true, 2'500'000ns, false},
                                       {" 12 ", true, 12ms, false},
                                       {"0.0", true, 0ns, false},
                                       {"fast", true, 8ms, true},
                                       {"-1", true, 8ms, true},
                                       {"1e3", true, 8ms, true},
                                       {"nan", true, 8ms, true}}) {
    std::vector<std::string> logged;
    statsSetting s = frameStatsSetting(r.v, [&](const std::string& l) { logged.push_back(l); });
    EXPECT_EQ(s.on, r.on) << r.v;
    EXPECT_EQ(s.threshold, r.threshold) << r.v;
    // Accepted values must log nothing and refused ones exactly one line.
    EXPECT_EQ(logged.size(), r.warns ? 1u : 0u) << r.v;
  }
  std::vector<std::string> logged;
  // The exact text is checked once, apart from the table; the value appears in quotes because the
  // parser passes it through base::Quote.
  frameStatsSetting("fast", [&](const std::string& l) { logged.push_back(l); });
  EXPECT_EQ(logged.at(0),
            "vexo: VEXO_FRAME_STATS=\"fast\" is not a number of milliseconds: logging frames "
            "over 8 ms");
}

// Time moves only when the view function advances the fake clock, so the whole duration of a frame
// falls into its build phase and the figures in the line are exact.
TEST(FrameStats, SlowFramesAreReportedWithTheirPhases) {
  base::FakeClock clock;
  std::chrono::nanoseconds building = 0ns;
  auto t = NewTester(
      [&](Context& c) {
        clock.Advance(building);
        Text(c, "hello");
      },
      200, 100, {.Clock = &clock, .Text = &fakeText()});
  engine& e = t->runtime();
  std::vector<std::string> lines;
  // Installed after the tester is made, so frames run during its construction leave nothing in
  // lines.
  e.stats = std::make_unique<frameStats>();
  e.stats->threshold = 8ms;
  e.stats->log = [&](const std::string& l) { lines.push_back(l); };
  building = 7'900'000ns;
  e.runFrame();
  EXPECT_TRUE(lines.empty()) << "7.9 ms is under the threshold";
  building = 9ms;
  e.runFrame();
  ASSERT_EQ(lines.size(), 1u);
  // The build shows 9.0 with no pass count after it, which means one pass and one advance of the
  // clock. The process counters are 0 because no sample function is set.
  EXPECT_EQ(lines[0],
            fmt::format("vexo: frame {} took 9.0 ms: build 9.0, layout 0.0, paint 0.0, "
                        "present 0.0 (drawn in memory), other 0.0; meanwhile the process made "
                        "about 0 allocations, 0.0 KB, 0 text layouts; no GC",
                        e.frame));
  // A frame painted again without building says so; every frame counts at threshold 0.
  e.stats->threshold = 0ns;
  // building is still 9 ms, so a build time of 0.0 also proves that the view function did not run.
  // The total of 0 is not below threshold 0, so the frame is reported.
  e.repaintFrame(200, 100, 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("build 0.0 (painted again), layout"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace vexo::ui
