/*
 * Turns small path strings into drawings made of filled, shaded and stroked parts, then fits them
 * to a tray button and paints them. The drawings are built once, upright and in their own units.
 * For a button, placeTrayPen first works out a clip and a rectangle, the shared cache then
 * supplies the outlines scaled and turned to that rectangle's size, and paint walks outlines and
 * parts side by side. Cached outlines hold neither position nor pen colour; both are applied while
 * painting, so one entry serves any button and colour of that size.
 */
#include "internal/ink/art.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace plenith::ink {

namespace ui = vexo::ui;

// ---- the drawings ----

namespace {

// Outlines are written as in the drawings' tables: "M 74,17 Q 80,0 86,17 Z".
std::vector<penArtCommand> outline(std::string_view d) {
  // Reads one letter, then the points it takes: two for Q, three for C, none for Z and one for
  // anything else. Each command needs its own letter, because a number standing where a letter is
  // due would lose its first character as the op.
  std::vector<penArtCommand> out;
  size_t i = 0;
  auto skip = [&] {
    while (i < d.size() && (d[i] == ' ' || d[i] == ',')) ++i;
  };
  auto number = [&] {
    // from_chars does not skip leading blanks or commas itself. Where no number can be read it
    // leaves v at 0 and returns its start, so i stays put.
    skip();
    float v = 0;
    auto r = std::from_chars(d.data() + i, d.data() + d.size(), v);
    i = size_t(r.ptr - d.data());
    return v;
  };
  while (true) {
    skip();
    if (i >= d.size()) break;
    penArtCommand c{.op = d[i++]};
    const int n = c.op == 'Q' ? 2 : c.op == 'C' ? 3 : c.op == 'Z' ? 0 : 1;
    for (int k = 0; k < n; ++k) {
      c.p[size_t(k)].X = number();
      c.p[size_t(k)].Y = number();
    }
    out.push_back(c);
  }
  return out;
}

// The arguments are both x values, then both y values: rect(47, 113, 161, 171) covers x 47 to 113
// and y 161 to 171.
std::vector<penArtCommand> rect(float a, float b, float c, float d) {
  return {{'M', {{{a, c}}}}, {'L', {{{b, c}}}}, {'L', {{{b, d}}}}, {'L', {{{a, d}}}}, {'Z', {}}};
}

// Four cubic curves, one for each quarter, starting at the rightmost point. The handle length k is
// the usual factor for approximating a quarter circle: about 3.48 for a radius of 6.3.
std::vector<penArtCommand> circle(float cx, float cy, float r) {
  const float k = 0.5522847498f * r;
  return {{'M', {{{cx + r, cy}}}},
          {'C', {{{cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}}}},
          {'C', {{{cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}}}},
          {'C', {{{cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}}}},
          {'C', {{{cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}}}},
          {'Z', {}}};
}

// With current set, resolve ignores the stored colour and takes the one passed at painting time.
const penArtPaint pen{{}, true};
const penArtPaint none{};
penArtPaint hex(std::string_view h) { return {ui::Hex(h), false}; }

std::vector<ui::GradientStop> stops(std::initializer_list<std::pair<std::string_view, float>> l) {
  std::vector<ui::GradientStop> out;
  for (const auto& [h, at] : l) out.push_back({ui::Hex(h), at});
  return out;
}

penArtShape filled(std::vector<penArtCommand> cmds, penArtPaint fill, float opacity = 1) {
  return {.commands = std::move(cmds), .fill = fill, .fillOpacity = opacity};
}
// Keeps only the address of g, so the gradient must outlive the shape. The ones used here live in
// the static object of gradients().
penArtShape shaded(std::vector<penArtCommand> cmds, const penArtGradient& g) {
  return {.commands = std::move(cmds), .gradient = &g};
}
penArtShape line(std::vector<penArtCommand> cmds, penArtPaint stroke, float width = 1,
                 float opacity = 1, ui::LineCap cap = ui::ButtCap) {
  return {.commands = std::move(cmds), .stroke = stroke, .strokeOpacity = opacity,
          .strokeWidth = width, .cap = cap};
}

// Members are initialised in the order of declaration, so body and face must stay above the
// gradients that copy them.
struct artGradients {
  std::vector<ui::GradientStop> body = stops({{"#d7d7d7", 0}, {"#fafafa", 0.27f}, {"#ffffff", 0.7f}, {"#dedede", 1}});
  std::vector<ui::GradientStop> face = stops({{"#ededed", 0}, {"#fcfcfc", 0.58f}, {"#f3f3f3", 1}});
  penArtGradient ballpoint{47, 43, 113, 43, body};
  penArtGradient fountainBarrel{48, 112, 132, 112,
                                stops({{"#d8d8d8", 0}, {"#fafafa", 0.22f}, {"#ffffff", 0.65f}, {"#d6d6d6", 1}})};
  penArtGradient nib{55.875f, 4, 124.125f, 4,
                     stops({{"#a6a6a6", 0}, {"#f5f5f5", 0.24f}, {"#c4c4c4", 0.48f}, {"#ffffff", 0.75f}, {"#9c9c9c", 1}})};
  penArtGradient marker{46, 86, 114, 86, body};
  penArtGradient pencilWood{56.5f, 7, 56.5f, 52, stops({{"#bfc2c4", 0}, {"#d6d8d9", 1}})};
  penArtGradient pencilFace{56.5f, 45, 71.5f, 45, face};
  penArtGradient eraserFace{56.5f, 31, 71.5f, 31, face};
  penArtGradient rubber{49, 6, 79, 6, stops({{"#d76e77", 0}, {"#f49da2", 0.45f}, {"#dc7c84", 1}})};
  penArtGradient ferrule{48, 21, 80, 21,
                         stops({{"#a9adb1", 0}, {"#d0d3d6", 0.28f}, {"#e8eaec", 0.6f}, {"#a6aaae", 1}})};
};

// The object is never moved, which keeps the pointers held by the shapes valid. As makeArts calls
// this while the drawings are still being built, it is finished before them and destroyed after
// them.
const artGradients& gradients() {
  static const artGradients g;
  return g;
}

// The returned order must follow the tool numbers, since the drawings are indexed by them. Within
// a drawing, later parts cover earlier ones.
std::array<penArtDrawing, 6> makeArts() {
  const artGradients& g = gradients();
  const char* markerBarrel =
      "M 63,86 L 99,86 L 99,131 Q 99,140 107,158 Q 114,172 114,190 L 114,305 Q 114,312 106,312 "
      "L 54,312 Q 46,312 46,305 L 46,190 Q 46,173 53,158 Q 61,140 61,131 L 61,90 Q 61,86 63,86 Z";
  penArtDrawing ballpoint{
      "ballpoint", 45, 0, 70, 314,
      {filled(outline("M 74,17 Q 80,0 86,17 L 91,43 L 69,43 Z"), pen),
       shaded(outline("M 69,43 L 91,43 L 113,161 L 113,305 Q 113,312 105,312 L 55,312 "
                      "Q 47,312 47,305 L 47,161 Z"),
              g.ballpoint),
       filled(rect(47, 113, 161, 171), pen)}};
  penArtDrawing fountain{
      "fountain", 47, 3, 86, 309,
      {shaded(outline("M 58,135 Q 62,123 64,112 L 116,112 Q 118,123 122,135 L 132,155 "
                      "L 132,300 Q 132,310 120,310 L 60,310 Q 48,310 48,300 L 48,155 Z"),
              g.fountainBarrel),
       [&] {
         // shaded gives no stroke, so the rim is added to the shape here; this is the one part
         // with both a gradient and a stroke.
         penArtShape nib = shaded(
             outline("M 66,116 C 66,95 57,82 56,72 Q 55,66 62,57 Q 79,34 85,10 Q 87,4 90,4 "
                     "Q 93,4 95,10 Q 101,34 118,57 Q 125,66 124,72 C 123,82 114,95 114,116 Z"),
             g.nib);
         nib.stroke = hex("#b7b7b7");
         nib.strokeWidth = 0.8f;
         return nib;
       }(),
       line(outline("M 90,5 L 90,69"), hex("#252525"), 2.5f, 1, ui::RoundCap),
       filled(circle(90, 74, 6.3f), hex("#252525")),
       line(outline("M 90,80 L 90,108"), hex("#c2c2c2"), 0.7f, 0.7f),
       filled(rect(48, 132, 157, 170), pen),
       line(outline("M 48,170 L 132,170"), hex("#888888"), 1, 0.2f)}};
  penArtDrawing marker{"marker", 44, 40, 72, 274,
                       {filled(outline("M 62,61 L 97,43 Q 101,41 101,48 L 101,86 L 62,86 Z"), pen),
                        shaded(outline(markerBarrel), g.marker),
                        filled(rect(46, 114, 218, 244), pen)}};
  // The last two parts are the lead: the pen's colour first, then black at 0.22 over its right
  // half as shade, which therefore follows whatever colour is chosen.
  penArtDrawing pencil{
      "pencil", 47, 5, 34, 119,
      {filled(outline("M 63.3,6.5 Q 64,5 64.7,6.5 L 80,46 L 80,123 L 48,123 L 48,46 Z"), hex("#d5d5d5")),
       filled(outline("M 64,7 L 48,46 L 56.5,52 L 63.6,18 Z"), hex("#b9bcbe")),
       shaded(outline("M 63.6,18 L 56.5,52 L 64,45 L 71.5,52 L 64.8,18 L 64,7 Z"), g.pencilWood),
       filled(outline("M 64,7 L 80,46 L 71.5,52 L 64.8,18 Z"), hex("#a5a9ac")),
       filled(outline("M 48,46 L 56.5,52 L 56.5,123 L 48,123 Z"), hex("#e1e1e1")),
       shaded(outline("M 56.5,52 L 64,45 L 71.5,52 L 71.5,123 L 56.5,123 Z"), g.pencilFace),
       filled(outline("M 71.5,52 L 80,46 L 80,123 L 71.5,123 Z"), hex("#d5d5d5")),
       line(outline("M 56.5,53 L 56.5,121"), hex("#ffffff"), 1, 0.3f),
       filled(outline("M 63.3,6.5 Q 64,5 64.7,6.5 L 70.1,20.3 L 64.8,22.2 L 61.5,21.5 L 57.9,20.3 Z"), pen),
       filled(outline("M 64,6.4 L 64.8,22.2 L 70.1,20.3 L 64.7,6.5 Z"), hex("#000000"), 0.22f)}};
  // No part uses the pen's colour, so the eraser looks the same for every ink. Its box equals the
  // pencil's, which gives both the same scale.
  penArtDrawing eraser{
      "eraser", 47, 5, 34, 119,
      {filled(rect(48, 56.5f, 31, 123), hex("#e1e1e1")),
       shaded(rect(56.5f, 71.5f, 31, 123), g.eraserFace),
       filled(rect(71.5f, 80, 31, 123), hex("#d5d5d5")),
       line(outline("M 56.5,35 L 56.5,121"), hex("#ffffff"), 1, 0.3f),
       shaded(outline("M 52,6 L 76,6 Q 79,6 79,9 L 79,23 L 49,23 L 49,9 Q 49,6 52,6 Z"), g.rubber),
       shaded(rect(48, 80, 21, 34), g.ferrule),
       line(outline("M 48,25 L 80,25 M 48,30 L 80,30"), hex("#84888c"), 1, 0.45f)}};
  // The copy has to be taken before marker is moved from in the return. It shares the marker's
  // gradient pointers, and parts[0] must remain the tip, as that is the part replaced by a square
  // one.
  penArtDrawing highlighter = marker;
  highlighter.name = "highlighter";
  highlighter.parts[0] = filled(rect(62, 101, 43, 86), pen);
  return {std::move(ballpoint), std::move(fountain), std::move(marker),
          std::move(pencil),    std::move(eraser),   std::move(highlighter)};
}

// Directions other than the four draw as 0.
int normalDirection(int d) { return d == -1 || d == 1 || d == 2 ? d : 0; }

}  // namespace

