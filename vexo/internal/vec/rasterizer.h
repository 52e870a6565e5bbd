// Rasterizer turns paths of lines and Bezier curves into 8-bit anti-aliased coverage masks by
// signed-area accumulation: each line adds the exact area it sweeps in every pixel and the
// cover it hands on to the right; a running sum per row gives the coverage. Lines may come in
// any order. Owners keep one by value and reuse it from path to path.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vexo::vec {

class Rasterizer {
 public:
  // Sizes the buffer to w x h pixels and clears it; keeps the storage when it is large enough.
  void Reset(int64_t w, int64_t h);
  // Closes an open subpath with a straight line, then starts a new one at (x, y).
  void MoveTo(float x, float y);
  void LineTo(float x, float y);
  void QuadTo(float x1, float y1, float x2, float y2);
  void CubeTo(float x1, float y1, float x2, float y2, float x3, float y3);
  void ClosePath();
  // Closes the open subpath and writes the non-zero coverage of pixel (x, y) to
  // dst[y * stride + x]; dst must hold at least (h - 1) * stride + w bytes.
  void Mask(std::span<uint8_t> dst, int64_t stride);
  void MaskEvenOdd(std::span<uint8_t> dst, int64_t stride);

  int64_t W() const { return w_; }
  int64_t H() const { return h_; }
  // The accumulation cell of pixel (x, y); for tests.
  float Cell(int64_t x, int64_t y) const { return acc_[size_t(y * w_ + x)]; }

 private:
  void add(int64_t row, int64_t i, float v);
  void write(std::span<uint8_t> dst, int64_t stride, bool evenOdd);

  int64_t w_ = 0;
  int64_t h_ = 0;
  std::vector<float> acc_;
  float penX_ = 0, penY_ = 0;
  float firstX_ = 0, firstY_ = 0;
  bool open_ = false;
};

}  // namespace vexo::vec
