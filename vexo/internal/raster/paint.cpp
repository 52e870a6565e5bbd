#include <algorithm>
#include <cmath>
#include <cstring>

#include "vexo/internal/gamut/gamut.h"
#include "vexo/internal/raster/band.h"

namespace vexo::raster {

using scene::Paint;

namespace {

RGBAf premul(const scene::Color& c, float x) { return c.Premul(x); }

std::array<float, 3> scaled(const std::array<float, 3>& v, float k) {
  return {v[0] * k, v[1] * k, v[2] * k};
}

bool oklabPaint(Paint p) {
  return p == Paint::LinearStopsOklab || p == Paint::ConicStopsOklab || p == Paint::RadialStopsOklab;
}

RGBAf labMix(const std::array<float, 3>& l1, const std::array<float, 3>& l2, float f, float h) {
  if (h <= 0) return {0, 0, 0, 0};
  auto rgb = fromOklab((l2[0] * f + l1[0] * (1 - f)) / h, (l2[1] * f + l1[1] * (1 - f)) / h,
                       (l2[2] * f + l1[2] * (1 - f)) / h);
  return {clamp01(rgb[0]) * h, clamp01(rgb[1]) * h, clamp01(rgb[2]) * h, h};
}

}  // namespace

float toSRGB(float v) {
  if (v <= 0.0031308f) return 12.92f * v;
  return 1.055f * std::pow(std::max(v, 0.0f), 1 / 2.4f) - 0.055f;
}

std::array<float, 3> fromOklab(float L, float a, float b) {
  auto lin = gamut::LinearSRGB(L, a, b);
  return {toSRGB(float(lin[0])), toSRGB(float(lin[1])), toSRGB(float(lin[2]))};
}

float conicT(float dx, float dy, float start) {
  float ang = float(std::atan2(double(dx), double(-dy)));
  float u = (ang - start) * 0.15915494f;
  return u - std::floor(u);
}

painter newPainter(const scene::Op& op, std::span<const scene::Stop> stops, float x) {
  painter p;
  p.paint = op.Paint;
  p.c1 = premul(op.Color, x);
  p.c2 = premul(op.Color2, x);
  p.g = op.Gradient;
  p.origin = {op.Rect.X, op.Rect.Y};
  if (op.Paint == Paint::LinearOklab) {
    p.lab1 = scaled(scene::Oklab(op.Color), p.c1[3]);
    p.lab2 = scaled(scene::Oklab(op.Color2), p.c2[3]);
  }
  if (scene::HasStops(op.Paint)) {
    int64_t first = op.Stops[0], end = op.Stops[1];
    if (first >= 0 && end <= int64_t(stops.size()) && first < end) {
      end = std::min(end, first + 32);
      p.stops.reserve(size_t(end - first));
      for (int64_t i = first; i < end; ++i) {
        const auto& st = stops[size_t(i)];
        paintStop ps;
        ps.c = premul(st.Color, x);
        if (oklabPaint(op.Paint)) ps.lab = scaled(scene::Oklab(st.Color), ps.c[3]);
        ps.at = st.At;
        p.stops.push_back(ps);
      }
    }
  }
  return p;
}

std::pair<painter, std::optional<painter>> borderPainter(const scene::Op& op,
                                                         std::span<const scene::Stop> stops,
                                                         float x) {
  if (!op.BorderPaint) return {newPainter(op, stops, x), std::nullopt};
  painter f;
  f.c1 = premul(op.Color, x);
  return {f, newPainter(op, stops, x)};
}

RGBAf painter::stopsAt(float t) const {
  if (stops.empty()) return {0, 0, 0, 0};
  if (t <= stops.front().at) return stops.front().c;
  if (t >= stops.back().at) return stops.back().c;
  size_t i = 1;
  while (i < stops.size() - 1 && !(t < stops[i].at)) ++i;
  const auto &a = stops[i - 1], &b = stops[i];
  float f = clamp01((t - a.at) / std::max(b.at - a.at, 1e-6f));
  if (oklabPaint(paint)) return labMix(a.lab, b.lab, f, b.c[3] * f + a.c[3] * (1 - f));
  return {b.c[0] * f + a.c[0] * (1 - f), b.c[1] * f + a.c[1] * (1 - f),
          b.c[2] * f + a.c[2] * (1 - f), b.c[3] * f + a.c[3] * (1 - f)};
}

RGBAf painter::at(float px, float py) const {
  switch (paint) {
    case Paint::Solid:
      return c1;
    case Paint::Stripes: {
      float t = (py - origin[1]) * g[1] + (px - origin[0]) * g[0];
      float on = g[2], period = g[3];
      t = t - std::floor(t / period) * period;
      float s = t < on ? std::min(t, on - t) : -std::min(t - on, period - t);
      float m = clamp01(0.5f + s);
      return {c1[0] * m + c2[0] * (1 - m), c1[1] * m + c2[1] * (1 - m),
              c1[2] * m + c2[2] * (1 - m), c1[3] * m + c2[3] * (1 - m)};
    }
    case Paint::LinearStops:
    case Paint::LinearStopsOklab: {
      float dx = g[2] - g[0], dy = g[3] - g[1];
      float t = ((px - g[0]) * dx + (py - g[1]) * dy) / std::max(dx * dx + dy * dy, 1e-4f);
      return stopsAt(t);
    }
    case Paint::ConicStops:
    case Paint::ConicStopsOklab:
      return stopsAt(conicT(px - g[0], py - g[1], g[2]));
    case Paint::RadialStops:
    case Paint::RadialStopsOklab: {
      float dx = px - g[0], dy = py - g[1];
      return stopsAt(std::sqrt(dx * dx + dy * dy) / std::max(g[2], 1e-4f));
    }
    case Paint::Linear:
    case Paint::LinearOklab: {
      float dx = g[2] - g[0], dy = g[3] - g[1];
      float d2 = dx * dx + dy * dy;
      float f = d2 <= 0 ? 0 : clamp01(((px - g[0]) * dx + (py - g[1]) * dy) / std::max(d2, 1e-4f));
      float h = c2[3] * f + c1[3] * (1 - f);
      if (paint == Paint::LinearOklab) return labMix(lab1, lab2, f, h);
      return {c2[0] * f + c1[0] * (1 - f), c2[1] * f + c1[1] * (1 - f),
              c2[2] * f + c1[2] * (1 - f), h};
    }
  }
  return c1;
}

namespace {

constexpr int64_t linearChunk = 64;
using linearColours = float[4][linearChunk];

// The colours of columns [x0, x0 + n) of a paint-1 gradient's row, n at most a chunk, by the
// same arithmetic as at(), in passes without branches so that the compiler can do several
// pixels at once; whether every one is opaque.
bool linearChunkAt(const painter& p, int64_t x0, int64_t n, float py, linearColours& ch) {
  const auto& g = p.g;
  float dx = g[2] - g[0], dy = g[3] - g[1];
  float d2 = dx * dx + dy * dy;
  float div = std::max(d2, 1e-4f);
  float ty = (py - g[1]) * dy;
  alignas(64) float f[linearChunk];
  if (d2 <= 0) {
    for (int64_t i = 0; i < n; ++i) f[i] = 0;
  } else {
    // Columns fit 32 bits (the band is inside the image); packed conversions need them so.
    int32_t c0 = int32_t(x0);
    for (int32_t i = 0; i < int32_t(n); ++i) {
      float t = ((float(c0 + i) + 0.5f - g[0]) * dx + ty) / div;
      f[i] = t < 0 ? 0 : (t > 1 ? 1 : t);
    }
  }
  const RGBAf &c1 = p.c1, &c2 = p.c2;
  for (int64_t i = 0; i < n; ++i) {
    float h = 1 - f[i];
    ch[0][i] = c2[0] * f[i] + c1[0] * h;
    ch[1][i] = c2[1] * f[i] + c1[1] * h;
    ch[2][i] = c2[2] * f[i] + c1[2] * h;
    ch[3][i] = c2[3] * f[i] + c1[3] * h;
  }
  int opaque = 1;
  for (int64_t i = 0; i < n; ++i) opaque &= ch[3][i] >= 1 ? 1 : 0;
  return opaque != 0;
}

// What blend() writes for opaque colours, as whole B, G, R, A pixels.
void packOpaque(const linearColours& ch, int64_t n, uint32_t* out) {
  auto byte = [](float v) {
    float x = v * 255 + 0.5f;
    x = x > 0 ? x : 0;
    x = x < 255 ? x : 255;
    return uint32_t(int32_t(x));
  };
  // The same four pixels at a time: max() gives 0 for NaN as the comparison above does.
  auto bytes = [](const float* v) {
    __m128 x = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(v), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
    x = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(x);
  };
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i px = _mm_or_si128(
        _mm_or_si128(bytes(&ch[2][i]), _mm_slli_epi32(bytes(&ch[1][i]), 8)),
        _mm_or_si128(_mm_slli_epi32(bytes(&ch[0][i]), 16), _mm_slli_epi32(bytes(&ch[3][i]), 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), px);
  }
  for (; i < n; ++i) {
    out[i] = byte(ch[2][i]) | byte(ch[1][i]) << 8 | byte(ch[0][i]) << 16 | byte(ch[3][i]) << 24;
  }
}

}  // namespace

void painter::linearRun(uint8_t* row, int64_t a, int64_t b, float py) const {
  alignas(64) linearColours ch;
  alignas(64) uint32_t px[linearChunk];
  for (int64_t x0 = a; x0 < b; x0 += linearChunk) {
    int64_t n = std::min(linearChunk, b - x0);
    uint8_t* p = row + x0 * 4;
    if (!linearChunkAt(*this, x0, n, py, ch)) {
      for (int64_t i = 0; i < n; ++i) blend(p + i * 4, 1, ch[0][i], ch[1][i], ch[2][i], ch[3][i]);
      continue;
    }
    packOpaque(ch, n, px);
    std::memcpy(p, px, size_t(n) * 4);
  }
}

bool painter::linearOpaque(uint32_t* out, int64_t a, int64_t b, float py) const {
  alignas(64) linearColours ch;
  bool opaque = true;
  for (int64_t x0 = a; x0 < b; x0 += linearChunk) {
    int64_t n = std::min(linearChunk, b - x0);
    opaque &= linearChunkAt(*this, x0, n, py, ch);
    packOpaque(ch, n, out + (x0 - a));
  }
  return opaque;
}

bool painter::opaqueRow(uint32_t* out, int64_t a, int64_t b, float py) const {
  // Chunks pay for runs of several pixels; a vertical gradient's row asks for one. Both ways
  // work out at()'s colours.
  if (paint == Paint::Linear && b - a >= 8) return linearOpaque(out, a, b, py);
  for (int64_t x = a; x < b; ++x) {
    RGBAf c = at(x + 0.5f, py);
    if (!(c[3] >= 1)) return false;
    // What blend() writes for an opaque colour at full coverage.
    out[x - a] = uint32_t(to8(c[2])) | uint32_t(to8(c[1])) << 8 | uint32_t(to8(c[0])) << 16 |
                 uint32_t(to8(c[3])) << 24;
  }
  return true;
}

bool painter::visible() const {
  if (scene::HasStops(paint)) {
    for (const auto& s : stops) {
      if (s.c[3] > 0) return true;
    }
    return false;
  }
  return c1[3] > 0 || (paint != Paint::Solid && c2[3] > 0);
}

float dash(const Rect& r, float px, float py, const std::array<float, 4>& w) {
  float x = px - r.X, y = py - r.Y;
  auto norm = [](float d, float width) { return width <= 0 ? 1e9f : d / width; };
  float n[4] = {norm(y, w[0]), norm(r.W - x, w[1]), norm(r.H - y, w[2]), norm(x, w[3])};
  int side = 0;
  for (int i = 1; i < 4; ++i) {
    if (n[i] < n[side]) side = i;
  }
  float along, length;
  switch (side) {
    case 0: along = x; length = r.W; break;
    case 1: along = y; length = r.H; break;
    case 2: along = r.W - x; length = r.W; break;
    default: along = r.H - y; length = r.H; break;
  }
  float width = w[size_t(side)];
  float cnt = std::max(1.0f, std::floor((length / (3 * width) + 1) * 0.5f + 0.5f));
  float p = length / (2 * cnt - 1);
  float k = std::floor(along / p);
  float u = along - k * p;
  float c = std::min(u, p - u);
  bool on = std::fmod(k, 2.0f) == 0;
  return on ? clamp01(0.5f + c) : clamp01(0.5f - c);
}

RGBAf borderAt(const std::optional<painter>& bp, const scene::Color& bc, float px, float py,
               const RGBAf& solid) {
  if (!bp) return solid;
  RGBAf c = bp->at(px, py);
  float o = bc.A / 255.0f;
  return {bc.R / 255.0f * c[0] * o, bc.G / 255.0f * c[1] * o, bc.B / 255.0f * c[2] * o, c[3] * o};
}

void setupFill(const scene::Scene& s, const scene::Op& op, int64_t minX, int64_t maxX,
               fillSetup& f, cornerTables* tables, bool makeTable) {
  f.cover = {};
  f.edges = {};
  f.across = false;
  f.corners = nullptr;
  if (!(op.Rect.W > 0 && op.Rect.H > 0)) return;
  // Shapes on the grid: moved by whole pixels they cover alike and share a corner table.
  const Rect R = onGrid(op.Rect);
  float o = opacityOf(op.Opacity);
  scene::Radii signedRadii = scene::Corners(R, op.Radii, op.Continuous);
  f.outer = newShape(R, signedRadii);
  std::tie(f.fp, f.bp) = borderPainter(op, s.Stops, o);
  f.widths = op.BorderColor.A == 0 ? std::array<float, 4>{} : op.Border;
  f.border = scene::HasBorder(f.widths);
  f.innerEmpty = true;
  f.bsolid = {};
  Rect in = R;
  if (f.border) {
    scene::Radii irad;
    std::tie(in, irad) = scene::InnerRadii(R, signedRadii, f.widths);
    in = onGrid(in);
    f.inner = newShape(in, irad);
    f.innerEmpty = in.W <= 0 || in.H <= 0;
    f.bsolid = op.BorderColor.Premul(o);
  }
  f.vis = f.fp.visible();
  f.solid = f.fp.solid();
  f.opaqueSolid = f.vis && f.solid && f.fp.c1[3] >= 1;
  f.span = f.vis && f.solid && !f.opaqueSolid
               ? spanSourceOf(1, f.fp.c1[0], f.fp.c1[1], f.fp.c1[2], f.fp.c1[3])
               : spanSource{};
  const uint8_t solidPx[4] = {to8(f.fp.c1[2]), to8(f.fp.c1[1]), to8(f.fp.c1[0]), 255};
  std::memcpy(f.solidPx, solidPx, 4);
  // Where the outer shape covers whole and the inner none, an opaque plain border hides the
  // fill: such runs of rows above and below the inner shape are one span of border colour.
  f.borderRuns = f.border && !f.bp && !op.Dashed && f.bsolid[3] >= 1;
  const uint8_t borderPx[4] = {to8(f.bsolid[2]), to8(f.bsolid[1]), to8(f.bsolid[0]), 255};
  std::memcpy(f.borderPx, borderPx, 4);
  f.outerRows = straightOf(f.outer);
  f.innerRows = {};
  if (f.border && !f.innerEmpty) f.innerRows = straightOf(f.inner);
  IRect own{ifloor(R.X), ifloor(R.Y), iceil(R.X + R.W), iceil(R.Y + R.H)};
  f.ox = own.MinX;
  f.oy = own.MinY;
  if (tables) {
    f.corners = tables->find(f.outer, f.border && !f.innerEmpty ? &f.inner : nullptr, makeTable,
                             &f.corner);
  }
  int64_t left = std::clamp<int64_t>(own.MinX, minX, std::max(minX, maxX));
  int64_t right = std::clamp<int64_t>(own.MaxX, left, std::max(left, maxX));
  // A horizontal linear gradient paints every row alike and a vertical one each row in one
  // colour: worked out once (a row) or once a row (a pixel) and copied where all of it is
  // opaque. Every row alike, the row is the same whichever row it is worked out on.
  f.linear = f.vis && f.fp.paint == Paint::Linear;
  f.straight = f.vis && (f.linear || f.fp.paint == Paint::LinearOklab ||
                         f.fp.paint == Paint::LinearStops ||
                         f.fp.paint == Paint::LinearStopsOklab);
  bool across = f.straight && f.fp.g[3] - f.fp.g[1] == 0;
  f.down = f.straight && !across && f.fp.g[2] - f.fp.g[0] == 0;
  if (across && left < right) {
    f.row.resize(size_t(right - left));
    f.rowLeft = left;
    f.across = f.fp.opaqueRow(f.row.data(), left, right, float(own.MinY) + 0.5f);
  }
  // So are the columns left of lx and from rx on that the inner shape misses, where the
  // outer shape covers whole.
  f.lx = left;
  f.rx = right;
  if (f.borderRuns && !f.innerEmpty) {
    constexpr int64_t most = 64;
    while (f.lx < f.rx && f.lx - left < most && columnOutside(f.inner, f.lx + 0.5f)) ++f.lx;
    while (f.rx > f.lx && right - f.rx < most && columnOutside(f.inner, (f.rx - 1) + 0.5f)) {
      --f.rx;
    }
  }
  // The fill's own paint: solid and opaque, or a two-colour gradient of opaque colours, whose
  // every pixel is then opaque too (c·f + c'·(1 − f) rounds to at least 1). It overwrites the
  // rows where fill() finds the interior's solid span as wide as its straight edges, within
  // its own pixels (a border of negative width makes the inner shape wider than the fill).
  bool opaque = f.solid ? f.fp.c1[3] >= 1
                        : f.fp.paint == Paint::Linear && f.fp.c1[3] >= 1 && f.fp.c2[3] >= 1;
  if (opaque && in.W > 0 && in.H > 0) {
    const straightRows& st = f.border ? f.innerRows : f.outerRows;
    f.cover = IRect{st.span.first, st.first, st.span.second, st.end}.Intersect(own);
    // In the corners' rows fill() writes the shape's solid span, which lies within the
    // straight rows' columns, wherever those rows lie wholly within the shape.
    if (!f.cover.Empty()) {
      f.edges = IRect{f.cover.MinX, iceil(in.Y), f.cover.MaxX, ifloor(double(in.Y) + in.H)}
                    .Intersect(own);
    }
  }
}

// The corner runs fill() gathers before it draws them.
constexpr size_t mostRuns = 1024;

void renderer::fill(const scene::Op& op, int64_t i, const fillSetup& f) {
  const Rect& R = op.Rect;
  if (R.W <= 0 || R.H <= 0) return;
  const shape &outer = f.outer, &inner = f.inner;
  const painter& fp = f.fp;
  const std::optional<painter>& bp = f.bp;
  const bool border = f.border, innerEmpty = f.innerEmpty, vis = f.vis, solid = f.solid;
  const bool borderRuns = f.borderRuns, linear = f.linear, straight = f.straight;
  const bool across = f.across, down = f.down;
  const std::array<float, 4>& widths = f.widths;
  const RGBAf& bsolid = f.bsolid;
  const uint8_t* borderPx = f.borderPx;
  const straightRows &outerRows = f.outerRows, &innerRows = f.innerRows;
  const int64_t lx = f.lx, rx = f.rx;
  IRect pb = pixelBounds(R);
  if (pb.Empty()) return;
  hideFor(i);
  // Edge pixels worked out one by one look for the later covers only where the fill's first,
  // middle or last row meets one: a search each row costs more than the pixels it spares
  // where none lies over. Asked at the first such row, as most fills have none.
  int edgesHidden = -1;
  const cornerTable* table = f.corners;
  // Unclipped rows where both shapes are straight, of an opaque solid or across gradient, are
  // alike but for the later covers: their span, and beside it none but the plain border's
  // whole pixels, which the loop below would find one by one.
  int64_t sy0 = 0, sy1 = 0, sa = 0, sb = 0;
  if (clips.empty() && (f.opaqueSolid || across) && !(border && innerEmpty)) {
    const straightRows& in = border ? innerRows : outerRows;
    sy0 = std::max({outerRows.first, in.first, pb.MinY});
    sy1 = std::min({outerRows.end, in.end, pb.MaxY});
    sa = std::max(in.span.first, pb.MinX);
    sb = std::min(in.span.second, pb.MaxX);
    const bool edges = border ? borderRuns && pb.MinX >= outerRows.span.first &&
                                    pb.MaxX <= outerRows.span.second && sa <= lx && sb >= rx
                              : sa <= pb.MinX && sb >= pb.MaxX;
    if (!edges || sa >= sb) sy1 = sy0;
  }
  // What the corner kernel's runs of the fill take, but for their coverages and the row's own.
  auto paintOf = [&] {
    cornerPaint c;
    c.borderRuns = borderRuns;
    c.fill = vis;
    c.paint = solid || down || !vis ? nullptr : &fp;
    c.color = fp.c1;
    c.border = bsolid;
    std::memcpy(c.borderPx, borderPx, 4);
    c.limit = area.MaxX;
    return c;
  };
  // The corner rows' pixels beside the solid spans.
  cornerPaint cp;
  if (table) {
    cp = paintOf();
    cp.outer = table->outer.data();
    cp.inner = border ? table->inner.data() : nullptr;
    if (cornerRuns.size() < mostRuns) cornerRuns.resize(mostRuns);
  }
  // Rows where both shapes are straight: coverage() gives their edge pixels the same values
  // down each half of the rows (it takes a corner's radius by the half, and nothing else of the
  // row then counts), so they are worked out once a half. Unclipped, and for edges a few pixels
  // wide.
  int64_t ey0 = 0, ey1 = 0;
  uint8_t edgesKnown = 0;
  if (clips.empty() && outerRows.first < outerRows.end) {
    ey0 = std::max(outerRows.first, pb.MinY);
    ey1 = std::min(outerRows.end, pb.MaxY);
    if (border && !innerEmpty) {
      ey0 = std::max(ey0, innerRows.first);
      ey1 = std::min(ey1, innerRows.end);
    }
  }
  // The half of the row at cy, its edges' coverages worked out at its first row: those of
  // columns [pb.MinX, a) then [b, pb.MaxX), and `slack` more.
  auto halfOf = [&](float cy, int64_t a, int64_t b, int64_t sl, int64_t sr) {
    const int half = (cy < outer.r.Y + outer.r.H / 2 ? 1 : 0) |
                     (border && !innerEmpty && cy < inner.r.Y + inner.r.H / 2 ? 2 : 0);
    if (edgesKnown & (1 << half)) return half;
    edgesKnown |= uint8_t(1 << half);
    edgeHalf& out = edgeHalves[size_t(half)];
    out.outer.clear();
    out.inner.clear();
    auto add = [&](int64_t from, int64_t to) {
      for (int64_t x = from; x < to; ++x) {
        const float cx = x + 0.5f;
        // The columns of the outer span that the inner shape misses: d 1, the inner's 0.
        float d = 1, in = 0;
        if (!((x < lx || x >= rx) && x >= sl && x < sr)) {
          if (x < sl || x >= sr) d = coverage(outer, cx, cy);
          if (border && !innerEmpty) in = coverage(inner, cx, cy);
        }
        out.outer.push_back(d);
        out.inner.push_back(in);
      }
    };
    add(pb.MinX, a);
    add(b, pb.MaxX);
    out.outer.resize(out.outer.size() + cornerTable::slack);
    out.inner.resize(out.inner.size() + cornerTable::slack);
    return half;
  };
  // Runs of straight rows' edge pixels of the same half, drawn together.
  cornerPaint ep;
  const bool edgeRunsOn = !op.Dashed && !bp && !(border && innerEmpty);
  if (edgeRunsOn) {
    ep = paintOf();
    if (edgeRuns.size() < mostRuns) edgeRuns.resize(mostRuns);
  }
  size_t edgeRunCount = 0;
  int drawnHalf = -1;
  auto drawEdgeRuns = [&] {
    if (edgeRunCount > 0) {
      const edgeHalf& h = edgeHalves[size_t(drawnHalf)];
      ep.outer = h.outer.data();
      ep.inner = border ? h.inner.data() : nullptr;
      cornerPixels({edgeRuns.data(), edgeRunCount}, ep);
    }
    edgeRunCount = 0;
  };
  // Two parts a row, each cut by at most two spans: six runs a row at most.
  const bool manyRuns = table && table->rows.size() * 6 > mostRuns;
  // A colour the same all along the op's corner rows draws them together after the rows.
  size_t runs = 0;
  auto drawRuns = [&] {
    if (runs > 0) cornerPixels({cornerRuns.data(), runs}, cp);
    runs = 0;
  };
  for (int64_t y = pb.MinY; y < pb.MaxY; ++y) {
    if (y >= sy0 && y < sy1) {
      uint8_t* row = px(0, y);
      if (sa > pb.MinX) fillPixels(row + pb.MinX * 4, sa - pb.MinX, borderPx);
      if (across) {
        unhiddenRow(y, sa, sb, [&](int64_t l, int64_t r) {
          std::memcpy(row + l * 4, f.row.data() + (l - f.rowLeft), size_t(r - l) * 4);
        });
      } else {
        unhiddenRow(y, sa, sb,
                    [&](int64_t l, int64_t r) { fillPixels(row + l * 4, r - l, f.solidPx); });
      }
      if (pb.MaxX > sb) fillPixels(row + sb * 4, pb.MaxX - sb, borderPx);
      continue;
    }
    auto [cl, cr] = clipSolid(y);
    // The row's corner data where the frame's table for this geometry has it.
    const cornerTable::row* corner = table ? table->at(y - f.oy) : nullptr;
    auto spanOf = [&](const straightRows& st, const shape& s, bool outerShape) {
      if (y >= st.first && y < st.end) return st.span;
      if (!corner) return solidSpan(s, float(y), float(y + 1));
      if (!corner->exact) return (outerShape ? corner->outer : corner->inner).span(s);
      auto [l, r] = outerShape ? corner->outerSpan : corner->innerSpan;
      return std::pair{f.ox + l, f.ox + r};
    };
    auto [sl, sr] = spanOf(outerRows, outer, true);
    int64_t il = sl, ir = sr;
    if (border) {
      if (innerEmpty) {
        il = ir = 0;
      } else {
        std::tie(il, ir) = spanOf(innerRows, inner, false);
      }
    }
    int64_t a = std::max({il, cl, pb.MinX}), b = std::min({ir, cr, pb.MaxX});
    uint8_t* row = px(0, y);
    float cy = y + 0.5f;
    if (a < b && f.opaqueSolid) {
      unhiddenRow(y, a, b,
                  [&](int64_t l, int64_t r) { fillPixels(row + l * 4, r - l, f.solidPx); });
    } else if (a < b && vis && solid) {
      unhiddenRow(y, a, b, [&](int64_t l, int64_t r) {
        blendSpan(row, l, r, f.span);
      });
    }
    bool done = !vis || solid;
    int64_t ba = 0, bb = 0;
    if (borderRuns && a >= b &&
        (innerEmpty || (corner ? corner->innerOutside : rowOutside(inner, cy)))) {
      ba = std::max({sl, cl, pb.MinX});
      bb = std::min({sr, cr, pb.MaxX});
      if (ba < bb) fillPixels(row + ba * 4, bb - ba, borderPx);
    }
    if (a < b && (straight || linear)) {
      uint32_t one;
      done = true;
      if (across) {
        unhiddenRow(y, a, b, [&](int64_t l, int64_t r) {
          std::memcpy(row + l * 4, f.row.data() + (l - f.rowLeft), size_t(r - l) * 4);
        });
      } else if (down && fp.opaqueRow(&one, a, a + 1, cy)) {
        fillPixels(row + a * 4, b - a, reinterpret_cast<const uint8_t*>(&one));
      } else if (linear) {
        // The common two-colour gradient, evaluated along the run without the paint switch.
        fp.linearRun(row, a, b, cy);
      } else {
        done = false;
      }
    }
    if (corner && corner->exact && !op.Dashed && !bp && cl <= pb.MinX && cr >= pb.MaxX &&
        (done || a >= b) && !(border && innerEmpty)) {
      // An unclipped corner row: the pixels the loop below works out are the table's, and
      // each takes what the loop would give it, coverages from the table.
      // A colour the same all along the row: a solid paint's, or a vertical gradient's.
      if (down) cp.color = fp.at(float(pb.MinX) + 0.5f, cy);
      cp.cy = cy;
      // The table's columns of the row, [0, nl) and [w − nr, w) past the first pixel, but those
      // the spans drew, [il, ir) and [ba, bb), as runs.
      const int64_t l0 = std::max(f.ox, pb.MinX), r0 = std::min(f.ox + corner->nl, pb.MaxX);
      const int64_t l1 = std::max(f.ox + table->w - corner->nr, pb.MinX);
      const int64_t r1 = std::min(f.ox + table->w, pb.MaxX);
      const int64_t at0 = corner->at - f.ox, at1 = at0 + corner->nl - (table->w - corner->nr);
      if (manyRuns && runs + 6 > mostRuns) drawRuns();
      cornerRun* out = cornerRuns.data();
      // Written in any case, kept where not empty.
      auto add = [&](int64_t l, int64_t r, int64_t at) __attribute__((always_inline)) {
        out[runs] = {row + l * 4, int32_t(l), int32_t(r - l), int32_t(at + l)};
        runs += l < r;
      };
      if (ba >= bb && il < ir && ir >= r0 && il <= l1) {
        // The inner span between the parts, as the table has it.
        add(l0, std::min(r0, il), at0);
        add(std::max(l1, ir), r1, at1);
      } else {
        // The parts less the spans in column order: a row the inner shape misses, with its
        // border run, or a shape without a span there.
        std::pair<int64_t, int64_t> skips[2] = {{il, ir}, {ba, bb}};
        if (skips[1].first < skips[0].first) std::swap(skips[0], skips[1]);
        for (auto [l, r, at] : {std::array{l0, r0, at0}, std::array{l1, r1, at1}}) {
          for (auto [u, v] : skips) {
            if (u >= v) continue;
            add(l, std::min(r, u), at);
            l = std::max(l, v);
          }
          add(l, r, at);
        }
      }
      if (down || cp.paint) drawRuns();
      continue;
    }
    // The row's span drawn, and nothing beside it: the straight rows of translucent fills and
    // of gradients.
    if (done && a <= pb.MinX && b >= pb.MaxX) continue;
    constexpr int64_t mostEdge = 8;
    if (y >= ey0 && y < ey1 && done && a < b && a - pb.MinX <= mostEdge &&
        pb.MaxX - b <= mostEdge) {
      // What the loop below does with each edge pixel, but for the hidden ones, which a later
      // op overwrites whole anyway.
      const int half = halfOf(cy, a, b, sl, sr);
      if (edgeRunsOn) {
        if (drawnHalf != half || edgeRunCount + 2 > mostRuns) drawEdgeRuns();
        drawnHalf = half;
        cornerRun* out = edgeRuns.data();
        out[edgeRunCount] = {row + pb.MinX * 4, int32_t(pb.MinX), int32_t(a - pb.MinX), 0};
        edgeRunCount += a > pb.MinX;
        out[edgeRunCount] = {row + b * 4, int32_t(b), int32_t(pb.MaxX - b),
                             int32_t(a - pb.MinX)};
        edgeRunCount += pb.MaxX > b;
        if (down) ep.color = fp.at(float(pb.MinX) + 0.5f, cy);
        ep.cy = cy;
        if (down || ep.paint) drawEdgeRuns();
        continue;
      }
      // As the corner kernel draws a run, with the dashes and the border's paint.
      const edgeHalf& h = edgeHalves[size_t(half)];
      size_t k = 0;
      for (auto [from, to] : {std::pair{pb.MinX, a}, std::pair{b, pb.MaxX}}) {
        for (int64_t x = from; x < to; ++x, ++k) {
          const float d = h.outer[k];
          if (d == 0) continue;
          uint8_t* p = row + x * 4;
          const float cx = x + 0.5f;
          float bcov = border ? d - h.inner[k] : 0;
          if (borderRuns && bcov == 1) {
            std::memcpy(p, borderPx, 4);
            continue;
          }
          if (vis) blend(p, d, fp.at(cx, cy));
          if (bcov > 0 && op.Dashed) bcov *= dash(R, cx, cy, widths);
          if (bcov > 0) blend(p, bcov, borderAt(bp, op.BorderColor, cx, cy, bsolid));
        }
      }
      continue;
    }
    if (edgesHidden < 0) {
      edgesHidden = hiddenAt(pb.MinY, pb.MinX, pb.MaxX) ||
                    hiddenAt((pb.MinY + pb.MaxY) / 2, pb.MinX, pb.MaxX) ||
                    hiddenAt(pb.MaxY - 1, pb.MinX, pb.MaxX);
    }
    for (auto [x0, x1] : unhiddenPieces(y, pb.MinX, pb.MaxX, edgesHidden != 0)) {
      for (int64_t x = x0; x < x1; ++x) {
        float cx = x + 0.5f;
        if (x >= a && x < b) {
          if (done) {
            x = b - 1;
            continue;
          }
          blend(row + x * 4, 1, fp.at(cx, cy));
          continue;
        }
        if (x >= ba && x < bb) {
          x = bb - 1;
          continue;
        }
        if ((x < lx || x >= rx) && x >= sl && x < sr && x >= cl && x < cr) {
          std::memcpy(row + x * 4, borderPx, 4);
          continue;
        }
        float cc = (x >= cl && x < cr) ? 1 : clipCoverage(x, y);
        if (cc == 0) continue;
        const int64_t k = corner ? table->index(*corner, x - f.ox) : -1;
        float d = (x >= sl && x < sr)
                      ? 1
                      : (k >= 0 ? table->outer[size_t(k)] : coverage(outer, cx, cy));
        if (d == 0) continue;
        float bcov = 0;
        if (border && innerEmpty) {
          bcov = d;
        } else if (border) {
          bcov = d - (k >= 0 ? table->inner[size_t(k)] : coverage(inner, cx, cy));
        }
        if (borderRuns && cc * bcov == 1) {
          // The border hides the fill.
          std::memcpy(row + x * 4, borderPx, 4);
          continue;
        }
        if (vis) blend(row + x * 4, d * cc, fp.at(cx, cy));
        if (border) {
          if (bcov > 0 && op.Dashed) bcov *= dash(R, cx, cy, widths);
          if (bcov > 0) blend(row + x * 4, cc * bcov, borderAt(bp, op.BorderColor, cx, cy, bsolid));
        }
      }
    }
  }
  drawRuns();
  drawEdgeRuns();
}

}  // namespace vexo::raster
