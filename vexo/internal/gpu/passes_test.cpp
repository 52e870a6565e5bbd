#include "vexo/internal/gpu/passes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vexo/internal/scene/effect.h"

namespace vexo::gpu {
namespace {

// Every tap of the radius is added by exactly one pass, and the parts' weights (each divided
// by Total) sum to 1: from the widest single pass to the capped sigma's 63 parts.
TEST(Passes, BlurPartsCoverEveryTapOnce) {
  struct row {
    int64_t radius;
    float sigma;
    size_t passes;
  } rows[] = {{1, 0.3f, 1}, {24, 8, 1}, {25, 8.2f, 2}, {49, 16.3f, 3}, {73, 24.2f, 3},
              {74, 24.6f, 4}, {75, 25, 4}, {1536, 512, 63}};
  for (const row& r : rows) {
    for (int axis : {0, 1}) {
      BlurPlan p = PlanBlur(40, 30, r.radius, r.sigma, 1, axis);
      ASSERT_EQ(p.Passes.size(), r.passes) << r.radius;
      EXPECT_EQ(p.Parts, r.radius > MaxPassRadius) << r.radius;
      std::vector<int> seen(size_t(2 * r.radius + 1), 0);
      double weights = 0;
      for (const PassRecord& rec : p.Passes) {
        EXPECT_EQ(rec.Dir[0], axis == 0 ? 1 : 0);
        EXPECT_EQ(rec.Dir[1], axis == 0 ? 0 : 1);
        EXPECT_EQ(rec.Limit[0], 39);
        EXPECT_EQ(rec.Limit[1], 29);
        EXPECT_EQ(rec.Radius, r.radius);
        EXPECT_EQ(rec.Mode, 1);
        EXPECT_EQ(rec.Total > 0, p.Parts);
        for (int64_t o = rec.Base - MaxPassRadius; o <= rec.Base + MaxPassRadius; ++o) {
          if (std::abs(o) > r.radius) continue;
          ++seen[size_t(o + r.radius)];
          weights += scene::BlurWeight(o, rec.Sigma) / (p.Parts ? rec.Total : 1);
        }
      }
      for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], 1) << "radius " << r.radius << ", tap " << int64_t(i) - r.radius;
      }
      if (p.Parts) {
        EXPECT_NEAR(weights, 1, 1e-6) << r.radius;
      }
      // The write to 8 bits copies one texel: no taps, no divisor of its own.
      EXPECT_EQ(p.Resolve.Radius, 0);
      EXPECT_EQ(p.Resolve.Sigma, 0);
      EXPECT_EQ(p.Resolve.Total, 0);
      EXPECT_EQ(p.Resolve.Limit[0], 39);
    }
  }
}

}  // namespace
}  // namespace vexo::gpu
