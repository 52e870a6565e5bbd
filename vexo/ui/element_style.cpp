// The element API's grid, transform and corner setters.
#include <cmath>

#include "vexo/base/error.h"
#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

// A negative count is raised to 0 before the cast, as size_t would turn it into a huge length.
// Columns(3) gives three equal Fr(1) tracks; Columns(-2) gives an empty list.
std::vector<Track> fractions(int n) { return std::vector<Track>(size_t(std::max(n, 0)), Fr(1)); }

// Held to 1..32767, so the narrowing to int16_t cannot wrap: 0 and -3 both become 1, and 40000
// becomes 32767.
int16_t line(int n) { return int16_t(std::clamp(n, 1, int(INT16_MAX))); }
// Unlike line, this lets zero and negative spans through as given and only saturates at the
// int16_t limits: 40000 becomes 32767 where a bare cast would wrap to -25536.
int16_t span(int n) { return int16_t(std::clamp(n, int(INT16_MIN), int(INT16_MAX))); }

// Composes t onto the transform the node already holds, so chained setters accumulate and the
// order of the calls matters: Translate then Rotate is not Rotate then Translate.
Element appendTransform(const Element& el, const Transform& t) {
  return withNode(el, [&](node& n) { n.transform = n.transform.Then(t); });
}

}  // namespace

// Grid.

Element Element::Grid() const {
  return withNode(*this, [](node& n) {
    // Read before row is cleared below, since the alignment step depends on what the element was.
    bool wasRow = n.ls.row;
    n.ls.grid = true;
    n.ls.row = false;
    // Rows centre by default, and a grid made from one should not keep that. Only the value is
    // tested, so a centre set on a row before Grid also returns to auto; one set afterwards stays.
    if (wasRow && n.ls.align == AlignCenter) n.ls.align = AlignAuto;
  });
}
Element Element::Columns(int k) const {
  // Replaces the whole list, so the last call of Columns or ColumnTracks decides.
  return withNode(*this, [&](node& n) { n.cols = fractions(k); });
}
Element Element::GridRows(int k) const {
  return withNode(*this, [&](node& n) { n.rows = fractions(k); });
}
Element Element::ColumnTracks(std::vector<Track> tracks) const {
  return withNode(*this, [&](node& n) { n.cols = std::move(tracks); });
}
Element Element::RowTracks(std::vector<Track> tracks) const {
  return withNode(*this, [&](node& n) { n.rows = std::move(tracks); });
}
Element Element::JustifyItems(Align a) const {
  return withNode(*this, [&](node& n) { n.ls.justifyItems = a; });
}
Element Element::JustifySelf(Align a) const {
  return withNode(*this, [&](node& n) { n.ls.justifySelf = a; });
}
Element Element::ColumnStart(int k) const {
  return withNode(*this, [&](node& n) { n.ls.cell.col = line(k); });
}
Element Element::RowStart(int k) const {
  return withNode(*this, [&](node& n) { n.ls.cell.row = line(k); });
}
Element Element::ColumnSpan(int k) const {
  return withNode(*this, [&](node& n) { n.ls.cell.colSpan = span(k); });
}
Element Element::RowSpan(int k) const {
  return withNode(*this, [&](node& n) { n.ls.cell.rowSpan = span(k); });
}

// Transforms.

Element Element::Transform(const ui::Transform& t) const {
  // Overwrites what earlier transform setters built up, while Translate, Rotate and the others
  // called after it add to t. The parameter's type needs its ui:: because this method's own name
  // hides it inside the class.
  return withNode(*this, [&](node& n) { n.transform = t; });
}
Element Element::Translate(float x, float y) const {
  return appendTransform(*this, Translation(x, y));
}
Element Element::Scale(float sx, float sy) const { return appendTransform(*this, Scaling(sx, sy)); }
Element Element::Rotate(float degrees) const { return appendTransform(*this, Rotation(degrees)); }
Element Element::Skew(float ax, float ay) const { return appendTransform(*this, Skewing(ax, ay)); }
Element Element::RotateX(float degrees) const { return appendTransform(*this, RotationX(degrees)); }
Element Element::RotateY(float degrees) const { return appendTransform(*this, RotationY(degrees)); }
Element Element::Perspective(float d) const { return appendTransform(*this, ui::Perspective(d)); }
Element Element::TransformOrigin(float fx, float fy) const {
  // Checked before the node is touched: NaN or an infinity is fatal here, not replaced by a
  // default.
  if (!std::isfinite(fx) || !std::isfinite(fy)) base::fatal("ui: transform values must be finite");
  return withNode(*this, [&](node& n) {
    n.originX = fx;
    n.originY = fy;
    // Lets an origin given as 0, 0 be told from one never given.
    n.originSet = true;
  });
}
Element Element::BackfaceHidden() const {
  return withNode(*this, [](node& n) { n.backface = true; });
}

// One value rounds all four corners alike, four set them one by one in array order, and any other
// count leaves the radii as they were.
Element Element::radius(const float* v, size_t count) const {
  // The finite test has to come before the clamp, which would hand NaN back unchanged. So NaN and
  // infinities give 0, -5 gives 0, and large values stop at maxLayoutSize.
  auto clean = [](float r) { return std::isfinite(r) ? std::clamp(r, 0.0f, maxLayoutSize) : 0; };
  return withNode(*this, [&](node& n) {
    if (count == 1) n.radii.fill(clean(v[0]));
    if (count == 4) n.radii = {clean(v[0]), clean(v[1]), clean(v[2]), clean(v[3])};
  });
}

}  // namespace vexo::ui
