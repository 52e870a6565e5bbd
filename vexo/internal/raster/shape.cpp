#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VEXO_SPAN_AVX2 1
#endif

#include "vexo/internal/raster/band.h"

namespace vexo::raster {

shape newShape(const Rect& r, const scene::Radii& rd) {
  shape s;
  s.r = r;
  bool cont = rd[0] < 0 || rd[1] < 0 || rd[2] < 0 || rd[3] < 0;
  for (int i = 0; i < 4; ++i) s.radii[i] = std::fabs(rd[i]);
  if (!cont) return s;
  s.continuous = true;
  static constexpr int horiz[4] = {1, 0, 3, 2};
  static constexpr int vert[4] = {3, 2, 1, 0};
  for (int i = 0; i < 4; ++i) {
    s.corners[i] = scene::newContCorner(s.radii[i], s.radii[horiz[i]], s.radii[vert[i]], r.W, r.H);
  }
  return s;
}

Rect onGrid(const Rect& r) {
  auto near = [](float v) { return std::nearbyint(v * 256) / 256; };
  const float right = r.X + r.W, bottom = r.Y + r.H;
  for (float v : {r.X, r.Y, right, bottom}) {
    if (!(std::fabs(v) <= 8192)) return r;
  }
  Rect g{near(r.X), near(r.Y), 0, 0};
  g.W = near(right) - g.X;
  g.H = near(bottom) - g.Y;
  return g.W > 0 && g.H > 0 ? g : r;
}

float areaCoverage(const Rect& r, float px, float py) {
  return clamp01(std::min(r.X + r.W, px + 0.5f) - std::max(r.X, px - 0.5f)) *
         clamp01(std::min(r.Y + r.H, py + 0.5f) - std::max(r.Y, py - 0.5f));
}

std::pair<bool, float> contDist(const shape& s, float px, float py) {
  const Rect& r = s.r;
  float d = -std::min(std::min(px - r.X, r.X + r.W - px), std::min(py - r.Y, r.Y + r.H - py));
  bool in = false;
  float ox[4] = {px - r.X, r.X + r.W - px, r.X + r.W - px, px - r.X};
  float oy[4] = {py - r.Y, py - r.Y, r.Y + r.H - py, r.Y + r.H - py};
  for (int i = 0; i < 4; ++i) {
    if (!(s.radii[i] > 0)) continue;
    const auto& c = s.corners[i];
    if (ox[i] < c.e && oy[i] < c.e) {
      in = true;
      d = std::max(d, c.dist(ox[i], oy[i]));
    }
  }
  return {in, d};
}

float contCoverage(const shape& s, float px, float py) {
  auto [in, d] = contDist(s, px, py);
  if (!in) return areaCoverage(s.r, px, py);
  if (std::fabs(d) > 2) return d < 0 ? 1 : 0;
  float dx = contDist(s, px + 0.0625f, py).second - d;
  float dy = contDist(s, px, py + 0.0625f).second - d;
  return clamp01(0.5f - 0.0625f * d / std::max(std::fabs(dx) + std::fabs(dy), 1e-6f));
}

float coverage(const shape& s, float px, float py) {
  if (s.continuous) return contCoverage(s, px, py);
  const Rect& r = s.r;
  float dx = px - (r.X + r.W / 2), dy = py - (r.Y + r.H / 2);
  float rad = dy < 0 ? (dx < 0 ? s.radii[0] : s.radii[1]) : (dx < 0 ? s.radii[3] : s.radii[2]);
  if (rad <= 0) return areaCoverage(r, px, py);
  float qx = std::fabs(dx) - r.W / 2 + rad, qy = std::fabs(dy) - r.H / 2 + rad;
  float d = (qx > 0 && qy > 0) ? std::sqrt(qx * qx + qy * qy) - rad : std::max(qx, qy) - rad;
  return clamp01(0.5f - d);
}

straightRows straightOf(const shape& s) {
  const Rect& r = s.r;
  float right = r.X + r.W, bottom = r.Y + r.H;
  if (s.continuous || !std::isfinite(r.X) || !std::isfinite(r.Y) || !std::isfinite(right) ||
      !std::isfinite(bottom)) {
    return {};
  }
  for (float rad : s.radii) {
    if (!std::isfinite(rad)) return {};
  }
  // Rows at least a radius (and a row to spare for rounding) from the top and the bottom
  // edge: every corner's inset there is 0, so solidSpan() gives the edges' columns.
  double top = std::ceil(double(r.Y) + std::max(s.radii[0], s.radii[1])) + 1;
  double end = std::floor(double(bottom) - std::max(s.radii[2], s.radii[3])) - 1;
  if (!(top < end)) return {};
  return {toPixel(top), toPixel(end), {iceil(r.X), ifloor(right)}};
}

namespace {

// Whether coverage() is 0 all along the row (or column) of pixel centres at p.
bool lineOutside(const shape& s, float p, bool column) {
  const Rect& r = s.r;
  if (s.continuous || !std::isfinite(r.X) || !std::isfinite(r.Y) || !std::isfinite(r.W) ||
      !std::isfinite(r.H)) {
    return false;
  }
  float lo = column ? r.X : r.Y, len = column ? r.W : r.H;
  // coverage()'s own arithmetic along the line. Its distance is never below q − rad (the
  // square root of qx² + qy² rounds to at least either), so a line half a pixel or more
  // outside at the other axis's q ≤ 0 is outside everywhere; corners without a radius use
  // the area.
  float d = p - (lo + len / 2);
  int first = d < 0 ? 0 : (column ? 1 : 3), second = d < 0 ? (column ? 3 : 1) : 2;
  for (int i : {first, second}) {
    float rad = s.radii[size_t(i)];
    if (rad <= 0) {
      if (clamp01(std::min(lo + len, p + 0.5f) - std::max(lo, p - 0.5f)) != 0) return false;
      continue;
    }
    float q = std::fabs(d) - len / 2 + rad;
    if (!(0.5f - (q - rad) <= 0)) return false;
  }
  return true;
}

}  // namespace

bool rowOutside(const shape& s, float py) { return lineOutside(s, py, false); }
bool columnOutside(const shape& s, float px) { return lineOutside(s, px, true); }

float shapeDist(const shape& s, float x, float y) {
  if (s.continuous) return contDist(s, x, y).second;
  return scene::SDRoundRect(s.r, x, y, s.radii);
}

float insetOf(const shape& s, int i, float t) {
  if (s.continuous) return s.corners[i].inset(t).second;
  float r = s.radii[i];
  if (r <= 0 || t >= r) return 0;
  if (t <= 0) return r;
  return r - std::sqrt(r * r - (r - t) * (r - t));
}

spanInsets insetsOf(const shape& s, float y0, float y1) {
  const Rect& r = s.r;
  if (y0 < r.Y || y1 > r.Y + r.H) return {true};
  return {false, std::max(insetOf(s, 0, y0 - r.Y), insetOf(s, 3, r.Y + r.H - y1)),
          std::max(insetOf(s, 1, y0 - r.Y), insetOf(s, 2, r.Y + r.H - y1))};
}

std::pair<int64_t, int64_t> solidSpan(const shape& s, float y0, float y1) {
  return insetsOf(s, y0, y1).span(s);
}

namespace {

// On a grid of 1/256 pixel and within ±8192, the sums and differences of such values and of
// pixel centres that coverage() and insetsOf() work out are exact.
bool gridded(float v) { return std::fabs(v) <= 8192 && v * 256 == std::floor(v * 256); }

bool tableable(const shape& s) {
  const Rect& r = s.r;
  if (!gridded(r.X) || !gridded(r.Y) || !gridded(r.W) || !gridded(r.H) ||
      !gridded(r.X + r.W) || !gridded(r.Y + r.H)) {
    return false;
  }
  // Insets stay within the radii: an edge plus an inset then stays below 2^14, where a float's
  // step is at most 2^-10.
  for (float rad : s.radii) {
    if (!(rad >= 0 && rad <= 4096)) return false;
  }
  return true;
}

// The column of an edge e of a shape whose first pixel is 0 (the shape's edge on the grid
// plus or minus an inset), rounded up or down, when that is the same wherever the shape is
// moved on the grid: where e is whole, or at least 2^-10 from a whole number, more than the
// rounding of the moved sum (half a step of 2^-10 at most) can cross.
std::optional<int64_t> movedColumn(double e, bool up) {
  double n = up ? std::ceil(e) : std::floor(e);
  double gap = std::min(e - std::floor(e), std::ceil(e) - e);
  if (gap != 0 && gap < 1.0 / 1024) return std::nullopt;
  return int64_t(n);
}

// The span of a row's insets as a column pair past the first pixel, if the same for moves;
// none, wherever it is moved, for a row the shape does not wholly reach.
std::optional<std::pair<int64_t, int64_t>> movedSpan(const shape& s, const spanInsets& in) {
  if (in.out) return std::pair<int64_t, int64_t>{0, 0};
  auto l = movedColumn(double(s.r.X) + double(in.l), true);
  auto r = movedColumn(double(s.r.X + s.r.W) - double(in.rt), false);
  if (!l || !r) return std::nullopt;
  return std::pair{*l, *r};
}

// Beyond this many coverages a table costs more to make than the fills it serves save.
constexpr int64_t mostEntries = int64_t(1) << 16;

size_t bytesOf(const cornerTable* t) {
  if (!t) return 0;
  return sizeof(cornerTable) + t->rows.size() * sizeof(cornerTable::row) +
         (t->outer.size() + t->inner.size()) * sizeof(float);
}

#if defined(VEXO_SPAN_AVX2)
#define VEXO_AVX2 __attribute__((target("avx2"))) inline
VEXO_AVX2 __m256 pick8(__m256 when, __m256 yes, __m256 no) {
  return _mm256_blendv_ps(no, yes, when);
}
VEXO_AVX2 __m256 lt8(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
VEXO_AVX2 __m256 gt8(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
// std::min(a, b) is b < a ? b : a, std::max(a, b) is a < b ? b : a, and clamp01() as it reads.
VEXO_AVX2 __m256 least8(__m256 a, __m256 b) { return pick8(lt8(b, a), b, a); }
VEXO_AVX2 __m256 most8(__m256 a, __m256 b) { return pick8(lt8(a, b), b, a); }
VEXO_AVX2 __m256 clamp8(__m256 v) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
  return pick8(lt8(v, zero), zero, pick8(gt8(v, one), one, v));
}
#undef VEXO_AVX2

// coverage() of a shape with round corners (not continuous) at the centres of eight pixels of
// a row, cx to cx + 7, to the bit: its operations in its order, min, max and clamp01()
// chosen by the same comparisons.
__attribute__((target("avx2"))) void coverage8(const shape& s, float cx, float cy,
                                                float* out) {
  const Rect& r = s.r;
  const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f);
  const __m256 px = _mm256_add_ps(_mm256_set1_ps(cx), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256 dx = _mm256_sub_ps(px, _mm256_set1_ps(r.X + r.W / 2));
  const float dy = cy - (r.Y + r.H / 2);
  const __m256 rad = pick8(lt8(dx, zero), _mm256_set1_ps(dy < 0 ? s.radii[0] : s.radii[3]),
                           _mm256_set1_ps(dy < 0 ? s.radii[1] : s.radii[2]));
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 qx =
      _mm256_add_ps(_mm256_sub_ps(_mm256_and_ps(dx, absMask), _mm256_set1_ps(r.W / 2)), rad);
  const __m256 qy = _mm256_add_ps(_mm256_set1_ps(std::fabs(dy) - r.H / 2), rad);
  const __m256 round = _mm256_sub_ps(
      _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(qx, qx), _mm256_mul_ps(qy, qy))), rad);
  const __m256 corner = _mm256_and_ps(gt8(qx, zero), gt8(qy, zero));
  const __m256 d = pick8(corner, round, _mm256_sub_ps(most8(qx, qy), rad));
  const __m256 curved = clamp8(_mm256_sub_ps(half, d));
  // Corners without a radius: the area of the pixel within the rectangle.
  const float rows = clamp01(std::min(r.Y + r.H, cy + 0.5f) - std::max(r.Y, cy - 0.5f));
  const __m256 cols =
      clamp8(_mm256_sub_ps(least8(_mm256_set1_ps(r.X + r.W), _mm256_add_ps(px, half)),
                           most8(_mm256_set1_ps(r.X), _mm256_sub_ps(px, half))));
  const __m256 area = _mm256_mul_ps(cols, _mm256_set1_ps(rows));
  _mm256_storeu_ps(out, pick8(_mm256_cmp_ps(rad, zero, _CMP_LE_OQ), area, curved));
}
#endif

}  // namespace

