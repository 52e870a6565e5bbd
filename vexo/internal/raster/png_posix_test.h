// Reading and writing RGBA PNG files for the golden-image tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexo::raster::testing {

struct Png {
  int64_t W = 0;
  int64_t H = 0;
  // Straight (not premultiplied) R, G, B, A rows.
  std::vector<uint8_t> Pix;
};

bool WritePng(const std::string& path, const Png& img);
// False when the file is missing or not a PNG.
bool ReadPng(const std::string& path, Png& img);

// With VEXO_UPDATE_GOLDENS set, writes got to file; else compares them: every byte within
// worst of the golden's, and at most one byte in share more than near away.
void CompareGolden(const std::string& file, const Png& got, int near, int worst, int64_t share);

}  // namespace vexo::raster::testing
