// The blur and scroll-edge materials, the blur's levels and mask geometry, and the CPU form of
// the blur effect.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "vexo/plugins/glass/glass.h"
#include "vexo/ui/path.h"

namespace vexo::glass {

namespace {

// Distance of a cubic's control points from the ends of a quarter circle, as a fraction of the
// radius.
constexpr float kKappa = 0.5523f;

float clampTo(float v, float lo, float hi) { return v > lo ? std::min(v, hi) : lo; }  // NaN: lo

// Exact at the quarter turns, so that a vertical or horizontal mask's line lies on whole pixels.
std::pair<float, float> sinCosDegrees(float deg) {
  double d = std::fmod(double(deg), 360.0);
  // fmod keeps the sign of its argument, so -90 becomes 270 here and still meets the exact case
  // below.
  if (d < 0) d += 360;
  if (d == 0) return {0, 1};
  if (d == 90) return {1, 0};
  if (d == 180) return {0, -1};
  if (d == 270) return {-1, 0};
  double th = d * 3.14159265358979323846 / 180;
  return {float(std::sin(th)), float(std::cos(th))};
}

float roundAway(float v) { return std::round(v); }  // std::round rounds halves away from zero

// Clamping comes before the cast, because converting an out-of-range float to uint8_t is
// undefined; NaN gives 0.
uint8_t byteOf(float v) { return uint8_t(clampTo(std::round(v), 0, 255)); }

bool finite4(const std::array<float, 4>& a) {
  return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]) && std::isfinite(a[3]);
}

}  // namespace

// ---- levels and masks ----

std::vector<blurLevel> blurLevels(float a, float b) {
  // Splits a blur running from a to b into passes that build on one another. Gaussian variances
  // add, so a pass of sqrt(v² - c²) over a picture already blurred by c gives v. With a = 3 and b
  // = 10, both within the cap, the thresholds are 10 and 5, and the passes are 3 everywhere, then
  // 4 between 3 and 5, then 8.66 between 5 and 10.
  std::vector<blurLevel> out;
  float c = clampTo(a, 0, kMaxBlur);
  b = std::isfinite(b) ? std::min(b, kMaxBlur) : (b > 0 ? kMaxBlur : 0);
  if (!(b > c)) {
    // The band from -1 to 0 gives weight 1 for every blur of 0 or more, so this pass covers the
    // whole box.
    if (c > 0) out.push_back({c, -1, 0});
    return out;
  }
  std::vector<float> thresholds{b};
  while (thresholds.back() > 2) {
    float half = thresholds.back() / 2;
    if (!(half > c)) break;
    thresholds.push_back(half);
  }
  if (c > 0) out.push_back({c, -1, 0});
  // Smallest first: each pass takes its strength from the level c that the one before it reached.
  for (auto it = thresholds.rbegin(); it != thresholds.rend(); ++it) {
    float v = *it;
    out.push_back({std::sqrt(v * v - c * c), c, v});
    c = v;
  }
  return out;
}

std::array<float, 4> maskLine(const scene::Rect& r, const ui::LinearGradient& g) {
  auto [sn, cs] = sinCosDegrees(std::isfinite(g.Angle) ? g.Angle : 0);
  float dx = sn, dy = -cs;
  // Half the box's extent along the gradient's direction, so that fractions 0 and 1 fall on its
  // outermost corners. Angle 0 points up and 90 right: for a 200 by 100 box at 90, o is 100 and
  // the line runs from the left edge to the right.
  float o = (std::abs(r.W * dx) + std::abs(r.H * dy)) / 2;
  float cx = r.X + r.W / 2, cy = r.Y + r.H / 2;
  float sx = cx - o * dx, sy = cy - o * dy;
  float start = std::isfinite(g.Start) ? g.Start : 0, end = std::isfinite(g.End) ? g.End : 0;
  // Two zero stops count as unset and mean the full line.
  if (start == 0 && end == 0) end = 1;
  float len = 2 * o;
  std::array<float, 4> out{sx + dx * len * start, sy + dy * len * start, 0, 0};
  // Stops that coincide or run backwards become a half-pixel step, so the line keeps a direction
  // and a length to divide by.
  if (end - start < 0.5f / std::max(len, 1.0f)) {
    out[2] = out[0] + dx * 0.5f;
    out[3] = out[1] + dy * 0.5f;
  } else {
    out[2] = sx + dx * len * end;
    out[3] = sy + dy * len * end;
  }
  return out;
}