void coverageRun(const shape& s, int64_t from, int64_t to, float cy, float* out, bool spare) {
  int64_t x = from;
#if defined(VEXO_SPAN_AVX2)
  if (!s.continuous && wideKernels()) {
    for (; x + 8 <= to || (spare && x < to); x += 8) {
      coverage8(s, float(x) + 0.5f, cy, out + (x - from));
    }
  }
#endif
  for (; x < to; ++x) out[x - from] = coverage(s, float(x) + 0.5f, cy);
}

namespace {

// The table of shapes moved so that the outer one's first pixel is (0, 0).
std::unique_ptr<const cornerTable> makeTable(const shape& o, const shape* in) {
  auto t = std::make_unique<cornerTable>();
  t->w = iceil(o.r.X + o.r.W);
  t->h = iceil(o.r.Y + o.r.H);
  straightRows so = straightOf(o), si = in ? straightOf(*in) : so;
  int64_t first = std::max(so.first, si.first), end = std::min(so.end, si.end);
  if (first < end) {
    t->top = std::clamp<int64_t>(first, 0, t->h);
    t->bottom = std::clamp<int64_t>(end, t->top, t->h);
  } else {
    t->top = t->bottom = t->h;
  }
  t->rows.reserve(size_t(t->top + (t->h - t->bottom)));
  int64_t total = 0;
  auto addRow = [&](int64_t ry) {
    cornerTable::row r;
    float y0 = float(ry), y1 = float(ry + 1);
    r.outer = insetsOf(o, y0, y1);
    if (in) {
      r.inner = insetsOf(*in, y0, y1);
      r.innerOutside = rowOutside(*in, float(ry) + 0.5f);
    }
    auto os = movedSpan(o, r.outer), is = in ? movedSpan(*in, r.inner) : os;
    r.exact = os && is;
    if (r.exact) {
      r.outerSpan = *os;
      r.innerSpan = *is;
    }
    // The columns fill() leaves to coverage(): those outside the span it writes whole, and
    // one more each side, as a moved shape's spans may round a column the other way.
    auto [a, b] = in ? r.inner.span(*in) : r.outer.span(o);
    if (a >= b) {
      r.nl = t->w;
    } else {
      r.nl = std::clamp<int64_t>(a + 1, 0, t->w);
      r.nr = std::clamp<int64_t>(t->w - b + 1, 0, t->w - r.nl);
    }
    r.at = total;
    total += r.nl + r.nr;
    t->rows.push_back(r);
  };
  for (int64_t ry = 0; ry < t->top && total <= mostEntries; ++ry) addRow(ry);
  for (int64_t ry = t->bottom; ry < t->h && total <= mostEntries; ++ry) addRow(ry);
  if (total > mostEntries) return nullptr;
  t->outer.resize(size_t(total + cornerTable::slack));
  t->inner.resize(in ? size_t(total + cornerTable::slack) : 0);
  for (const cornerTable::row& r : t->rows) {
    int64_t ry = &r - t->rows.data();
    if (ry >= t->top) ry += t->bottom - t->top;
    float cy = float(ry) + 0.5f;
    // In order, each run's spare lanes written over by the next run's, the last row's within
    // the slack.
    float* outer = t->outer.data() + r.at;
    coverageRun(o, 0, r.nl, cy, outer, true);
    coverageRun(o, t->w - r.nr, t->w, cy, outer + r.nl, true);
    if (in) {
      coverageRun(*in, 0, r.nl, cy, t->inner.data() + r.at, true);
      coverageRun(*in, t->w - r.nr, t->w, cy, t->inner.data() + r.at + r.nl, true);
    }
    if (r.exact) {
      for (int64_t i = 0; i < r.nl + r.nr; ++i) {
        const int64_t rx = i < r.nl ? i : t->w - r.nr + (i - r.nl);
        if (rx >= r.outerSpan.first && rx < r.outerSpan.second) outer[i] = 1;
      }
    }
  }
  return t;
}

}  // namespace

