// Painter: what everything in a window is drawn through. It carries the state of the walk
// over the element tree (transform, clip, opacity, theme, what lies opaque underneath) and
// turns drawing in layout units into display-list ops in device pixels.
//
// Index: gradient records · Painter (public drawing, frame requests) · package-private
// primitives, box builders (paint_box.cpp), the tree walk (paint_tree.cpp) and text
// (paint_text.cpp).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <functional>
#include <vector>

#include "vexo/internal/scene/scene.h"
#include "vexo/internal/text/system.h"
#include "vexo/ui/element.h"
#include "vexo/ui/host.h"
#include "vexo/ui/path.h"

namespace vexo::ui {

namespace detail {
class engine;
struct node;
struct spanPaint;
}  // namespace detail

class TextLayout;
class SVG;
struct Span;

struct GradientStop {
  ui::Color Color;
  float At = 0;  // position along the gradient, a fraction
};

// A linear gradient: From to To over [Start, End] of the gradient line, or over Stops when
// there are any. Angle in degrees: 0 runs bottom to top, 90 left to right.
struct LinearGradient {
  ui::Color From, To;
  float Angle = 0;
  float Start = 0, End = 0;  // both 0: the whole line
  bool Oklab = false;
  std::vector<GradientStop> Stops;
};

// Center is a fraction of the box; (0, 0) means its middle.
struct ConicGradient {
  std::vector<GradientStop> Stops;
  Point Center;
  float Angle = 0;  // degrees
  bool Oklab = false;
};

// Radius in layout units; 0 or less reaches the farthest corner.
struct RadialGradient {
  std::vector<GradientStop> Stops;
  Point Center;
  float Radius = 0;
  bool Oklab = false;
};

using BorderStyle = uint8_t;
inline constexpr BorderStyle BorderSolid = 0, BorderDashed = 1;

// Top-left, top-right, bottom-right, bottom-left.
using Corners = std::array<float, 4>;
// Top, right, bottom, left.
using Sides = std::array<float, 4>;

// At most this many stops of a gradient are drawn.
inline constexpr size_t maxStops = 32;

// How a picture fits its box; values above FitNone behave as it.
using Fit = uint8_t;
inline constexpr Fit FitContain = 0, FitCover = 1, FitFill = 2, FitScaleDown = 3, FitNone = 4;

// How a region of a picture is drawn: mirrored along either axis, tinted (a zero tint is
// none).
struct ImageOptions {
  bool FlipX = false, FlipY = false;
  ui::Color Tint;
};

class Bitmap;

// What a custom shader is given: its uniform words (those for a wide-gamut frame apart), up to
// four pictures bound to it, and the backdrop blur. Words are best taken from the painter's
// EffectWords, which the op then shares; other words are copied into the scene.
struct ShaderInput {
  std::span<const uint32_t> Uniforms;
  std::span<const uint32_t> WideUniforms;
  std::array<std::shared_ptr<Bitmap>, 4> Images;
  float Blur = 0;
};

// Where the blurred backdrop image of an effect lies: ToFrame maps an offset in layout units
// from the origin point to frame device pixels; Origin is the frame position of the image's
// top left, Down its downsampling factor, W x H its size in its own pixels.
struct EffectBackdrop {
  std::array<std::array<float, 3>, 2> ToFrame{};
  std::array<float, 2> Origin{};
  float Down = 1;
  int64_t W = 0, H = 0;
};

// A font as code that draws for itself names it.
struct Font {
  std::string Family;
  float Size = 0;
  int64_t Weight = 0;
  bool Italic = false;
  std::string Features;
  std::string Lang;
  float LineHeight = 0;  // 0: the font's own
  float OpticalScale = 0;
  bool Thicken = false;      // glyphs drawn thickened
  bool Antialiased = false;  // glyphs drawn in plain greyscale coverage

