// Effects drawn by Direct3D (under Wine: wined3d over llvmpipe) with their own pixel programs
// over the backdrops the pass programs make, read back and compared with the software
// renderer running the effects' CPU forms; and how effect programs are got and fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "vexo/internal/gpu/d3d11/compile.h"
#include "vexo/internal/gpu/d3d11/device/device.h"
#include "vexo/internal/gpu/d3d11/draw.h"
#include "vexo/internal/gpu/testing/scenes.h"
// The test programs are built in batches: windows.h may have come first.
#pragma push_macro("RGB")
#undef RGB
#include "vexo/internal/gpu/testing/effect_rows_test.h"
#include "vexo/plugins/glass/glass.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#pragma pop_macro("RGB")

namespace vexo::gpu::d3d11 {
namespace {

using gpu::testing::Check;
using gpu::testing::Checked;
using gpu::testing::EffectRow;

std::unique_ptr<Drawer> newDrawer() {
  auto dev = device::New();
  if (!dev) {
    ADD_FAILURE() << dev.error().Message();
    return nullptr;
  }
  auto drawer = Drawer::New(dev->D3D, dev->Context);
  dev->Context->Release();
  dev->D3D->Release();
  if (!drawer) {
    ADD_FAILURE() << drawer.error().Message();
    return nullptr;
  }
  return std::move(*drawer);
}

Checked drawn(Drawer& d, const std::string& name, const scene::Scene& s) {
  Builder b;
  return Check(name, s, [&](const scene::Scene& sc) {
    auto canvases = d.DrawCanvases(sc);
    EXPECT_TRUE(canvases) << name << ": " << (canvases ? "" : canvases.error().Message());
    const scene::Scene& built = d.Build(b, sc);
    auto img = d.DrawOffscreen(b, built);
    EXPECT_TRUE(img) << name << ": " << (img ? "" : img.error().Message());
    return img ? *img : raster::NewImage(sc.Width, sc.Height);
  });
}

void expectSame(const std::string& name, const Checked& c) {
  EXPECT_EQ(c.Result.Differing, 0) << name << ": " << c.Result.Differing << " of "
                                   << c.Result.Pixels << " pixels differ (worst " << c.Result.Worst
                                   << ", first at " << c.Result.X << "," << c.Result.Y << "); see "
                                   << c.Diff;
}

// The shared rows: the blur effect's one level at sigmas from none to one wider than a pass,
// and rows that are no numbers.
TEST(Effects, BackdropPasses) {
  auto d = newDrawer();
  ASSERT_TRUE(d);
  for (const EffectRow& r : gpu::testing::BackdropRows()) expectSame(r.Name, drawn(*d, r.Name, r.Scene));
}

// The table's frosted panes (sharp, blurred, down-sampled, turned, under a rounded clip, drawn
// over), its card's corner made circular: the quad program draws continuous corners circular.
TEST(Effects, FrostedPanesTurnedAndClipped) {
  auto d = newDrawer();
  ASSERT_TRUE(d);
  for (const auto& [name, s] : gpu::testing::Scenes()) {
    if (name != "backdrop effects") continue;
    scene::Scene circular = *s;
    for (scene::Op& op : circular.Ops) op.Continuous = false;
    expectSame(name, drawn(*d, name, circular));
  }
}

// Panes of glass at several parameter sets over the table's text, ink and gradients: the
// pane's own program against its CPU form.
TEST(Effects, GlassOverTheSceneTable) {
  auto d = newDrawer();
  ASSERT_TRUE(d);
  for (const EffectRow& r : gpu::testing::GlassPaneRows()) expectSame(r.Name, drawn(*d, r.Name, r.Scene));
}

// The materials as the UI paints them, some rows allowing a drifting pixel or two.
TEST(Effects, MaterialsAsPainted) {
  auto d = newDrawer();
  ASSERT_TRUE(d);
  for (const EffectRow& r : gpu::testing::MaterialRows()) {
    Checked c = drawn(*d, r.Name, r.Scene);
    if (r.Drift > 0) {
      EXPECT_LE(c.Result.Differing, r.Drift) << r.Name << ": worst " << c.Result.Worst << "; see " << c.Diff;
      EXPECT_LE(c.Result.Worst, 16) << r.Name;
    } else {
      expectSame(r.Name, c);
    }
  }
}

// Pictures and canvases shown blurred: copied, down-sampled and blurred by the pass programs
// while the frame is built, transparent beyond the picture's edge, as the software renderer
// blurs them; from a copy at full size to one down-sampled by 8 and wider than one pass.
TEST(Effects, BlurredPicturesAndCanvases) {
  auto d = newDrawer();
  ASSERT_TRUE(d);
  auto img = scene::NewImageRGBA(96, 64);
  for (int64_t y = 0; y < 64; ++y) {
    for (int64_t x = 0; x < 96; ++x) {
      uint8_t* p = &(*img->Pix)[size_t((y * 96 + x) * 4)];
      bool bar = (x / 8) % 2 == 0;
      p[0] = uint8_t(bar ? 240 : x * 2);
      p[1] = uint8_t(y * 4);
      p[2] = uint8_t(bar ? 30 : 255 - x * 2);
      p[3] = uint8_t(y < 8 ? 128 : 255);
    }
  }
  auto canvas = scene::NewCanvas(120, 80);
  scene::Op card;
  card.Kind = scene::Kind::Fill;
  card.Rect = {0, 0, 120, 80};
  card.Color = {255, 255, 255, 255};
  canvas->Scene->Ops.push_back(card);
  card.Rect = {10, 10, 60, 30};
  card.Color = {200, 40, 40, 255};
  card.Radii = {4, 4, 4, 4};
  canvas->Scene->Ops.push_back(card);
  struct row {
    const char* name;
    std::shared_ptr<scene::Image> image;
    scene::Rect src;
    float blur;
    float radius = 0;
  } rows[] = {
      {"a picture blurred at full size", img, {0, 0, 96, 64}, 3},
      {"a picture down-sampled by 2, part of it", img, {16, 8, 64, 48}, 5},
      {"a picture down-sampled by 8, rounded", img, {0, 0, 96, 64}, 24, 16},
      {"a picture blurred wider than one pass", img, {0, 0, 96, 64}, 300},
      {"a canvas blurred", canvas, {0, 0, 120, 80}, 6},
  };
  for (const row& r : rows) {
    auto s = gpu::testing::Scenes().front().Scene;
    scene::Scene with = *s;
    scene::Op pic;
    pic.Kind = scene::Kind::Image;
    pic.Rect = {40, 30, 192, 128};
    pic.Src = r.src;
    pic.Image = r.image;
    pic.Blur = r.blur;
    pic.Radii = {r.radius, r.radius, r.radius, r.radius};
    with.Ops.push_back(pic);
    expectSame(r.name, drawn(*d, r.name, with));
  }
}

// Glass rows that are no numbers or infinite, and sigmas likewise: both paths alike, and
// drawing them is no device error.
TEST(Effects, GlassWithNumbersThatAreNot) {
  auto d = newDrawer();
  ASSERT_TRUE(d);
  for (const EffectRow& r : gpu::testing::NonFiniteGlassRows()) expectSame(r.Name, drawn(*d, r.Name, r.Scene));
}

// An effect through the coverage of glyphs (it reads its uniforms and, as every masked effect,
// its origin from p4), over the cards' titles: straight, turned, half opaque.
class maskedRampPixels final : public scene::EffectPixels {
 public:
  void Begin(const scene::EffectOp&, std::span<const uint32_t> words, const scene::Rect& r,
             const std::array<float, 4>&) override {
    origin_ = {r.X, r.Y};
    for (size_t i = 0; i < 4 && i < words.size(); ++i) std::memcpy(&u_[i], &words[i], 4);
  }
  std::array<float, 4> Color(float x, float y, const scene::BackdropImage*) const override {
    float u = std::clamp((x - origin_[0]) / std::max(u_[0], 1.0f), 0.0f, 1.0f);
    float v = std::clamp((y - origin_[1]) / std::max(u_[1], 1.0f), 0.0f, 1.0f);
    float a = 0.6f + 0.4f * v;
    return {u * a, u_[2] * a, (1 - u) * a, a};
  }

