// The element API's grid, box painting, transform and corner setters.
#include <cmath>

#include "vexo/base/error.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {

using namespace detail;

namespace {

// Makes n equal tracks of Fr(1). A negative count is taken as 0 and gives no tracks, since casting
// it straight to size_t would ask for a huge vector.
std::vector<Track> fractions(int n) { return std::vector<Track>(size_t(std::max(n, 0)), Fr(1)); }

// Start lines begin at 1 and are stored in 16 bits, so 0 and -4 become 1 and 40000 becomes 32767.
// A plain cast would wrap large values to negative ones.
int16_t line(int n) { return int16_t(std::clamp(n, 1, int(INT16_MAX))); }
// Unlike line(), this only fits the value into 16 bits: zero and negative spans are stored as
// given.
int16_t span(int n) { return int16_t(std::clamp(n, int(INT16_MIN), int(INT16_MAX))); }

// Painting values are made safe here so that the painter never sees NaN or infinite sizes.
float finite(float v) { return std::isfinite(v) ? v : 0; }
// An infinite size becomes 0, not the maximum: only finite values are clamped, so -5 gives 0 and
// INFINITY gives 0 as well. NaN has to be caught first because clamp would pass it through.
float size(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, maxLayoutSize) : 0; }
// Keeps the sign, for values such as shadow offsets and spread that may be negative.
float offset(float v) { return std::isfinite(v) ? std::clamp(v, -maxLayoutSize, maxLayoutSize) : 0; }
// Blurs beyond this look the same as a flat tint and only cost time.
constexpr float maxBlur = 1000;
float blurRadius(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, maxBlur) : 0; }

// Only positions are repaired. Stops are neither sorted nor limited to 0..1, and their colours are
// left alone.
void clean(std::vector<GradientStop>& stops) {
  for (GradientStop& s : stops) s.At = std::isfinite(s.At) ? s.At : 0;
}
Point center(Point p) { return {finite(p.X), finite(p.Y)}; }
// Takes the gradient by value, so the repairs land in a copy and the caller's gradient keeps its
// own numbers.
ui::LinearGradient clean(ui::LinearGradient g) {
  g.Angle = finite(g.Angle);
  g.Start = finite(g.Start);
  g.End = finite(g.End);
  clean(g.Stops);
  return g;
}
ui::ConicGradient clean(ui::ConicGradient g) {
  g.Angle = finite(g.Angle);
  g.Center = center(g.Center);
  clean(g.Stops);
  return g;
}
ui::RadialGradient clean(ui::RadialGradient g) {
  g.Radius = size(g.Radius);
  g.Center = center(g.Center);
  clean(g.Stops);
  return g;
}

// Creates the shared gradient record on first use. Conic and radial fills and both border
// gradients live in this one record, so setting one leaves the others stored.
gradients& grads(node& n) {
  if (!n.paint->grads) n.paint.edit().grads = std::make_shared<gradients>();
  return *n.paint->grads;
}

// The logical marks of the border's start and end sides, cleared by an all-sides width.
constexpr uint8_t borderStart = 0x10, borderEnd = 0x20;

// Each call appends a shadow, so repeated calls add up in call order instead of replacing each
// other. Blur ends up in 0..1000, while offsets and spread keep their sign.
Element shadow(const Element& el, float x, float y, float blur, float spread, Color c, bool inset) {
  return withNode(el, [&](node& n) {
    n.paint.edit().shadows.push_back(
        {offset(x), offset(y), blurRadius(blur), offset(spread), c, inset});
  });
}

// Composes t onto the transform already stored, so the order of calls matters: Translate then
// Rotate is not the same as Rotate then Translate.
Element appendTransform(const Element& el, const Transform& t) {
  return withNode(el, [&](node& n) {
    Transform& own = n.more.edit().transform;
    own = own.Then(t);
  });
}

}  // namespace

// Grid.