  // Ascent, descent and the gap between lines, never negative.
  struct FontMetrics Metrics() const;
  text::Style style() const;
};

struct FontMetrics {
  float Ascent = 0, Descent = 0, LineGap = 0;
};

// One shaped glyph on an unwrapped line.
struct Glyph {
  int64_t Cluster = 0;  // rune index of the first rune of its cluster
  int64_t Runes = 0;
  float X = 0;  // pen position from the start of the line
  float Advance = 0;
  const text::Font* font = nullptr;  // kept alive by the text system's font cache
  uint32_t id = 0;
  bool thick = false, flat = false;
};

// The text on one line, shaped with the font; no wrapping, spaces kept.
std::vector<Glyph> Shape(std::string_view text, const Font& font);

namespace detail {

// The box of an element with an opaque colour background, and how many native-view holes
// had been painted when it was recorded.
struct opaqueBox {
  Rect r;
  size_t holes = 0;
};

// Underline and strikethrough of a text run. A zero colour means the text colour; a zero
// thickness the font's own.
struct decoration {
  bool underline = false, wavy = false, dotted = false, strike = false;
  Color color;
  float thickness = 0;
  Color text;
};

// What text painting reads of a text's style besides its colour.
struct textStyle {
  Color background;
  Color selection;  // zero: the theme's
  bool underline = false, wavy = false, dotted = false, strike = false;
  Color decoColor;
  float decoThick = 0;
};

// One selected range of rune indices, painted under the glyphs.
struct textSelection {
  int64_t a = 0, b = 0;
  bool visual = false;  // the range as the eye sees it across direction changes
};

// Storage that belongs to one painter, kept for its capacity: lists filled and emptied within
// one painting call, and the spare glyph buffer. A copy of the painter (a draw call keeps one
// for its repaint) starts it empty and copies nothing, and assigning a painter empties the
// target's own: a copy that shared the spare buffer would keep it from being reused.
template <class C>
struct scratchOf : C {
  using C::operator=;
  scratchOf() = default;
  scratchOf(const scratchOf&) : C() {}
  scratchOf& operator=(const scratchOf&) {
    this->clear();
    return *this;
  }
};
template <class T>
using scratchList = scratchOf<std::vector<T>>;

// Glyphs whose ink overlaps, gathered to be rasterised as one image.
struct glyphRun {
  const text::Font* font = nullptr;
  uint8_t shade = 0;
  scratchList<uint32_t> ids;
  scratchList<float> pens;
  scratchList<scene::Glyph> glyphs;
  // Device position of the last glyph's image, and the image.
  float lastX = 0, lastY = 0;
  text::GlyphImage last;
};

// Where the overlay scroll bars of a scrolling box lie. Tracks are the press targets; only
// thumbs are drawn. Fields of a bar that does not show are zero.
struct barLayout {
  bool vertical = false, horizontal = false;
  Rect vThumb, hThumb, vTrack, hTrack;
};

// flags: the scroll bits of the element; insets top, right, bottom, left.
barLayout scrollBars(uint32_t flags, bool rtl, Rect box, float cw, float ch, float sx, float sy,
                     float bar, const Sides& insets);

// A picture of pw x ph fitted into a box: the drawn rectangle and the drawn part of the
// picture as fractions (x, y, width, height).
std::pair<Rect, std::array<float, 4>> fitIn(Fit fit, Rect box, float pw, float ph);

}  // namespace detail

struct Scrollbar;
struct ScrollbarState;

class Painter {
 public:
  // The time of the frame being painted; one value for every caller in a frame.
  Time Now() const;
  // Whether the window presents through the GPU renderer.
  bool Accelerated() const;
  // How the window's last frame was drawn ("drawn on the GPU: …", "drawn in memory", …), empty
  // when the host does not say.
  std::string FramePath() const;
  // A repaint in the next frame.
  void AnimationFrame();
  // Repaints at a rate; the highest request of a frame wins.
  void AnimationFrameRate(float fps);
  // A repaint at the frame time plus d; the earliest request of a frame wins.
  void After(std::chrono::nanoseconds d);
  const ui::Theme& Theme() const;

