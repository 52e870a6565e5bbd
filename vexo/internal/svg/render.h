// The renderer draws a compiled render tree into premultiplied RGBA layers in software:
// shapes are flattened, stroked, rasterised into coverage and painted with a colour or a
// gradient; group opacity, clip paths and masks go through temporary layers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexo/internal/scene/rect.h"
#include "vexo/internal/svg/compile.h"
#include "vexo/internal/svg/stroke.h"
#include "vexo/internal/vec/rasterizer.h"

namespace vexo::svg::detail {

struct layer {
  std::vector<uint8_t> pix;
  scene::IRect dirty;
};

// Layers nested inside one another during one draw: each is a full-size image.
inline constexpr int kMaxLayerDepth = 16;
// Nodes drawn inside one another.
inline constexpr int kMaxDrawDepth = 512;

inline uint32_t div255(uint32_t x) { return (x + ((x + 128) >> 8) + 128) >> 8; }
std::array<uint32_t, 4> premul(const rgba& c, double opacity);

class renderer {
 public:
  int64_t w = 0, h = 0;
  rgba current;
  std::vector<std::unique_ptr<layer>> free;

  std::unique_ptr<layer> take();
  void release(std::unique_ptr<layer> l);
  void drawNode(const node& n, layer& target, double opacity, const matrix& m);
  void composite(layer& target, const layer& src, double opacity);

  // For tests: the gradient parameter and table.
  static bool at(const gradient& g, point p, double& t);
  static void lut(const gradient& g, const rgba& current, double opacity, std::array<std::array<uint32_t, 4>, 256>& out);

 private:
  void content(const node& n, layer& target, double opacity, const matrix& m);
  void fill(const node& n, layer& target, double opacity, const matrix& m);
  void stroke(const node& n, layer& target, double opacity, const matrix& m);
  bool cover(const polys& p, bool evenOdd, scene::IRect& r);
  void paintRect(layer& target, const scene::IRect& r, const paint& p, double opacity, const node& n, const matrix& m);
  void scale(layer& l, const std::vector<uint8_t>& mask);
  void clipMask(const clipDef& c, bool hasBox, const box& bbox, const matrix& m, const scene::IRect& r, std::vector<uint8_t>& mask, int depth);
  void clipNode(const node& n, const scene::IRect& r, std::vector<uint8_t>& mask, const matrix& c);
  void applyMask(layer& l, const maskDef& md, bool hasBox, const box& bbox, const matrix& m);

  vec::Rasterizer z_;
  std::vector<uint8_t> cov_;
  polys flat_, dashed_, outline_;
  stroker stroker_;
  int layerDepth_ = 0;
  int drawDepth_ = 0;
};

}  // namespace vexo::svg::detail