// Built on the first call; the language makes other threads that arrive meanwhile wait for the
// finished array.
const std::array<penArtDrawing, 6>& penArts() {
  static const std::array<penArtDrawing, 6> arts = makeArts();
  return arts;
}

// Never gives the eraser or the highlighter, which are no results of a pen kind here; an unknown
// kind falls back to the ballpoint.
int penArtIndex(const doc::PenKind& pen) {
  if (pen == doc::PenKind::Fountain) return artFountain;
  if (pen == doc::PenKind::Marker) return artMarker;
  if (pen == doc::PenKind::Pencil) return artPencil;
  return artBallpoint;
}

// Opacity scales the alpha the colour already has, so a half-transparent pen stays
// half-transparent in its ink parts and fades further where a part has an opacity below 1.
ui::Color penArtPaint::resolve(ui::Color pen, float opacity) const {
  ui::Color c = current ? pen : color;
  c.A = ui::alphaByte(float(c.A) / 255 * opacity);
  return c;
}

// ---- scaling, rotating and the cache ----

size_t penArtKeyHash::operator()(const penArtKey& k) const noexcept {
  // Width and height take part exactly, as in the key's equality: sizes that differ by a fraction
  // of a pixel are separate entries.
  size_t h = std::hash<int>()(k.tool) * 31 + std::hash<int>()(k.direction);
  h = h * 1000003 ^ std::hash<float>()(k.width);
  return h * 1000003 ^ std::hash<float>()(k.height);
}

