// The system engine's wait and arithmetic, which both builds run: the runtime itself is only on
// Windows (and not under Wine).
#include <gtest/gtest.h>

#include "vexo/base/clock.h"
#include "vexo/pdf/internal.h"

namespace vexo::pdf {
namespace {

using namespace std::chrono_literals;
using detail::asyncStatus;

struct waitRun {
  base::FakeClock clock;
  std::vector<std::chrono::nanoseconds> sleeps;
  base::Result<bool> run(std::vector<std::optional<asyncStatus>> answers) {
    size_t at = 0;
    return detail::awaitStatus(
        [&]() -> std::optional<asyncStatus> {
          return at < answers.size() ? answers[at++] : asyncStatus::started;
        },
        clock,
        [&](std::chrono::nanoseconds d) {
          sleeps.push_back(d);
          clock.Advance(d);
        });
  }
};

TEST(SystemWait, BacksOffFrom100MicrosecondsTo5Milliseconds) {
  waitRun w;
  std::vector<std::optional<asyncStatus>> answers(8, asyncStatus::started);
  answers.push_back(asyncStatus::completed);
  auto r = w.run(answers);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  const std::vector<std::chrono::nanoseconds> want = {100us, 200us, 400us, 800us, 1600us,
                                                      3200us, 5ms, 5ms};
  EXPECT_EQ(w.sleeps, want);
}

TEST(SystemWait, EndsUnsuccessfully) {
  for (auto end : {std::optional(asyncStatus::canceled), std::optional(asyncStatus::error),
                   std::optional<asyncStatus>()}) {
    waitRun w;
    auto r = w.run({asyncStatus::started, end});
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    EXPECT_EQ(w.sleeps.size(), 1u);
  }
}

// The runtime's wait has no limit; this one gives up after 30 s.
TEST(SystemWait, GivesUpAfterThirtySeconds) {
  waitRun w;
  const auto start = w.clock.Now();
  auto r = w.run({});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().SameAs(detail::errWindowsPdf));
  EXPECT_EQ(r.error().Message(), "pdf: Windows.Data.Pdf failed");
  EXPECT_GE(w.clock.Now() - start, 30s);
  EXPECT_LT(w.clock.Now() - start, 30s + 5ms);
}

TEST(SystemEngine, DeviceIndependentPixelsAndSourceRectangles) {
  EXPECT_EQ(detail::dipsToPoints(816, 1056), (Size{612, 792}));
  // 1/3 of a DIP cannot be said in a float: the size keeps the float's own value.
  EXPECT_EQ(detail::dipsToPoints(100.5f, 1).W, 100.5 * 0.75);
  const detail::dipRect r = detail::sourceRect({10, 20, 110, 70}, 2);
  const float t = static_cast<float>((4.0 / 3.0) / 2);
  EXPECT_EQ(r.x, 10.0f * t);
  EXPECT_EQ(r.y, 20.0f * t);
  EXPECT_EQ(r.w, 100.0f * t);
  EXPECT_EQ(r.h, 50.0f * t);
}

}  // namespace
}  // namespace vexo::pdf
