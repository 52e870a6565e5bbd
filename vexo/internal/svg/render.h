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
#include "vexo/internal/vec/sweep.h"

namespace vexo::svg::detail {

// A premultiplied RGBA image of the draw's size. Only pixels inside dirty hold anything;
// the rest is left as allocated, so pages a draw never reaches are never touched.
struct layer {
  explicit layer(size_t bytes);
  ~layer();
  layer(const layer&) = delete;
  layer& operator=(const layer&) = delete;
  uint8_t* pix = nullptr;  // null when the allocation failed
  size_t bytes = 0;
  scene::IRect dirty;
};

// Bytes held by all layers of the process, and the most held at once since the last
// ResetPeakLayerBytes: for tests of memory bounds.
int64_t LayerBytes();
int64_t PeakLayerBytes();
void ResetPeakLayerBytes();

// Layers nested inside one another during one draw: each is a full-size image.
inline constexpr int kMaxLayerDepth = 16;
// Bytes of temporary layers (besides the root) one draw may hold at once; past it, nodes
// that need another layer are left out. At least two layers are always allowed.
inline constexpr int64_t kLayerBudget = int64_t(64) << 20;
// Free layers a renderer keeps when it goes back to the pool.
inline constexpr int64_t kKeepLayerBytes = int64_t(4) << 20;
// Work one draw may do, counted in pixels blended (about 4 ns each) or the like: past it the
// draw ends with ErrTooMuchWork, within about half a second at any size. Pixels of layers that
// outgrow the caches cost more, so past kCachedSide pixels a side the budget shrinks with the
// side.
inline constexpr int64_t kWorkBudget = int64_t(1) << 27;
inline constexpr double kCachedSide = 1024;
// Nodes drawn inside one another.
inline constexpr int kMaxDrawDepth = 512;

inline uint32_t div255(uint32_t x) { return (x + ((x + 128) >> 8) + 128) >> 8; }
// div255(byte * k) in every byte of a pixel read as a little-endian word, two bytes to a
// multiplication.
inline uint32_t scaleWord(uint32_t c, uint32_t k) {
  uint32_t rb = (c & 0x00FF00FF) * k + 0x00800080, ga = (c >> 8 & 0x00FF00FF) * k + 0x00800080;
  rb = (rb + (rb >> 8 & 0x00FF00FF)) >> 8 & 0x00FF00FF;
  ga = (ga + (ga >> 8 & 0x00FF00FF)) >> 8 & 0x00FF00FF;
  return rb | ga << 8;
}
// A premultiplied pixel s of alpha a over d, both R, G, B, A bytes read as little-endian
// words: s + div255(d * (255 - a)) in every byte. No byte carries into the next, as s is
// premultiplied.
inline uint32_t overWord(uint32_t d, uint32_t s, uint32_t a) { return s + scaleWord(d, 255 - a); }
std::array<uint32_t, 4> premul(const rgba& c, double opacity);

class renderer {
 public:
  int64_t w = 0, h = 0;
  rgba current;
  std::vector<std::unique_ptr<layer>> free;

  // Null when the draw's layer budget is spent.
  std::unique_ptr<layer> take();
  void release(std::unique_ptr<layer> l);
  // Starts a draw: sets the size (dropping free layers of another size) and the budgets.
  void begin(int64_t w, int64_t h);
  // Whether the draw ran past its work budget and stopped.
  bool overBudget() const { return work_ > workBudget_; }
  // Drops what a small drawing does not need: for renderers going back to the pool.
  void trim();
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
  void coverMask(const scene::IRect& r);
  void charge(int64_t w) { work_ += w; }
  void paintRect(layer& target, const scene::IRect& r, const paint& p, double opacity, const node& n, const matrix& m);
  void scale(layer& l, const std::vector<uint8_t>& mask);
  void grow(layer& l, const scene::IRect& r);
  void clipMask(const clipDef& c, bool hasBox, const box& bbox, const matrix& m, const scene::IRect& r, std::vector<uint8_t>& mask, int depth);
  void clipNode(const node& n, const scene::IRect& r, std::vector<uint8_t>& mask, const matrix& c);
  void applyMask(layer& l, const maskDef& md, bool hasBox, const box& bbox, const matrix& m);

  vec::Sweep z_;
  bool evenOdd_ = false;
  std::vector<uint8_t> cov_;
  std::vector<uint8_t> solid_;  // a row of one opaque colour
  int64_t solidLen_ = 0;
  int64_t layerBytes_ = 0, layerBudget_ = 0;
  int64_t work_ = 0, workBudget_ = 0;
  polys flat_, dashed_, outline_;
  stroker stroker_;
  int layerDepth_ = 0;
  int drawDepth_ = 0;
};

}  // namespace vexo::svg::detail
