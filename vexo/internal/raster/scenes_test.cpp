/*
 * Builds six named scenes that between them use rounded fills, borders, gradients, shadows, glyph
 * runs and images, plus the glyph atlas one of them reads. Each scene starts from base(), which
 * sizes and clears it, then gets its ops in painting order, so later ops land on earlier ones.
 * Layout is written in unscaled units and multiplied by k, mostly through sc(), while atlas texels
 * and image source rects stay unscaled.
 */
#include <algorithm>
#include <cmath>

#include "vexo/internal/raster/scenes_test.h"
#include "vexo/internal/scene/affine.h"
#include "vexo/internal/scene/atlas.h"

namespace vexo::raster::testing {

using scene::Color;
using scene::Kind;
using scene::Op;
using scene::Paint;
using scene::Rect;

// Cells start 16 texels apart but are 12 wide, which leaves 4 unwritten columns between
// neighbours. The glyph scene finds cell i at U = i * 16, so the two spacings must change
// together.
std::shared_ptr<scene::Atlas> GlyphAtlas() {
  auto a = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 256));
  for (int i = 0; i < 8; ++i) {
    std::vector<uint8_t> cell(12 * 14);
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 12; ++x) {
        // A ring, a bar or a diagonal: enough to see placement and edges.
        float cx = x + 0.5f - 6, cy = y + 0.5f - 7;
        float d = std::sqrt(cx * cx + cy * cy);
        float v = 0;
        switch (i % 3) {
          // Full at distances 4 to 5 from the cell's centre, fading to zero at 3 and 6; a distance
          // of 3.5 gives 0.5.
          case 0: v = 1.5f - std::fabs(d - 4.5f); break;
          // Columns 5 and 6 crossed by rows 1 and 2, with no partial values.
          case 1: v = std::fabs(cx) < 1.5f ? 1.0f : (std::fabs(cy + 5) < 1.2f ? 1.0f : 0.0f); break;
          default: v = 1.6f - std::fabs(cx - cy * 0.7f); break;
        }
        // The clamp must come before the cast: the ring's formula falls to about -2.3 near the
        // centre, and converting a negative float like that to uint8_t is undefined.
        cell[size_t(y * 12 + x)] = uint8_t(std::clamp(v, 0.0f, 1.0f) * 255);
      }
    }
    a->Put(i * 16, 0, 12, 14, cell, 12);
  }
  return a;
}

namespace {

Op fill(Rect r, Color c, float radius = 0) {
  Op o;
  o.Kind = Kind::Fill;
  o.Rect = r;
  o.Color = c;
  o.Radii = {radius, radius, radius, radius};
  return o;
}

Rect sc(float k, float x, float y, float w, float h) { return {x * k, y * k, w * k, h * k}; }

// Sizes round up so a fractional scale keeps its last partial pixel: 160 * 1.33 = 212.8 gives 213.
std::shared_ptr<scene::Scene> base(float k, int w, int h) {
  auto s = std::make_shared<scene::Scene>();
  s->Reset(int64_t(std::ceil(w * k)), int64_t(std::ceil(h * k)), Color{245, 245, 240, 255});
  return s;
}

}  // namespace