std::optional<scene::Rect> blurWanted(const scene::Rect& r, float s, float e, float lo,
                                      const std::array<float, 4>& line) {
  // An even blur needs the whole box or nothing; leaving here also keeps the division by e - s
  // below from being by zero.
  if (s == e) {
    if (s > lo) return r;
    return std::nullopt;
  }
  // In doubles: a border on a whole pixel must not floor to the one before it.
  double px = line[0], py = line[1], dx = double(line[2]) - px, dy = double(line[3]) - py;
  double l = dx * dx + dy * dy;
  if (!(l > 0)) return s > lo || e > lo ? std::optional(r) : std::nullopt;
  // The fraction of the line at which the blur crosses lo: s = 0, e = 10 and lo = 5 give 0.5. The
  // function at() is then zero on the crossing and changes sign across it.
  double k = (double(lo) - s) / (double(e) - s);
  auto at = [&](double x, double y) { return ((x - px) * dx + (y - py) * dy) / l - k; };
  auto wanted = [&](double f) { return e > s ? f > 0 : f < 0; };
  std::array<std::array<double, 2>, 4> corners{
      {{r.X, r.Y}, {double(r.X) + r.W, r.Y}, {double(r.X) + r.W, double(r.Y) + r.H}, {r.X, double(r.Y) + r.H}}};
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  auto join = [&](double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  };
  // Clips the box against the crossing by walking its edges: corners on the wanted side are kept,
  // and an edge whose ends differ adds the point where at() is zero.
  for (size_t i = 0; i < 4; ++i) {
    auto [ax, ay] = corners[i];
    auto [bx, by] = corners[(i + 1) % 4];
    double fa = at(ax, ay), fb = at(bx, by);
    if (wanted(fa)) join(ax, ay);
    if (wanted(fa) != wanted(fb) && fa != fb) {
      double t = fa / (fa - fb);
      join(ax + (bx - ax) * t, ay + (by - ay) * t);
    }
  }
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  // Grown outwards to whole pixels so that no partly covered pixel is lost, then held inside r.
  double L = std::max(std::floor(x0), double(r.X)), T = std::max(std::floor(y0), double(r.Y));
  double R = std::min(std::ceil(x1), double(r.X) + r.W), B = std::min(std::ceil(y1), double(r.Y) + r.H);
  if (!(R > L) || !(B > T)) return std::nullopt;
  return scene::Rect{float(L), float(T), float(R - L), float(B - T)};
}

void blurOps(bool square, const std::optional<ui::LinearGradient>& mask, const blurEmit& emit,
             float x, float y, float w, float h, float blur) {
  if (!(w > 0) || !(h > 0) || !(blur > 0)) return;
  blur = std::min(blur, kMaxBlur);
  scene::Rect r{x, y, w, h};
  std::array<float, 4> line{};
  float s = blur, e = blur;
  if (mask) {
    line = maskLine(r, *mask);
    // The mask's alpha scales the strength at each end: 255 keeps the full blur and 0 removes it.
    s = float(mask->From.A) * blur / 255;
    e = float(mask->To.A) * blur / 255;
  }
  for (const blurLevel& l : blurLevels(std::min(s, e), std::max(s, e))) {
    scene::Rect at = r;
    // Only a square box is narrowed, since rounded corners would otherwise be cut into the smaller
    // box. A pass with lo below 0 covers everything and is not narrowed either.
    if (square && l.lo >= 0) {
      auto wanted = blurWanted(r, s, e, l.lo, line);
      if (!wanted) continue;
      at = *wanted;
    }
    // The rows are in the order blurPixels::Begin reads them; the zero tone and colour rows leave
    // the backdrop's colours alone.
    emit(at, l.blur, {{line, {s, e, l.lo, l.hi}, {}, {}, {}}});
  }
}

void paintBlur(ui::Painter& p, const std::optional<ui::LinearGradient>& mask, ui::Rect r, float radius,
               std::array<float, 4> radii) {
  if (!(r.W > 0) || !(r.H > 0)) return;
  float k = p.Scale();
  // Edges are rounded, not sizes, so boxes that share an edge still meet. At scale 1.5 a box from
  // 1 to 2 covers pixels 2 to 3.
  float x0 = roundAway(k * r.X), y0 = roundAway(k * r.Y);
  float x1 = roundAway(k * (r.X + r.W)), y1 = roundAway(k * (r.Y + r.H));
  bool square = radii[0] == 0 && radii[1] == 0 && radii[2] == 0 && radii[3] == 0;
  blurOps(
      square, mask,
      [&](const scene::Rect& at, float sigma, const std::array<std::array<float, 4>, 5>& rows) {
        // Passes are worked out in device pixels, but Effect is given the box in the painter's
        // units, hence the division by k; sigma stays in pixels.
        p.Effect(blurEffect(), {at.X / k, at.Y / k, at.W / k, at.H / k}, radii, sigma, rows);
      },
      x0, y0, x1 - x0, y1 - y0, radius * k);
}

