// Random scenes: the switches that trade draws for pixels (culling, splitting, opaque cores,
// classes, fill adjustments) never change the image, and a partial redraw inside the damage
// gives the image of a whole one.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <random>

#include "vexo/internal/gpu/damage.h"
#include "vexo/internal/gpu/testing/compare.h"
#include "vexo/internal/gpu/testing/reference.h"
#include "vexo/internal/gpu/testing/scenes.h"

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;
using scene::Kind;
using scene::Op;

// One generator feeds all the random choices, so the single 32-bit seed taken from RapidCheck
// decides the whole scene. Adding or reordering a draw changes the scenes that existing seeds
// stand for.
struct maker {
  std::mt19937 rng;
  float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  int whole(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool chance(float p) { return real(0, 1) < p; }
  scene::Color color(bool opaque) {
    return {uint8_t(whole(0, 255)), uint8_t(whole(0, 255)), uint8_t(whole(0, 255)),
            uint8_t(opaque ? 255 : whole(0, 255))};
  }
};

// The image is built once and shared by all image ops. Its alpha is 255 throughout.
std::shared_ptr<scene::Image> picture() {
  static auto img = [] {
    auto i = scene::NewImageRGBA(8, 8);
    // 8 by 8 RGBA pixels are 256 bytes, so k ends at 252. The red ramp wraps on the way: k = 88
    // gives 264, stored as 8.
    for (size_t k = 0; k < i->Pix->size(); k += 4) {
      (*i->Pix)[k] = uint8_t(k * 3);
      (*i->Pix)[k + 1] = uint8_t(255 - k);
      (*i->Pix)[k + 2] = 90;
      (*i->Pix)[k + 3] = 255;
    }
    return i;
  }();
  return img;
}

// Makes one op that is not a clip. Gradient stops and glyphs are appended to s and the op refers
// to them by index range, so the op is valid only in the scene it was made for.
Op randomOp(maker& m, scene::Scene& s) {
  float W = float(s.Width), H = float(s.Height);
  Op op;
  // Boxes may start up to 20 pixels above or left of the scene and run past its far edges. About
  // three in ten sit on a half pixel vertically, which puts their edges between pixel rows.
  op.Rect = {std::round(m.real(-20, W)), std::round(m.real(-20, H)) + (m.chance(0.3f) ? 0.5f : 0),
             std::round(m.real(1, 110)), std::round(m.real(1, 90))};
  if (m.chance(0.5f)) {
    float r = std::round(m.real(1, 24));
    op.Radii = {r, r, m.chance(0.5f) ? r : 0, r};
  }
  op.Continuous = m.chance(0.3f);
  op.Color = m.color(m.chance(0.6f));
  // Of ten equal rolls, 0 to 4 make a fill, 5 and 6 a shadow, 7 a glyph run, 8 and 9 an image.
  int kind = m.whole(0, 9);
  if (kind <= 4) {
    op.Kind = Kind::Fill;
    if (m.chance(0.3f)) {
      float w = float(m.whole(1, 4));
      op.Border = {w, w, m.chance(0.5f) ? w : 1, w};
      op.BorderColor = m.color(m.chance(0.5f));
      // A border around a fully transparent inside is a ring, which the builder may draw in pieces
      // around its empty core.
      if (m.chance(0.3f)) op.Color.A = 0;
    }
    if (m.chance(0.2f)) {
      op.Paint = m.chance(0.5f) ? scene::Paint::Linear : scene::Paint::LinearStops;
      op.Color2 = m.color(true);
      op.Gradient = {op.Rect.X, op.Rect.Y, op.Rect.X + op.Rect.W, op.Rect.Y + op.Rect.H};
      // At least two stops keep n - 1 above zero. The positions run evenly from 0 to 1: 0, 0.5 and
      // 1 for n = 3.
      int n = m.whole(2, 33);
      std::vector<scene::Stop> all(s.Stops.begin(), s.Stops.end());
      // The range is half open and starts behind the stops that earlier ops added, so it must be
      // taken before the new ones are pushed.
      op.Stops = {int32_t(all.size()), int32_t(all.size() + size_t(n))};
      for (int i = 0; i < n; ++i) all.push_back({m.color(true), float(i) / float(n - 1)});
      s.Stops = all;
    }
    if (m.chance(0.15f)) op.Transform = scene::Rotation(m.real(-30, 30));
  } else if (kind <= 6) {
    op.Kind = Kind::Shadow;
    op.Cast = op.Rect;
    op.CastRadii = op.Radii;
    // Cast was copied first, so the casting box stays put while the shadow falls 3 pixels lower.
    op.Rect.Y += 3;
    op.Blur = m.chance(0.2f) ? 0 : m.real(2, 30);
    op.Color.A = uint8_t(m.whole(20, 200));
  } else if (kind == 7) {
    op.Kind = Kind::GlyphRun;
    op.Start = int32_t(s.Glyphs.size());
    int n = m.whole(1, 6);
    std::vector<scene::Glyph> gs(s.Glyphs.begin(), s.Glyphs.end());
    bool subpixel = m.chance(0.5f);
    for (int i = 0; i < n; ++i) {
      scene::Glyph g;
      g.X = op.Rect.X + float(i) * 10;
      g.Y = op.Rect.Y;
      g.U = uint16_t(m.whole(0, 5) * 16);
      g.UW = 12;
      g.VH = 16;
      g.Color = m.color(true);
      g.Subpixel = subpixel;
      gs.push_back(g);
    }
    s.Glyphs = gs;
    op.End = int32_t(s.Glyphs.size());
  } else {
    op.Kind = Kind::Image;
    op.Image = picture();
    op.Src = {0, 0, 8, 8};
    op.Color = {};
  }
  return op;
}

// Each turn of the loop adds exactly one op and n is at least 1, so the scene is never empty.
// Pushes and pops balance: a pop needs an open clip, and the clips still open at the end are
// closed there.
std::shared_ptr<scene::Scene> randomScene(maker& m) {
  auto s = std::make_shared<scene::Scene>();
  s->Width = m.whole(48, 140);
  s->Height = m.whole(40, 110);
  s->Scale = 1;
  s->Clear = {240, 240, 240, 255};
  s->MaskAtlas = MaskAtlas();
  s->ColorAtlas = ColorAtlas();
  s->Text.GammaRatios = scene::GammaRatios(1.8f);
  s->Text.Contrast = 0.5f;
  s->Text.SubpixelContrast = 0.5f;
  int n = m.whole(1, 14), depth = 0;
  for (int i = 0; i < n; ++i) {
    if (m.chance(0.12f)) {
      Op clip = randomOp(m, *s);
      clip.Kind = Kind::PushClip;
      // Even the smallest clip is then 41 by 31 pixels.
      clip.Rect.W += 40;
      clip.Rect.H += 30;
      if (m.chance(0.5f)) clip.Radii = {};
      clip.Transform = m.chance(0.3f) ? scene::Rotation(m.real(-20, 20)) : scene::Affine{};
      s->Ops.push_back(clip);
      ++depth;
      continue;
    }
    if (depth > 0 && m.chance(0.15f)) {
      Op pop;
      pop.Kind = Kind::PopClip;
      s->Ops.push_back(pop);
      --depth;
      continue;
    }
    s->Ops.push_back(randomOp(m, *s));
  }
  for (; depth > 0; --depth) {
    Op pop;
    pop.Kind = Kind::PopClip;
    s->Ops.push_back(pop);
  }
  return s;
}

// Build returns the scene to evaluate, so the evaluation takes drawn and not s, along with the
// same builder and the texture table whose callback the build was given.
std::shared_ptr<raster::Image> draw(Builder& b, const scene::Scene& s) {
  TextureTable t;
  const scene::Scene& drawn = b.Build(s, t.Callback());
  return EvaluateWhole(b, drawn, t);
}

// Each variant draws the same scene with a fresh builder, so no switch carries over to the next.
// Equal means within the tolerance of Compare.
RC_GTEST_PROP(Property, SwitchesKeepTheImage, ()) {
  maker m{std::mt19937(*rc::gen::arbitrary<uint32_t>())};
  auto s = randomScene(m);
  Builder base;
  auto want = draw(base, *s);
  std::function<void(Builder&)> variants[] = {
      [](Builder& b) { b.NoCull = true; },
      [](Builder& b) { b.Opaque = true; },
      [](Builder& b) { b.SplitCorners(); },
      [](Builder& b) { b.NoShadowSplit = b.NoRingSplit = true; },
      [](Builder& b) { b.Classes = true; },
      [](Builder& b) { b.GeneralFill = b.ClipSkip = true; },
      [](Builder& b) {
        b.Opaque = b.Classes = b.GeneralFill = b.ClipSkip = true;
        b.SplitCorners();
      },
  };
  for (size_t i = 0; i < std::size(variants); ++i) {
    Builder b;
    variants[i](b);
    auto got = draw(b, *s);
    Comparison c = Compare(*want, *got);
    // The picture has to be written before the assertion, which ends the case when it fails.
    if (c.Differing > 0) WriteDiff("gpu-diffs/switch-" + std::to_string(i) + ".png", *want, *got);
    RC_ASSERT(c.Differing == 0);
  }
}

// Plays two frames: the first is drawn and remembered, the second is diffed against it. The test
// then checks that the damage holds all changed pixels, and that redrawing just the damage over
// the first frame gives the second.
RC_GTEST_PROP(Property, DamageCoversEveryChange, ()) {
  maker m{std::mt19937(*rc::gen::arbitrary<uint32_t>())};
  auto s1 = randomScene(m);
  auto s2 = std::make_shared<scene::Scene>(*s1);
  // Change, move, add or drop an op.
  int what = m.whole(0, 3);
  size_t at = size_t(m.whole(0, int(s2->Ops.size()) - 1));
  // Clip ops are not recoloured, moved or dropped, which keeps pushes and pops paired. When the
  // pick is a clip, only an insertion changes the scene; otherwise both frames are the same.
  bool clipOp = s2->Ops[at].Kind == Kind::PushClip || s2->Ops[at].Kind == Kind::PopClip;
  if (what == 0 && !clipOp) {
    s2->Ops[at].Color = m.color(m.chance(0.5f));
  } else if (what == 1 && !clipOp) {
    // Only Rect moves. A shadow's Cast and a gradient's line keep their old coordinates.
    s2->Ops[at].Rect.X += float(m.whole(-30, 30));
  } else if (what == 2) {
    // randomOp may grow the stops and glyphs but not Ops, so the insert position stays valid
    // whichever argument is evaluated first.
    s2->Ops.insert(s2->Ops.begin() + std::ptrdiff_t(at), randomOp(m, *s2));
  } else if (!clipOp) {
    s2->Ops.erase(s2->Ops.begin() + std::ptrdiff_t(at));
  }
  Builder b;
  scene::Differ d;
  // The GPU renderer's reach: its quads grow by a pixel beyond the ops' rectangles.
  d.Reach = 2;
  Pipelines pipes;
  // Reads the builder by reference, so it describes the batches of the latest build.
  auto key = [&](size_t j) -> uint64_t { return b.Batches[j].Hole ? 1 : 0; };
  auto before = draw(b, *s1);
  // With no frame remembered yet, Diff has nothing to compare with and must return no damage list.
  RC_ASSERT(!d.Diff(*s1));
  pipes.Damage(b, key, d, {}, false);
  // Both the differ and the pipelines have to remember the first frame before the second is
  // diffed.
  d.Remember(*s1);
  pipes.Remember();

  auto damage = d.Diff(*s2);
  TextureTable t;
  const scene::Scene& drawn = b.Build(*s2, t.Callback());
  auto whole = EvaluateWhole(b, drawn, t);
  if (!damage) return;  // redraw all
  auto all = pipes.Damage(b, key, d, {damage->begin(), damage->end()}, true);
  Part part;
  bool partial = part.Set(all, s2->Width, s2->Height, [&](std::vector<scene::IRect> r) {
    return d.AddBackdrops(*s2, std::move(r));
  });
  // Every changed pixel lies inside the damage.
  for (int64_t y = 0; y < whole->H; ++y) {
    for (int64_t x = 0; x < whole->W; ++x) {
      const uint8_t* p = whole->Pix.data() + y * whole->Stride + x * 4;
      const uint8_t* q = before->Pix.data() + y * before->Stride + x * 4;
      bool changed = false;
      // A difference of one level in a channel is taken as rounding; two or more count as a
      // change.
      for (int k = 0; k < 4; ++k) changed = changed || std::abs(int(p[k]) - int(q[k])) > 1;
      if (!changed) continue;
      bool covered = std::any_of(part.Rects.begin(), part.Rects.end(), [&](const Scissor& r) {
        return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
      });
      if (!covered) WriteDiff("gpu-diffs/damage.png", *before, *whole);
      RC_ASSERT(covered);
    }
  }
  if (!partial) return;
  // Redrawn inside the damage only, the old frame becomes the new one.
  raster::Image& redrawn = *before;
  // This overwrites the old frame in place, so it has to come after the loop above, which still
  // reads it.
  Evaluate(redrawn, b, drawn, t, part.Rects);
  Comparison c = Compare(*whole, redrawn);
  if (c.Differing > 0) WriteDiff("gpu-diffs/partial.png", *whole, redrawn);
  RC_ASSERT(c.Differing == 0);
}

}  // namespace
}  // namespace vexo::gpu
