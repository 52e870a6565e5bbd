// The pass programs' constant record (b1 of the quad program's text) and the plan of a
// separable blur's passes: arithmetic alone, so that every drawer of the quad program (Direct3D,
// and the native test harness) blurs with the same passes.
#pragma once

#include <cstdint>
#include <vector>

#include "vexo/base/geometry.h"

namespace vexo::gpu {

// The widest blur one pass of the blur program takes (its taps are written out); wider blurs
// add up parts of 2 MaxPassRadius + 1 taps.
inline constexpr int64_t MaxPassRadius = 24;

// The constant record of a down-sampling or blur pass, laid out as the text's PassConstants.
struct PassRecord {
  int32_t Origin[2] = {0, 0}, Limit[2] = {0, 0}, Shift[2] = {0, 0}, Dir[2] = {0, 0};
  int32_t Down = 0, Radius = 0;
  float Sigma = 0;
  int32_t Mode = 0;
  // A wide blur's part: the taps Base - MaxPassRadius to Base + MaxPassRadius that lie within
  // Radius, divided by Total (the sum of all 2 Radius + 1 weights); 0 for one whole pass.
  int32_t Base = 0;
  float Total = 0;
  int32_t Unused[2] = {0, 0};
};
static_assert(sizeof(PassRecord) == 64, "the pass constants' layout");

// The down-sampling pass over the area of its source, by down; shifted puts the area's corner
// at the target's origin (a backdrop grabbed whole from a frame), else the area keeps its place.
PassRecord DownPass(const base::IRect& area, int64_t down, bool shifted, int32_t mode);

// One axis (0 along rows, 1 along columns) of a blur of w x h texels. Without Parts, Passes is
// the one pass from the source into 8-bit texels. With Parts, each of Passes adds its share
// into a float target cleared first, and Resolve writes that out once as 8-bit texels, where
// the CPU form rounds too.
struct BlurPlan {
  std::vector<PassRecord> Passes;
  bool Parts = false;
  PassRecord Resolve;
};
BlurPlan PlanBlur(int64_t w, int64_t h, int64_t radius, float sigma, int32_t mode, int axis);

}  // namespace vexo::gpu