size_t cornerTables::hash::operator()(const key& k) const {
  uint64_t h = 1469598103934665603ull ^ uint64_t(k.inner) ^ (uint64_t(k.continuous) << 1);
  for (uint32_t b : k.bits) {
    h ^= b;
    h *= 1099511628211ull;
  }
  // The low bits of a product see only the low bits of the words, which floats on a grid of
  // 1/256 pixel leave 0: without the high bits folded in, the slots' probes (by the low bits)
  // would all start in one place.
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return size_t(h);
}

const cornerTable* cornerTables::find(const shape& outer, const shape* inner, bool make,
                                      memo* m) {
  if (!tableable(outer) || (inner && !tableable(*inner))) return nullptr;
  // Whole numbers within the grid's bounds: the moves are exact.
  const float ox = std::floor(outer.r.X), oy = std::floor(outer.r.Y);
  shape o = outer, in;
  o.r.X -= ox;
  o.r.Y -= oy;
  key k;
  k.inner = inner != nullptr;
  k.continuous = outer.continuous;
  auto put = [&](size_t at, const shape& s) {
    const float v[8] = {s.r.X, s.r.Y, s.r.W, s.r.H, s.radii[0], s.radii[1], s.radii[2],
                        s.radii[3]};
    for (size_t j = 0; j < 8; ++j) std::memcpy(&k.bits[at + j], &v[j], 4);
  };
  put(0, o);
  if (inner) {
    in = *inner;
    in.r.X -= ox;
    in.r.Y -= oy;
    put(8, in);
  }
  // The tables of earlier frames change only between frames: no lock, which every member
  // would take for every fill.
  entry* e = nullptr;
  if (m && m->era == era_ && m->k == k) {
    // Found none while the tables were full, and none have come or gone since.
    if (!m->e) return nullptr;
    e = m->e;
  }
  if (!e) {
    if (auto it = kept_.find(k); it != kept_.end()) e = &it->second;
  }
  if (e) {
    if (e->used.load(std::memory_order_relaxed) != frame_) {
      // Members finding it at once may count it twice: a count to compare, not an exact one.
      e->used.store(frame_, std::memory_order_relaxed);
      reused_.fetch_add(1, std::memory_order_relaxed);
    }
    if (m) *m = {k, e, era_};
    return e->table.get();
  }
  // Full, the tables are not looked through again this frame: a fill worked out without its
  // table draws the same pixels.
  auto none = [&] {
    if (m) *m = {k, nullptr, era_};
    return nullptr;
  };
  if (full_.load(std::memory_order_relaxed)) return none();
  // The probe ends at a free slot: fewer than half are taken (each member checks the count
  // before it adds one).
  const size_t start = hash{}(k) & (slots - 1);
  for (size_t i = start;; i = (i + 1) & (slots - 1)) {
    const newTable* t = slots_[i].load(std::memory_order_acquire);
    if (!t) break;
    if (t->k == k) return t->table.get();
  }
  if (!make) return nullptr;
  if (!dropped_.empty() && dropped_.contains(k)) {
    recurred_.fetch_add(1, std::memory_order_relaxed);
  }
  if (kept_.size() + made_.load(std::memory_order_relaxed) >= mostTables ||
      bytes_.load(std::memory_order_relaxed) >= mostBytes) {
    full_.store(true, std::memory_order_relaxed);
    return none();
  }
  // A member that makes the same table meanwhile makes equal bytes; the first one added stays.
  auto made = std::make_unique<newTable>();
  made->k = k;
  made->table = makeTable(o, inner ? &in : nullptr);
  for (size_t i = start;; i = (i + 1) & (slots - 1)) {
    newTable* there = nullptr;
    if (slots_[i].compare_exchange_strong(there, made.get(), std::memory_order_acq_rel)) {
      made->slot = i;
      made_.fetch_add(1, std::memory_order_relaxed);
      bytes_.fetch_add(bytesOf(made->table.get()), std::memory_order_relaxed);
      newTable* t = made.release();
      t->next = newest_.load(std::memory_order_relaxed);
      while (!newest_.compare_exchange_weak(t->next, t, std::memory_order_release,
                                            std::memory_order_relaxed)) {
      }
      return t->table.get();
    }
    if (there->k == k) return there->table.get();
  }
}

