/*
 * Builds a fixed set of small scenes by hand and compares how a given draw function renders one
 * with what the software renderer makes of it. Helpers return single draw operations, which Scenes
 * appends in paint order, so later ones cover earlier ones. Glyphs, gradient stops and effects
 * live in lists on the scene, and operations refer to them by index, so those lists may grow but
 * must not be reordered. The letter shapes are computed rather than read from a font, and text
 * depends on the cell layout that the two atlas functions write.
 */
#include "vexo/internal/gpu/testing/scenes.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "vexo/internal/raster/raster.h"
#include "vexo/internal/scene/effect.h"

namespace vexo::gpu::testing {

using scene::Color;
using scene::Kind;
using scene::Op;
using scene::Paint;
using scene::Rect;

namespace {

// Cells are placed 16 columns apart though 12 wide, leaving four empty columns between neighbours.
// The sixth ends at column 5 * 16 + 12 = 92, within the 128 passed to NewAtlas.
constexpr int64_t cellW = 12, cellH = 16, cells = 6;

// An effect's CPU side: a translucent colour ramp across its rectangle, tinted by its first
// parameter.
class rampPixels final : public scene::EffectPixels {
 public:
  // Must run before Color, which reads the rectangle and tint kept here.
  void Begin(const scene::EffectOp& e, std::span<const uint32_t>, const Rect& rect,
             const std::array<float, 4>&) override {
    r_ = rect;
    tint_ = e.Params[0][0];
  }
  std::array<float, 4> Color(float x, float y, const scene::BackdropImage*) const override {
    // The divisor is at least 1, so an empty rectangle doesn't divide by zero; the clamp holds
    // points outside the rectangle at the end colours.
    float u = std::clamp((x - r_.X) / std::max(r_.W, 1.0f), 0.0f, 1.0f);
    float v = std::clamp((y - r_.Y) / std::max(r_.H, 1.0f), 0.0f, 1.0f);
    float a = 0.6f + 0.4f * v;
    // Colour channels are already multiplied by alpha, which rises from 0.6 at the top edge to 1
    // at the bottom. At the top left corner, with tint 0.5, the result is {0, 0.3, 0.6, 0.6}.
    return {u * a, tint_ * a, (1 - u) * a, a};
  }

 private:
  Rect r_;
  float tint_ = 0;
};

// A frosted pane's CPU side: the blurred backdrop lightened towards white, opaque.
class frostPixels final : public scene::EffectPixels {
 public:
  void Begin(const scene::EffectOp& e, std::span<const uint32_t>, const Rect&,
             const std::array<float, 4>&) override {
    mix_ = e.Params[0][0];
  }
  std::array<float, 4> Color(float x, float y, const scene::BackdropImage* b) const override {
    // Without a backdrop the colour starts from black, so the pane comes out as a flat grey of
    // value mix_.
    std::array<float, 3> c = b ? b->Sample(x, y) : std::array<float, 3>{};
    // A mix of 0 leaves the backdrop as it is and 1 gives white. The frost effect's HLSL text
    // repeats this formula, so the two have to change together.
    return {c[0] * (1 - mix_) + mix_, c[1] * (1 - mix_) + mix_, c[2] * (1 - mix_) + mix_, 1};
  }