  // Drawing, in layout units of the element being drawn; one radius for all corners.
  void Fill(Rect r, Color c, float radius = 0);
  // The fill with a border of the given width inside its edge, in one op, as an element's
  // background and border are drawn.
  void FillBordered(Rect r, Color c, float radius, float border, Color borderColor);
  // Fill of a w × h rectangle at every (x, y) of xs × ys: the same pixels, in one op where a
  // dot grid would take thousands.
  void FillGrid(std::span<const float> xs, std::span<const float> ys, float w, float h, Color c,
                float radius = 0);
  void FillGradient(Rect r, const LinearGradient& g, float radius = 0);
  void FillConicGradient(Rect r, const ConicGradient& g, float radius = 0);
  void FillRadialGradient(Rect r, const RadialGradient& g, float radius = 0);
  void Stroke(Rect r, Color c, float radius, float width);
  void StrokeDashed(Rect r, Color c, float radius, float width);
  void Shadow(Rect r, float radius, float dx, float dy, float blur, float spread, Color c);
  // An axis-aligned bar along the longer extent of the segment.
  void Line(float x0, float y0, float x1, float y1, float width, Color c);
  // Text at a size with every other layout parameter at its default; (x, y) is the top left.
  void Text(float x, float y, std::string_view text, float size, Color c);
  // A ring 2 wide whose inner edge lies 1 outside r, in the theme's focus colour.
  void FocusRing(Rect r, Corners radii);
  // Runs fn with the clip narrowed to r.
  void Clip(Rect r, float radius, FuncRef fn);
  // Runs fn under m about the origin (ox, oy); an unset m changes nothing.
  void Transform(const scene::Affine& m, float ox, float oy, FuncRef fn);
  // A picture fitted into r; a picture without pixels draws nothing.
  void Image(const std::shared_ptr<scene::Image>& img, Rect r, Fit fit);
  // The source rectangle of a picture (empty: all of it) drawn onto dst.
  void ImageRegion(const std::shared_ptr<scene::Image>& img, Rect src, Rect dst,
                   const ImageOptions& o = {});
  // Shaped glyphs with their pens from x, on the baseline y.
  void Glyphs(std::span<const Glyph> glyphs, float x, float y, Color c);
  // The first line of a layout from x on the baseline y, each cluster in its own colour.
  void TextLine(const text::Layout* l, float x, float y, const std::function<Color(int64_t)>& color);
  // An SVG icon in one colour, unrotated (icon.cpp).
  void Icon(const std::shared_ptr<const SVG>& svg, Rect r, Color c);
  // An SVG picture fitted into r, currentColor the theme's text colour.
  void Picture(const std::shared_ptr<const SVG>& svg, Rect r, Fit fit);
  void drawIcon(const SVG* svg, Rect r, float degrees, Color c);
  void drawSVG(const SVG* svg, Fit fit, bool gray, Rect r, const Corners& radii, Color c);
  // A shaped layout with its top left at (x, y); spans without a colour take c.
  void TextLayout(const std::shared_ptr<const ui::TextLayout>& l, float x, float y, Color c);
  // Spans shaped at width and drawn with their top left at (x, y) in the theme's font and
  // text colour; the size they took (spans_text.cpp).
  std::pair<float, float> RichText(float x, float y, float width, const std::vector<Span>& spans);
  // The size the spans take at width, drawing nothing.
  std::pair<float, float> MeasureText(float width, const std::vector<Span>& spans);
  // Paths at the painter's scale; strokes of no width draw nothing.
  void FillPath(const Path& p, Color c);
  void FillPathGradient(const Path& p, const LinearGradient& g);
  void FillPathConicGradient(const Path& p, const ConicGradient& g);
  void StrokePath(const Path& p, float width, Color c);
  void StrokePathGradient(const Path& p, float width, const LinearGradient& g);
  void StrokePathConicGradient(const Path& p, float width, const ConicGradient& g);
  // Round caps and joins; a point that is not finite breaks the line in two.
  void StrokePolyline(std::span<const Point> pts, float width, Color c);
  // Effect ops (paint_effect.cpp). One op running effect e over r with corner radii (layout
  // units), the backdrop blur passed unchanged, and its parameter vectors.
  void Effect(const std::shared_ptr<const scene::Effect>& e, Rect r, Corners radii, float blur,
              const std::array<std::array<float, 4>, 5>& params);
  // A colour as effect parameters: straight sRGB fractions, and the wide-gamut form (the same
  // when the colour has none).
  std::pair<std::array<float, 4>, std::array<float, 4>> EffectColor(Color c);
  // count new zero words of the scene's pool, valid until the next call.
  std::span<uint32_t> EffectWords(int64_t count);
  // One op running a shader over r with one corner radius (layout units).
  void ShaderEffect(const std::shared_ptr<const scene::Effect>& e, Rect r, float radius,
                    const ShaderInput& in);
  // Where the backdrop of an effect over r with that blur lies, origin being a point in
  // device pixels from r's snapped top left.
  ui::EffectBackdrop EffectBackdrop(Rect r, float blur, Point origin);
  // Runs fn and fills the text it draws with the shader instead of its colour; colour glyphs
  // stay as they are, over the shaded text, and everything else fn draws is kept.
  void ShaderFill(const std::shared_ptr<const scene::Effect>& e, Rect r, const ShaderInput& in,
                  const std::function<void()>& fn);
  // The part of the current coordinates that can be seen: the clip brought back through the
  // transform.
  Rect Visible() const;
  // Device pixels per unit.
  float Scale() const { return scale; }
  // Whether painting goes through a transform beyond the scale: boxes then need not land on
  // whole pixels.
  bool Transformed() const { return transform.Set; }