cornerTables::cornerTables() : slots_(std::make_unique<std::atomic<newTable*>[]>(slots)) {}

cornerTables::~cornerTables() {
  for (newTable* t = newest_.load(); t;) delete std::exchange(t, t->next);
}

void cornerTables::trim() {
  newTable* t = newest_.exchange(nullptr);
  if (t) ++era_;
  size_t bytes = bytes_.load(std::memory_order_relaxed);
  const bool full = full_.exchange(false, std::memory_order_relaxed);
  const size_t made = made_.exchange(0, std::memory_order_relaxed);
  const size_t known = reused_.exchange(0, std::memory_order_relaxed) +
                       recurred_.exchange(0, std::memory_order_relaxed);
  // Kept, a zoom's tables would take the room the next frame's need, and serve no frame.
  const size_t madeBytes = bytes - std::min(bytes, keptBytes_);
  const bool zooming = made > 4 * known && (full || bytes + madeBytes > mostBytes);
  dropped_.clear();
  while (t) {
    std::unique_ptr<newTable> n(std::exchange(t, t->next));
    slots_[n->slot].store(nullptr, std::memory_order_relaxed);
    if (zooming) {
      bytes -= bytesOf(n->table.get());
      dropped_.insert(n->k);
      continue;
    }
    entry& e = kept_[n->k];
    e.table = std::move(n->table);
    e.used.store(frame_, std::memory_order_relaxed);
  }
  // Past the bound no table is made, so the bytes pass it by at most a table a member that
  // found room at once: those in use stay.
  if (full || bytes > mostBytes) {
    const size_t dropped = std::erase_if(kept_, [&](const auto& e) {
      if (e.second.used.load(std::memory_order_relaxed) == frame_) return false;
      bytes -= bytesOf(e.second.table.get());
      return true;
    });
    if (dropped > 0) ++era_;
  }
  bytes_.store(bytes, std::memory_order_relaxed);
  keptBytes_ = bytes;
  ++frame_;
}