Element Element::Grid() const {
  return withNode(*this, [](node& n) {
    // Must be read before the row flag is cleared below. A former row loses its centre alignment
    // here, even one set explicitly, so an alignment meant for the grid has to be set after
    // Grid().
    bool wasRow = n.ls().row;
    n.editLs(&layoutStyle::grid) = true;
    n.editLs(&layoutStyle::row) = false;
    if (wasRow && n.ls().align == AlignCenter) n.editLs(&layoutStyle::align) = AlignAuto;
  });
}
// Replaces the whole track list, as ColumnTracks does, so the later of the two calls wins.
// Columns(3) stores three tracks of Fr(1).
Element Element::Columns(int k) const {
  return withNode(*this, [&](node& n) { n.more.edit().cols = fractions(k); });
}
Element Element::GridRows(int k) const {
  return withNode(*this, [&](node& n) { n.more.edit().rows = fractions(k); });
}
Element Element::ColumnTracks(std::vector<Track> tracks) const {
  return withNode(*this, [&](node& n) { n.more.edit().cols = std::move(tracks); });
}
Element Element::RowTracks(std::vector<Track> tracks) const {
  return withNode(*this, [&](node& n) { n.more.edit().rows = std::move(tracks); });
}
Element Element::JustifyItems(Align a) const {
  return withNode(*this, [&](node& n) { n.editLs(&layoutStyle::justifyItems) = a; });
}
Element Element::JustifySelf(Align a) const {
  return withNode(*this, [&](node& n) { n.editLs(&layoutStyle::justifySelf) = a; });
}
// Changes only the col field of the cell, so the row and the spans set by the sibling setters
// survive in any call order.
Element Element::ColumnStart(int k) const {
  return withNode(*this, [&](node& n) { n.editLs(&layoutStyle::cell).col = line(k); });
}
Element Element::RowStart(int k) const {
  return withNode(*this, [&](node& n) { n.editLs(&layoutStyle::cell).row = line(k); });
}
Element Element::ColumnSpan(int k) const {
  return withNode(*this, [&](node& n) { n.editLs(&layoutStyle::cell).colSpan = span(k); });
}
Element Element::RowSpan(int k) const {
  return withNode(*this, [&](node& n) { n.editLs(&layoutStyle::cell).rowSpan = span(k); });
}

// Box painting.

Element Element::Gradient(Color from, Color to, float angle) const {
  // Goes through LinearGradient so that the angle is repaired there; a NaN angle becomes 0.
  return LinearGradient(ui::LinearGradient{.From = from, .To = to, .Angle = angle});
}
Element Element::LinearGradient(const ui::LinearGradient& g) const {
  return withNode(*this, [&](node& n) {
    n.paint.edit().grad = clean(g);
    // The fill kind decides which stored gradient is used. Values of an earlier gradient or
    // stripes stay in the node, but the last of these setters to run picks the kind.
    n.fill = fillLinear;
  });
}
Element Element::ConicGradient(const ui::ConicGradient& g) const {
  return withNode(*this, [&](node& n) {
    grads(n).conic = clean(g);
    n.fill = fillConic;
  });
}
Element Element::RadialGradient(const ui::RadialGradient& g) const {
  return withNode(*this, [&](node& n) {
    grads(n).radial = clean(g);
    n.fill = fillRadial;
  });
}
Element Element::Stripes(Color c, float width, float gap, float angle) const {
  return withNode(*this, [&](node& n) {
    n.paint.edit().stripes = {c, size(width), size(gap), finite(angle)};
    n.fill = fillStripes;
  });
}
Element Element::Border(float width, Color c) const {
  return withNode(*this, [&](node& n) {
    n.editLs(&layoutStyle::border).fill(size(width));
    n.borderC = c;
    // A width for all sides overrides earlier start or end widths, so their marks must go too.
    // With logical at 0x31, clearing 0x30 leaves 0x01.
    n.editLs(&layoutStyle::logical) &= uint8_t(~(borderStart | borderEnd));
  });
}
Element Element::BorderColor(Color c) const {
  return withNode(*this, [&](node& n) { n.borderC = c; });
}
Element Element::BorderStyle(uint8_t s) const {
  return withNode(*this, [&](node& n) { n.borderStyle = s; });
}
// Sets only the paint of the border; its width must come from a width setter such as Border. The
// last border gradient called is the one selected.
Element Element::BorderLinearGradient(const ui::LinearGradient& g) const {
  return withNode(*this, [&](node& n) {
    grads(n).borderLinear = clean(g);
    grads(n).border = borderLinearPaint;
  });
}
Element Element::BorderConicGradient(const ui::ConicGradient& g) const {
  return withNode(*this, [&](node& n) {
    grads(n).borderConic = clean(g);
    grads(n).border = borderConicPaint;
  });
}
Element Element::Shadow(float x, float y, float blur, float spread, Color c) const {
  return shadow(*this, x, y, blur, spread, c, false);
}
Element Element::InsetShadow(float x, float y, float blur, float spread, Color c) const {
  return shadow(*this, x, y, blur, spread, c, true);
}
// Written as !(width > 0) so that NaN is refused along with zero and negative widths. A refused
// call does not set the flag, so a later valid call can still take effect.
Element Element::Dividers(float width, Color c) const {
  return withNode(*this, [&](node& n) {
    // The first call of a pass is the one painted.
    if (!(width > 0) || c.A == 0 || (n.flags & flagDividers)) return;
    n.flags |= flagDividers;
    n.paint.edit().divide = {size(width), c};
  });
}
Element Element::Opacity(float v) const {
  return withNode(*this, [&](node& n) {
    // NaN means fully opaque, so a bad number does not hide the element. Other values are clamped:
    // 1.5 gives 1 and -0.2 gives 0.
    n.opacity = std::isnan(v) ? 1 : std::clamp(v, 0.0f, 1.0f);
    n.opacitySet = true;
  });
}
Element Element::Grayscale() const {
  return withNode(*this, [](node& n) { n.paint.edit().gray = true; });
}
Element Element::Fit(uint8_t f) const {
  return withNode(*this, [&](node& n) { n.paint.edit().fit = f; });
}
Element Element::Debug() const {
  return withNode(*this, [](node& n) { n.flags |= flagDebug; });
}
Element Element::Draw(std::function<void(Painter&, Rect)> fn) const {
  return withNode(*this, [&](node& n) { n.paint.edit().paintFn = std::move(fn); });
}
Element Element::DrawOver(std::function<void(Painter&, Rect)> fn) const {
  return withNode(*this, [&](node& n) { n.paint.edit().paintAfterFn = std::move(fn); });
}
Element Element::DrawObjects(std::function<void(Painter&, int, Rect)> fn) const {
  return withNode(*this, [&](node& n) { n.more.edit().objectFn = std::move(fn); });
}