// Restates a gradient given by two points as an angle and stops measured along a line through the
// shape's centre. Where the two points do not span the shape exactly, the stops are shifted and
// squeezed, and may fall outside 0 to 1.
ui::LinearGradient penArtLinearGradient(const std::vector<ui::GradientStop>& stops, float x,
                                        float y, float w, float h, float x1, float y1, float x2,
                                        float y2) {
  const float len = std::hypot(x2 - x1, y2 - y1);
  // Points that coincide have no direction and would divide by zero below; the last stop's colour
  // then fills the shape, as SVG has it.
  if (len == 0 || !std::isfinite(len)) {
    const ui::Color last = stops.empty() ? ui::Color{} : stops.back().Color;
    return {.From = last, .To = last};
  }
  const float dx = (x2 - x1) / len, dy = (y2 - y1) / len;
  // Degrees clockwise from up, with y growing downwards: a vector to the right (1, 0) gives 90,
  // one pointing down gives 180.
  const float angle = std::atan2(dx, -dy) * 180 / std::numbers::pi_v<float>;
  const float span = std::abs(w * dx) + std::abs(h * dy);
  ui::LinearGradient g{.Angle = angle};
  // A shape without extent along the gradient would divide by zero next; the negated test also
  // catches NaN.
  if (!(span > 0)) {
    g.From = g.To = stops.empty() ? ui::Color{} : stops.back().Color;
    return g;
  }
  // offset is where the first point falls on the line. For a shape from x 0 to 100 and a gradient
  // from 25 to 75, len is 50, span 100 and offset 0.5 + (25 - 50) / 100 = 0.25, so stops at 0 and
  // 1 move to 0.25 and 0.75.
  const float offset = 0.5f + ((x1 - x - w / 2) * dx + (y1 - y - h / 2) * dy) / span;
  for (const ui::GradientStop& s : stops) g.Stops.push_back({s.Color, offset + s.At * len / span});
  return g;
}