float transformedCoverage(const shape& s, const Affine& t, const Affine& inv, float x, float y) {
  if (!inv.Set) return coverage(s, x, y);
  auto [lx, ly] = inv.Point(x, y);
  if (t.Perspective() && t.G * lx + t.H * ly + 1 <= 0) return 0;
  float d = shapeDist(s, lx, ly);
  auto f1 = inv.VectorAt(x, y, 0.5f, 0.5f);
  auto f2 = inv.VectorAt(x, y, 0.5f, -0.5f);
  float m = std::max(std::fabs(f1.first) + std::fabs(f1.second),
                     std::fabs(f2.first) + std::fabs(f2.second));
  // Under an affine map every sample lies within m of the pixel's centre in local units, and a
  // plain rounded rectangle's distance is exact, so beyond m all of them agree; continuous
  // corners' distance is an estimate, and perspective bends the pixel, so those keep twice that.
  const float reach = s.continuous || t.Perspective() ? 2 * m : m;
  if (d < -reach) return 1;
  if (d > reach) return 0;
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      auto [sx, sy] = inv.Point(x - 0.5f + (j + 0.5f) * 0.25f, y - 0.5f + (i + 0.5f) * 0.25f);
      if (shapeDist(s, sx, sy) <= 0) ++count;
    }
  }
  return count * 0.0625f;
}

bool Contains(const Rect& r, const std::array<float, 4>& radii, bool continuous, float x,
              float y) {
  if (!(r.X <= x && x < r.X + r.W && r.Y <= y && y < r.Y + r.H)) return false;
  shape s = newShape(r, scene::Corners(r, radii, continuous));
  return shapeDist(s, x, y) <= 0;
}


// Span kernels ------------------------------------------------------------------------------
//
// A translucent span's bytes are min(255, div255(byte·f) + source). In sixteen-bit lanes
// u = byte·f + 128 stays below 2^16, where (u·257) >> 16 is div255 exactly, and a saturating
// byte add is the min: the vector forms give the scalar form's bytes.

namespace {

#if defined(__SSE2__)
// Four pixels; f16 holds f in every lane, src the source pixel four times.
inline __m128i scaleAdd(__m128i d, __m128i f16, __m128i src) {
  const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128),
                k257 = _mm_set1_epi16(257);
  __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), f16);
  __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), f16);
  lo = _mm_mulhi_epu16(_mm_add_epi16(lo, k128), k257);
  hi = _mm_mulhi_epu16(_mm_add_epi16(hi, k128), k257);
  return _mm_adds_epu8(_mm_packus_epi16(lo, hi), src);
}

// n ≥ 4; stores on 16-byte boundaries between an unaligned first and last.
void fillNarrow(uint8_t* p, int64_t n, uint32_t v) {
  const __m128i w = _mm_set1_epi32(int32_t(v));
  uint8_t* const end = p + n * 4;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), w);
  uint8_t* q = p + 16;
  // Only a pixel-aligned start keeps the pattern's phase at an aligned address.
  if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) {
    q = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 16) & ~uintptr_t(15));
    for (; end - q >= 16; q += 16) _mm_store_si128(reinterpret_cast<__m128i*>(q), w);
  } else {
    for (; end - q >= 16; q += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(q), w);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), w);
}
#endif