  // ---- package-private state ----
  detail::engine* rt = nullptr;
  scene::Scene* s = nullptr;
  float scale = 1;
  float opacity = 1;
  Rect clip;                  // window coordinates, layout units; ignores rounded corners
  scene::Affine transform;    // layout space being drawn to window; unset is identity
  detail::node* inlineNode = nullptr; // the text element whose text is being painted
  ui::Theme* theme = nullptr; // none: the window's
  bool opaque = false;        // what is painted lies on a known-opaque backdrop
  std::vector<detail::opaqueBox> under;
  std::vector<Rect> holes;
  bool cull = false;
  // Elements marked plainDraw paint as a block (tests turn it off to compare).
  bool blocks = true;
  bool drawing = false;
  bool asked = false;
  detail::glyphRun run;

  // Resets for a paint into sc at a scale over a window of w x h layout units.
  void reset(detail::engine* e, scene::Scene* sc, float scale, float w, float h);
  // The same with the text frame's state already read.
  void reset(detail::engine* e, scene::Scene* sc, float scale, float w, float h,
             const text::FrameState& ts);
  // Before sc is reset for a new frame: its glyph array, when the host still shares it, gives
  // way to that of the frame before last, which the host has let go of by now, so that a
  // frame's glyphs go into a buffer that already has room.
  void recycle(scene::Scene& sc);
  detail::scratchOf<scene::SharedArray<scene::Glyph>> spareGlyphs;

