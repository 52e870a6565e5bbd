// Scenes reach the GPU builder from every view, animation and picture: broken numbers (NaN,
// infinities, huge or negative sizes), unbalanced clips and stray indices must never crash it,
// put a NaN into an instance, let a batch out of the frame, or cost more than the ops allow.
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/gpu/internal.h"

namespace {

using namespace vexo;

// Turns the input into one scene, builds it three times and aborts when a result breaks a rule.
// One reader hands out bytes in order to fill the size, glyphs, stops and ops. The scene goes once
// through a plain builder and twice through one with extra options switched on, with a check after
// each build. A second reader then starts again at the first byte and feeds the band planner,
// which runs on the plain builder.
struct reader {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    // Past the end every byte is 0, so an op begun on the last bytes is still filled in
    // completely.
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  // Raw bits half the time, so NaN and infinities come up; small values otherwise.
  float num() {
    uint8_t tag = byte();
    if (tag & 1) {
      uint32_t bits = 0;
      for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    // Bit 1 of the tag picks the scale: byte 100 gives 36, so 144 with the bit set and 18 without.
    // The range is -256 to 764 or -32 to 95.5.
    return float(int(byte()) - 64) * (tag & 2 ? 4.0f : 0.5f);
  }
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "gpu_builder_fuzz: %s\n", what);
  std::abort();
}

void check(const gpu::Builder& b, const scene::Scene& s) {
  for (const gpu::Instance& in : b.Instances) {
    // Walks 56 floats from Rect onwards, which relies on the instance holding them without gaps; a
    // change to its layout has to be matched here.
    const float* f = &in.Rect[0];
    for (int i = 0; i < 56; ++i) {
      if (!std::isfinite(f[i])) fail("a broken number in an instance");
    }
  }
  // The scene's sides can be negative, so they are clamped to 0 first; in such an empty frame only
  // batches with an empty scissor pass.
  gpu::Scissor frame{0, 0, int32_t(std::clamp<int64_t>(s.Width, 0, gpu::PixelLimit)),
                     int32_t(std::clamp<int64_t>(s.Height, 0, gpu::PixelLimit))};
  int64_t end = 0;
  for (const gpu::Batch& bt : b.Batches) {
    if (!bt.Scissor.Empty() && !frame.contains(bt.Scissor)) fail("a batch outside the frame");
    // Batches must cover the instances without gap or overlap: counts of 3 and 2 need starts 0 and
    // 3, and exactly 5 instances.
    if (bt.Start != end) fail("batches not consecutive");
    end = bt.Start + bt.Count;
  }
  if (end != int64_t(b.Instances.size()) || b.OpStart.size() != s.Ops.size() + 1) {
    fail("instances outside batches, or OpStart not whole");
  }
  // A bounded number of strips and pieces per op; one instance per glyph.
  if (b.Instances.size() > 1000 * s.Ops.size() + s.Glyphs.size() * s.Ops.size()) {
    fail("too many instances");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  reader r{data, size};
  scene::Scene s;
  // Gives -16 to 239, so empty and negative frames come up as well.
  s.Width = int64_t(r.byte()) - 16;
  s.Height = int64_t(r.byte()) - 16;
  s.MaskAtlas = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 64));
  std::vector<scene::Glyph> glyphs(r.byte() % 8);
  for (auto& g : glyphs) {
    g.X = r.num();
    g.Y = r.num();
    g.UW = r.byte() % 70;
    g.VH = r.byte() % 70;
    g.U = r.byte();
    if (r.byte() & 1) g.Transform = scene::Matrix(r.num(), r.num(), r.num(), r.num(), r.num(), r.num());
  }
  s.Glyphs = glyphs;
  std::vector<scene::Stop> stops(r.byte() % 40);
  for (auto& st : stops) st = {{r.byte(), r.byte(), r.byte(), r.byte()}, r.num()};
  s.Stops = stops;
  auto img = scene::NewImageRGBA(4, 4);
  // Each op uses up at least its kind byte, so the loop ends with the input or at 128 ops.
  while (r.n > 0 && s.Ops.size() < 128) {
    scene::Op op;
    op.Kind = scene::Kind(r.byte() % 9);
    op.Rect = {r.num(), r.num(), r.num(), r.num()};
    // Each bit switches on an optional part, which takes no bytes when off. Bit 8 matters only
    // together with bit 4.
    uint8_t bits = r.byte();
    if (bits & 1) op.Radii = {r.num(), r.num(), r.num(), r.num()};
    op.Continuous = bits & 2;
    if (bits & 4) {
      op.Transform = bits & 8 ? scene::Projective(r.num(), r.num(), r.num(), r.num(), r.num(),
                                                  r.num(), r.num() / 1000, r.num() / 1000)
                              : scene::Matrix(r.num(), r.num(), r.num(), r.num(), r.num(), r.num());
    }
    if (bits & 16) {
      op.Border = {r.num(), r.num(), r.num(), r.num()};
      op.BorderColor = {1, 2, 3, r.byte()};
    }
    op.Color = {r.byte(), r.byte(), r.byte(), uint8_t(bits & 32 ? 255 : r.byte())};
    op.Paint = scene::Paint(r.byte() % 10);
    op.Blur = r.num();
    op.Inset = bits & 64;
    if (bits & 128) {
      op.Cast = {r.num(), r.num(), r.num(), r.num()};
      op.CastRadii = {r.num(), r.num(), r.num(), r.num()};
    }
    // Indices run from -4 to 251, while there are at most 7 glyphs and 39 stops, so they may fall
    // outside on either side, and an end may come before its start.
    op.Start = int32_t(r.byte()) - 4;
    op.End = int32_t(r.byte()) - 4;
    op.Stops = {int32_t(r.byte()) - 4, int32_t(r.byte()) - 4};
    op.Opacity = r.num();
    if (op.Kind == scene::Kind::Image) {
      op.Image = img;
      op.Src = {r.num(), r.num(), r.num(), r.num()};
    }
    s.Ops.push_back(op);
  }
  gpu::Builder::ImageTexture tex = [](const std::shared_ptr<scene::Image>& i) {
    return i ? gpu::Texture(i->ID()) : 0;
  };
  gpu::Builder plain;
  plain.Build(s, tex);
  check(plain, s);
  gpu::Builder all;
  all.Classes = all.Opaque = all.GeneralFill = all.ClipSkip = true;
  all.SplitCorners();
  all.Build(s, tex);
  check(all, s);
  all.Build(s, tex);  // again, with the mask cache warm
  check(all, s);

  // The band planner on its own, with shapes from the same bytes.
  reader q{data, size};
  // The first reader is usually used up by now and would give only zeros, hence the fresh one.
  gpu::detail::rounded e{q.num(), q.num(), q.num(), q.num(), {q.num(), q.num(), q.num(), q.num()}};
  std::vector<gpu::detail::rounded> holes(1 + q.byte() % 2);
  for (auto& h : holes) h = {q.num(), q.num(), q.num(), q.num(), {q.num(), q.num(), q.num(), q.num()}};
  gpu::Scissor area{int32_t(q.byte()) - 20, int32_t(q.byte()) - 20, int32_t(q.byte()) * 8,
                    int32_t(q.byte()) * 8};
  // The outer shape is optional, so the planner also meets a null one, always with one or two
  // holes.
  gpu::detail::Peer::planBands(plain, area, q.byte() & 1 ? &e : nullptr, holes);
  if (gpu::detail::Peer::bands(plain).size() > 200) fail("too many bands");
  return 0;
}