 private:
  std::array<float, 2> origin_{};
  std::array<float, 4> u_{};
};

TEST(Effects, MaskedByGlyphs) {
  auto d = newDrawer();
  ASSERT_TRUE(d);
  auto fx = std::make_shared<scene::Effect>();
  fx->Name = "masked ramp";
  fx->Pixels = [] { return std::make_shared<maskedRampPixels>(); };
  auto layout = std::make_shared<scene::ShaderLayout>();
  layout->Lanes = {0, 4, 8, 12};
  layout->Size = 16;
  fx->Shader = layout;
  fx->HLSL.Source =
      "cbuffer EffectConstants : register(b2) { float4 ramp; };\n"
      "#define effect(OUT, P, E) { \\\n"
      "  float2 uv_mr = saturate(((P) - (E).p4.xy) / max(ramp.xy, float2(1, 1))); \\\n"
      "  float a_mr = 0.6 + 0.4 * uv_mr.y; \\\n"
      "  OUT = float4(uv_mr.x * a_mr, ramp.z * a_mr, (1 - uv_mr.x) * a_mr, a_mr); }";
  std::shared_ptr<scene::Scene> base;
  for (const auto& [name, s] : gpu::testing::Scenes()) {
    if (name == "cards") base = s;
  }
  ASSERT_TRUE(base);
  struct row {
    const char* name;
    float turn, opacity;
  } rows[] = {{"masked by glyphs", 0, 0}, {"masked by turned glyphs", 10, 0}, {"masked, half opaque", 0, 0.5f}};
  for (const row& r : rows) {
    scene::Scene s = *base;
    std::vector<uint32_t> words(s.Words.begin(), s.Words.end());
    std::vector<scene::EffectOp> all(s.Effects.begin(), s.Effects.end());
    std::vector<scene::Op> ops(s.Ops.begin(), s.Ops.end());
    for (const scene::Op& run : s.Ops) {
      if (run.Kind != scene::Kind::GlyphRun || run.Start >= run.End) continue;
      const scene::Glyph& first = s.Glyphs[size_t(run.Start)];
      scene::EffectOp e;
      e.Effect = fx;
      e.Glyphs = {run.Start, run.End};
      e.Origin = {first.X, first.Y};
      int32_t at = int32_t(words.size());
      for (float v : {90.0f, 14.0f, 0.7f, 0.0f}) {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        words.push_back(w);
      }
      e.Uniforms = {at, int32_t(words.size())};
      all.push_back(e);
      scene::Op op;
      op.Kind = scene::Kind::Effect;
      op.Rect = {first.X, first.Y, 90, 14};
      op.Start = int32_t(all.size() - 1);
      op.Opacity = r.opacity;
      if (r.turn != 0) op.Transform = scene::Rotation(r.turn);
      ops.push_back(op);
    }
    s.Words = words;
    s.Effects = all;
    s.Ops = ops;
    expectSame(r.name, drawn(*d, r.name, s));
  }
}

// Effects with uniforms read them from their constant buffer (b2), laid out by their lanes:
// two ops of one effect with different words, the buffer remade when a layout is larger.
TEST(Effects, Uniforms) {
  auto d = newDrawer();
  ASSERT_TRUE(d);
  EffectRow r = gpu::testing::UniformsRow();
  expectSame(r.Name, drawn(*d, r.Name, r.Scene));
}

// A counting stand-in for the compiler, installed for one test.
struct countingCompiler {
  int calls = 0;
  bool real = true;
  countingCompiler() {
    SetEffectCompiler([this](std::string_view src) -> base::Result<std::vector<uint8_t>> {
      ++calls;
      if (real) return CompileEffect(src);
      return std::vector<uint8_t>{'f', 'a', 'k', 'e'};
    });
  }
  ~countingCompiler() { SetEffectCompiler(nullptr); }
};

TEST(Effects, ProgramsAndTheirErrors) {
  scene::Effect f;
  f.Name = "broken";
  f.HLSL.Source = "#define effect(OUT, P, E) { OUT = undefinedThing; }";
  auto got = EffectProgram(f);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message().rfind("d3d11: the effect broken: d3d11: cannot compile the effectps shader: ", 0), 0u)
      << got.error().Message();
  // Code that defines no effect fails in the tail, where the effect is used.
  f.Name = "empty";
  f.HLSL.Source = "// nothing";
  got = EffectProgram(f);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message().rfind("d3d11: the effect empty: d3d11: cannot compile the effectps shader: ", 0), 0u)
      << got.error().Message();