std::vector<Named> GoldenScenes(float k) {
  std::vector<Named> out;
  {
    auto s = base(k, 160, 100);
    s->Ops.push_back(fill(sc(k, 10, 10, 60, 40), {200, 40, 40, 255}, 8 * k));
    Op c = fill(sc(k, 85, 10, 60, 40), {40, 90, 200, 255}, 12 * k);
    c.Continuous = true;
    s->Ops.push_back(c);
    // Overlaps both earlier fills and is translucent, so it blends over them as well as the
    // background. At k = 1 its edges fall between pixels.
    Op t = fill(sc(k, 30.3f, 40.6f, 90, 45), {20, 160, 80, 160}, 20 * k);
    t.Radii = {2 * k, 20 * k, 6 * k, 30 * k};
    s->Ops.push_back(t);
    out.push_back({"rounded", s});
  }
  {
    auto s = base(k, 160, 100);
    Op b = fill(sc(k, 10, 10, 60, 40), {255, 255, 255, 255}, 10 * k);
    b.Border = {2 * k, 4 * k, 6 * k, 1 * k};
    b.BorderColor = {30, 30, 30, 255};
    s->Ops.push_back(b);
    Op d = fill(sc(k, 85, 10, 65, 40), {250, 230, 200, 255}, 6 * k);
    d.Border = {2 * k, 2 * k, 2 * k, 2 * k};
    d.BorderColor = {200, 60, 20, 255};
    d.Dashed = true;
    s->Ops.push_back(d);
    Op g = fill(sc(k, 20, 60, 120, 30), {255, 255, 255, 255}, 15 * k);
    g.Paint = Paint::Linear;
    g.Color = {255, 200, 0, 255};
    g.Color2 = {120, 0, 200, 255};
    g.Gradient = {20 * k, 0, 140 * k, 0};
    g.Border = {3 * k, 3 * k, 3 * k, 3 * k};
    g.BorderColor = {255, 255, 255, 255};
    g.BorderPaint = true;
    g.Color = {255, 255, 255, 255};
    s->Ops.push_back(g);
    out.push_back({"borders", s});
  }
  {
    auto s = base(k, 160, 100);
    // The stops belong to the scene; the conic and radial ops below both refer to them by the
    // range {0, 3}.
    s->Stops = {{{255, 0, 0, 255}, 0}, {{0, 200, 0, 255}, 0.5f}, {{0, 0, 255, 255}, 1}};
    Op a = fill(sc(k, 5, 5, 70, 40), {}, 6 * k);
    a.Paint = Paint::LinearOklab;
    a.Color = {0, 0, 255, 255};
    a.Color2 = {255, 255, 0, 255};
    a.Gradient = {5 * k, 5 * k, 75 * k, 45 * k};
    s->Ops.push_back(a);
    Op c = fill(sc(k, 85, 5, 70, 40), {}, 0);
    c.Paint = Paint::ConicStops;
    c.Stops = {0, 3};
    c.Gradient = {120 * k, 25 * k, 0};
    s->Ops.push_back(c);
    Op r = fill(sc(k, 5, 52, 70, 40), {}, 20 * k);
    r.Paint = Paint::RadialStopsOklab;
    r.Stops = {0, 3};
    r.Gradient = {40 * k, 72 * k, 35 * k};
    s->Ops.push_back(r);
    Op st = fill(sc(k, 85, 52, 70, 40), {}, 4 * k);
    st.Paint = Paint::Stripes;
    st.Color = {40, 40, 40, 255};
    st.Color2 = {240, 200, 0, 255};
    // The first two values are 1/√2, a unit-length pair, so they are not multiplied by k as the
    // other two are.
    st.Gradient = {0.70710677f, 0.70710677f, 5 * k, 10 * k};
    s->Ops.push_back(st);
    out.push_back({"gradients", s});
  }
  {
    auto s = base(k, 160, 100);
    Op sh;
    sh.Kind = Kind::Shadow;
    sh.Rect = sc(k, 20, 20, 50, 40);
    sh.Radii = {8 * k, 8 * k, 8 * k, 8 * k};
    sh.Color = {0, 0, 0, 160};
    sh.Blur = 12 * k;
    sh.Cast = sc(k, 20, 14, 50, 40);
    sh.CastRadii = sh.Radii;
    s->Ops.push_back(sh);
    s->Ops.push_back(fill(sc(k, 20, 14, 50, 40), {255, 255, 255, 255}, 8 * k));
    Op in;
    in.Kind = Kind::Shadow;
    in.Inset = true;
    in.Cast = sc(k, 90, 15, 55, 70);
    in.CastRadii = {10 * k, 10 * k, 10 * k, 10 * k};
    // The cast rect moved in by 6 on each side: 90 + 6 = 96 and 55 - 12 = 43.
    in.Rect = sc(k, 96, 21, 43, 58);
    in.Radii = {6 * k, 6 * k, 6 * k, 6 * k};
    in.Color = {20, 40, 120, 200};
    in.Blur = 8 * k;
    s->Ops.push_back(in);
    out.push_back({"shadows", s});
  }
  {
    auto s = base(k, 160, 60);
    s->MaskAtlas = GlyphAtlas();
    Op run;
    run.Kind = Kind::GlyphRun;
    for (int i = 0; i < 24; ++i) {
      scene::Glyph g;
      g.X = (6 + i * 6.4f) * k;
      // The half-pixel shift of odd glyphs is not scaled, so it stays half a pixel at any k.
      g.Y = 8 * k + (i % 2) * 0.5f;
      g.U = uint16_t((i % 8) * 16);
      g.UW = 12;
      g.VH = 14;
      g.Color = i < 12 ? Color{20, 20, 20, 255} : Color{180, 30, 30, 200};
      s->Glyphs.push_back(g);
    }
    run.Start = 0;
    run.End = 24;
    s->Ops.push_back(run);
    Op grad = run;
    grad.Paint = Paint::Linear;
    grad.Color = {0, 120, 255, 255};
    grad.Color2 = {255, 0, 120, 255};
    grad.Gradient = {0, 0, 160 * k, 0};
    grad.Start = 24;
    grad.End = 48;
    for (int i = 0; i < 24; ++i) {
      // Copied by value because push_back may reallocate the vector being read. The copies land at
      // 24 to 47, the range grad already names.
      scene::Glyph g = s->Glyphs[size_t(i)];
      g.Y += 26 * k;
      s->Glyphs.push_back(g);
    }
    s->Ops.push_back(grad);
    out.push_back({"glyphs", s});
  }
  {
    auto s = base(k, 160, 120);
    auto img = scene::NewImageRGBA(32, 32);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        uint8_t* p = img->Pix->data() + (y * 32 + x) * 4;
        bool on = ((x / 8) + (y / 8)) % 2 == 0;
        p[0] = on ? uint8_t(x * 8) : 30;
        p[1] = on ? uint8_t(y * 8) : 30;
        p[2] = on ? 200 : 60;
        p[3] = 255;
      }
    }
    Op im;
    im.Kind = Kind::Image;
    im.Image = img;
    // Placed at the origin because the transform does the positioning; its last factor moves the
    // centre, (32 * k, 32 * k), to the origin before the rotation.
    im.Rect = sc(k, 0, 0, 64, 64);
    im.Src = {0, 0, 32, 32};
    im.Radii = {10 * k, 10 * k, 10 * k, 10 * k};
    // Rotate by 25 degrees about the picture's centre, placed at (80, 60).
    im.Transform = scene::Translation(80 * k, 60 * k)
                       .Mul(scene::Rotation(25))
                       .Mul(scene::Translation(-32 * k, -32 * k));
    s->Ops.push_back(im);
    Op flat = im;
    flat.Transform = {};
    flat.Rect = sc(k, 4, 4, 30, 30);
    // Starts at the source's right edge with a negative width, so the picture is mirrored left to
    // right.
    flat.Src = {32, 0, -32, 32};
    flat.Pixelated = true;
    s->Ops.push_back(flat);
    out.push_back({"images", s});
  }
  return out;
}

}  // namespace vexo::raster::testing