#if defined(VEXO_SPAN_AVX2)
// fillNarrow in 32-byte stores, which then stay within a cache line each; n ≥ 8.
__attribute__((target("avx2"))) void fillWide(uint8_t* p, int64_t n, uint32_t v) {
  const __m256i w = _mm256_set1_epi32(int32_t(v));
  uint8_t* const end = p + n * 4;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), w);
  uint8_t* q = p + 32;
  if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) {
    q = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 32) & ~uintptr_t(31));
    for (; end - q >= 64; q += 64) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(q), w);
      _mm256_store_si256(reinterpret_cast<__m256i*>(q + 32), w);
    }
    if (end - q >= 32) _mm256_store_si256(reinterpret_cast<__m256i*>(q), w);
  } else {
    for (; end - q >= 32; q += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), w);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 32), w);
}

// The translucent span's first n8 pixels, n8 a multiple of 8.
__attribute__((target("avx2"))) void scaleAddWide(uint8_t* p, int64_t n8, uint32_t f,
                                                  uint32_t src) {
  const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128),
                k257 = _mm256_set1_epi16(257), f16 = _mm256_set1_epi16(int16_t(f)),
                s = _mm256_set1_epi32(int32_t(src));
  for (int64_t i = 0; i < n8; i += 8, p += 32) {
    __m256i* q = reinterpret_cast<__m256i*>(p);
    const __m256i d = _mm256_loadu_si256(q);
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), f16);
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), f16);
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, k128), k257);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, k128), k257);
    _mm256_storeu_si256(q, _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), s));
  }
}
#endif

}  // namespace

namespace {

// What cornerWide() draws as blendWide() does: an alpha within [0, 1] and finite channels,
// which are 0 where the alpha is.
bool plainColour(const RGBAf& c) {
  if (c[3] == 0) return c[0] == 0 && c[1] == 0 && c[2] == 0;
  return c[3] > 0 && c[3] <= 1 && std::isfinite(c[0]) && std::isfinite(c[1]) &&
         std::isfinite(c[2]);
}

void cornerNarrow(const cornerRun& r, const cornerPaint& c) {
  for (int64_t i = 0; i < r.n; ++i) {
    uint8_t* p = r.p + i * 4;
    const float d = c.outer[r.at + i];
    if (d == 0) continue;
    const float bcov = c.inner ? d - c.inner[r.at + i] : 0;
    // Where the border covers whole; so are the columns of the outer span the inner shape
    // misses, as there d is 1 and the inner coverage 0.
    if (c.borderRuns && bcov == 1) {
      std::memcpy(p, c.borderPx, 4);
      continue;
    }
    if (c.fill) blendWide(p, d, c.paint ? c.paint->at(float(r.x + i) + 0.5f, c.cy) : c.color);
    if (bcov > 0) blendWide(p, bcov, c.border);
  }
}

#if defined(VEXO_SPAN_AVX2)
// Eight pixels' channels, each byte in a 32-bit lane.
struct channels8 {
  __m256i b, g, r, a;
};

// o/255 for whole o in [0, 255], to the bit: s = o·65793·2^-24 is exact, and o/255 is
// s·2^24/(2^24 − 1), more than half an ulp of s above s and at most one, so the float after
// s for o > 0.
__attribute__((target("avx2"))) inline __m256 div255ps(__m256i o) {
  const __m256 s = _mm256_mul_ps(_mm256_cvtepi32_ps(o), _mm256_set1_ps(65793.0f / 16777216.0f));
  return _mm256_castsi256_ps(
      _mm256_sub_epi32(_mm256_castps_si256(s), _mm256_cmpgt_epi32(o, _mm256_setzero_si256())));
}

// One channel of blend8(): src over old with k = 1 − e, rounded to its byte as blendWide()
// rounds it.
__attribute__((target("avx2"))) inline __m256i blendChannel8(__m256i old, __m256 src, __m256 k) {
  const __m256 k255 = _mm256_set1_ps(255.0f);
  __m256 x = _mm256_add_ps(_mm256_mul_ps(div255ps(old), k), src);
  x = _mm256_add_ps(_mm256_mul_ps(x, k255), _mm256_set1_ps(0.5f));
  return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), k255));
}

// blendWide() in eight lanes, for coverages within [0, 1] and a plain colour: no lane needs
// its tests. Where e is 0, k is 1 and old/255 + 0 rounds back to old, which blendWide() leaves;
// where e is 1, k is 0 and the sum is the source, which blendWide() takes.
__attribute__((target("avx2"))) inline void blend8(channels8& p, __m256 cov, const RGBAf& col) {
  const __m256 e = _mm256_mul_ps(_mm256_set1_ps(col[3]), cov);
  const __m256 k = _mm256_sub_ps(_mm256_set1_ps(1), e);
  p.b = blendChannel8(p.b, _mm256_mul_ps(_mm256_set1_ps(col[2]), cov), k);
  p.g = blendChannel8(p.g, _mm256_mul_ps(_mm256_set1_ps(col[1]), cov), k);
  p.r = blendChannel8(p.r, _mm256_mul_ps(_mm256_set1_ps(col[0]), cov), k);
  p.a = blendChannel8(p.a, e, k);
}