  // ---- primitives ----
  // Each edge on a whole device pixel.
  Rect snap(float x, float y, float w, float h) const;
  // The two edges snap gives a span from v of that size, on one axis.
  std::pair<float, float> snapSpan(float v, float size) const;
  Rect snap(const Rect& r) const { return snap(r.X, r.Y, r.W, r.H); }
  // Where a fill of r lands: its snapped rectangle, or none when its edges snap together. Such
  // a fill covers no pixel, and an op for it would still cost the renderer a pass: a zoomed-out
  // view draws thousands of shapes thinner than a pixel.
  std::optional<Rect> fillArea(const Rect& r) const;
  bool visible(float x, float y, float w, float h, float margin) const;
  Corners radii(const Corners& r) const;
  void asks();
  // Runs an element's draw function (after: the one over its children) with box; on the
  // window's own scene a call that asks for frames is recorded for a repaint (repaint.cpp).
  void draw(detail::node* n, bool after, Rect box);
  // Appends an op with the painter's opacity and transform.
  void add(scene::Op op);
  // Registers the wide-gamut parts of an op's colours; 0 when none has one (color_wide.cpp).
  uint16_t wide(const Color* c1, const Color* c2, const Color* border);
  // The same for a glyph's colour.
  uint16_t glyphWide(const Color& c);
  uint16_t addWide(const scene::WideColors& w);
  // The index range of words in the scene's pool: shared when they lie in it, else copied.
  std::array<int32_t, 2> poolWords(std::span<const uint32_t> words);
  // A shader's record without its mask: words, pictures and blur.
  scene::EffectOp shaderRecord(const std::shared_ptr<const scene::Effect>& e,
                               const ShaderInput& in);

  // ---- box decoration (paint_box.cpp) ----
  Sides borders(const Sides& w) const;
  void fill(const Rect& r, float border, const Corners& radii, Color fillC, Color borderC);
  void background(const detail::node* n, bool borderHere, const Rect& box);
  // Punches the content box of an element with a native web view out of the scene.
  void hole(const detail::node* n);
  void border(const detail::node* n, const Rect& box);
  void gradient(scene::Op& op, const LinearGradient& g);
  void conic(scene::Op& op, std::span<const GradientStop> st, bool oklab, Point center,
             float angle);
  void radial(scene::Op& op, std::span<const GradientStop> st, bool oklab, Point center,
              float radius);
  std::array<int32_t, 2> stops(std::span<const GradientStop> st);
  void shadow(const Rect& box, const Corners& radii, float dx, float dy, float blur,
              float spread, Color c);
  void insetShadow(const Rect& box, const Corners& radii, const Sides& bw, float dx, float dy,
                   float blur, float spread, Color c);

  // ---- paths (path_paint.cpp, polyline.cpp) ----
  // Points a glyph quad at a caller-drawn mask's cell, on the mask atlas or one of the
  // frame's mask pages, which the scene then holds.
  void maskCell(scene::Glyph& g, const text::GlyphImage& im);
  // The engine's flattening scratch; none without an engine.
  detail::flatPath* pathFlat();
  // Fills (w 0) or strokes f, in device pixels, with a colour or a gradient.
  void drawPathPaint(detail::flatPath& f, const LinearGradient* g, const ConicGradient* cg,
                     float w, Color c);

  // A scrollbar thumb of a component that scrolls itself, and the thumb fill that container
  // bars share (scrollbar.cpp).
  void Scrollbar(const ui::Scrollbar& bar, const ScrollbarState& state);
  void scrollThumbFill(bool horizontal, bool dragging, Rect r, Color c);

  // ---- scroll bars, dividers and pictures (paint_parts.cpp) ----
  void scrollbars(detail::node* n);
  void dividers(const detail::node* n);
  void divider(bool vertical, float pos, float start, float end, float width, Color c);
  void drawBitmap(const std::shared_ptr<scene::Image>& img, Fit fit, bool gray, Rect box,
                  const Corners& radii, bool pixelated = false);