  // The shipped effects compile, and carry their text, not yet their byte code.
  for (const auto& fx : {glass::glassEffect(), glass::blurEffect()}) {
    ASSERT_FALSE(fx->HLSL.Source.empty()) << fx->Name;
    auto program = CompileEffect(fx->HLSL.Source);
    ASSERT_TRUE(program) << fx->Name << ": " << program.error().Message();
    EXPECT_EQ(std::string(program->begin(), program->begin() + 4), "DXBC");
  }

  // Byte code is used only when its digest is the complete text's.
  countingCompiler cc;
  cc.real = false;
  scene::Effect pre;
  pre.Name = "precompiled";
  pre.HLSL.Source = glass::blurEffect()->HLSL.Source;
  pre.HLSL.Compiled = {'D', 'X', 'B', 'C', 1};
  pre.HLSL.Sum = SourceSum(EffectSource(pre.HLSL.Source));
  auto used = EffectProgram(pre);
  ASSERT_TRUE(used);
  EXPECT_EQ(*used, pre.HLSL.Compiled);
  EXPECT_EQ(cc.calls, 0);
  pre.HLSL.Sum = SourceSum(pre.HLSL.Source);  // the digest of another text
  used = EffectProgram(pre);
  ASSERT_TRUE(used);
  EXPECT_EQ(*used, (std::vector<uint8_t>{'f', 'a', 'k', 'e'}));
  EXPECT_EQ(cc.calls, 1);
  // Forced, or asked for, the text is compiled though the digests agree.
  pre.HLSL.Sum = SourceSum(EffectSource(pre.HLSL.Source));
  ForceCompile(true);
  used = EffectProgram(pre);
  ForceCompile(false);
  ASSERT_TRUE(used);
  EXPECT_EQ(*used, (std::vector<uint8_t>{'f', 'a', 'k', 'e'}));
  EXPECT_TRUE(EffectProgram(pre, true));
  EXPECT_EQ(cc.calls, 3);
}