void fillGradient(ui::Painter& p, ui::Rect r, std::array<float, 4> rad, const ui::LinearGradient& g) {
  auto [tl, tr, br, bl] = rad;
  // The rounded-rectangle fill takes a single radius, so unequal corners need the path below.
  if (tl == tr && tr == br && br == bl) {
    p.FillGradient(r, g, tl);
    return;
  }
  float x = r.X, y = r.Y, w = r.W, h = r.H, k = kKappa;
  ui::Path path;
  path.MoveTo(x + tl, y)
      .LineTo(x + w - tr, y)
      .CubeTo(x + w - tr + k * tr, y, x + w, y + tr - k * tr, x + w, y + tr)
      .LineTo(x + w, y + h - br)
      .CubeTo(x + w, y + h - br + k * br, x + w - br + k * br, y + h, x + w - br, y + h)
      .LineTo(x + bl, y + h)
      .CubeTo(x + bl - k * bl, y + h, x, y + h - bl + k * bl, x, y + h - bl)
      .LineTo(x, y + tl)
      .CubeTo(x, y + tl - k * tl, x + tl - k * tl, y, x + tl, y)
      .Close();
  p.FillPathGradient(path, g);
}

// ---- materials ----

void Blur::PaintMaterial(ui::Painter& p, ui::Rect box, std::array<float, 4> radii) {
  paintBlur(p, Mask, box, Radius, radii);
}

std::string Blur::String() const {
  std::string s = fmt::format("blur({:g})", Radius);
  if (Mask) {
    // 2.55 turns a byte into a percentage: 255 is 100 and 128 rounds to 50.
    auto pct = [](uint8_t a) { return std::round(float(a) / 2.55f); };
    s += fmt::format(" mask({:g}%→{:g}% {:g}°)", pct(Mask->From.A), pct(Mask->To.A), Mask->Angle);
  }
  return s;
}

void ScrollEdge::PaintMaterial(ui::Painter& p, ui::Rect b, std::array<float, 4> radii) {
  if (!(b.W > 0) || !(b.H > 0)) return;
  const ui::Theme& th = p.Theme();
  ui::Color c = Background.A != 0 ? Background : th.Background;
  if (!Hard) {
    ui::LinearGradient g;
    g.From = c;
    g.From.A = byteOf(float(c.A) * 0.85f);
    g.To = c;
    // Keeps the colour and drops only its alpha. With the angle below, the strong end lies at the
    // top of a top edge and at the bottom of a bottom one.
    g.To.A = 0;
    g.Angle = Bottom ? 0 : 180;
    fillGradient(p, b, radii, g);
    return;
  }
  float r = float(c.R) / 255, gg = float(c.G) / 255, bb = float(c.B) / 255;
  float L = 0.2126f * r + 0.7152f * gg + 0.0722f * bb;
  // Puts the background through a slight desaturation and lift before it is mixed over the blurred
  // backdrop.
  auto toned = [&](float ch) { return clampTo(L + (ch - L) * 0.947f + 0.03f, 0, 1); };
  float k = p.Scale();
  float sigma = 6.4f * k;
  // Equal blur at both ends with the band -1 to 0 gives full weight throughout. The tone row
  // raises saturation by a quarter, adds 0.03 and then mixes 82.45% of the toned colour in.
  p.Effect(blurEffect(), b, radii, sigma,
           {{{0, 0, 0, 0}, {sigma, sigma, -1, 0}, {0.25f, 0.03f, 0.8245f, 0},
             {toned(r), toned(gg), toned(bb), 1}, {0, 0, 0, 0}}});
  // One device pixel, but at least half a unit. The alpha is divided by the thickness, so a finer
  // line is stronger: the light theme's 26 becomes 13 at scale 1 and stays 26 at scale 2.
  float t = std::max(1 / k, 0.5f);
  ui::Color line = th.Dark ? ui::Color{255, 255, 255, 0x12} : ui::Color{0, 0, 0, 0x1a};
  line.A = byteOf(float(line.A) * 0.5f / t);
  p.Fill(Bottom ? ui::Rect{b.X, b.Y - t, b.W, t} : ui::Rect{b.X, b.Y + b.H, b.W, t}, line);
}

