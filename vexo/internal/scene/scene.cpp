/*
 * Resets a scene for its next frame, resolves glyph atlases and nested canvases, and works out the
 * geometry that ops carry in compact form. A negative radius marks a continuous corner, so Corners
 * fits the radii before it negates them, and InnerRadii drops the sign, does its sums and puts it
 * back. AtlasOf answers a page out of range with null, and CellGrid::Of answers malformed words
 * with an empty grid.
 */
#include "vexo/internal/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vexo::scene {

void Scene::Reset(int64_t width, int64_t height, scene::Color clear) {
  Width = width;
  Height = height;
  Clear = clear;
  Drawn = {0, 0};
  Ops.clear();
  Glyphs.clear();
  Stops.clear();
  Effects.clear();
  Wide.clear();
  Words.clear();
  Canvases.clear();
  MaskPages.clear();
}

const Atlas* Scene::AtlasOf(const Glyph& g) const {
  if (g.Colored || g.Subpixel) return ColorAtlas.get();
  if (g.Page == 0) return MaskAtlas.get();
  return g.Page <= MaskPages.size() ? MaskPages[g.Page - 1].get() : nullptr;
}

namespace {

void walkShown(const Scene& s, const std::function<void(const std::shared_ptr<Image>&)>& visit) {
  for (const Op& op : s.Ops) {
    if (op.Kind == Kind::Image) visit(op.Image);
  }
  for (const EffectOp& e : s.Effects) {
    for (const auto& img : e.Images) visit(img);
  }
}

}  // namespace

void Scene::EachCanvas(
    const std::function<void(const std::shared_ptr<scene::Image>&)>& fn) const {
  std::unordered_set<const scene::Image*> visited;
  std::function<void(const std::shared_ptr<scene::Image>&)> visit;
  visit = [&](const std::shared_ptr<scene::Image>& img) {
    // Marking the canvas before its scene is walked ends the recursion when canvases show each
    // other in a cycle; calling fn after the walk puts inner canvases first.
    if (!img || !img->Scene || !visited.insert(img.get()).second) return;
    walkShown(*img->Scene, visit);
    fn(img);
  };
  for (const auto& c : Canvases) visit(c);
  walkShown(*this, visit);
}

scene::Backdrop Scene::BackdropOf(int64_t width, int64_t height, const scene::Rect& r,
                                  float sigma) const {
  if (Drawn[0] != 0 || Drawn[1] != 0) {
    width = std::min(width, Drawn[0]);
    height = std::min(height, Drawn[1]);
  }
  return scene::BackdropOf(width, height, r.X, r.Y, r.W, r.H, sigma);
}

bool HasBorder(const std::array<float, 4>& widths) {
  return std::any_of(widths.begin(), widths.end(), [](float w) { return w > 0; });
}

Radii FitRadii(const Rect& r, const Radii& radii) {
  float f = 1;
  auto fit = [&](float s, float length) {
    // Radii of 30 and 30 on a side of 40 give 40 / 60, which shrinks every corner to 20 even if
    // the other sides had room. The s > 0 test keeps a side of negative length from dividing by
    // zero.
    if (s > length && s > 0) f = std::min(f, length / s);
  };
  fit(radii[0] + radii[1], r.W);
  fit(radii[2] + radii[3], r.W);
  fit(radii[3] + radii[0], r.H);
  fit(radii[1] + radii[2], r.H);
  Radii out;
  for (int i = 0; i < 4; ++i) out[i] = std::max(radii[i] * f, 0.0f);
  return out;
}

Radii Corners(const Rect& r, const Radii& radii, bool continuous) {
  Radii out = FitRadii(r, radii);
  if (continuous) {
    for (float& v : out) v = -v;
  }
  return out;
}

std::pair<Rect, Radii> InnerRadii(const Rect& r, const Radii& radii,
                                  const std::array<float, 4>& border) {
  float top = border[0], right = border[1], bottom = border[2], left = border[3];
  Rect inner{r.X + left, r.Y + top, r.W - right - left, r.H - top - bottom};
  // fabs strips the continuous mark. The wider of the two borders at a corner is taken off: 10
  // with borders 2 and 4 leaves 6.
  Radii in{std::max(std::fabs(radii[0]) - std::max(top, left), 0.0f),
           std::max(std::fabs(radii[1]) - std::max(top, right), 0.0f),
           std::max(std::fabs(radii[2]) - std::max(bottom, right), 0.0f),
           std::max(std::fabs(radii[3]) - std::max(bottom, left), 0.0f)};
  in = FitRadii(inner, in);
  if (std::any_of(radii.begin(), radii.end(), [](float v) { return v < 0; })) {
    for (float& v : in) v = -v;
  }
  return {inner, in};
}

CellGrid CellGrid::Of(const Scene& s, const Op& op) {
  if (op.Kind != Kind::Cells || op.Start < 0 || op.End > int64_t(s.Words.size()) ||
      int64_t(op.End) - op.Start < 2) {
    return {};
  }
  std::span<const uint32_t> w(s.Words.data() + op.Start, size_t(op.End - op.Start));
  const uint64_t cols = w[0], rows = w[1];
  // The counts are 64-bit so that huge values cannot wrap into a match; 3 columns and 2 rows need
  // 2 + 6 + 4 = 12 words.
  if (2 + 2 * cols + 2 * rows != w.size()) return {};
  return {w.subspan(2, size_t(2 * cols)), w.subspan(size_t(2 + 2 * cols), size_t(2 * rows))};
}

std::pair<Rect, Affine> MovedClip(const Op& op) {
  if (op.Transform.PureTranslation()) {
    Rect r = op.Rect;
    r.X += op.Transform.X;
    r.Y += op.Transform.Y;
    return {r, Affine{}};
  }
  return {op.Rect, op.Transform};
}

}  // namespace vexo::scene