// Precompiled programs the device refuses (here corrupted ones with matching digests) give way
// to the texts compiled at run time, once each, and the frame draws as the software renderer's.
TEST(Effects, RefusedProgramsAreCompiledFromTheirTexts) {
  auto code = CompiledShaderCode();
  ASSERT_TRUE(code) << code.error().Message();
  auto text = [](const std::vector<uint8_t>& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
  };
  std::string vs = text(code->VS), passVS = text(code->PassVS), down = text(code->Down),
              blur = text(code->Blur);
  // A pixel program cut short: its chunks run past its end.
  std::string ps = text(code->PS).substr(0, 200);
  std::string sum = SourceSum(QuadText());
  ReplacePrecompiled(Precompiled{sum, vs, ps, passVS, down, blur});
  ::testing::internal::CaptureStderr();
  auto d = newDrawer();
  std::string logged = ::testing::internal::GetCapturedStderr();
  ReplacePrecompiled(std::nullopt);
  ASSERT_TRUE(d);
  EXPECT_NE(logged.find("d3d11: the device refused the precompiled programs ("), std::string::npos)
      << logged;

  // The blur effect carrying a program of the right digest whose bytes are no program.
  auto corrupt = std::make_shared<scene::Effect>(*glass::blurEffect());
  corrupt->HLSL.Compiled = std::vector<uint8_t>(code->Blur.begin(), code->Blur.begin() + 200);
  corrupt->HLSL.Sum = SourceSum(EffectSource(corrupt->HLSL.Source));
  ASSERT_TRUE(UsesCarriedProgram(*corrupt));
  std::shared_ptr<scene::Scene> base;
  for (const auto& [name, s] : gpu::testing::Scenes()) {
    if (name == "gradients") base = s;
  }
  ASSERT_TRUE(base);
  scene::Scene s = *base;
  gpu::testing::AddEffect(s, corrupt, {30, 40, 200, 120}, 0, 5, {{{0, 0, 0, 0}, {5, 5, -1, 0}, {}, {}, {}}});
  ::testing::internal::CaptureStderr();
  expectSame("refused programs", drawn(*d, "refused programs", s));
  expectSame("refused programs, again", drawn(*d, "refused programs, again", s));
  logged = ::testing::internal::GetCapturedStderr();
  const std::string line = "d3d11: the device refused the precompiled program of the effect blur (";
  size_t at = logged.find(line);
  EXPECT_NE(at, std::string::npos) << logged;
  EXPECT_EQ(logged.find(line, at + 1), std::string::npos) << logged;
}