std::shared_ptr<const penArtGeometry> buildPenArt(int tool, int direction, float width,
                                                  float height) {
  const penArtDrawing& d = penArts()[size_t(std::clamp(tool, 0, 5))];
  direction = normalDirection(direction);
  float W = width, H = height;
  // From here on W is the length along the pen and H its thickness, whichever way it points. A
  // sideways pen already has its length in width.
  if (direction != 1 && direction != -1) std::swap(W, H);
  const float hx = H / d.width, ly = W / d.height;
  auto map = [&](ui::Point q) -> ui::Point {
    // a runs across the pen and b from the tip to the tail. Each case is a pure rotation, so the
    // shading is never mirrored: for direction 1 the tip, at b = 0, lands on the right edge x = W.
    const float a = (q.X - d.minX) * hx, b = (q.Y - d.minY) * ly;
    switch (direction) {
      case -1: return {b, H - a};
      case 1: return {W - b, a};
      case 2: return {H - a, W - b};
      default: return {a, b};
    }
  };
  auto g = std::make_shared<penArtGeometry>();
  g->paths.reserve(d.parts.size());
  for (const penArtShape& s : d.parts) {
    penArtPath out;
    for (const penArtCommand& c : s.commands) {
      // Points the command does not use are mapped as well and ignored.
      const ui::Point p0 = map(c.p[0]), p1 = map(c.p[1]), p2 = map(c.p[2]);
      switch (c.op) {
        case 'M': out.path.MoveTo(p0.X, p0.Y); break;
        case 'L': out.path.LineTo(p0.X, p0.Y); break;
        case 'Q': out.path.QuadTo(p0.X, p0.Y, p1.X, p1.Y); break;
        case 'C': out.path.CubeTo(p0.X, p0.Y, p1.X, p1.Y, p2.X, p2.Y); break;
        default: out.path.Close(); break;
      }
    }
    out.path.Cap(s.cap).Join(s.join);
    // Stroke width is a single number while the two scales may differ, so it takes their geometric
    // mean: with hx 0.5 and ly 0.125 the factor is 0.25, and a width of 2.5 becomes 0.625.
    out.strokeWidth = s.strokeWidth * std::sqrt(hx * ly);
    if (s.gradient) {
      // The ends go through the same map as the outline. All gradients here run along one axis, so
      // unequal scales leave their bands square to their direction. The bounds are read once the
      // path is complete.
      const ui::Point a = map({s.gradient->x1, s.gradient->y1});
      const ui::Point b = map({s.gradient->x2, s.gradient->y2});
      const auto r = out.path.Bounds();
      out.gradient = penArtLinearGradient(s.gradient->stops, r.X, r.Y, r.W, r.H, a.X, a.Y, b.X, b.Y);
    }
    g->paths.push_back(std::move(out));
  }
  return g;
}

