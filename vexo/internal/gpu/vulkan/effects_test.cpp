// Effects drawn with their own programs (compiled by glslang at first use) over the backdrops
// the pass programs make, on lavapipe, read back and compared with the software renderer
// running the effects' CPU forms: the rows the Direct3D drawer meets under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include "vexo/internal/gpu/vulkan/harness_test.h"
#include "vexo/plugins/glass/glass.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace vexo::gpu::vulkan {
namespace {

using testing::Checked;

std::unique_ptr<Gpu> newGpu(std::string& skip) {
  auto g = Gpu::New(skip);
  if (!g) {
    ADD_FAILURE() << g.error().Message();
    return nullptr;
  }
  return std::move(*g);
}

#define VEXO_GPU_OR_SKIP(g)            \
  std::string skip;                    \
  auto g = newGpu(skip);               \
  if (!skip.empty()) GTEST_SKIP() << skip; \
  ASSERT_TRUE(g)

scene::Op& addEffect(scene::Scene& s, const std::shared_ptr<const scene::Effect>& fx, scene::Rect r,
                     float radius, float sigma, const std::array<std::array<float, 4>, 5>& rows) {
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

std::shared_ptr<scene::Scene> tableRow(const std::string& row) {
  for (const auto& [name, s] : testing::Scenes()) {
    if (name == row) return s;
  }
  ADD_FAILURE() << "no row " << row;
  return std::make_shared<scene::Scene>();
}

// The blur effect's one level at sigmas that only copy the backdrop, blur it at full size,
// down-sample it first, blur it by nearly the widest pass, and by one wider than a pass (its
// taps added up in parts, exact up to the frame's edges); rows that are no numbers read as the
// CPU form reads them (no mask, full strength, no tone).
TEST(Effects, BackdropPasses) {
  VEXO_GPU_OR_SKIP(g);
  auto base = tableRow("gradients");
  for (float sigma : {0.0f, 1.5f, 5.0f, 18.0f, 60.0f, 200.0f}) {
    scene::Scene s = *base;
    addEffect(s, glass::blurEffect(), {30, 40, 200, 120}, 0, sigma,
              {{{0, 0, 0, 0}, {sigma, sigma, -1, 0}, {}, {}, {}}});
    std::string name = "blur of sigma " + std::to_string(sigma);
    ExpectSame(*g, name, Drawn(*g, name, s));
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::array<std::array<std::array<float, 4>, 5>, 3> hostile = {{
      {{{nan, 0, 100, 100}, {4, 4, -1, 0}, {}, {}, {}}},
      {{{0, 0, 0, 0}, {inf, 4, -1, 0}, {0.25f, 0.03f, nan, 0}, {0.5f, 0.5f, 0.5f, 1}, {}}},
      {{{0, 0, 0, 0}, {4, 4, -1, 0}, {0.25f, 0.03f, 0.8f, 0}, {inf, 0, 0, 1}, {}}},
  }};
  for (size_t i = 0; i < hostile.size(); ++i) {
    scene::Scene s = *base;
    addEffect(s, glass::blurEffect(), {30, 40, 200, 120}, 0, 4, hostile[i]);
    std::string name = "hostile rows " + std::to_string(i);
    ExpectSame(*g, name, Drawn(*g, name, s));
  }
}

// The table's frosted panes (sharp, blurred, down-sampled, turned, under a rounded clip, drawn
// over), its card's corner made circular: the quad program draws continuous corners circular.
TEST(Effects, FrostedPanesTurnedAndClipped) {
  VEXO_GPU_OR_SKIP(g);
  scene::Scene circular = *tableRow("backdrop effects");
  for (scene::Op& op : circular.Ops) op.Continuous = false;
  ExpectSame(*g, "backdrop effects", Drawn(*g, "backdrop effects", circular));
}

// Panes of glass at several parameter sets over the table's text, ink and gradients: the
// pane's own program against its CPU form. The first frame with glass compiles its program
// (timed for the notes).
TEST(Effects, GlassOverTheSceneTable) {
  VEXO_GPU_OR_SKIP(g);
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
  bool first = true;
  for (const char* row : {"text", "ink", "gradients"}) {
    auto base = tableRow(row);
    for (const pane& p : panes) {
      scene::Scene s = *base;
      float size = std::min(p.r.W, p.r.H) / p.scale;
      glass::material m = glass::paneMaterial(p.clear, p.dark, size, p.scale, p.clarity);
      m.tint = p.tint;
      scene::Op& op = addEffect(s, glass::glassEffect(), p.r, p.radius, m.blur, glass::params(m));
      if (p.turn != 0) op.Transform = scene::Rotation(p.turn);
      std::string name = std::string(row) + ": " + p.name;
      auto start = std::chrono::steady_clock::now();
      Checked c = Drawn(*g, name, s);
      if (first) {
        std::printf("first frame with glass on lavapipe: %.1f ms (compiling its program)\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              start).count());
        first = false;
      }
      ExpectSame(*g, name, c);
    }
  }
}

// The materials as the UI paints them (painter, scale, theme) over stripes and a gradient:
// blurs of one, two and several levels along a gradient mask, scroll edges soft and hard.
TEST(Effects, MaterialsAsPainted) {
  VEXO_GPU_OR_SKIP(g);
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
  // tolerance (by 1 or 2). Those rows allow two such pixels, as under Wine.
  struct row {
    const char* name;
    std::shared_ptr<ui::Material> m;
    float radius;
    int64_t drift = 0;
  } rows[] = {
      {"uniform blur", uniform, 0},
      {"blur sharp at the top, 5 levels", masked(20, 0, 255, 180), 0, 2},
      {"blur from 5 to 20 across, 3 levels", masked(20, 64, 255, 90), 0, 2},
      {"blur strongest at its start, rounded", masked(12, 255, 0, 180), 10, 2},
      {"soft scroll edge", std::make_shared<glass::ScrollEdge>(), 0},
      {"hard scroll edge", hard, 0},
      {"hard scroll edge at the bottom", hardBottom, 0},
      {"glass pane", std::make_shared<glass::Glass>(), 14},
  };
  for (const row& r : rows) {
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
            ui::Box(c).Absolute().Left(20).Top(20).Size(200, 100).Radius(r.radius).Material(r.m);
          });
        };
        ui::Tester t(view, 240, 160);
        t.SetScale(k);
        t.SetDark(dark);
        t.Frame();
        std::string name = std::string(r.name) + (dark ? ", dark" : ", light") +
                           (k == 1 ? " at 96 dpi" : " at 144 dpi");
        Checked c = Drawn(*g, name, t.Scene());
        if (r.drift > 0) {
          EXPECT_EQ(g->TakeUndrawn(), 0) << name << ": " << g->EffectError();
          EXPECT_LE(c.Result.Differing, r.drift)
              << name << ": worst " << c.Result.Worst << "; see " << c.Diff;
          EXPECT_LE(c.Result.Worst, 16) << name;
        } else {
          ExpectSame(*g, name, c);
        }
      }
    }
  }
}

// An effect's CPU side for the uniforms test: the colour its four uniform words hold.
class uniformPixels final : public scene::EffectPixels {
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
TEST(Effects, Uniforms) {
  VEXO_GPU_OR_SKIP(g);
  auto fx = std::make_shared<scene::Effect>();
  fx->Name = "uniform colour";
  fx->Pixels = [] { return std::make_shared<uniformPixels>(); };
  // The colour's words in reverse order, at the back of 32 bytes.
  auto layout = std::make_shared<scene::ShaderLayout>();
  layout->Lanes = {28, 24, 20, 16};
  layout->Size = 32;
  fx->Shader = layout;
  fx->HLSL.Source =
      "cbuffer EffectConstants : register(b2) { float4 unused; float4 abgr; };\n"
      "#define effect(OUT, P, E) { OUT = float4(abgr.wzy * abgr.x, abgr.x); }";
  scene::Scene with = *testing::Scenes().front().Scene;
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
  ExpectSame(*g, "uniforms", Drawn(*g, "uniforms", with));
}

}  // namespace
}  // namespace vexo::gpu::vulkan