 private:
  float mix_ = 0;
};

// Coverage of letter-like strokes: an ellipse ring, a bar, a diagonal.
float letter(int i, float x, float y) {
  // The centre of a 12 by 16 cell; a change to the cell size needs new constants in all three
  // shapes.
  float cx = 6, cy = 8;
  switch (i % 3) {
    case 0: {
      float d = std::hypot((x - cx) / 4.5f, (y - cy) / 6.0f);
      // The ring's middle line lies at d = 0.8. Coverage is full within about 0.083 of it and
      // reaches zero at 0.25, so the ring ends at d = 1.05, about 4.7 pixels from the centre
      // across and 6.3 down, inside the cell.
      return std::clamp(1.5f - std::fabs(d - 0.8f) * 6, 0.0f, 1.0f);
    }
    case 1:
      // Soft at the sides and hard at the ends: pixel centres 0.5 from the middle get full
      // coverage, those at 1.5 get about 0.3, while rows are either in or out.
      return std::clamp(1.8f - std::fabs(x - cx), 0.0f, 1.0f) * (y > 2 && y < 14 ? 1.0f : 0.0f);
    default:
      // The stroke's middle moves 0.55 pixels right per row, from x = 2 at y = 2 to x = 8.6 at y =
      // 14. Distance is measured along the row, not square to the stroke.
      return std::clamp(1.6f - std::fabs((x - 2) - (y - 2) * 0.55f), 0.0f, 1.0f) *
             (y > 1 && y < 15 ? 1.0f : 0.0f);
  }
}

Op fill(Rect r, Color c, float radius = 0, bool continuous = false) {
  Op op;
  op.Kind = Kind::Fill;
  op.Rect = r;
  op.Color = c;
  op.Radii = {radius, radius, radius, radius};
  op.Continuous = continuous;
  return op;
}

Op shadow(Rect box, float blur, float radius, bool continuous, Color c = {0, 0, 0, 70}) {
  Op op;
  op.Kind = Kind::Shadow;
  // The shadow is drawn 4 below the box that casts it, while Cast keeps the box unmoved.
  op.Rect = {box.X, box.Y + 4, box.W, box.H};
  op.Cast = box;
  op.Blur = blur;
  op.Radii = {radius, radius, radius, radius};
  op.CastRadii = op.Radii;
  op.Continuous = continuous;
  op.Color = c;
  return op;
}

// Each push needs a later pop in the same scene. The transform belongs to this clip operation;
// operations drawn inside it set their own.
Op push(Rect r, float radius = 0, scene::Affine t = {}) {
  Op op;
  op.Kind = Kind::PushClip;
  op.Rect = r;
  op.Radii = {radius, radius, radius, radius};
  op.Transform = t;
  return op;
}

Op pop() {
  Op op;
  op.Kind = Kind::PopClip;
  return op;
}

// A run of glyphs from x along the baseline row y.
Op text(scene::Scene& s, float x, float y, int n, Color c, bool subpixel, bool linear = false) {
  Op op;
  op.Kind = Kind::GlyphRun;
  // Taken before the new glyphs are added, so that Start and End bound just this run, with End one
  // past its last glyph.
  op.Start = int32_t(s.Glyphs.size());
  std::vector<scene::Glyph> gs(s.Glyphs.begin(), s.Glyphs.end());
  for (int i = 0; i < n; ++i) {
    scene::Glyph g;
    // The fractional step puts glyphs at different subpixel positions: from x = 10 they land at
    // 10, 20.3, 30.6 and 40.9.
    g.X = x + float(i) * 10.3f;
    g.Y = y;
    // Cycles through the first three atlas cells, at columns 0, 16 and 32: ring, bar, diagonal.
    // The factor 16 must match the spacing used when the atlases are filled.
    g.U = uint16_t((i % 3) * 16);
    g.UW = uint16_t(cellW);
    g.VH = uint16_t(cellH);
    g.Color = c;
    g.Subpixel = subpixel;
    g.Linear = linear;
    gs.push_back(g);
  }
  // The extended copy replaces the list; earlier glyphs keep their indices, so runs made before
  // stay valid.
  s.Glyphs = gs;
  op.End = int32_t(s.Glyphs.size());
  return op;
}

std::shared_ptr<scene::Scene> frame(int64_t w, int64_t h) {
  auto s = std::make_shared<scene::Scene>();
  s->Width = w;
  s->Height = h;
  s->Scale = 1;
  s->Clear = {246, 245, 242, 255};
  s->MaskAtlas = MaskAtlas();
  s->ColorAtlas = ColorAtlas();
  s->Text.GammaRatios = scene::GammaRatios(1.8f);
  s->Text.Contrast = 0.5f;
  s->Text.SubpixelContrast = 0.5f;
  return s;
}

void stops(scene::Scene& s, Op& op, int n) {
  std::vector<scene::Stop> all(s.Stops.begin(), s.Stops.end());
  // A half-open range into the scene's stop list, worked out while the list still ends where the
  // new stops begin.
  op.Stops = {int32_t(all.size()), int32_t(all.size() + size_t(n))};
  for (int i = 0; i < n; ++i) {
    // Spreads the stops evenly from 0 to 1; a single stop goes to 0, since the division would be 0
    // / 0.
    float t = n == 1 ? 0 : float(i) / float(n - 1);
    // The remainders keep each channel within a byte and make neighbouring stops differ. Every
    // fifth stop is translucent: i = 4 gives {52, 76, 133, 128}, so gradients of five or more
    // stops also exercise alpha.
    all.push_back({{uint8_t(40 + (i * 53) % 200), uint8_t(200 - (i * 31) % 180),
                    uint8_t((i * 97) % 255), uint8_t(i % 5 == 4 ? 128 : 255)},
                   t});
  }
  s.Stops = all;
}

}  // namespace

std::shared_ptr<scene::Atlas> MaskAtlas() {
  auto a = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 128));
  for (int i = 0; i < cells; ++i) {
    std::vector<uint8_t> px(size_t(cellW * cellH));
    for (int64_t y = 0; y < cellH; ++y) {
      for (int64_t x = 0; x < cellW; ++x) {
        // Half a pixel is added to sample the shape at pixel centres.
        px[size_t(y * cellW + x)] = uint8_t(std::lround(letter(i, float(x) + 0.5f, float(y) + 0.5f) * 255));
      }
    }
    a->Put(i * 16, 0, cellW, cellH, px, cellW);
  }
  return a;
}

