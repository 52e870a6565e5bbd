// The effect frames that every drawer of the quad program is checked with against the software
// renderer (Direct3D under Wine, the native Vulkan harness): one table, so that both draw the
// same rows. Header-only, for the tests that link the glass plug-in and the headless UI.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vexo/internal/gpu/testing/scenes.h"
#include "vexo/plugins/glass/glass.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace vexo::gpu::testing {

// A frame to draw; a drifting row allows that many pixels past the tolerance (none beyond 16).
struct EffectRow {
  std::string Name;
  scene::Scene Scene;
  int64_t Drift = 0;
};

inline scene::Op& AddEffect(scene::Scene& s, const std::shared_ptr<const scene::Effect>& fx,
                            scene::Rect r, float radius, float sigma,
                            const std::array<std::array<float, 4>, 5>& rows) {
  scene::EffectOp e;
  e.Effect = fx;
  e.Blur = sigma;
  e.Params = rows;
  std::vector<scene::EffectOp> all(s.Effects.begin(), s.Effects.end());
  all.push_back(e);
  s.Effects = all;
  scene::Op op;
  op.Kind = scene::Kind::Effect;
  op.Rect = r;
  op.Radii = {radius, radius, radius, radius};
  op.Start = int32_t(all.size() - 1);
  s.Ops.push_back(op);
  return s.Ops.back();
}

inline scene::Scene TableRow(const std::string& row) {
  for (const auto& [name, s] : Scenes()) {
    if (name == row) return *s;
  }
  return scene::Scene();
}

