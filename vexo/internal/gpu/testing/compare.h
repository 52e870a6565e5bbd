// Comparing the reference evaluator's image with the software renderer's: a tolerance per
// pixel (tight inside shapes, loose on anti-aliased edges), the count of pixels beyond it, and
// a picture of both images and their difference for a failing case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vexo/internal/raster/raster.h"

namespace vexo::gpu::testing {

// Largest difference per channel, in 8-bit steps.
inline constexpr int InsideTolerance = 2;
inline constexpr int EdgeTolerance = 16;

struct Comparison {
  int64_t Differing = 0;
  int64_t Pixels = 0;
  int Worst = 0;
  // The first differing pixel.
  int64_t X = -1, Y = -1;
};

// A pixel lies on an anti-aliased edge when a neighbour differs from it by more than 8 in
// some channel, in either image.
Comparison Compare(const raster::Image& want, const raster::Image& got);

// Writes want, got and their difference (amplified) side by side as an RGBA PNG file;
// creates the folder. False when the file could not be written.
bool WriteDiff(const std::string& path, const raster::Image& want, const raster::Image& got);

// Tightly packed straight RGBA rows as a PNG file.
bool WritePng(const std::string& path, int64_t w, int64_t h, const std::vector<uint8_t>& rgba);

}  // namespace vexo::gpu::testing
