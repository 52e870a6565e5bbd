// The clip stack, each instance's clip mode and transform rows, and the clip-mask cache.
#include <algorithm>
#include <cmath>

#include "vexo/internal/gpu/internal.h"
#include "vexo/internal/raster/raster.h"

namespace vexo::gpu {

using detail::clip;
using scene::Affine;
using scene::Kind;
using scene::Op;
using scene::Scene;

namespace {

bool sameShape(const scene::ClipShape& a, const scene::ClipShape& b) {
  return a.Rect == b.Rect && a.Radii == b.Radii && a.Transform == b.Transform &&
         a.Continuous == b.Continuous;
}

Scissor scissorOf(const scene::Rect& r) {
  if (!(r.W > 0) || !(r.H > 0)) return {};
  Scissor s{floorEdge(r.X), floorEdge(r.Y), ceilEdge(double(r.X) + r.W),
            ceilEdge(double(r.Y) + r.H)};
  return s.Empty() ? Scissor{} : s;
}

Vec4 areaOf(const Scissor& s) {
  return {float(s.Left), float(s.Top), float(int64_t(s.Right) - s.Left),
          float(int64_t(s.Bottom) - s.Top)};
}

}  // namespace

clip Builder::rootClip(const Scene& s) const {
  clip c;
  c.rect = scene::Everywhere;
  int32_t w = int32_t(std::clamp<int64_t>(s.Width, 0, PixelLimit));
  int32_t h = int32_t(std::clamp<int64_t>(s.Height, 0, PixelLimit));
  c.bounds = {0, 0, float(w), float(h)};
  c.scissor = Scissor{0, 0, w, h};
  if (c.scissor.Empty()) c.scissor = {};
  c.maskSlot = 0;
  return c;
}

namespace {

// Whether the op draws turned or moved: a clip enclosing it must keep its own shape.
bool moves(const Scene& s, const Op& op) {
  if (op.Kind == Kind::PushClip) return op.Transform.Set && !op.Transform.PureTranslation();
  if (op.Transform.Set) return true;
  if (op.Kind != Kind::GlyphRun || op.Start < 0 || op.Start >= op.End ||
      size_t(op.End) > s.Glyphs.size()) {
    return false;
  }
  for (int32_t g = op.Start; g < op.End; ++g) {
    if (s.Glyphs[size_t(g)].Transform.Set) return true;
  }
  return false;
}

}  // namespace

namespace {

// Whether a fill inside a clip may add an occluder or an effect may clear them, for culling's
// jump over the groups that do neither. Loose: reads only the op's first fields.
bool mayBusyCulling(const Scene& s, const Op& op) {
  if (op.Kind == Kind::Effect) {
    if (op.Start < 0 || size_t(op.Start) >= s.Effects.size()) return false;
    const auto& e = s.Effects[size_t(op.Start)].Effect;
    return e && e->Backdrop;
  }
  if (op.Kind != Kind::Fill || op.Paint != scene::Paint::Solid || op.Color.A != 255 ||
      op.Transform.Set || !(op.Rect.W > 0) || !(op.Rect.H > 0)) {
    return false;
  }
  if (op.Rect.W > 4 && op.Rect.H > 4) return true;
  // A sliver has an occluder only when its corners are sharp (and it snaps to the scissor):
  // fitted radii of 1 to 10^6 on a side of 1 pixel or more stay above 0, and the inset of
  // over 2 pixels on each side leaves nothing of 4 pixels or less.
  if (!(op.Rect.W >= 1) || !(op.Rect.H >= 1)) return true;
  return std::any_of(op.Radii.begin(), op.Radii.end(),
                     [](float r) { return !(r >= 1 && r <= 1e6f); });
}

}  // namespace

void Builder::markEnclosing(const Scene& s) {
  encloses_.assign(s.Ops.size(), false);
  pushes_.clear();
  clipOps_.clear();
  clipPairs_.clear();
  openGroups_.clear();
  const bool gather = !NoCull;
  // Whether the innermost open clip is not yet busy, so that the op is asked (kept in a
  // register: the walk reads one field of most ops and is timed to the op).
  bool watch = false;
  for (size_t i = 0; i < s.Ops.size(); ++i) {
    const Op& op = s.Ops[i];
    if (op.Kind == Kind::PopClip) {
      clipPair pair;
      if (!pushes_.empty()) {
        pushes_.pop_back();
        if (gather) {
          auto [push, busy] = openGroups_.back();
          openGroups_.pop_back();
          pair.other = push;
          pair.quiet = !busy;
          clipPairs_[size_t(push)].other = int64_t(clipOps_.size());
          if (busy && !openGroups_.empty()) openGroups_.back().second = true;
        }
      }
      if (gather) {
        watch = !openGroups_.empty() && !openGroups_.back().second;
        pair.depth = int64_t(pushes_.size());
        clipPairs_.push_back(pair);
      }
      clipOps_.push_back(int64_t(i));
      continue;
    }
    // Only a clip not yet marked can learn anything from what it encloses.
    bool open = !pushes_.empty() && !encloses_[size_t(pushes_.back())];
    if (open && moves(s, op)) {
      for (size_t k = pushes_.size(); k-- > 0;) {
        size_t at = size_t(pushes_[k]);
        if (encloses_[at]) break;
        encloses_[at] = true;
      }
    }
    if (watch && mayBusyCulling(s, op)) {
      openGroups_.back().second = true;
      watch = false;
    }
    if (op.Kind == Kind::PushClip) {
      pushes_.push_back(int64_t(i));
      if (gather) {
        openGroups_.push_back({int64_t(clipOps_.size()), false});
        clipPairs_.push_back({-1, int64_t(pushes_.size()), true, false});
        watch = true;
      }
      clipOps_.push_back(int64_t(i));
    }
  }
}

clip Builder::pushedOnto(size_t depth, const clip& parent, const Op& op, bool encloses) const {
  if (int64_t(depth) <= MaxClipDepth) return pushed(parent, op, encloses);
  clip e = parent;
  e.scissor = {};
  e.bounds = {};
  e.masked = false;
  e.maskTexture = 0;
  return e;
}

clip Builder::pushed(const clip& parent, const Op& op, bool encloses) const {
  clip e;
  e.moved = parent.moved;
  if (!detail::finiteOp(op)) return e;  // empty scissor: what it encloses is dropped
  auto [rect, t] = scene::MovedClip(op);
  e.rect = rect;
  e.bounds = parent.bounds.Intersect(t.Bounds(rect));
  e.radii = scene::Corners(rect, op.Radii, op.Continuous);
  e.shape = {rect, op.Radii, t, op.Continuous};
  e.moved = parent.moved || t.Set;
  bool rounded = std::any_of(e.radii.begin(), e.radii.end(), [](float v) { return v != 0; });
  e.masked = e.moved || (encloses && (parent.masked || rounded));
  // Within the parent's too: the float bounds' far edges may round past it.
  e.scissor = scissorOf(e.bounds).Intersect(parent.scissor);
  if (e.scissor.Empty()) e.scissor = {};
  return e;
}

bool Builder::prepare(Instance& in, const Affine& t, clip& c) {
  preparedMask_ = 0;
  if (c.scissor.Empty() || !(in.Rect[2] > 0) || !(in.Rect[3] > 0)) return false;
  if (t.Set && !t.Inverse()) return false;
  if (t.Set) {
    in.Transform0 = {t.A, t.C, t.X, 1};
    in.Transform1 = {t.B, t.D, t.Y, 0};
    in.Transform2 = {t.G, t.H, 0, 0};
  } else {
    in.Transform0 = {1, 0, 0, 0};
    in.Transform1 = {0, 1, 0, 0};
    in.Transform2 = {0, 0, 0, 0};
  }
  in.Clip = {c.rect.X, c.rect.Y, c.rect.W, c.rect.H};
  in.ClipRadii = {c.radii[0], c.radii[1], c.radii[2], c.radii[3]};
  if (!c.masked) return true;

  const Affine& ct = c.shape.Transform;
  std::optional<std::pair<float, float>> offset;
  if (t.Set && t == ct) {
    offset = std::pair{0.0f, 0.0f};
  } else if (!t.Set && ct.PureTranslation()) {
    offset = std::pair{ct.X, ct.Y};
  }
  bool sharp = std::all_of(c.shape.Radii.begin(), c.shape.Radii.end(),
                           [](float v) { return v == 0; });
  if (offset && sharp && stack_.size() >= 2 && stack_[stack_.size() - 2].masked) {
    clip& parent = stack_[stack_.size() - 2];
    Texture tex = clipTexture(parent, clipShapes_.size() - 1);
    if (tex == 0) return false;
    in.Clip = {offset->first + c.rect.X, offset->second + c.rect.Y, c.rect.W, c.rect.H};
    in.ClipRadii = areaOf(parent.scissor);
    in.Transform1[3] = 2;
    preparedMask_ = tex;
    return true;
  }
  Texture tex = clipTexture(c, clipShapes_.size());
  if (tex == 0) return false;
  in.Clip = areaOf(c.scissor);
  in.ClipRadii = {};
  in.Transform1[3] = 1;
  preparedMask_ = tex;
  return true;
}

Texture Builder::clipTexture(clip& c, size_t n) {
  if (c.maskTexture != 0) return c.maskTexture;
  if (masksThisBuild_ >= MaxMasks || c.scissor.Empty()) return 0;
  scene::IRect area{c.scissor.Left, c.scissor.Top, c.scissor.Right, c.scissor.Bottom};
  std::span<const scene::ClipShape> shapes(clipShapes_.data(), std::min(n, clipShapes_.size()));
  std::optional<size_t> match, noted;
  for (size_t i = 0; i < maskSlots_.size(); ++i) {
    const auto& m = maskSlots_[i];
    if (m.area == area && m.shapes.size() == shapes.size() &&
        std::equal(shapes.begin(), shapes.end(), m.shapes.begin(), sameShape)) {
      match = i;
      break;
    }
    if (!noted && m.frame + 1 == frame_ && m.slot == c.maskSlot) noted = i;
  }
  if (!match) {
    if (noted) {
      match = noted;
    } else {
      maskSlots_.emplace_back();
      match = maskSlots_.size() - 1;
    }
    auto& m = maskSlots_[*match];
    m.image = raster::ClipMask(m.image, shapes, area);
    m.area = area;
    m.shapes.assign(shapes.begin(), shapes.end());
    ++masksMade_;
  }
  auto& m = maskSlots_[*match];
  m.frame = frame_;
  m.slot = c.maskSlot;
  ++masksThisBuild_;
  Texture tex = m.image ? (*imageTexture_)(m.image) : 0;
  c.maskTexture = tex;
  return tex;
}

void Builder::dropIdleMasks(int64_t budget) {
  std::stable_sort(maskSlots_.begin(), maskSlots_.end(),
                   [](const auto& a, const auto& b) { return a.frame > b.frame; });
  for (size_t i = 0; i < maskSlots_.size(); ++i) {
    const auto& m = maskSlots_[i];
    if (m.frame == frame_) continue;
    budget -= m.image ? m.image->W * m.image->H * 4 : 0;
    if (budget < 0) {
      maskSlots_.resize(i);
      return;
    }
  }
}

}  // namespace vexo::gpu