// The blur effect's one level at sigmas that only copy the backdrop, blur it at full size,
// down-sample it first, blur it by nearly the widest pass, and by one wider than a pass (its
// taps added up in parts, exact up to the frame's edges); rows that are no numbers read as the
// CPU form reads them (no mask, full strength, no tone).
inline std::vector<EffectRow> BackdropRows() {
  std::vector<EffectRow> out;
  const scene::Scene base = TableRow("gradients");
  for (float sigma : {0.0f, 1.5f, 5.0f, 18.0f, 60.0f, 200.0f}) {
    EffectRow r{"blur of sigma " + std::to_string(sigma), base};
    AddEffect(r.Scene, glass::blurEffect(), {30, 40, 200, 120}, 0, sigma,
              {{{0, 0, 0, 0}, {sigma, sigma, -1, 0}, {}, {}, {}}});
    out.push_back(std::move(r));
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::array<std::array<std::array<float, 4>, 5>, 3> hostile = {{
      {{{nan, 0, 100, 100}, {4, 4, -1, 0}, {}, {}, {}}},
      {{{0, 0, 0, 0}, {inf, 4, -1, 0}, {0.25f, 0.03f, nan, 0}, {0.5f, 0.5f, 0.5f, 1}, {}}},
      {{{0, 0, 0, 0}, {4, 4, -1, 0}, {0.25f, 0.03f, 0.8f, 0}, {inf, 0, 0, 1}, {}}},
  }};
  for (size_t i = 0; i < hostile.size(); ++i) {
    EffectRow r{"hostile rows " + std::to_string(i), base};
    AddEffect(r.Scene, glass::blurEffect(), {30, 40, 200, 120}, 0, 4, hostile[i]);
    out.push_back(std::move(r));
  }
  return out;
}

// Panes of glass at several parameter sets over the table's text, ink and gradients.
inline std::vector<EffectRow> GlassPaneRows() {
  struct pane {
    const char* name;
    bool clear, dark;
    float scale, clarity;
    std::array<float, 4> tint;
    scene::Rect r;
    float radius;
    float turn = 0;
  } panes[] = {
      {"light toolbar", false, false, 1, 0, {}, {20, 30, 220, 40}, 20},
      {"dark toolbar at 144 dpi", false, true, 1.5f, 0, {}, {30, 60, 240, 60}, 12},
      {"clear, tinted, clarity 0.5", true, false, 1, 0.5f, {0.2f, 0.4f, 0.6f, 0.88f},
       {40, 20, 120, 50}, 25},
      // Blurred enough to be down-sampled before its blur.
      {"large pane", false, false, 1, 0, {}, {10, 10, 250, 130}, 16},
      {"square corners, clarity 1", false, true, 1, 1, {}, {50, 40, 70, 70}, 0},
      {"turned by 8 degrees", false, false, 1, 0, {}, {60, 40, 160, 44}, 14, 8},
  };
  std::vector<EffectRow> out;
  for (const char* row : {"text", "ink", "gradients"}) {
    const scene::Scene base = TableRow(row);
    for (const pane& p : panes) {
      EffectRow r{std::string(row) + ": " + p.name, base};
      float size = std::min(p.r.W, p.r.H) / p.scale;
      glass::material m = glass::paneMaterial(p.clear, p.dark, size, p.scale, p.clarity);
      m.tint = p.tint;
      scene::Op& op = AddEffect(r.Scene, glass::glassEffect(), p.r, p.radius, m.blur,
                                glass::params(m));
      if (p.turn != 0) op.Transform = scene::Rotation(p.turn);
      out.push_back(std::move(r));
    }
  }
  return out;
}

// The materials as the UI paints them (painter, scale, theme) over stripes and a gradient:
// blurs of one, two and several levels along a gradient mask, scroll edges soft and hard.
inline std::vector<EffectRow> MaterialRows() {
  auto masked = [](float radius, uint8_t from, uint8_t to, float angle) {
    auto b = std::make_shared<glass::Blur>();
    b->Radius = radius;
    ui::LinearGradient grad;
    grad.From = {0, 0, 0, from};
    grad.To = {0, 0, 0, to};
    grad.Angle = angle;
    b->Mask = grad;
    return b;
  };
  auto uniform = std::make_shared<glass::Blur>();
  uniform->Radius = 6;
  auto hard = std::make_shared<glass::ScrollEdge>();
  hard->Hard = true;
  auto hardBottom = std::make_shared<glass::ScrollEdge>(*hard);
  hardBottom->Bottom = true;
  // Each level of a varying blur re-reads the frame as 8-bit pixels, and the renderers round
  // ties in their 8-bit passes apart: over several levels a lone pixel may drift past the
  // tolerance (by 1 or 2). Those rows allow two such pixels.
  struct material {
    const char* name;
    std::shared_ptr<ui::Material> m;
    float radius;
    int64_t drift = 0;
  } materials[] = {
      {"uniform blur", uniform, 0},
      {"blur sharp at the top, 5 levels", masked(20, 0, 255, 180), 0, 2},
      {"blur from 5 to 20 across, 3 levels", masked(20, 64, 255, 90), 0, 2},
      {"blur strongest at its start, rounded", masked(12, 255, 0, 180), 10, 2},
      {"soft scroll edge", std::make_shared<glass::ScrollEdge>(), 0},
      {"hard scroll edge", hard, 0},
      {"hard scroll edge at the bottom", hardBottom, 0},
      {"glass pane", std::make_shared<glass::Glass>(), 14},
  };
  std::vector<EffectRow> out;
  for (const material& m : materials) {
    for (bool dark : {false, true}) {
      for (float k : {1.0f, 1.5f}) {
        auto view = [&](ui::Context& c) {
          ui::Box(c).Size(240, 160).Draw([](ui::Painter& p, ui::Rect b) {
            ui::LinearGradient grad;
            grad.From = {250, 240, 200, 255};
            grad.To = {20, 60, 160, 255};
            grad.Angle = 90;
            p.FillGradient(b, grad);
            for (float x = 0; x < b.W; x += 24) {
              p.Fill({x + 12, 0, 6, b.H}, ui::Color{30, 30, 30, 255});
            }
            p.Fill({30, 50, 120, 14}, ui::Color{200, 30, 60, 255});
          }).Children([&] {
            ui::Box(c).Absolute().Left(20).Top(20).Size(200, 100).Radius(m.radius).Material(m.m);
          });
        };
        ui::Tester t(view, 240, 160);
        t.SetScale(k);
        t.SetDark(dark);
        t.Frame();
        out.push_back({std::string(m.name) + (dark ? ", dark" : ", light") +
                           (k == 1 ? " at 96 dpi" : " at 144 dpi"),
                       t.Scene(), m.drift});
      }
    }
  }
  return out;
}

// Glass rows that are no numbers or infinite, one lane at a time, and sigmas likewise (an
// infinite one capped, in parts as wide as the cap): by the header's rule a NaN colour comes
// out black and no pixel is NaN, on both paths alike.
inline std::vector<EffectRow> NonFiniteGlassRows() {
  const scene::Scene base = TableRow("gradients");
  // Dark, for a curve that takes the tone table, and tinted, so that every row is read.
  glass::material m = glass::paneMaterial(false, true, 60, 1, 0);
  m.tint = {0.2f, 0.4f, 0.6f, 0.5f};
  const auto rows = glass::params(m);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, const char*> values[] = {{nan, "NaN"}, {inf, "inf"}, {-inf, "-inf"}};
  std::vector<EffectRow> out;
  auto add = [&](const std::string& name, float sigma,
                 const std::array<std::array<float, 4>, 5>& r) {
    EffectRow row{name, base};
    AddEffect(row.Scene, glass::glassEffect(), {40, 30, 220, 70}, 18, sigma, r);
    out.push_back(std::move(row));
  };
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t lane = 0; lane < 4; ++lane) {
      for (const auto& [v, text] : values) {
        auto r = rows;
        r[row][lane] = v;
        add("p" + std::to_string(row) + "xyzw"[lane] + " = " + text, m.blur, r);
      }
    }
  }
  for (const auto& [v, text] : values) add(std::string("sigma ") + text, v, rows);
  return out;
}

