/*
 * Works out pass constants by plain arithmetic: one record for a down-sampling pass, and for a
 * blur either one record or a run of them whose taps tile the whole radius.
 */
#include "vexo/internal/gpu/passes.h"

#include "vexo/internal/scene/effect.h"

namespace vexo::gpu {

PassRecord DownPass(const base::IRect& area, int64_t down, bool shifted, int32_t mode) {
  PassRecord r;
  r.Origin[0] = int32_t(area.MinX);
  r.Origin[1] = int32_t(area.MinY);
  if (shifted) {
    r.Shift[0] = r.Origin[0];
    r.Shift[1] = r.Origin[1];
  }
  // Limits are inclusive, hence the minus one.
  r.Limit[0] = int32_t(area.MaxX - 1);
  r.Limit[1] = int32_t(area.MaxY - 1);
  r.Down = int32_t(down);
  r.Mode = mode;
  return r;
}

BlurPlan PlanBlur(int64_t w, int64_t h, int64_t radius, float sigma, int32_t mode, int axis) {
  BlurPlan p;
  PassRecord rec;
  rec.Limit[0] = p.Resolve.Limit[0] = int32_t(w - 1);
  rec.Limit[1] = p.Resolve.Limit[1] = int32_t(h - 1);
  rec.Dir[0] = axis == 0;
  rec.Dir[1] = axis != 0;
  rec.Radius = int32_t(radius);
  rec.Sigma = sigma;
  rec.Mode = mode;
  if (radius <= MaxPassRadius) {
    p.Passes.push_back(rec);
    return p;
  }
  p.Parts = true;
  // Summed in double: hundreds of weights, each divided by the whole sum.
  double total = 0;
  for (int64_t i = 0; i <= radius; ++i) {
    // The weights are symmetric, so the taps beside the centre count twice.
    total += (i == 0 ? 1 : 2) * double(scene::BlurWeight(i, sigma));
  }
  rec.Total = float(total);
  // The first part starts at tap -radius and each step moves 49 taps on: radius 25 gives bases -1
  // and 48, which cover -25 to 23 and then 24 to 25.
  for (int64_t b = MaxPassRadius - radius; b - MaxPassRadius <= radius;
       b += 2 * MaxPassRadius + 1) {
    rec.Base = int32_t(b);
    p.Passes.push_back(rec);
  }
  return p;
}

}  // namespace vexo::gpu