// Transforms.

Element Element::Transform(const ui::Transform& t) const {
  // Replaces the stored transform, dropping any earlier Translate, Scale or Rotate; those called
  // afterwards build on t.
  return withNode(*this, [&](node& n) { n.more.edit().transform = t; });
}
Element Element::Translate(float x, float y) const {
  return appendTransform(*this, Translation(x, y));
}
Element Element::Scale(float sx, float sy) const { return appendTransform(*this, Scaling(sx, sy)); }
// On an icon the angle is stored and replaces the last one, while elsewhere it is composed.
// Rotate(30).Rotate(15) leaves an icon at 15 but turns a box by both. A non-finite angle is fatal,
// not repaired as painting values are.
Element Element::Rotate(float degrees) const {
  if (!std::isfinite(degrees)) base::fatal("ui: transform values must be finite");
  // An icon turns its drawing, not its box.
  if (node* n = resolve(); n && n->kind == kindIcon) {
    n->more.edit().rotate = degrees;
    return wrapElement(n);
  }
  return appendTransform(*this, Rotation(degrees));
}
Element Element::Skew(float ax, float ay) const { return appendTransform(*this, Skewing(ax, ay)); }
Element Element::RotateX(float degrees) const { return appendTransform(*this, RotationX(degrees)); }
Element Element::RotateY(float degrees) const { return appendTransform(*this, RotationY(degrees)); }
Element Element::Perspective(float d) const { return appendTransform(*this, ui::Perspective(d)); }
Element Element::TransformOrigin(float fx, float fy) const {
  if (!std::isfinite(fx) || !std::isfinite(fy)) base::fatal("ui: transform values must be finite");
  return withNode(*this, [&](node& n) {
    n.more.edit().originX = fx;
    n.more.edit().originY = fy;
    n.more.edit().originSet = true;
  });
}
Element Element::BackfaceHidden() const {
  return withNode(*this, [](node& n) { n.more.edit().backface = true; });
}

// One value sets all four corners and four values set them in the given order; with any other
// count the corners stay as they were. NAN, INFINITY, -INFINITY, 1 is stored as 0, 0, 0, 1.
Element Element::radius(const float* v, size_t count) const {
  auto clean = [](float r) { return std::isfinite(r) ? std::clamp(r, 0.0f, maxLayoutSize) : 0; };
  return withNode(*this, [&](node& n) {
    if (count == 1) n.radii.fill(clean(v[0]));
    if (count == 4) n.radii = {clean(v[0]), clean(v[1]), clean(v[2]), clean(v[3])};
  });
}

}  // namespace vexo::ui