// Building happens under the lock, so threads asking for the same new key build it once and the
// others wait. uses_ serves as the clock for eviction.
std::shared_ptr<const penArtGeometry> penArtCache::lookup(const penArtKey& k) {
  std::lock_guard lock(mu_);
  ++uses_;
  if (auto it = entries_.find(k); it != entries_.end()) {
    it->second.used = uses_;
    return it->second.geometry;
  }
  auto g = buildPenArt(k.tool, k.direction, k.width, k.height);
  // Only a miss evicts, and before inserting, so the map never exceeds kCap. Callers still holding
  // the evicted geometry keep it alive through their shared pointer.
  if (entries_.size() >= kCap) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    entries_.erase(oldest);
  }
  entries_[k] = {g, uses_};
  return g;
}

size_t penArtCache::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

// Does not count as a use, so asking leaves the eviction order alone.
bool penArtCache::contains(const penArtKey& k) const {
  std::lock_guard lock(mu_);
  return entries_.contains(k);
}

void penArtCache::clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

penArtCache& penArtShared() {
  static penArtCache cache;
  return cache;
}

std::shared_ptr<const penArtGeometry> penArtPaths(int tool, int direction, float width,
                                                  float height) {
  return penArtShared().lookup({tool, direction, width, height});
}

// ---- placing and painting ----

void penArtGeometry::paint(ui::Painter& p, const penArtDrawing& d, ui::Color pen) const {
  // Path i belongs to part i, so d must be the drawing the geometry was built from.
  for (size_t i = 0; i < paths.size() && i < d.parts.size(); ++i) {
    const penArtShape& s = d.parts[i];
    const penArtPath& a = paths[i];
    if (s.gradient) {
      p.FillPathGradient(a.path, a.gradient);
    } else if (const ui::Color c = s.fill.resolve(pen, s.fillOpacity); c.A != 0) {
      p.FillPath(a.path, c);
    }
    // The stroke comes after the fill so that it lies on top. A paint whose alpha resolves to 0 is
    // skipped.
    if (const ui::Color c = s.stroke.resolve(pen, s.strokeOpacity); c.A != 0) {
      p.StrokePath(a.path, a.strokeWidth, c);
    }
  }
}

