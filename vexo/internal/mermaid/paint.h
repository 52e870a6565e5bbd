// Painting a laid-out diagram through a small drawing surface that the UI adapter provides:
// paths filled or stroked and lines of text, all in the surface's pixels. Colours come from a
// look of nine roles and eight series colours; nothing in a diagram overrides them. An
// optional hook replaces each item's default drawing and may draw the item's shapes, its end
// markers and its picture one by one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "vexo/base/geometry.h"
#include "vexo/internal/mermaid/layout.h"

namespace vexo::mermaid {

struct Color {
  uint8_t R = 0, G = 0, B = 0, A = 255;
  bool operator==(const Color&) const = default;
};

// A look: the roles in this order, the series colours of pie slices, a corner radius and a
// stroke width in diagram units.
struct Theme {
  Color Background, Foreground, Muted, Line, Surface, AlternateSurface, Border, Accent, Critical;
  std::array<Color, 8> Series{};
  double CornerRadius = 4;
  double StrokeWidth = 1;
};

// How one item is drawn, resolved from the look: a zero-alpha fill or stroke draws nothing.
struct Style {
  Color Fill, Stroke, Text;
  double StrokeWidth = 1;  // diagram units
  bool Dashed = false;
  double Radius = 0;       // corners of boxes
};
Style ResolveStyle(const Theme& look, const Item& item);

// A path in surface pixels.
struct PathD {
  enum class Op : uint8_t { Move, Line, Cubic, Close };
  struct Cmd {
    Op Kind = Op::Move;
    std::array<base::PointD, 3> Pts{};  // Cubic: two controls, then the end
  };
  std::vector<Cmd> Cmds;
  PathD& MoveTo(base::PointD p);
  PathD& LineTo(base::PointD p);
  PathD& CubeTo(base::PointD c1, base::PointD c2, base::PointD p);
  PathD& Close();
};

enum class Align : uint8_t { Left, Centre };

// Where painting goes: the UI adapter draws onto its painter.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void Fill(const PathD& p, Color c) = 0;
  // dash: on and off lengths in pixels; empty for a solid line.
  virtual void Stroke(const PathD& p, double width, Color c, std::span<const double> dash) = 0;
  // One line of text at a size in pixels, its top at y, starting at x or centred on it.
  virtual void Text(std::string_view line, double x, double y, double size, Color c, Align a) = 0;
};

// Draws the parts of items at a scale and an origin; the hook's view of the painter.
class ItemPainter {
 public:
  ItemPainter(Canvas& canvas, const Diagram& d, const Theme& look, double scale, base::PointD at);
  // Pixels per diagram unit: the painting scale, 1 when that is not positive.
  double Scale() const { return scale_; }
  const Theme& Look() const { return look_; }
  // Boxes, outlines, routes and slices.
  void Shapes(const Item& it, const Style& s);
  // Arrowheads, circles and crosses at the ends of edges and messages, and message numbers.
  void Markers(const Item& it, const Style& s);
  // Pictures in items: an actor's figure (images are off, so nothing else has one).
  void Picture(const Item& it, const Style& s);
  // The item's text.
  void Label(const Item& it, const Style& s);
  // All of it, in that order.
  void Default(const Item& it, const Style& s);

 private:
  base::PointD at(base::PointD p) const { return {origin_.X + p.X * scale_, origin_.Y + p.Y * scale_}; }
  base::RectD at(const base::RectD& r) const { return {origin_.X + r.X * scale_, origin_.Y + r.Y * scale_, r.W * scale_, r.H * scale_}; }
  void stroke(const PathD& p, const Style& s, Color c);
  void lines(const std::vector<std::string>& lines, const base::RectD& box, Color c, Align a);
  void nodeShape(const Item& it, const Style& s);
  void end(base::PointD tip, base::PointD from, EdgeEnd e, const Style& s);

  Canvas& canvas_;
  const Diagram& d_;
  const Theme& look_;
  double scale_ = 1;
  base::PointD origin_;
};

// Replaces an item's default drawing: given the painter, the item, its resolved style (which
// it may change) and the default drawing.
using ItemHook = std::function<void(ItemPainter& p, const Item& item, Style& style, const std::function<void()>& drawDefault)>;

struct PaintOptions {
  const Theme* Look = nullptr;  // none: a light grey look
  double Scale = 1;             // pixels per diagram unit
  ItemHook Hook;
};

// Paints the diagram with its top-left corner at the point, in surface pixels.
void Paint(Canvas& canvas, const Diagram& d, const PaintOptions& o, base::PointD at);

// The light grey look used when none is given.
const Theme& DefaultTheme();

}  // namespace vexo::mermaid
