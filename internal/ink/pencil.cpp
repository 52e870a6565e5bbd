/*
 * Turns a stroke's smoothed curve into round stamps, sorts the stamps into square tiles and
 * renders a tile as grainy coverage. pencilStroke::prepare comes first and settles stamps and
 * tiles; pencilTextures::hold then gives a tile its buffers and paper, which update needs in place
 * before it fills them. Stamps are kept in stroke units and tiles in texture pixels, with scale
 * (T) between them. Buffers may be dropped between paints, because the stamps and the tile's ids
 * are enough to rebuild them.
 */
#include "internal/ink/pencil.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "internal/ink/brush.h"
#include "vexo/internal/scene/readers.h"

namespace plenith::ink {

namespace {

constexpr int64_t kCell = 128;

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// Whether a texture coordinate can be floored into an int64 without loss.
bool gridValue(double v) { return std::abs(v) < 0x1p52; }

// The division rounds toward zero, which is down only because tile passes values from 0 to 128.
// 5..37 becomes 0..48. With such coarse corners a small growth often leaves the area, and so its
// buffers, as they are.
pencilArea rounded(pencilArea a) {
  auto down = [](int64_t v) { return v / 16 * 16; };
  auto up = [](int64_t v) { return (v + 15) / 16 * 16; };
  return {down(a.minX), down(a.minY), up(a.maxX), up(a.maxY)};
}

}  // namespace

// Only the low 32 bits of each coordinate count, and the products wrap. Grain and jitter both come
// from here, so a changed constant alters strokes already saved.
uint32_t pencilHash(int64_t x, int64_t y) {
  uint32_t v = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ 0xA511E9B3u;
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

// Blends the hashes of the four surrounding grid corners. The weights 3f² − 2f³ have zero slope at
// 0 and 1, so no crease shows along grid lines.
double pencilNoise(double x, double y) {
  const double xf = std::floor(x), yf = std::floor(y);
  const int64_t xi = int64_t(xf), yi = int64_t(yf);
  const double fx = x - xf, fy = y - yf;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  auto c = [](int64_t a, int64_t b) { return double(pencilHash(a, b) & 0xffff) / 65535; };
  const double c00 = c(xi, yi), c10 = c(xi + 1, yi), c01 = c(xi, yi + 1), c11 = c(xi + 1, yi + 1);
  return (1 - sy) * (c00 + (c10 - c00) * sx) + sy * (c01 + (c11 - c01) * sx);
}

// Steps of a power of two let a small zoom change keep its tiles. At deviceScale 1, a scale of 5
// gives s = 4 and returns 4; 100 gives s = 80 and exponent 7, cut to 5, so 32.
double pencilTextureScale(double deviceScale, double sx, double sy) {
  const double s = 0.8 * deviceScale * std::max(sx, sy);
  if (!(s > 0) || !std::isfinite(s)) return 0;
  const double e = std::ceil(std::log2(std::max(2.0, s)));
  return std::ldexp(1.0, int(std::min(e, 5.0)));
}

void pencilTile::deposit(bool intoBase, const pencilStamp& s, double T) {
  const double L = double(s.radius) * T;
  if (!(L > 0)) return;
  const int64_t w = W(), h = H();
  const double cx = double(s.x) * T - double(kCell * cell.x + area.minX) + 2;
  const double cy = double(s.y) * T - double(kCell * cell.y + area.minY) + 2;
  // Paper adds at most 0.175 to the numerator of shape, which is then positive out to about 1.084
  // L; a reach of 1.1 L covers that.
  const double rho = 1.1 * L, sigma = std::max(0.32, 1 / L);
  // Force lowers the paper value from which graphite sticks and raises the amount: 0.4 and 0.1 at
  // force 0, 0.27 and 0.28 at force 1, where one stamp adds at most 71 of 255.
  const double theta = 0.4 - 0.13 * s.force, k = 0.1 + 0.18 * s.force;
  const double i0 = std::max(0.0, std::floor(cy - rho - 1));
  const double i1 = std::min(double(h - 1), std::ceil(cy + rho + 1));
  const double j0 = std::max(0.0, std::floor(cx - rho - 1));
  const double j1 = std::min(double(w - 1), std::ceil(cx + rho + 1));
  if (!(i0 <= i1) || !(j0 <= j1)) return;
  uint8_t* px = intoBase ? nullptr : pixels->Pix->data();
  for (int64_t i = int64_t(i0); i <= int64_t(i1); ++i) {
    for (int64_t j = int64_t(j0); j <= int64_t(j1); ++j) {
      const size_t at = size_t(i * w + j);
      const double dx = (double(j) + 0.5 - cx) / L, dy = (double(i) + 0.5 - cy) / L;
      const double P = paper[at] / 255.0;
      const double shape = clamp01((1 - dx * dx - dy * dy + (P - 0.5) * 0.35) / sigma);
      const double grain = clamp01((P - theta) * 3.6);
      const int amount = int(std::floor(shape * grain * k * 255 + 0.5));
      if (amount == 0) continue;
      if (intoBase) {
        const int b = base[at];
        // A stamp takes a share of what is left to 255, so the sum cannot overflow: 100 with
        // amount 51 becomes 100 + 155 · 51 / 255 = 131. Truncation makes the order of stamps
        // matter and ends growth early: amount 10 adds nothing from 230 up.
        base[at] = uint8_t(b + (255 - b) * amount / 255);
      } else {
        const int b = px[4 * at + 3];
        const uint8_t v = uint8_t(b + (255 - b) * amount / 255);
        px[4 * at] = px[4 * at + 1] = px[4 * at + 2] = px[4 * at + 3] = v;
      }
    }
  }
}

void pencilTextures::remove(pencilTile& t) {
  // The list may hold the last reference: the tile lives until this function returns.
  std::shared_ptr<pencilTile> keep;
  if (t.linked) {
    keep = *t.entry;
    lru_.erase(t.entry);
    t.linked = false;
  }
  bytes_ -= t.bytes;
  t.bytes = 0;
  t.base = {};
  t.paper = {};
  t.pixels = nullptr;
  t.bitmap = false;
  t.cuts = {};
  t.applied = 0;
}

void pencilTextures::hold(const std::shared_ptr<pencilTile>& tp, double width, double T) {
  pencilTile& t = *tp;
  // Buffer indices depend on the area's corner and width, so a tile that has grown cannot keep its
  // old buffers.
  if (t.linked && t.allocated != t.area) remove(t);
  if (t.linked) {
    lru_.splice(lru_.begin(), lru_, t.entry);
    return;
  }
  // A full cell with its margins is charged 12 · 132 · 132 = 209088 bytes, so about 160 fit.
  // Making room before adding the charge keeps bytes_ within kBudget.
  const int64_t W = t.W(), H = t.H(), charge = 12 * W * H;
  while (!lru_.empty() && bytes_ + charge > kBudget) remove(*lru_.back());
  t.base.assign(size_t(W * H), 0);
  t.paper.resize(size_t(W * H));
  t.pixels = vexo::scene::NewImageRGBA(W, H);
  t.allocated = t.area;
  t.bytes = charge;
  bytes_ += charge;
  lru_.push_front(tp);
  t.entry = lru_.begin();
  t.linked = true;
  t.applied = 0;
  t.dirty = true;
  // The grain is anchored to the stroke's first point; finer than 1.4 texture pixels its
  // contrast fades in proportion.
  const double g = std::max(0.035, 0.055 * width), q = std::min(1.0, T * g / 1.4);
  // Centre of the first buffer pixel, margin included, in texture pixels from the stroke's first
  // point. Neighbouring tiles thus get the same paper where their margins overlap.
  const double x0 = double(kCell * t.cell.x + t.area.minX) - 2 + 0.5;
  const double y0 = double(kCell * t.cell.y + t.area.minY) - 2 + 0.5;
  for (int64_t i = 0; i < H; ++i) {
    const double v = (y0 + double(i)) / T / g;
    for (int64_t j = 0; j < W; ++j) {
      const double u = (x0 + double(j)) / T / g;
      const double first = pencilNoise(u, v), second = pencilNoise(0.37 * u + 19.2, 0.53 * v - 7.4);
      const double paper = (0.58 + (0.82 * first + 0.18 * second - 0.58) * q) * 255;
      t.paper[size_t(i * W + j)] = uint8_t(std::clamp(paper, 0.0, 255.0));
    }
  }
}

// A stroke that rebuilds its tiles leaves the old ones in lru_. Comparing the pointer, not just
// the cell, finds those too, even when a new tile has taken the same cell.
void pencilTextures::prune() {
  for (auto it = lru_.end(); it != lru_.begin();) {
    --it;
    pencilTile& t = **it;
    const std::shared_ptr<pencilStroke> owner = t.owner.lock();
    bool kept = false;
    if (owner) {
      auto f = owner->tiles.find(t.cell);
      kept = f != owner->tiles.end() && f->second.get() == &t;
    }
    if (kept) continue;
    auto next = std::next(it);
    remove(t);
    it = next;
  }
}

void pencilTextures::clear() {
  while (!lru_.empty()) remove(*lru_.back());
}

void pencilStroke::reset(std::span<const inkPoint> curves) {
  n = segment = 0;
  distance = next = 0;
  stamps.clear();
  tail.clear();
  rest.clear();
  // The curves start at the first finite sample.
  originX = curves.empty() ? 0 : curves[0].X;
  originY = curves.empty() ? 0 : curves[0].Y;
}

// Walks the curve and calls fn once per spacing of arc length. distance (length walked) and next
// (place of the next stamp) carry over between calls, so a curve placed in pieces gets the same
// stamps as in one go.
template <typename F>
void pencilStroke::impressions(std::span<const inkPoint> curves, std::span<const float> force,
                               int64_t from, int64_t to, int64_t first, F&& fn) {
  const double spacing = std::max(0.025, 0.16 * width);
  int64_t k = first;
  for (int64_t a = from + 1; a <= to && a < int64_t(curves.size()); ++a) {
    const inkPoint A = curves[size_t(a - 1)], B = curves[size_t(a)];
    const double dx = double(B.X) - A.X, dy = double(B.Y) - A.Y;
    const double len = std::hypot(dx, dy);
    if (!(len > 0) || !std::isfinite(len)) continue;
    const double end = distance + len;
    while (next <= end) {
      if (k >= kMaxStamps) {
        // The rest of the stroke is drawn as a line.
        rest.assign(curves.begin() + (a - 1), curves.end());
        rest = thin(rest, 0.05 * width);
        distance = end;
        next = std::numeric_limits<double>::infinity();
        return;
      }
      const double f = (next - distance) / len;
      // The hash depends on the index alone, so a stamp placed again gets the same jitter. The low
      // half shifts it across the line by up to 0.065 of the width, the high half scales its
      // radius by 0.94 to 1.06.
      const uint32_t H = pencilHash(k, 73);
      const double p = (1 - f) * curvePressure(force, n, a - 1) + f * curvePressure(force, n, a);
      const double j = (double(H & 0xffff) / 65535 - 0.5) * width * 0.13;
      const double x = A.X + f * dx + j * (-dy / len) - originX;
      const double y = A.Y + f * dy + j * (dx / len) - originY;
      const double r = (0.94 + 0.12 * double(H >> 16) / 65535) * 1.18 *
                       brushRadius(doc::PenKind::Pencil, width, float(p));
      fn(pencilStamp{float(x), float(y), float(r), float(p)});
      next += spacing;
      ++k;
    }
    distance = end;
  }
}

// The 2 in R is the buffer margin: a stamp just outside a cell is recorded there too, so the
// margins of neighbours agree. At x · T = 126 with R = 6.4 it spans 119.6 to 132.4, hence columns
// 0 and 1.
template <typename F>
void pencilStroke::cells(const pencilStamp& s, F&& fn) const {
  const double T = scale, R = 2 + 1.1 * double(s.radius) * T;
  const double cx = double(s.x) * T, cy = double(s.y) * T;
  const double r0 = std::floor((cy - R) / kCell), r1 = std::floor((cy + R) / kCell);
  const double c0 = std::floor((cx - R) / kCell), c1 = std::floor((cx + R) / kCell);
  if (!gridValue(r0) || !gridValue(r1) || !gridValue(c0) || !gridValue(c1)) return;
  for (int64_t row = int64_t(r0); row <= int64_t(r1); ++row) {
    for (int64_t col = int64_t(c0); col <= int64_t(c1); ++col) fn(pencilCell{col, row});
  }
}

std::shared_ptr<pencilTile> pencilStroke::tile(pencilCell c, const pencilStamp& s, bool create) {
  const double T = scale, R = 2 + 1.1 * double(s.radius) * T;
  const double ex = double(s.x) * T - double(kCell * c.x);
  const double ey = double(s.y) * T - double(kCell * c.y);
  const pencilArea foot{int64_t(std::max(0.0, std::floor(ex - R))),
                        int64_t(std::max(0.0, std::floor(ey - R))),
                        int64_t(std::min(double(kCell), std::ceil(ex + R))),
                        int64_t(std::min(double(kCell), std::ceil(ey + R)))};
  if (foot.empty()) return nullptr;
  auto f = tiles.find(c);
  if (f == tiles.end()) {
    if (!create) return nullptr;
    auto t = std::make_shared<pencilTile>();
    // Weak, since the budget's list can keep a tile longer than its stroke lives; prune then finds
    // the owner gone.
    t->owner = weak_from_this();
    t->cell = c;
    t->area = rounded(foot);
    f = tiles.emplace(c, std::move(t)).first;
    return f->second;
  }
  pencilArea& a = f->second->area;
  const pencilArea r = rounded(foot);
  a = {std::min(a.minX, r.minX), std::min(a.minY, r.minY), std::max(a.maxX, r.maxX),
       std::max(a.maxY, r.maxY)};
  return f->second;
}

void pencilStroke::indexStamp(int64_t i) {
  cells(stamps[size_t(i)], [&](pencilCell c) {
    if (auto t = tile(c, stamps[size_t(i)], true); t && t->ids.size() < kMaxTileStamps) {
      t->ids.push_back(i);
      t->dirty = true;
    }
  });
}

void pencilStroke::prepare(std::span<const float> pts, std::span<const float> force, bool same,
                           int64_t stable, double w, double T, std::span<const inkPoint> curves) {
  const int64_t e = sampleCount(pts), d = n;
  // Start over when the stamps already placed no longer stand: another width, fewer samples, or a
  // saved stroke with other lists. A live stroke that gained samples goes on from segment.
  const bool fresh = d == 0 || w != width || e < d || (!live && !same);
  if (fresh) reset(curves);
  width = w;
  // A stamp larger than the texture can hold leaves the whole stroke to the line painter.
  untextured = !(0.625 * 1.18 * 1.06 * 1.1 * w * T <= kMaxReach);
  if (untextured) {
    n = e;
    scale = T;
    tiles.clear();
    ordered.clear();
    tailIDs.clear();
    return;
  }
  // Stamps are in stroke units, so a new scale needs them sorted into tiles again but not placed
  // again.
  if (T != scale || fresh) {
    scale = T;
    tiles.clear();
    for (int64_t i = 0; i < int64_t(stamps.size()); ++i) indexStamp(i);
  } else if (e == d) {
    return;
  }
  if (e != n || fresh) {
    n = e;
    const int64_t last = int64_t(curves.size()) - 1;
    // Never goes back before segment, whose stamps are already in tiles. The inner max keeps the
    // range valid for empty curves, where last is -1.
    stable = std::clamp<int64_t>(stable, segment, std::max<int64_t>(last, segment));
    impressions(curves, force, segment, stable, int64_t(stamps.size()), [&](const pencilStamp& s) {
      stamps.push_back(s);
      indexStamp(int64_t(stamps.size()) - 1);
    });
    segment = stable;
    tail.clear();
    // The tail is provisional: the next call must go on from stable, not from where the tail
    // ended.
    const double keepNext = next, keepDistance = distance;
    // Counting on from stamps.size() gives a tail stamp the index, and so the jitter, it will have
    // once permanent.
    impressions(curves, force, stable, last, int64_t(stamps.size()),
                [&](const pencilStamp& s) { tail.push_back(s); });
    next = keepNext;
    distance = keepDistance;
    // A curve without length (one sample, or all on one point) gets a single stamp where it
    // lies; provisional, so that it goes as soon as the stroke moves.
    if (stamps.empty() && tail.empty() && !curves.empty() && distance == 0) {
      const float r = float(1.18 * brushRadius(doc::PenKind::Pencil, width, curvePressure(force, n, 0)));
      tail.push_back(pencilStamp{float(curves[0].X - originX), float(curves[0].Y - originY), r,
                                 curvePressure(force, n, 0)});
    }
  }
  // Tiles under the old tail must be redrawn to lose it; one without permanent stamps is dropped.
  for (const auto& [c, ids] : tailIDs) {
    if (auto f = tiles.find(c); f != tiles.end()) {
      f->second->dirty = true;
      if (f->second->ids.empty()) tiles.erase(f);
    }
  }
  tailIDs.clear();
  for (int64_t i = 0; i < int64_t(tail.size()); ++i) {
    cells(tail[size_t(i)], [&](pencilCell c) {
      if (auto t = tile(c, tail[size_t(i)], true)) {
        t->dirty = true;
        tailIDs[c].push_back(i);
      }
    });
  }
  ordered.clear();
  for (const auto& [c, t] : tiles) ordered.push_back(t);
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return a->cell.y != b->cell.y ? a->cell.y < b->cell.y : a->cell.x < b->cell.x;
  });
}

