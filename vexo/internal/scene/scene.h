// Scene is the display list of one frame: a flat array of drawing operations in painting
// order, with side arrays of glyph quads, gradient stops, effect instances, uniform words and
// wide-gamut colours, the text parameters, the two glyph atlases and the canvases the frame
// shows. The painter writes it; both renderers and the frame differ read it. Copies of a scene
// share the side arrays until one of them writes them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "vexo/internal/scene/affine.h"
#include "vexo/internal/scene/atlas.h"
#include "vexo/internal/scene/color.h"
#include "vexo/internal/scene/effect.h"
#include "vexo/internal/scene/image.h"
#include "vexo/internal/scene/rect.h"
#include "vexo/internal/scene/shared.h"

namespace vexo::scene {

// What an op does. Codes above Cells are ignored by every reader.
enum class Kind : uint8_t {
  Fill = 0,
  Shadow = 1,
  GlyphRun = 2,
  Image = 3,
  PushClip = 4,
  PopClip = 5,
  Effect = 6,
  Hole = 7,
  // A Fill drawn at every cell of a grid, in one op where a dot grid would take thousands:
  // Rect holds every cell, and Words[Start, End) the grid (CellGrid).
  Cells = 8,
};

// How a fill is coloured. Even codes from Linear on interpolate premultiplied sRGB, odd
// ones OKLab.
enum class Paint : uint8_t {
  Solid = 0,
  Linear = 1,
  LinearOklab = 2,
  Stripes = 3,
  LinearStops = 4,
  LinearStopsOklab = 5,
  ConicStops = 6,
  ConicStopsOklab = 7,
  RadialStops = 8,
  RadialStopsOklab = 9,
};

inline bool HasStops(Paint p) { return uint8_t(p) >= 4 && uint8_t(p) <= 9; }

using Radii = std::array<float, 4>;

struct Stop {
  scene::Color Color;
  float At = 0;
  bool operator==(const Stop&) const = default;
};

// One glyph quad drawn from an atlas cell: of the colour atlas for Colored and Subpixel
// cells, else of the mask atlas or, with a Page, of one of the frame's mask pages.
struct Glyph {
  // Applied before the op's transform; unset for ordinary text.
  Affine Transform;
  float X = 0;
  float Y = 0;
  float W = 0;
  float H = 0;
  uint16_t U = 0;
  uint16_t V = 0;
  uint16_t UW = 0;
  uint16_t VH = 0;
  scene::Color Color;
  // 1-based index into the scene's Wide, 0 for none.
  uint16_t Wide = 0;
  // A premultiplied colour cell in the colour atlas.
  bool Colored = false;
  // A per-channel coverage cell in the colour atlas.
  bool Subpixel = false;
  bool Thin = false;
  // Coverage of a drawn shape (a path), blended as it is: the text contrast and gamma of
  // TextParams are for glyphs of text only.
  bool Linear = false;
  // 0 for the mask atlas, n for MaskPages[n - 1].
  uint8_t Page = 0;
  bool operator==(const Glyph&) const = default;
};

// Bits of WideColors::Set.
using WideSet = uint8_t;
inline constexpr WideSet WideColor = 1;
inline constexpr WideSet WideColor2 = 2;
inline constexpr WideSet WideBorder = 4;

// Wide-gamut colours of one op or glyph: sRGB-encoded R, G, B that may leave 0..1, and
// straight alpha.
struct WideColors {
  std::array<float, 4> Color{};
  std::array<float, 4> Color2{};
  std::array<float, 4> Border{};
  WideSet Set = 0;
  bool operator==(const WideColors&) const = default;
};

struct TextParams {
  std::array<float, 4> GammaRatios{};
  float Contrast = 0;
  float SubpixelContrast = 0;
  bool operator==(const TextParams&) const = default;
};

// One rounded-rectangle clip as the clip-mask builders take it.
struct ClipShape {
  scene::Rect Rect;
  scene::Radii Radii{};
  Affine Transform;
  bool Continuous = false;
};

// One operation. Fields that do not count for a kind are zero as written.
struct Op {
  scene::Kind Kind = scene::Kind::Fill;
  scene::Rect Rect;
  Affine Transform;
  scene::Radii Radii{};
  bool Continuous = false;
  scene::Color Color;
  scene::Paint Paint = scene::Paint::Solid;
  scene::Color Color2;
  // 1-based index into the scene's Wide, 0 for none.
  uint16_t Wide = 0;
  std::array<float, 4> Gradient{};
  // Top, right, bottom, left.
  std::array<float, 4> Border{};
  scene::Color BorderColor;
  bool Dashed = false;
  bool BorderPaint = false;
  bool Inset = false;
  float Blur = 0;
  scene::Rect Cast;
  scene::Radii CastRadii{};
  int32_t Start = 0;
  int32_t End = 0;
  // First and end (exclusive) index into the scene's Stops.
  std::array<int32_t, 2> Stops{};
  std::shared_ptr<scene::Image> Image;
  scene::Rect Src;
  bool Grayscale = false;
  bool Pixelated = false;
  // 0 reads as 1.
  float Opacity = 0;

