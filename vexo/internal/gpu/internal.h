// Package-private parts of the GPU builder: the clip stack entry, the mask cache slot, the
// band planner's records, and the small pure rules they share.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vexo/internal/gpu/builder.h"

namespace vexo::gpu::detail {

struct clip {
  scene::Rect rect;
  scene::Radii radii{};
  scene::Rect bounds;
  Scissor scissor;
  scene::ClipShape shape;
  bool moved = false;
  bool masked = false;
  int64_t maskSlot = -1;
  Texture maskTexture = 0;
};

struct clipMaskSlot {
  std::vector<scene::ClipShape> shapes;
  scene::IRect area;
  std::shared_ptr<scene::Image> image;
  uint64_t frame = 0;
  int64_t slot = 0;
};

// A rounded rectangle with circular corners: tl, tr, br, bl.
struct rounded {
  float x = 0, y = 0, w = 0, h = 0;
  std::array<float, 4> r{};

  struct extent {
    bool ok = false;
    float left = 0, right = 0;
  };
  // The horizontal extent at row v of the rectangle grown by g.
  extent span(float v, float g) const;
  // The extent at the row of [y0, y1] nearest the vertical centre.
  extent widest(float y0, float y1, float g) const;
  // The extent common to rows y0 and y1 of the rectangle shrunk by s.
  extent narrowest(float y0, float y1, float s) const;
};

struct band {
  int32_t top = 0, bottom = 0, left = 0, right = 0, holeL = 0, holeR = 0;
  std::array<Scissor, 2> strips() const {
    if (holeL < holeR) return {Scissor{left, top, holeL, bottom}, Scissor{holeR, top, right, bottom}};
    return {Scissor{left, top, right, bottom}, Scissor{}};
  }
  bool operator==(const band&) const = default;
};

// Fixed prices of extra draws, in pixels.
inline constexpr int64_t StripPrice = 4096;
inline constexpr int64_t PiecePrice = 16384;
inline constexpr int64_t JoinLimit = 16384;

int64_t bandsCost(const std::vector<band>& plan);

struct lines {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
lines cornerLines(float x, float y, float w, float h, float mx, float my,
                  const std::array<float, 4>& radii);

struct corners {
  lines l;
  Scissor outer;
  int64_t weight = 0;
  bool ok = false;
};
corners cornersOf(const Instance& in, bool transformed);

// Pixels of the scissor that bounds (x, y, w, h) grown by m may touch.
[[gnu::always_inline]] inline Scissor visibleOf(const Scissor& s, float x, float y, float w,
                                                float h, float m) {
  if (s.Empty()) return {};
  Scissor v{std::max(floorEdge(double(x) - m), s.Left), std::max(floorEdge(double(y) - m), s.Top),
            std::min(ceilEdge(double(x) + w + m), s.Right),
            std::min(ceilEdge(double(y) + h + m), s.Bottom)};
  return v.Empty() ? Scissor{} : v;
}
inline float cullMargin(bool transformed) { return transformed ? 3 : 1; }
inline float shadowSupport(float blur) { return 2 * std::max(blur, 0.0f) + 1; }
Scissor glyphsVisible(const scene::Scene& s, const scene::Op& op, const Scissor& sc);

// The rectangle certainly inside a rounded rectangle.
Scissor shadowCore(const scene::Rect& r, const std::array<float, 4>& radii, bool continuous);
bool worthSplitting(const Scissor& core, const Scissor& area);
Scissor ringCore(bool continuous, const scene::Rect& r, const std::array<float, 4>& radii,
                 const std::array<float, 4>& widths);
// Pixel bounds of a float rectangle grown by g, floor and ceil outwards.
Scissor grownBounds(const scene::Rect& r, float g);

// Whether the op's geometry is all finite (see the rules in builder.h).
bool finiteOp(const scene::Op& op);
bool finiteAffine(const scene::Affine& t);
// Rect alone, by the same rule.
bool finiteRect(const scene::Rect& r);

// Test access to the builder's private steps.
struct Peer {
  static bool planBands(Builder& b, const Scissor& area, const rounded* extent,
                        const std::vector<rounded>& holes) {
    return b.planBands(area, extent, holes);
  }
  static const std::vector<band>& bands(const Builder& b) { return b.bands_; }
  static Scissor occluderOf(Builder& b, const scene::Scene& s, const scene::Op& op) {
    return b.occluderOf(s, op, b.rootClip(s));
  }
  static Scissor occluderOf(const Builder& b, const scene::Scene& s, const scene::Op& op,
                            const clip& c) {
    return b.occluderOf(s, op, c);
  }
  static clip rootClip(const Builder& b, const scene::Scene& s) { return b.rootClip(s); }
  static clip pushed(const Builder& b, const clip& parent, const scene::Op& op, size_t at) {
    return b.pushed(parent, op, b.encloses_[at]);
  }
  static const std::vector<bool>& culled(const Builder& b) { return b.culled_; }
  static void planCull(Builder& b, const scene::Scene& s) {
    b.markEnclosing(s);
    b.planCull(s);
  }
  // After planCull of the same scene.
  static void planCullAlone(Builder& b, const scene::Scene& s) { b.planCull(s); }
  static void markEnclosing(Builder& b, const scene::Scene& s) { b.markEnclosing(s); }
  static size_t maskSlots(const Builder& b) { return b.maskSlots_.size(); }
};

}  // namespace vexo::gpu::detail