// An effect that does not compile is tried once and left out of every frame; the rest of the
// frame draws. The first use of a good effect compiles it in that frame unless the effect carries
// its program (timed for the notes).
TEST(Effects, BrokenEffectsAreSkippedAndCompiledOnce) {
  auto d = newDrawer();
  ASSERT_TRUE(d);
  countingCompiler cc;
  auto broken = std::make_shared<scene::Effect>();
  broken->Name = "broken";
  broken->Backdrop = true;
  broken->HLSL.Source = "#define effect(OUT, P, E) { OUT = nothing; }";
  auto s = gpu::testing::Scenes().front().Scene;
  scene::Scene withBroken = *s;
  gpu::testing::AddEffect(withBroken, broken, {10, 10, 100, 40}, 0, 2, {});
  Builder b;
  for (int frame = 0; frame < 3; ++frame) {
    const scene::Scene& built = b.Build(withBroken, d->Textures());
    auto img = d->DrawOffscreen(b, built);
    ASSERT_TRUE(img) << img.error().Message();
    auto want = raster::NewImage(s->Width, s->Height);
    raster::Render(*want, *s);  // the frame without the effect
    auto c = gpu::testing::Compare(*want, **img);
    EXPECT_EQ(c.Differing, 0) << "frame " << frame;
  }
  EXPECT_EQ(cc.calls, 1);

  scene::Scene withGlass = *s;
  glass::material m = glass::paneMaterial(false, false, 40, 1, 0);
  gpu::testing::AddEffect(withGlass, glass::glassEffect(), {20, 30, 200, 40}, 20, m.blur, glass::params(m));
  double ms[2];
  for (double& t : ms) {
    auto start = std::chrono::steady_clock::now();
    const scene::Scene& built = b.Build(withGlass, d->Textures());
    ASSERT_TRUE(d->DrawOffscreen(b, built));
    t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  // Its precompiled program, where the build carries one, needs no compiling.
  bool carried = UsesCarriedProgram(*glass::glassEffect());
  EXPECT_EQ(cc.calls, carried ? 1 : 2);
  std::printf("first frame with glass: %.1f ms (%s), the next %.1f ms\n", ms[0],
              carried ? "its precompiled program" : "compiling its effect", ms[1]);
}

}  // namespace
}  // namespace vexo::gpu::d3d11