  bool operator==(const Op&) const = default;
};

struct Scene {
  int64_t Width = 0;
  int64_t Height = 0;
  // Device pixels per layout unit at which the frame was painted.
  float Scale = 0;
  float Zoom = 0;
  scene::Color Clear;
  scene::Color Background;
  std::vector<Op> Ops;
  SharedArray<Glyph> Glyphs;
  SharedArray<Stop> Stops;
  SharedArray<EffectOp> Effects;
  // The effects' uniform words and the grids of Cells ops.
  SharedArray<uint32_t> Words;
  SharedArray<WideColors> Wide;
  TextParams Text;
  std::shared_ptr<Atlas> MaskAtlas;
  std::shared_ptr<Atlas> ColorAtlas;
  // Coverage cells of this frame alone, for masks that found no room in the mask atlas.
  std::vector<std::shared_ptr<Atlas>> MaskPages;
  SharedArray<std::shared_ptr<scene::Image>> Canvases;
  // The painted part of a canvas image when smaller than it; (0, 0) means all of it.
  std::array<int64_t, 2> Drawn{};

  // Empties the arrays (keeping the storage no other scene shares) for a new frame of that
  // size.
  void Reset(int64_t width, int64_t height, scene::Color clear);
  // The atlas that holds a glyph's cell; null when the scene has none.
  const Atlas* AtlasOf(const Glyph& g) const;
  // Calls fn once for every canvas reachable from the scene, inner canvases first.
  void EachCanvas(const std::function<void(const std::shared_ptr<scene::Image>&)>& fn) const;
  // BackdropOf limited to what a nested canvas has painted.
  scene::Backdrop BackdropOf(int64_t width, int64_t height, const scene::Rect& r,
                             float sigma) const;
};

// Whether one of the border widths is positive.
bool HasBorder(const std::array<float, 4>& widths);
// The radii scaled by one common factor so that each side holds its two radii.
Radii FitRadii(const Rect& r, const Radii& radii);
// FitRadii, negated for continuous corners: the form the renderers' shape code takes.
Radii Corners(const Rect& r, const Radii& radii, bool continuous);
// The rectangle inside the border and its radii.
std::pair<Rect, Radii> InnerRadii(const Rect& r, const Radii& radii,
                                  const std::array<float, 4>& border);
// A push clip under a pure translation as an untransformed clip at the moved rectangle.
std::pair<Rect, Affine> MovedClip(const Op& op);

// The grid of a Cells op as its words hold it: the column count, the row count, each
// column's left and right edge, then each row's top and bottom, the edges as float bits.
struct CellGrid {
  // Edges in pairs.
  std::span<const uint32_t> Cols, Rows;

  // The grid of op in s; empty when its words are missing or do not add up.
  static CellGrid Of(const Scene& s, const Op& op);
  bool Empty() const { return Cols.empty() || Rows.empty(); }
  // Far enough out to hold any cell that can be drawn.
  static constexpr Rect Everywhere{-1e30f, -1e30f, 2e30f, 2e30f};

  // Calls fn with the Fill of every cell whose rectangle meets within, row by row: op's fields
  // but the kind, the rectangle and the range of words, which a Fill leaves zero.
  template <typename F>
  void Each(const Op& op, const Rect& within, F&& fn) const {
    Op cell = op;
    cell.Kind = Kind::Fill;
    cell.Start = cell.End = 0;
    const float x0 = within.X, x1 = within.X + within.W;
    const float y0 = within.Y, y1 = within.Y + within.H;
    for (size_t r = 0; r + 1 < Rows.size(); r += 2) {
      const float top = std::bit_cast<float>(Rows[r]), bottom = std::bit_cast<float>(Rows[r + 1]);
      if (!(bottom > y0 && top < y1)) continue;
      for (size_t c = 0; c + 1 < Cols.size(); c += 2) {
        const float left = std::bit_cast<float>(Cols[c]);
        const float right = std::bit_cast<float>(Cols[c + 1]);
        if (!(right > x0 && left < x1)) continue;
        cell.Rect = {left, top, right - left, bottom - top};
        fn(static_cast<const Op&>(cell));
      }
    }
  }
};

}  // namespace vexo::scene