trayPenPlace placeTrayPen(int tool, int direction, float x, float y, float w, float h,
                          float extension, float scale) {
  trayPenPlace out;
  out.direction = normalDirection(direction);
  const float s = scale > 0 ? scale : 1;
  // Rounds to whole device pixels: at scale 2, 10.3 becomes 21 / 2 = 10.5.
  auto snap = [s](float v) { return std::round(v * s) / s; };
  const penArtDrawing& d = penArts()[size_t(std::clamp(tool, 0, 5))];
  const bool across = out.direction == 1 || out.direction == -1;
  // (ax, ay) is the point on the tray edge, 2 units inside the button, where the pen comes out. An
  // upright button of 34 by 62 at the origin has it at (17, 60), with L0 = 56.
  const float L0 = (across ? w : h) - 6;
  float ax = x + w / 2, ay = y + h - 2;
  switch (out.direction) {
    case 2: ay = y + 2; break;
    case 1: ax = x + 2, ay = y + h / 2; break;
    case -1: ax = x + w - 2, ay = y + h / 2; break;
    default: break;
  }
  ax = snap(ax);
  ay = snap(ay);
  float T = snap(d.width * L0 / d.height);
  // Brings every barrel to the fountain pen's thickness although the drawings' boxes differ in
  // margin. With L0 = 56, Tf is snap(15.58) = 16 at scale 1 and the common barrel 16 * 84 / 86 =
  // 15.63; the marker's box of 72 around a body of 68 then needs T = 16.55.
  if (tool != artFountain) {
    const float Tf = snap(86 * L0 / 309);
    T = Tf * (84.0f / 86) * (d.width / penArtBodies[size_t(std::clamp(tool, 0, 5))]);
  }
  // D is the drawing's full length and V the part that shows. With extension 0 the clip cuts 12
  // units off the tail; with 12 the pen shows whole. In each direction the tip sits at the far end
  // of the clip.
  const float D = snap(12 + L0), V = snap(extension + L0);
  if (!(T > 0) || !(V > 0)) return out;
  out.shown = true;
  switch (out.direction) {
    case 2:
      out.clip = {snap(ax - T / 2), ay, T, V};
      out.drawing = {snap(ax - T / 2), ay + V - D, T, D};
      break;
    case 1:
      out.clip = {ax, snap(ay - T / 2), V, T};
      out.drawing = {ax + V - D, snap(ay - T / 2), D, T};
      break;
    case -1:
      out.clip = {ax - V, snap(ay - T / 2), V, T};
      out.drawing = {ax - V, snap(ay - T / 2), D, T};
      break;
    default:
      out.clip = {snap(ax - T / 2), ay - V, T, V};
      out.drawing = {snap(ax - T / 2), ay - V, T, D};
      break;
  }
  return out;
}

void paintTrayPen(ui::Painter& p, int tool, int direction, float x, float y, float w, float h,
                  float extension, ui::Color colour) {
  const trayPenPlace at = placeTrayPen(tool, direction, x, y, w, h, extension, p.Scale());
  if (!at.shown) return;
  // placeTrayPen clamps only its own copy, and the cache key and the drawing's index must agree
  // with it.
  tool = std::clamp(tool, 0, 5);
  auto g = penArtPaths(tool, at.direction, at.drawing.W, at.drawing.H);
  p.Clip(at.clip, 0, [&] {
    // The geometry starts at (0, 0), so a shift puts it in place. The clip stays outside the
    // transform because it is in the button's coordinates.
    vexo::scene::Affine m{.A = 1, .D = 1, .X = at.drawing.X, .Y = at.drawing.Y, .Set = true};
    p.Transform(m, 0, 0, [&] { g->paint(p, penArts()[size_t(tool)], colour); });
  });
}

}  // namespace plenith::ink