// What the runs' eight lanes of pixels v become at fill coverages d, less inner for the
// border.
__attribute__((target("avx2"))) inline __m256i cornerLanes(__m256i v, __m256 d, __m256 inner,
                                                           const cornerPaint& c) {
  const __m256i byte = _mm256_set1_epi32(255);
  const __m256 zero = _mm256_setzero_ps();
  channels8 ch{_mm256_and_si256(v, byte), _mm256_and_si256(_mm256_srli_epi32(v, 8), byte),
               _mm256_and_si256(_mm256_srli_epi32(v, 16), byte), _mm256_srli_epi32(v, 24)};
  bool drawn = false;
  if (c.fill && _mm256_movemask_ps(_mm256_cmp_ps(d, zero, _CMP_GT_OQ)) != 0) {
    blend8(ch, d, c.color);
    drawn = true;
  }
  __m256i solid = _mm256_setzero_si256();
  if (c.inner) {
    const __m256 bcov = _mm256_sub_ps(d, inner);
    if (c.borderRuns) {
      solid = _mm256_castps_si256(_mm256_cmp_ps(bcov, _mm256_set1_ps(1), _CMP_EQ_OQ));
    }
    // Below 0 blendWide() leaves the pixel, as at 0.
    const __m256 b = _mm256_max_ps(bcov, zero);
    if (_mm256_movemask_ps(_mm256_cmp_ps(b, zero, _CMP_GT_OQ)) != 0) {
      blend8(ch, b, c.border);
      drawn = true;
    }
  }
  __m256i out = v;
  if (drawn) {
    // packus keeps each 128-bit half's four pixels: B, G, R and A of them, to pixel order.
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    out = _mm256_shuffle_epi8(
        _mm256_packus_epi16(_mm256_packus_epi32(ch.b, ch.g), _mm256_packus_epi32(ch.r, ch.a)),
        order);
  }
  int32_t px;
  std::memcpy(&px, c.borderPx, 4);
  return _mm256_blendv_epi8(out, _mm256_set1_epi32(px), solid);
}

// Four or eight pixels of a run from p, the lanes of here; where all are the band's, read and
// written back whole: no other member writes there, and masked stores are slow on some
// processors.
__attribute__((target("avx2"))) inline __m128i load4(const uint8_t* p, bool whole, __m128i here) {
  return whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
               : _mm_maskload_epi32(reinterpret_cast<const int*>(p), here);
}
__attribute__((target("avx2"))) inline void store4(uint8_t* p, bool whole, __m128i here,
                                                   __m128i v, __m128i out) {
  if (whole) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_blendv_epi8(v, out, here));
  } else {
    _mm_maskstore_epi32(reinterpret_cast<int*>(p), here, out);
  }
}
__attribute__((target("avx2"))) inline __m256i load8(const uint8_t* p, bool whole, __m256i here) {
  return whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
               : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), here);
}
__attribute__((target("avx2"))) inline void store8(uint8_t* p, bool whole, __m256i here,
                                                   __m256i v, __m256i out) {
  if (whole) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(v, out, here));
  } else {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), here, out);
  }
}

// Eight bytes from p: two pixels, or two coverages.
inline int64_t bytes8(const void* p) {
  int64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
// The first two pixels of four runs, or their coverages from cov, two lanes each.
__attribute__((target("avx2"))) inline __m256i pixels2x4(const cornerRun* q) {
  return _mm256_setr_epi64x(bytes8(q[0].p), bytes8(q[1].p), bytes8(q[2].p), bytes8(q[3].p));
}
__attribute__((target("avx2"))) inline __m256 coverages2x4(const float* cov, const cornerRun* q) {
  return _mm256_castsi256_ps(_mm256_setr_epi64x(bytes8(cov + q[0].at), bytes8(cov + q[1].at),
                                                bytes8(cov + q[2].at), bytes8(cov + q[3].at)));
}

__attribute__((target("avx2"))) void cornerWide(std::span<const cornerRun> runs,
                                                const cornerPaint& c) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i pairs = _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1);
  const __m128i quarter = _mm_setr_epi32(0, 1, 2, 3);
  // The tables' slack lets every lane read a coverage.
  const float* const inner = c.inner ? c.inner : c.outer;
  // Whether four runs from q on have two pixels or fewer, both the band's.
  auto four = [&](const cornerRun* q) {
    for (int j = 0; j < 4; ++j) {
      if (q[j].n > 2 || q[j].x + 2 > c.limit) return false;
    }
    return true;
  };
  for (size_t k = 0; k < runs.size(); ++k) {
    const cornerRun& r = runs[k];
    if (k + 3 < runs.size() && four(&r)) {
      // The middle of a corner: four runs of one or two pixels share a step, two lanes each.
      const cornerRun* q = &r;
      const __m256i v = pixels2x4(q);
      const __m256i here = _mm256_cmpgt_epi32(
          _mm256_setr_epi32(q[0].n, q[0].n, q[1].n, q[1].n, q[2].n, q[2].n, q[3].n, q[3].n),
          pairs);
      const __m256i out = _mm256_blendv_epi8(
          v, cornerLanes(v, coverages2x4(c.outer, q), coverages2x4(inner, q), c), here);
      // In order: a run's second lane may be the next one's pixel.
      const int64_t px[4] = {_mm256_extract_epi64(out, 0), _mm256_extract_epi64(out, 1),
                             _mm256_extract_epi64(out, 2), _mm256_extract_epi64(out, 3)};
      for (int j = 0; j < 4; ++j) std::memcpy(q[j].p, &px[j], 8);
      k += 3;
      continue;
    }
    if (r.n <= 4 && k + 1 < runs.size() && runs[k + 1].n <= 4) {
      // Most runs are short: two of four pixels or fewer share a step, one in each half.
      const cornerRun& r2 = runs[++k];
      const __m128i h0 = _mm_cmpgt_epi32(_mm_set1_epi32(r.n), quarter),
                    h1 = _mm_cmpgt_epi32(_mm_set1_epi32(r2.n), quarter);
      const bool w0 = r.x + 4 <= c.limit, w1 = r2.x + 4 <= c.limit;
      const __m128i v0 = load4(r.p, w0, h0), v1 = load4(r2.p, w1, h1);
      const __m256 d = _mm256_set_m128(_mm_loadu_ps(c.outer + r2.at), _mm_loadu_ps(c.outer + r.at));
      const __m256 in = _mm256_set_m128(_mm_loadu_ps(inner + r2.at), _mm_loadu_ps(inner + r.at));
      const __m256i out = cornerLanes(_mm256_set_m128i(v1, v0), d, in, c);
      // The first's last lanes may be the second's pixels: stored first.
      store4(r.p, w0, h0, v0, _mm256_castsi256_si128(out));
      store4(r2.p, w1, h1, v1, _mm256_extracti128_si256(out, 1));
      continue;
    }
    for (int64_t i = 0; i < r.n; i += 8) {
      // Runs fit 32 bits: they are within a row of the image.
      const __m256i here = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(r.n - i)), lanes);
      uint8_t* p = r.p + i * 4;
      const bool whole = r.x + i + 8 <= c.limit;
      const __m256i v = load8(p, whole, here);
      store8(p, whole, here, v,
             cornerLanes(v, _mm256_loadu_ps(c.outer + r.at + i),
                         _mm256_loadu_ps(inner + r.at + i), c));
    }
  }
}
#endif

}  // namespace