  // ---- the element tree (paint_tree.cpp) ----
  void element(detail::node* n);
  // What element paints for the children of a plainDraw element: their texts, in order.
  void plainBlock(detail::node* n);
  void plainText(detail::node* n);
  // Paints n through its layer when it has an effect, a blur or a kept layer (effect.cpp):
  // true when n and its subtree are dealt with, false to paint it the ordinary way.
  bool paintEffect(detail::node* n);
  // Outlines of the margin, content and element boxes of n and its shown descendants.
  void debug(const detail::node* n);
  // The focus ring of a focused element while the focus is visible and the window has it.
  void focusRing(const detail::node* n, const Rect& box, const Corners* radii = nullptr);
  // The range of a selectable text's editor while the window shows it.
  std::optional<detail::textSelection> shownSelection(const detail::node* n);
  bool covered(float x, float y, float w, float h) const;
  void pushClip(const Rect& r, const Corners& radii);
  void popClip();

  // ---- text (paint_text.cpp) ----
  void textLayout(const text::Layout* l, float x, float y, Color c, const detail::textStyle& st,
                  const detail::textSelection* sel = nullptr);
  void textBackgrounds(const text::Layout* l, float x, float y, const detail::textStyle& st,
                       const detail::spanPaint* spans = nullptr);
  void textSelected(const text::Layout* l, float x, float y, const detail::textSelection& sel,
                    Color c);
  void textForeground(const text::Layout* l, float x, float y, Color c, const detail::textStyle& st,
                      const detail::spanPaint* spans = nullptr);
  void decorations(const text::Layout* l, int64_t line, int64_t first, int64_t end, float x,
                   float y, const detail::decoration& d);
  void textObjects(const text::Layout* l, const std::function<void(Painter&, int64_t, Rect)>& fn,
                   float x, float y);
  void wave(float x0, float x1, float mid, float thick, Color c);
  void dots(float x0, float x1, float bottom, float thick, Color c);

 private:
  bool lineCulled(float top, float height) const;
  // A glyph at the device pen gx, kept until flushGlyphs asks the text system for the images
  // of all kept glyphs at once.
  void queueGlyph(const text::Font* f, uint32_t id, uint8_t mode, float gx, Color c,
                  uint16_t wide);
  // The kept glyphs on the device baseline: straight to the scene, or through the joiner.
  // With keep, each glyph put into the scene is also added to it with its Y less the baseline;
  // false when a glyph had no image.
  bool flushGlyphs(float base, bool joins, std::vector<scene::Glyph>* keep = nullptr);
  // Whether no line and no glyph of the layout at (x, y) lies outside the clip.
  bool allShown(const text::Layout* l, float x, float y) const;
  // The text element whose glyphs the next textForeground may keep; the atlases' mark and
  // whether the text system joins overlapping glyphs, both taken at reset.
  detail::node* keepFor_ = nullptr;
  // The glyphs and line ends of the text being kept, before they are sealed into its run.
  detail::scratchList<uint32_t> keptEnds_;
  detail::scratchList<scene::Glyph> keptGlyphs_;
  uint64_t epoch_ = 0;
  bool joins_ = false;
  struct queuedGlyph {
    Color c;
    uint16_t wide = 0;
  };
  detail::scratchList<text::GlyphAsk> asks_;
  detail::scratchList<queuedGlyph> queued_;
  detail::scratchList<text::GlyphImage> images_;
  // One glyph-run op over the glyphs added since start, when there are any.
  void glyphOp(size_t start);
  void runAdd(const scene::Glyph& g, const text::GlyphImage& im, const text::Font* font,
              uint32_t id, float pen, uint8_t shade);
  void runFlush(float baseline);
  // Moves glyphs that ops from index ops on added after from (decoration masks) in front of the
  // text's own glyphs, which began at start; returns where the text's glyphs begin now.
  size_t hoistGlyphs(size_t start, size_t from, size_t ops);
};

namespace detail {

// Maps an offset from a centre turned by an angle in degrees (clockwise on screen).
struct rotated {
  float cx = 0, cy = 0, c = 1, s = 0;
  Point operator()(float dx, float dy) const { return {cx + dx * c - dy * s, cy + dx * s + dy * c}; }
};
rotated rotate(float cx, float cy, float degrees);

}  // namespace detail

}  // namespace vexo::ui