// The order matters: new permanent stamps go into base, base overwrites the pixels and with them
// the last tail and cuts, then the tail is added, and cuts come last so that they erase the tail
// too.
void pencilStroke::update(pencilTile& t, inkMaskCache& masks, const doc::List<doc::InkCut>& cuts) {
  // The tile's pixels are rewritten in place: a frame drawn aside may show them.
  vexo::scene::AwaitReaders();
  const double T = scale;
  for (; t.applied < t.ids.size(); ++t.applied) {
    t.deposit(true, stamps[size_t(t.ids[t.applied])], T);
  }
  std::vector<uint8_t>& px = *t.pixels->Pix;
  for (size_t i = 0; i < t.base.size(); ++i) {
    px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = px[4 * i + 3] = t.base[i];
  }
  if (auto f = tailIDs.find(t.cell); f != tailIDs.end()) {
    for (int64_t i : f->second) t.deposit(false, tail[size_t(i)], T);
  }
  const float left = float(double(kCell * t.cell.x + t.area.minX - 2) / T + originX);
  const float top = float(double(kCell * t.cell.y + t.area.minY - 2) / T + originY);
  const std::span<const uint8_t> cut = masks.cutTile(cuts, t.W(), t.H(), left, top, float(T));
  if (!cut.empty()) {
    for (size_t i = 0; i < cut.size(); ++i) {
      // Adding 127 rounds to the nearest: 200 under a cut of 128 becomes (200 · 127 + 127) / 255 =
      // 100. A cut of 0 keeps the value, 255 clears it.
      const uint8_t v = uint8_t((unsigned(px[4 * i + 3]) * (255 - unsigned(cut[i])) + 127) / 255);
      px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = px[4 * i + 3] = v;
    }
  }
  t.pixels->Changed();
  t.bitmap = true;
  t.dirty = false;
  t.cuts = cuts;
}

}  // namespace plenith::ink
