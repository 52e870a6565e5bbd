// The zoomed-out canvas frame the GPU benchmarks share: 10,008 ops of cards with shadows,
// borders, titles and bodies, and eight opaque panels over them (14,008 with clipped cards).
#pragma once

#include <memory>
#include <vector>

#include "vexo/internal/scene/scene.h"

namespace vexo::bench {

inline std::shared_ptr<vexo::scene::Atlas> atlas() {
  auto a = std::make_shared<vexo::scene::Atlas>(vexo::scene::NewAtlas(1, 128));
  std::vector<uint8_t> cell(6 * 9);
  for (size_t i = 0; i < cell.size(); ++i) cell[i] = uint8_t(i * 37);
  for (int i = 0; i < 8; ++i) a->Put(i * 8, 0, 6, 9, cell, 6);
  return a;
}

// 2,000 cards of five ops each on a 1920 x 1080 canvas; eight opaque panels at the end cover
// part of it (the sidebars and toolbars of a window). Clipped cards hold their title and
// lines inside a rounded clip of their own, as an element that clips its content paints
// them: seven ops a card.
inline vexo::scene::Scene canvas(bool panels, bool clipped = false) {
  vexo::scene::Scene s;
  s.Width = 1920;
  s.Height = 1080;
  s.Scale = 1;
  s.Clear = {245, 244, 240, 255};
  s.MaskAtlas = atlas();
  s.Text.GammaRatios = vexo::scene::GammaRatios(1.8f);
  s.Text.Contrast = 0.5f;
  for (int i = 0; i < 2000; ++i) {
    float x = float(i % 50) * 38.3f + 4, y = float(i / 50) * 26.7f + 4;
    vexo::scene::Rect card{x, y, 34, 22};
    vexo::scene::Op shadow;
    shadow.Kind = vexo::scene::Kind::Shadow;
    shadow.Rect = {x, y + 1, 34, 22};
    shadow.Cast = card;
    shadow.Blur = 6;
    shadow.Radii = shadow.CastRadii = {3, 3, 3, 3};
    shadow.Color = {0, 0, 0, 60};
    s.Ops.push_back(shadow);
    vexo::scene::Op fill;
    fill.Rect = card;
    fill.Radii = {3, 3, 3, 3};
    fill.Color = {255, 255, 255, 255};
    fill.Border = {1, 1, 1, 1};
    fill.BorderColor = {210, 208, 200, 255};
    s.Ops.push_back(fill);
    if (clipped) {
      vexo::scene::Op clip;
      clip.Kind = vexo::scene::Kind::PushClip;
      clip.Rect = {x + 1, y + 1, 32, 20};
      clip.Radii = {2, 2, 2, 2};
      s.Ops.push_back(clip);
    }
    vexo::scene::Op title;
    title.Kind = vexo::scene::Kind::GlyphRun;
    title.Start = int32_t(s.Glyphs.size());
    for (int g = 0; g < 5; ++g) {
      vexo::scene::Glyph gl;
      gl.X = x + 3 + float(g) * 5;
      gl.Y = y + 2;
      gl.U = uint16_t((g % 8) * 8);
      gl.UW = 6;
      gl.VH = 9;
      gl.Color = {30, 30, 30, 255};
      s.Glyphs.push_back(gl);
    }
    title.End = int32_t(s.Glyphs.size());
    s.Ops.push_back(title);
    vexo::scene::Op line = fill;
    line.Rect = {x + 3, y + 13, 28, 2};
    line.Border = {};
    line.Color = {200, 200, 210, 255};
    s.Ops.push_back(line);
    vexo::scene::Op tag = line;
    tag.Rect = {x + 3, y + 17, 12, 3};
    tag.Color = {uint8_t(i * 7), 120, 200, 255};
    s.Ops.push_back(tag);
    if (clipped) s.Ops.emplace_back().Kind = vexo::scene::Kind::PopClip;
  }
  if (panels) {
    for (int k = 0; k < 8; ++k) {
      vexo::scene::Op p;
      p.Rect = {float(k % 4) * 480 + 10, float(k / 4) * 540 + 10, 300 + float(k) * 10, 200};
      p.Color = {250, 250, 250, 255};
      s.Ops.push_back(p);
    }
  }
  return s;
}

}  // namespace vexo::bench