void cornerPixels(std::span<const cornerRun> runs, const cornerPaint& c) {
#if defined(VEXO_SPAN_AVX2)
  if (wideKernels() && !c.paint && (!c.fill || plainColour(c.color)) && plainColour(c.border)) {
    cornerWide(runs, c);
    return;
  }
#endif
  for (const cornerRun& r : runs) cornerNarrow(r, c);
}

void fillLong(uint8_t* p, int64_t n, uint32_t v) {
#if defined(VEXO_SPAN_AVX2)
  if (n >= 8 && wideKernels()) {
    fillWide(p, n, v);
    return;
  }
#endif
#if defined(__SSE2__)
  if (n >= 4) {
    fillNarrow(p, n, v);
    return;
  }
#endif
  for (int64_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &v, 4);
}

spanSource spanSourceOf(float c, float r, float g, float b, float a) {
  spanSource s;
  if (!(a * c > 0)) return s;
  s.none = false;
  const float e = a * c;
  const uint8_t src[4] = {to8(b * c), to8(g * c), to8(r * c), e >= 1 ? uint8_t(255) : to8(e)};
  std::memcpy(s.src, src, 4);
  return s;
}

void blendSpan(uint8_t* row, int64_t x0, int64_t x1, float c, float r, float g, float b,
               float a) {
  if (x0 < x1) blendSpan(row, x0, x1, spanSourceOf(c, r, g, b, a));
}

void blendSpan(uint8_t* row, int64_t x0, int64_t x1, const spanSource& from) {
  if (x0 >= x1 || from.none) return;
  const uint8_t* src = from.src;
  uint8_t* p = row + x0 * 4;
  int64_t n = x1 - x0;
  if (src[3] == 255) {
    fillPixels(p, n, src);
    return;
  }
  uint32_t f = 255 - src[3];
  int64_t i = 0;
#if defined(__SSE2__)
  uint32_t s4;
  std::memcpy(&s4, src, 4);
#if defined(VEXO_SPAN_AVX2)
  if (n >= 8 && wideKernels()) {
    i = n & ~int64_t(7);
    scaleAddWide(p, i, f, s4);
    p += i * 4;
  }
#endif
  const __m128i f16 = _mm_set1_epi16(int16_t(f)), s = _mm_set1_epi32(int32_t(s4));
  for (; i + 4 <= n; i += 4, p += 16) {
    __m128i* q = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(q, scaleAdd(_mm_loadu_si128(q), f16, s));
  }
#endif
  for (; i < n; ++i, p += 4) {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(std::min<uint32_t>(255, div255(p[k] * f) + src[k]));
  }
}

float erf(float x) {
  float a = std::fabs(x);
  float x2 = x * x;
  float p = 1 + 0.278393f * a + 0.230389f * x2 + 0.078108f * x2 * x2;
  p = p * p;
  float v = 1 - 1 / (p * p);
  return x < 0 ? -v : v;
}

float gaussian(float x, float sigma) {
  return std::exp(-x * x / (2 * sigma * sigma)) / (2.5066283f * sigma);
}

}  // namespace vexo::raster