// An effect's CPU side for the uniforms row: the colour its four uniform words hold.
class UniformPixels final : public scene::EffectPixels {
 public:
  void Begin(const scene::EffectOp&, std::span<const uint32_t> words, const scene::Rect&,
             const std::array<float, 4>&) override {
    for (size_t i = 0; i < 4 && i < words.size(); ++i) std::memcpy(&c_[i], &words[i], 4);
  }
  std::array<float, 4> Color(float, float, const scene::BackdropImage*) const override {
    return {c_[0] * c_[3], c_[1] * c_[3], c_[2] * c_[3], c_[3]};
  }

 private:
  std::array<float, 4> c_{};
};

// Effects with uniforms read them from their constant buffer (b2), laid out by their lanes:
// two ops of one effect with different words.
inline EffectRow UniformsRow() {
  auto fx = std::make_shared<scene::Effect>();
  fx->Name = "uniform colour";
  fx->Pixels = [] { return std::make_shared<UniformPixels>(); };
  // The colour's words in reverse order, at the back of 32 bytes.
  auto layout = std::make_shared<scene::ShaderLayout>();
  layout->Lanes = {28, 24, 20, 16};
  layout->Size = 32;
  fx->Shader = layout;
  fx->HLSL.Source =
      "cbuffer EffectConstants : register(b2) { float4 unused; float4 abgr; };\n"
      "#define effect(OUT, P, E) { OUT = float4(abgr.wzy * abgr.x, abgr.x); }";
  EffectRow out{"uniforms", *Scenes().front().Scene};
  scene::Scene& with = out.Scene;
  std::vector<uint32_t> words(with.Words.begin(), with.Words.end());
  std::vector<scene::EffectOp> all(with.Effects.begin(), with.Effects.end());
  scene::Rect rects[] = {{20, 20, 100, 60}, {140, 40, 120, 80}};
  std::array<float, 4> colours[] = {{0.8f, 0.2f, 0.1f, 1}, {0.1f, 0.5f, 0.9f, 0.6f}};
  for (int i = 0; i < 2; ++i) {
    scene::EffectOp e;
    e.Effect = fx;
    int32_t first = int32_t(words.size());
    for (float v : colours[i]) {
      uint32_t w;
      std::memcpy(&w, &v, 4);
      words.push_back(w);
    }
    e.Uniforms = {first, int32_t(words.size())};
    all.push_back(e);
    scene::Op op;
    op.Kind = scene::Kind::Effect;
    op.Rect = rects[i];
    op.Radii = {8, 8, 8, 8};
    op.Start = int32_t(all.size() - 1);
    with.Ops.push_back(op);
  }
  with.Words = words;
  with.Effects = all;
  return out;
}

}  // namespace vexo::gpu::testing