std::string ScrollEdge::String() const {
  return std::string(Hard ? "scroll-edge hard" : "scroll-edge soft") + (Bottom ? " bottom" : "");
}

// ---- the CPU form of the effect ----

void blurPixels::Begin(const scene::EffectOp& op, std::span<const uint32_t>, const scene::Rect&,
                       const std::array<float, 4>&) {
  line = op.Params[0];
  band = op.Params[1];
  tone = op.Params[2];
  color = op.Params[3];
  // Numbers that are no numbers blur evenly at full strength, untoned.
  if (!finite4(line)) line = {};
  if (!finite4(band)) band = {1, 1, -1, 0};
  if (!finite4(tone) || !finite4(color)) tone = color = {};
}

// How much of this pass shows at a point: 0 where the wanted blur is at or below the band, 1 at
// its top. With a band row of {0, 10, 5, 10}, the middle of the line wants 5 and gets 0; three
// quarters along wants 7.5 and gets 0.5.
float blurPixels::weight(float x, float y) const {
  float dx = line[2] - line[0], dy = line[3] - line[1];
  float l = dx * dx + dy * dy;
  float t = l > 0 ? clampTo(((x - line[0]) * dx + (y - line[1]) * dy) / std::max(l, 0.0001f), 0, 1) : 0;
  float blur = band[0] * (1 - t) + band[1] * t;
  float span = band[3] - band[2];
  // An empty band becomes a hard step instead of a division by zero.
  if (span == 0) return blur > band[2] ? 1.0f : 0.0f;
  return clampTo((blur - band[2]) / span, 0, 1);
}

std::array<float, 4> sampleRGBA(const scene::BackdropImage& b, float x, float y) {
  if (b.W <= 0 || b.H <= 0 || int64_t(b.Pix.size()) < b.W * b.H * 4) return {0, 0, 0, 0};
  auto [u, v] = b.Transform.Point(x, y);
  float d = float(b.Down);
  // Texel centres lie at half positions, hence the 0.5: with Down 2 and the area starting at 0, u
  // = 3 gives exactly texel 1.
  float fx = (u - float(b.Area.MinX)) / d - 0.5f, fy = (v - float(b.Area.MinY)) / d - 0.5f;
  float flx = std::floor(fx), fly = std::floor(fy);
  auto clampIndex = [](float f, int64_t n) {
    // Tested as floats before the cast, since converting NaN or a huge value to an integer is
    // undefined. Points outside repeat the edge texels.
    if (!(f >= 0)) return int64_t{0};
    if (f >= float(n - 1)) return n - 1;
    return int64_t(f);
  };
  int64_t x0 = clampIndex(flx, b.W), x1 = clampIndex(flx + 1, b.W);
  int64_t y0 = clampIndex(fly, b.H), y1 = clampIndex(fly + 1, b.H);
  float tx = fx - flx, ty = fy - fly;
  if (!std::isfinite(tx)) tx = 0;
  if (!std::isfinite(ty)) ty = 0;
  std::array<float, 4> out{};
  for (size_t c = 0; c < 4; ++c) {
    auto px = [&](int64_t xx, int64_t yy) { return b.Pix[size_t((yy * b.W + xx) * 4) + c]; };
    out[c] = (px(x1, y1) * tx + px(x0, y1) * (1 - tx)) * ty + (px(x1, y0) * tx + px(x0, y0) * (1 - tx)) * (1 - ty);
  }
  return out;
}

std::array<float, 4> blurPixels::Color(float x, float y, const scene::BackdropImage* backdrop) const {
  float w = weight(x, y);
  if (!(w > 0)) return {0, 0, 0, 0};
  std::array<float, 4> c = backdrop ? sampleRGBA(*backdrop, x, y) : std::array<float, 4>{};
  float L = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  // Colours are premultiplied, so each channel is held between 0 and the alpha c[3].
  for (size_t i = 0; i < 3; ++i) c[i] = clampTo(L + (c[i] - L) * (1 + tone[0]) + tone[1] * c[3], 0, c[3]);
  std::array<float, 4> to{color[0], color[1], color[2], 1};
  for (size_t i = 0; i < 4; ++i) c[i] += (to[i] - c[i]) * tone[2];
  // Alpha is scaled along with the channels, which keeps the result premultiplied as the pass
  // fades out.
  for (float& v : c) v *= w;
  return c;
}

}  // namespace vexo::glass