std::shared_ptr<scene::Atlas> ColorAtlas() {
  auto a = std::make_shared<scene::Atlas>(scene::NewAtlas(4, 128));
  for (int i = 0; i < cells; ++i) {
    std::vector<uint8_t> px(size_t(cellW * cellH * 4));
    for (int64_t y = 0; y < cellH; ++y) {
      for (int64_t x = 0; x < cellW; ++x) {
        uint8_t* p = &px[size_t((y * cellW + x) * 4)];
        float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        // Per-channel coverage, a third of a pixel apart.
        for (int k = 0; k < 3; ++k) {
          // Channels 0, 1 and 2 sample the shape at -1/3, 0 and +1/3 of a pixel, so they differ
          // along upright edges.
          p[k] = uint8_t(std::lround(letter(i, fx + (float(k) - 1) / 3, fy) * 255));
        }
        // The fourth byte is the largest of the three coverages, so no channel exceeds it.
        p[3] = std::max({p[0], p[1], p[2]});
      }
    }
    a->Put(i * 16, 0, cellW, cellH, px, cellW * 4);
  }
  return a;
}

std::vector<NamedScene> Scenes() {
  std::vector<NamedScene> out;

  {  // A canvas of cards: shadows, borders, titles.
    auto s = frame(480, 320);
    s->Ops.push_back(fill({0, 0, 480, 320}, {250, 249, 246, 255}));
    for (int i = 0; i < 3; ++i) {
      // The half pixel in y makes the top and bottom edges of each card fall inside a pixel row,
      // which shows differences in edge coverage.
      Rect card{20.0f + float(i) * 150, 30.5f + float(i) * 20, 130, 180};
      s->Ops.push_back(shadow(card, 16, 10, false));
      Op c = fill(card, {255, 255, 255, 255}, 10);
      c.Border = {1, 1, 1, 1};
      c.BorderColor = {200, 198, 190, 255};
      s->Ops.push_back(c);
      s->Ops.push_back(text(*s, card.X + 12, card.Y + 14, 8, {30, 30, 30, 255}, false));
      s->Ops.push_back(fill({card.X + 12, card.Y + 40, 100, 6}, {220, 220, 225, 255}, 3));
    }
    out.push_back({"cards", s});
  }
  {  // Continuous corners: cards, their shadows and a transparent ring.
    auto s = frame(420, 300);
    s->Ops.push_back(shadow({30, 30, 160, 120}, 20, 24, true));
    s->Ops.push_back(fill({30, 30, 160, 120}, {90, 130, 220, 255}, 24, true));
    // The fill is fully transparent, so what shows is the 3 wide border.
    Op ring = fill({220, 40, 170, 110}, {0, 0, 0, 0}, 30, true);
    ring.Border = {3, 3, 3, 3};
    ring.BorderColor = {200, 60, 40, 255};
    s->Ops.push_back(ring);
    // Two radii of 44 take 88 of the height of 90, so the corners nearly meet.
    s->Ops.push_back(fill({40, 180, 340, 90}, {40, 160, 90, 200}, 44, true));
    // Radius 10 is more than half the width of 12: two full corners don't fit side by side.
    Op small = fill({300, 200, 12, 30}, {20, 20, 20, 255}, 10, true);
    s->Ops.push_back(small);
    out.push_back({"continuous corners", s});
  }
  {  // Ink: strokes as coverage of drawn shapes, and a highlighter over text.
    auto s = frame(320, 200);
    s->Ops.push_back(text(*s, 20, 40, 20, {10, 40, 200, 255}, false, true));
    s->Ops.push_back(text(*s, 24, 90, 18, {0, 0, 0, 255}, false));
    s->Ops.push_back(fill({20, 86, 200, 22}, {255, 220, 0, 100}, 4));
    Op turned = text(*s, 60, 130, 10, {200, 30, 60, 255}, false, true);
    turned.Transform = scene::Rotation(-8);
    s->Ops.push_back(turned);
    out.push_back({"ink", s});
  }
  {  // Text: subpixel glyphs on light and dark, grayscale and gradient-painted text.
    auto s = frame(360, 160);
    s->Ops.push_back(text(*s, 10, 10, 24, {20, 20, 20, 255}, true));
    s->Ops.push_back(fill({0, 40, 360, 50}, {30, 32, 40, 255}));
    s->Ops.push_back(text(*s, 10, 56, 24, {240, 240, 240, 255}, true));
    s->Ops.push_back(text(*s, 10, 100, 24, {90, 90, 90, 255}, false));
    // The glyphs carry pure red while the operation carries the gradient colours, so a run painted
    // from the wrong source stands out.
    Op painted = text(*s, 10, 130, 24, {255, 0, 0, 255}, false);
    painted.Paint = Paint::Linear;
    painted.Color = {200, 20, 20, 255};
    painted.Color2 = {20, 20, 200, 255};
    // Runs from x = 10 to 260, close to the extent of the 24 glyphs: the last starts at 246.9 and
    // its cell ends at 258.9.
    painted.Gradient = {10, 0, 260, 0};
    s->Ops.push_back(painted);
    out.push_back({"text", s});
  }
  {  // A clipped scroll view: rounded clip, rows moved by the scroll offset, a rotated card.
    auto s = frame(400, 300);
    s->Ops.push_back(fill({20, 20, 360, 260}, {255, 255, 255, 255}, 12));
    s->Ops.push_back(push({20, 20, 360, 260}, 12));
    Op rows = push({20, 20, 360, 260});
    rows.Transform = scene::Translation(0, -37.5f);
    s->Ops.push_back(rows);
    // Rows run past both ends of the view on purpose of coverage: row 0 lands at y -7.5 to 16.5,
    // above the outer clip's top at 20, and row 11 starts at 300.5, below the frame.
    for (int i = 0; i < 12; ++i) {
      float y = 30 + float(i) * 28;
      Op row = fill({30, y, 340, 24}, {uint8_t(230 - i * 5), 236, 245, 255}, 4);
      row.Transform = scene::Translation(0, -37.5f);
      s->Ops.push_back(row);
      Op t = text(*s, 40, y + 4, 10, {40, 40, 60, 255}, false);
      // Moved by a whole 37 rather than 37.5, so the glyphs stay on whole pixel rows while the row
      // backgrounds sit on half ones.
      t.Transform = scene::Translation(0, -37);
      s->Ops.push_back(t);
    }
    // Ends the moved inner clip, leaving the turned card cut by the rounded outer clip alone.
    s->Ops.push_back(pop());
    Op card = fill({200, 150, 150, 90}, {240, 120, 60, 255}, 8);
    card.Transform = scene::Rotation(12);
    s->Ops.push_back(card);
    s->Ops.push_back(pop());
    out.push_back({"scroll view", s});
  }
  {  // Gradients: two colours in sRGB and Oklab, stops 2, 32 and 33, conic, radial, stripes.
    auto s = frame(420, 300);
    Op two = fill({10, 10, 190, 60}, {255, 0, 0, 255}, 6);
    two.Paint = Paint::Linear;
    two.Color2 = {0, 0, 255, 255};
    two.Gradient = {10, 0, 200, 0};
    s->Ops.push_back(two);
    // Copies colours and radius from the sRGB strip, so the two differ in place and in the space
    // the colours are mixed in.
    Op ok = two;
    ok.Rect = {220, 10, 190, 60};
    ok.Paint = Paint::LinearOklab;
    ok.Gradient = {220, 0, 410, 0};
    s->Ops.push_back(ok);
    int n[] = {2, 32, 33};
    for (int i = 0; i < 3; ++i) {
      Op g = fill({10 + float(i) * 135, 80, 125, 60}, {}, 0);
      g.Paint = i == 1 ? Paint::LinearStopsOklab : Paint::LinearStops;
      // From the strip's top left corner to its bottom right, which makes the gradient diagonal.
      g.Gradient = {10 + float(i) * 135, 80, 135 + float(i) * 135, 140};
      stops(*s, g, n[i]);
      s->Ops.push_back(g);
    }
    // Radius 65 is half the side, which turns the square into a disc; the gradient's centre (75,
    // 215) is the disc's centre.
    Op conic = fill({10, 150, 130, 130}, {}, 65);
    conic.Paint = Paint::ConicStops;
    conic.Gradient = {75, 215, 0.3f, 0};
    stops(*s, conic, 6);
    s->Ops.push_back(conic);
    Op radial = fill({150, 150, 130, 130}, {}, 10);
    radial.Paint = Paint::RadialStopsOklab;
    radial.Gradient = {215, 215, 70, 0};
    stops(*s, radial, 5);
    s->Ops.push_back(radial);
    Op stripes = fill({290, 150, 120, 130}, {30, 30, 30, 255}, 0);
    stripes.Paint = Paint::Stripes;
    stripes.Color2 = {250, 200, 0, 255};
    stripes.Gradient = {0.7071f, 0.7071f, 6, 14};
    s->Ops.push_back(stripes);
    out.push_back({"gradients", s});
  }
  {  // Borders and shadows: dashes, per-side widths, inset shadows, sharp shadows.
    auto s = frame(400, 240);
    Op dashed = fill({20, 20, 160, 90}, {255, 255, 255, 255});
    dashed.Border = {2, 2, 2, 2};
    dashed.BorderColor = {60, 60, 60, 255};
    dashed.Dashed = true;
    s->Ops.push_back(dashed);
    Op sides = fill({220, 20, 160, 90}, {230, 240, 255, 255}, 14);
    sides.Border = {1, 4, 2, 6};
    sides.BorderColor = {20, 90, 200, 255};
    s->Ops.push_back(sides);
    Op inset;
    inset.Kind = Kind::Shadow;
    inset.Inset = true;
    inset.Cast = {20, 130, 160, 90};
    inset.CastRadii = {10, 10, 10, 10};
    // The inner rectangle is 4 in from the cast box at the left, right and bottom but 6 at the
    // top, so the shadow is uneven.
    inset.Rect = {24, 136, 152, 80};
    inset.Radii = {8, 8, 8, 8};
    inset.Blur = 10;
    inset.Color = {0, 0, 0, 120};
    s->Ops.push_back(fill({20, 130, 160, 90}, {250, 250, 250, 255}, 10));
    s->Ops.push_back(inset);
    // With no blur and the box painted over it next, what remains visible is mainly a strip 4 high
    // along the bottom, from y = 210 to 214.
    s->Ops.push_back(shadow({230, 140, 140, 70}, 0, 6, false, {0, 0, 0, 255}));
    s->Ops.push_back(fill({230, 140, 140, 70}, {255, 255, 255, 255}, 6));
    out.push_back({"borders and shadows", s});
  }
  {  // Pictures: plain, tinted, grayscale, rounded, flipped.
    auto s = frame(360, 200);
    auto img = scene::NewImageRGBA(32, 24);
    for (int64_t y = 0; y < 24; ++y) {
      for (int64_t x = 0; x < 32; ++x) {
        uint8_t* p = &(*img->Pix)[size_t((y * 32 + x) * 4)];
        // Colour depends on position, so a flipped or shifted picture can't match by chance. The
        // largest values are 248, 230 and 255, all within a byte.
        p[0] = uint8_t(x * 8);
        p[1] = uint8_t(y * 10);
        p[2] = uint8_t(255 - x * 8);
        p[3] = 255;
      }
    }
    auto picture = [&](Rect r, Rect src) {
      Op op;
      op.Kind = Kind::Image;
      op.Rect = r;
      op.Image = img;
      op.Src = src;
      return op;
    };
    s->Ops.push_back(picture({10, 10, 64, 48}, {0, 0, 32, 24}));
    Op tinted = picture({90, 10, 64, 48}, {0, 0, 32, 24});
    tinted.Color = {255, 128, 128, 255};
    s->Ops.push_back(tinted);
    Op gray = picture({170, 10, 64, 48}, {0, 0, 32, 24});
    gray.Grayscale = true;
    s->Ops.push_back(gray);
    Op round = picture({250, 10, 96, 72}, {0, 0, 32, 24});
    round.Radii = {16, 16, 16, 16};
    s->Ops.push_back(round);
    // The source starts at the right edge and has a negative width, which mirrors the picture from
    // left to right.
    s->Ops.push_back(picture({10, 100, 64, 48}, {32, 0, -32, 24}));
    out.push_back({"pictures", s});
  }
  {  // Effects: a colour ramp over a rounded card, half opaque, turned, and under a clip.
    auto s = frame(300, 180);
    auto ramp = std::make_shared<scene::Effect>();
    ramp->Name = "ramp";
    // Makes a new object on each call, so the state set by Begin isn't shared between uses.
    ramp->Pixels = [] { return std::make_shared<rampPixels>(); };
    ramp->Shader = std::make_shared<scene::ShaderLayout>();
    s->Ops.push_back(fill({0, 0, 300, 180}, {250, 250, 250, 255}));
    auto effect = [&](Rect r, float radius, float opacity, float tint) {
      scene::EffectOp e;
      e.Effect = ramp;
      e.Params[0] = {tint, 0, 0, 0};
      std::vector<scene::EffectOp> all(s->Effects.begin(), s->Effects.end());
      all.push_back(e);
      s->Effects = all;
      Op op;
      op.Kind = Kind::Effect;
      op.Rect = r;
      op.Radii = {radius, radius, radius, radius};
      op.Opacity = opacity;
      // The operation holds the index of the effect just appended, not the effect itself.
      op.Start = int32_t(all.size() - 1);
      return op;
    };
    s->Ops.push_back(effect({10, 10, 120, 70}, 12, 0, 0.2f));
    s->Ops.push_back(effect({150, 10, 130, 70}, 0, 0.5f, 0.8f));
    Op turned = effect({40, 100, 90, 50}, 8, 0, 0.5f);
    turned.Transform = scene::Rotation(12);
    s->Ops.push_back(turned);
    // The clip lies inside the effect's rectangle on all four sides, so each of its edges cuts the
    // ramp.
    s->Ops.push_back(push({160, 100, 60, 60}, 10));
    s->Ops.push_back(effect({150, 90, 120, 80}, 0, 0, 1));
    s->Ops.push_back(pop());
    // The ramp through the coverage of a line of glyphs.
    Op run = text(*s, 20, 150, 8, {0, 0, 0, 255}, false);
    Op masked = effect({20, 150, 100, 16}, 0, 0, 0.4f);
    std::vector<scene::EffectOp> all(s->Effects.begin(), s->Effects.end());
    // The last entry is the one that the effect call just above appended; another such call in
    // between would give the mask to the wrong effect. The run itself is never pushed, so its
    // glyphs serve as a mask and aren't drawn as text.
    all.back().Glyphs = {run.Start, run.End};
    all.back().Origin = {20, 150};
    s->Effects = all;
    s->Ops.push_back(masked);
    out.push_back({"effects", s});
  }
  {  // Frosted panes over stripes and cards: sharp, blurred, blurred enough to be down-sampled,
     // turned and under a rounded clip; content drawn over a pane after it.
    auto s = frame(320, 200);
    auto frost = std::make_shared<scene::Effect>();
    frost->Name = "frost";
    frost->Backdrop = true;
    frost->Pixels = [] { return std::make_shared<frostPixels>(); };
    // The same for the Direct3D renderer's effect template.
    frost->HLSL.Source =
        "#define effect(OUT, P, E) { Effect e_fr = E; float2 p_fr = (P); float3 c_fr; "
        "SAMPLE_BACKDROP(c_fr, e_fr, p_fr) OUT = float4(c_fr * (1 - e_fr.p0.x) + e_fr.p0.x, 1); }";
    s->Ops.push_back(fill({0, 0, 320, 200}, {245, 240, 230, 255}));
    for (int i = 0; i < 10; ++i) {
      // Hard-edged stripes 16 wide with gaps as wide span the full 320, which gives the blurred
      // panes detail to smooth.
      s->Ops.push_back(fill({float(i * 32), 0, 16, 200},
                            {uint8_t(40 + 20 * i), uint8_t(200 - 15 * i), 90, 255}));
    }
    s->Ops.push_back(fill({30, 40, 90, 60}, {20, 30, 160, 255}, 10));
    s->Ops.push_back(fill({180, 110, 110, 70}, {200, 40, 40, 200}, 14, true));
    auto pane = [&](Rect r, float radius, float blur, float mix) {
      scene::EffectOp e;
      e.Effect = frost;
      e.Blur = blur;
      e.Params[0] = {mix, 0, 0, 0};
      std::vector<scene::EffectOp> all(s->Effects.begin(), s->Effects.end());
      all.push_back(e);
      s->Effects = all;
      Op op;
      op.Kind = Kind::Effect;
      op.Rect = r;
      op.Radii = {radius, radius, radius, radius};
      op.Start = int32_t(all.size() - 1);
      return op;
    };
    s->Ops.push_back(pane({10, 10, 90, 60}, 8, 0, 0.1f));
    s->Ops.push_back(pane({110, 20, 100, 80}, 12, 3, 0.3f));
    s->Ops.push_back(pane({220, 10, 90, 120}, 0, 18, 0.2f));
    Op turned = pane({60, 120, 90, 50}, 6, 4, 0.25f);
    turned.Transform = scene::Rotation(10);
    s->Ops.push_back(turned);
    s->Ops.push_back(push({170, 140, 120, 50}, 16));
    s->Ops.push_back(pane({160, 130, 150, 70}, 0, 6, 0.4f));
    s->Ops.push_back(pop());
    // Lies within the second pane but comes after all the panes, so it must appear sharp and stay
    // out of their backdrops.
    s->Ops.push_back(fill({130, 40, 40, 30}, {250, 250, 250, 255}, 6));
    out.push_back({"backdrop effects", s});
  }
  return out;
}

// The software renderer's picture is the expected one. Draw must return an image, as its result is
// dereferenced unchecked. A single differing pixel is enough to write a diff picture, but judging
// the result is left to the caller; on an exact match Diff is left unset.
Checked Check(const std::string& name, const scene::Scene& s,
              const std::function<std::shared_ptr<raster::Image>(const scene::Scene&)>& draw) {
  auto want = raster::NewImage(s.Width, s.Height);
  raster::Render(*want, s);
  auto got = draw(s);
  Checked c;
  c.Result = Compare(*want, *got);
  if (c.Result.Differing > 0) {
    std::string file;
    // Turns a scene name into a file name, as "scroll view" into "scroll-view". The cast matters
    // because isalnum is undefined for negative char values.
    for (char ch : name) file.push_back(std::isalnum(uint8_t(ch)) ? ch : '-');
    c.Diff = "gpu-diffs/" + file + ".png";
    WriteDiff(c.Diff, *want, *got);
  }
  return c;
}

}  // namespace vexo::gpu::testing
