// Small scenes and a texture callback shared by the builder's tests.
#pragma once

#include <memory>
#include <vector>

#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/gpu/internal.h"

namespace vexo::gpu::testing {

// Texture handles are the images' ids.
inline Builder::ImageTexture Textures() {
  // A null image gives handle 0.
  return [](const std::shared_ptr<scene::Image>& img) { return img ? Texture(img->ID()) : 0; };
}

inline std::shared_ptr<scene::Scene> NewScene(int64_t w, int64_t h) {
  auto s = std::make_shared<scene::Scene>();
  s->Width = w;
  s->Height = h;
  s->Scale = 1;
  return s;
}

// The default color has alpha 255, so the fill counts as opaque unless a test passes another
// color.
inline scene::Op Fill(scene::Rect r, scene::Color c = {10, 20, 30, 255}) {
  scene::Op op;
  op.Kind = scene::Kind::Fill;
  op.Rect = r;
  op.Color = c;
  return op;
}

// Opens a clip only; the test has to add the matching Pop itself.
inline scene::Op Push(scene::Rect r, scene::Radii radii = {}, scene::Affine t = {}) {
  scene::Op op;
  op.Kind = scene::Kind::PushClip;
  op.Rect = r;
  op.Radii = radii;
  op.Transform = t;
  return op;
}

inline scene::Op Pop() {
  scene::Op op;
  op.Kind = scene::Kind::PopClip;
  return op;
}

// box becomes the op's Rect, from which addShadow measures the reach of the blur, and cast the
// area whose inside it may leave out. All corners of both share one radius.
inline scene::Op Shadow(scene::Rect box, scene::Rect cast, float blur, float radius,
                        bool continuous) {
  scene::Op op;
  op.Kind = scene::Kind::Shadow;
  op.Rect = box;
  op.Cast = cast;
  op.Blur = blur;
  op.Radii = {radius, radius, radius, radius};
  op.CastRadii = op.Radii;
  op.Continuous = continuous;
  op.Color = {0, 0, 0, 128};
  return op;
}

inline scene::Op Hole(scene::Rect r) {
  scene::Op op;
  op.Kind = scene::Kind::Hole;
  op.Rect = r;
  return op;
}

// Keeps batch order and repeats equal scissors, so a test can see into which pieces an op was
// split.
inline std::vector<Scissor> ScissorsOf(const Builder& b) {
  std::vector<Scissor> out;
  for (const auto& bt : b.Batches) out.push_back(bt.Scissor);
  return out;
}

}  // namespace vexo::gpu::testing
