// Grid layout: a container's in-flow children on column and row tracks. Items are placed by
// explicit lines or sparsely in row-major order, tracks are sized from content, fixed sizes and
// fractions of the free space, and each item is sized and aligned in its area.
//
//   gridPlace     collecting and placing the items
//   sizeTracks    the track sizes of one axis
//   placeIn       an item's size and offset in its area along one axis
//   gridLayout, gridIntrinsic
//
// The engine's scratch lists are stacks: a grid nested in an item is laid out from inside the
// outer layout and works above the outer records, which are therefore kept by index.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vexo/base/scope.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/layout_scratch.h"
#include "vexo/ui/layout/internal.h"

namespace vexo::ui {

using namespace detail;

Track Fr(float v) { return {trackFraction, std::isfinite(v) ? std::max(v, 0.0f) : 0}; }
Track FixedTrack(float v) {
  return {trackFixed, std::isfinite(v) ? std::clamp(v, 0.0f, maxLayoutSize) : 0};
}
Track AutoTrack() { return {}; }

namespace {

Track trackAt(const std::vector<Track>& list, int i) {
  return size_t(i) < list.size() ? list[size_t(i)] : Track{};
}

// The marks of the scratch lists at entry; truncating back releases this layout's records.
struct scratchMark {
  gridScratch& g;
  size_t items, occ, cs, f;
  explicit scratchMark(gridScratch& s)
      : g(s), items(s.items.size()), occ(s.occ.size()), cs(s.cs.size()), f(s.f.size()) {}
  ~scratchMark() {
    g.items.resize(items);
    g.occ.resize(occ);
    g.cs.resize(cs);
    g.f.resize(f);
  }
};

struct placed {
  size_t first = 0;  // index of the first item
  int count = 0, cols = 0, rows = 0;
};

placed gridPlace(gridScratch& g, node* n) {
  placed p;
  p.first = g.items.size();
  int ec = int(n->more->cols.size()), er = int(n->more->rows.size());
  p.cols = std::max(ec, 1);
  auto span = [](int s, int start, int explicitN) {
    if (s < 0) return std::max(1, explicitN - std::max(start, 0));
    return s == 0 ? 1 : s;
  };
  for (node* ch = n->first; ch; ch = ch->next) {
    if (!inFlow(ch)) continue;
    const gridCell& c = ch->ls().cell;
    gridItem it;
    it.e = ch;
    it.col = c.col > 0 ? c.col - 1 : -1;
    it.row = c.row > 0 ? c.row - 1 : -1;
    it.colSpan = span(c.colSpan, it.col, ec);
    it.rowSpan = span(c.rowSpan, it.row, er);
    p.cols = std::max(p.cols, std::max(it.col, 0) + it.colSpan);
    g.items.push_back(it);
  }
  p.count = int(g.items.size() - p.first);

  // Occupancy: a dense cell table while it stays small against the item count, else the
  // placed items themselves, so that far-off lines cost no memory.
  int rowBound = er;
  for (int i = 0; i < p.count; ++i) {
    const gridItem& it = g.items[p.first + size_t(i)];
    rowBound += it.row >= 0 ? 0 : it.rowSpan;
    rowBound = std::max(rowBound, std::max(it.row, 0) + it.rowSpan);
  }
  const int width = p.cols;
  const bool dense = int64_t(width) * rowBound <= std::max<int64_t>(1 << 16, 64 * p.count);
  size_t base = g.occ.size();
  int used = 0;
  auto item = [&](int i) -> gridItem& { return g.items[p.first + size_t(i)]; };
  auto allocated = [&] { return int((g.occ.size() - base) / size_t(width)); };
  // The placed item overlapping the area, if any; in the dense table a stand-in one cell wide.
  gridItem cellHit;
  auto blocker = [&](int r, int c, int rs, int cs) -> const gridItem* {
    if (dense) {
      int have = allocated();
      for (int rr = r; rr < r + rs && rr < have; ++rr) {
        for (int cc = c; cc < c + cs; ++cc) {
          if (!g.occ[base + size_t(rr) * size_t(width) + size_t(cc)]) continue;
          cellHit.row = rr;
          cellHit.col = cc;
          return &cellHit;
        }
      }
      return nullptr;
    }
    for (int i = 0; i < p.count; ++i) {
      const gridItem& o = item(i);
      if (o.row < 0 || o.col < 0) continue;  // not placed yet
      if (o.row < r + rs && r < o.row + o.rowSpan && o.col < c + cs && c < o.col + o.colSpan) {
        return &o;
      }
    }
    return nullptr;
  };
  auto mark = [&](gridItem& it) {
    int need = it.row + it.rowSpan;
    used = std::max(used, need);
    if (!dense) return;
    if (need > allocated()) g.occ.resize(base + size_t(need) * size_t(width), 0);
    for (int rr = it.row; rr < need; ++rr) {
      for (int cc = it.col; cc < it.col + it.colSpan; ++cc) {
        g.occ[base + size_t(rr) * size_t(width) + size_t(cc)] = 1;
      }
    }
  };

  for (int i = 0; i < p.count; ++i) {
    if (item(i).row >= 0 && item(i).col >= 0) mark(item(i));
  }
  // Skipping to a blocker's far edge passes only positions that the same blocker covers.
  for (int i = 0; i < p.count; ++i) {
    gridItem& it = item(i);
    if (it.row < 0 || it.col >= 0) continue;
    int c = 0;
    while (c + it.colSpan < width) {
      const gridItem* b = blocker(it.row, c, it.rowSpan, it.colSpan);
      if (!b) break;
      c = std::min(b->col + b->colSpan, width - it.colSpan);
    }
    it.col = c;
    mark(it);
  }
  int cr = 0, cc = 0;
  for (int i = 0; i < p.count; ++i) {
    gridItem& it = item(i);
    if (it.row >= 0) continue;
    if (it.col >= 0) {
      if (it.col < cc) ++cr;
      while (const gridItem* b = blocker(cr, it.col, it.rowSpan, it.colSpan)) {
        cr = b->row + b->rowSpan;
      }
      it.row = cr;
      cc = it.col;
    } else {
      // A row scanned from its first column whose every position was blocked stays blocked
      // until the earliest of its blockers ends.
      bool whole = cc == 0;
      int nextRow = std::numeric_limits<int>::max();
      for (;;) {
        if (cc + it.colSpan > width) {
          cr = whole && nextRow != std::numeric_limits<int>::max() ? std::max(nextRow, cr + 1)
                                                                  : cr + 1;
          cc = 0;
          whole = true;
          nextRow = std::numeric_limits<int>::max();
        } else if (const gridItem* b = blocker(cr, cc, it.rowSpan, it.colSpan)) {
          nextRow = std::min(nextRow, b->row + b->rowSpan);
          cc = b->col + b->colSpan;
        } else {
          break;
        }
      }
      it.row = cr;
      it.col = cc;
      cc += it.colSpan;
    }
    mark(it);
  }
  p.rows = std::max(used, er);
  return p;
}

// Sizes the n tracks of one axis from the contributions cs[c0, c1); the bases (final sizes) go
// to f[fb, fb + n) and the growth limits to f[fb + n, fb + 2n).
void sizeTracks(gridScratch& g, const std::vector<Track>& tracks, int n, size_t c0, size_t c1,
                bool intrinsicOnly, bool stretch, float avail, float gap, size_t fb) {
  std::vector<float>& f = g.f;
  auto base = [&](int i) -> float& { return f[fb + size_t(i)]; };
  auto limit = [&](int i) -> float& { return f[fb + size_t(n + i)]; };
  for (int i = 0; i < n; ++i) {
    Track t = trackAt(tracks, i);
    base(i) = limit(i) = t.kind == trackFixed ? t.v : 0;
  }
  for (size_t k = c0; k < c1; ++k) {
    const contrib& c = g.cs[k];
    if (c.span != 1 || trackAt(tracks, c.start).kind != trackAuto) continue;
    base(c.start) = std::max(base(c.start), c.min);
    limit(c.start) = std::max(limit(c.start), c.max);
  }
  for (size_t k = c0; k < c1; ++k) {
    const contrib& c = g.cs[k];
    if (c.span <= 1) continue;
    int autos = 0;
    bool fraction = false;
    float sb = 0, sl = 0;
    for (int i = c.start; i < c.start + c.span; ++i) {
      uint8_t kind = trackAt(tracks, i).kind;
      fraction = fraction || kind == trackFraction;
      autos += kind == trackAuto;
      sb += base(i);
      sl += std::max(base(i), limit(i));
    }
    if (fraction || autos == 0) continue;
    float gaps = float(c.span - 1) * gap, m = float(autos);
    for (int i = c.start; i < c.start + c.span; ++i) {
      if (trackAt(tracks, i).kind != trackAuto) continue;
      if (sb + gaps < c.min) base(i) += (c.min - sb - gaps) / m;
      if (sl + gaps < c.max) limit(i) = std::max(limit(i), base(i)) + (c.max - sl - gaps) / m;
    }
  }
  float fr = 0;
  for (int i = 0; i < n; ++i) {
    limit(i) = std::max(limit(i), base(i));
    Track t = trackAt(tracks, i);
    if (t.kind == trackFraction) fr += t.v;
  }
  if (intrinsicOnly) return;
  if (!finite(avail)) {
    float unit = 0;
    for (size_t k = c0; k < c1; ++k) {
      const contrib& c = g.cs[k];
      float frs = 0, fixed = 0;
      for (int i = c.start; i < c.start + c.span; ++i) {
        Track t = trackAt(tracks, i);
        if (t.kind == trackFraction) frs += t.v;
        else fixed += limit(i);
      }
      if (frs > 0) unit = std::max(unit, (c.max - fixed - float(c.span - 1) * gap) / frs);
    }
    for (int i = 0; i < n; ++i) {
      Track t = trackAt(tracks, i);
      base(i) = t.kind == trackFraction ? t.v * unit : limit(i);
    }
    return;
  }
  float free = avail - float(std::max(n - 1, 0)) * gap;
  for (int i = 0; i < n; ++i) free -= base(i);
  // Every round fills at least one track to its limit, so n rounds suffice.
  for (int round = 0; free > 0.01f && round <= n; ++round) {
    int k = 0;
    for (int i = 0; i < n; ++i) k += trackAt(tracks, i).kind == trackAuto && base(i) < limit(i);
    if (k == 0) break;
    float share = free / float(k);
    for (int i = 0; i < n; ++i) {
      if (trackAt(tracks, i).kind != trackAuto || base(i) >= limit(i)) continue;
      float grow = std::min(share, limit(i) - base(i));
      base(i) += grow;
      free -= grow;
    }
  }
  float leftover = std::max(free, 0.0f);
  if (fr > 0) {
    for (int i = 0; i < n; ++i) {
      Track t = trackAt(tracks, i);
      if (t.kind == trackFraction) base(i) = t.v * leftover / std::max(fr, 1.0f);
    }
  } else if (stretch && leftover > 0) {
    int autos = 0;
    for (int i = 0; i < n; ++i) autos += trackAt(tracks, i).kind == trackAuto;
    for (int i = 0; i < n && autos > 0; ++i) {
      if (trackAt(tracks, i).kind == trackAuto) base(i) += leftover / float(autos);
    }
  }
}

// The column contributions of the placed items, into cs[at, at + count).
void columnContribs(layouter& s, gridScratch& g, const node* n, const placed& p, size_t at,
                    float availW, bool intrinsicOnly) {
  for (int i = 0; i < p.count; ++i) {
    gridItem it = g.items[p.first + size_t(i)];
    node* e = it.e;
    float mx = mg(e, 1) + mg(e, 3), mn = 0, mxc = 0;
    if (e->ls().width.u == unitPx) {
      mn = mxc = s.clampW(e, e->ls().width.v, unbounded) + mx;
    } else {
      bool measure = false;
      for (int c = it.col; c < it.col + it.colSpan; ++c) {
        uint8_t kind = trackAt(n->more->cols, c).kind;
        if (kind == trackAuto || (kind == trackFraction && !finite(availW) && !intrinsicOnly) ||
            s.e.noLayoutCache) {
          measure = true;
        }
      }
      if (measure) {
        mn = s.intrinsic(e, false) + mx;
        mxc = s.intrinsic(e, true) + mx;
      }
    }
    g.cs[at + size_t(i)] = {it.col, it.colSpan, mn, mxc};
  }
}

float sum(const std::vector<float>& f, size_t from, int n) {
  float t = 0;
  for (int i = 0; i < n; ++i) t += f[from + size_t(i)];
  return t;
}

std::pair<float, float> distribute(Align a, float avail, float used, int n) {
  if (!finite(avail) || a == AlignAuto) return {0, 0};
  float free = std::max(avail - used, 0.0f);
  switch (a) {
    case AlignCenter: return {free / 2, 0};
    case AlignEnd: return {free, 0};
    case AlignSpaceBetween: return {0, n >= 2 ? free / float(n - 1) : 0};
    case AlignSpaceAround: {
      float between = n >= 1 ? free / float(n) : 0;
      return {between / 2, between};
    }
    case AlignSpaceEvenly: return {free / float(n + 1), free / float(n + 1)};
    default: return {0, 0};
  }
}

struct axisItem {
  length len;
  float startMargin = 0, endMargin = 0;  // raw: +infinity is auto
  Align align = AlignStretch;
  bool mayStretch = true;
};

// An item's (size, offset) in an area of size S along one axis.
template <typename Fit, typename Clamp>
std::pair<float, float> placeIn(const axisItem& a, float S, Fit fit, Clamp clamp) {
  bool sAuto = isAuto(a.startMargin), eAuto = isAuto(a.endMargin);
  float ms = sAuto ? 0 : a.startMargin, me = eAuto ? 0 : a.endMargin, M = ms + me;
  float size;
  if (a.len.u == unitPx) {
    size = clamp(a.len.v);
  } else if (a.len.u == unitPercent && finite(S)) {
    size = clamp(a.len.v / 100 * S);
  } else if (a.align == AlignStretch && !sAuto && !eAuto && a.mayStretch) {
    size = clamp(S - M);
  } else {
    size = fit(S - M);
  }
  float free = S - size - M;
  float off;
  if (sAuto && eAuto) off = std::max(free, 0.0f) / 2;
  else if (sAuto) off = std::max(free, 0.0f);
  else if (eAuto) off = ms;
  else off = ms + (a.align == AlignCenter ? free / 2 : a.align == AlignEnd ? free : 0);
  return {size, off};
}

Align orStretch(Align a, Align fallback) {
  if (a != AlignAuto) return a;
  return fallback != AlignAuto ? fallback : AlignStretch;
}

// The horizontal placement inputs of an item; start and end swap in right to left.
axisItem axisFor(const node* ch, bool rtl, Align justifyItems) {
  return {ch->ls().width, ch->ls().margin[rtl ? 1 : 3], ch->ls().margin[rtl ? 3 : 1],
          orStretch(ch->ls().justifySelf, justifyItems), ch->kind != kindIcon};
}

}  // namespace

float detail::gridIntrinsic(layouter& s, node* n, bool max) {
  gridScratch& g = s.e.grid;
  scratchMark keep(g);
  placed p = gridPlace(g, n);
  size_t cs = g.cs.size();
  g.cs.resize(cs + size_t(p.count));
  size_t fb = g.f.size();
  g.f.resize(fb + size_t(2 * p.cols));
  columnContribs(s, g, n, p, cs, unbounded, !max);
  sizeTracks(g, n->more->cols, p.cols, cs, cs + size_t(p.count), !max, false, unbounded,
             n->ls().gapX, fb);
  return sum(g.f, fb, p.cols) + float(std::max(p.cols - 1, 0)) * n->ls().gapX;
}

std::pair<float, float> detail::gridLayout(layouter& s, node* n, bool place, float availW,
                                           float availH) {
  gridScratch& g = s.e.grid;
  scratchMark keep(g);
  placed p = gridPlace(g, n);
  const int ni = p.count, nc = p.cols, nr = p.rows;
  const float gapX = n->ls().gapX, gapY = n->ls().gapY;
  const bool rtl = n->dir & dirRTL;

  // Scratch layout: column contributions, then row contributions; in f the column bases and
  // limits, the row bases and limits, the item widths and x offsets, the row baselines and
  // the column and row starts.
  size_t csCol = g.cs.size(), csRow = csCol + size_t(ni);
  g.cs.resize(csRow + size_t(ni));
  size_t fCol = g.f.size(), fRow = fCol + size_t(2 * nc), fW = fRow + size_t(2 * nr),
         fX = fW + size_t(ni), fBase = fX + size_t(ni), fColAt = fBase + size_t(nr),
         fRowAt = fColAt + size_t(nc);
  g.f.resize(fRowAt + size_t(nr), 0);

  columnContribs(s, g, n, p, csCol, availW, false);
  sizeTracks(g, n->more->cols, nc, csCol, csRow, false, n->ls().justify == AlignAuto, availW, gapX,
             fCol);

  auto area = [&](size_t tracks, int start, int span, float gap) {
    return sum(g.f, tracks + size_t(start), span) + float(span - 1) * gap;
  };
  Align rowAlign = n->ls().align == AlignAuto ? AlignStretch : n->ls().align;
  for (int i = 0; i < ni; ++i) {
    gridItem it = g.items[p.first + size_t(i)];
    node* ch = it.e;
    float W = area(fCol, it.col, it.colSpan, gapX);
    auto [w, x] = placeIn(
        axisFor(ch, rtl, n->ls().justifyItems), W,
        [&](float avail) { return s.fitWidth(ch, avail, W); },
        [&](float v) { return s.clampW(ch, v, W); });
    g.f[fW + size_t(i)] = w;
    g.f[fX + size_t(i)] = x;
    float h0 = s.heightAt(ch, w, unbounded);
    Align self = ch->ls().self != AlignAuto ? ch->ls().self : rowAlign;
    bool byBase = it.rowSpan == 1 && self == AlignBaseline && !isAuto(ch->ls().margin[0]) &&
                  !isAuto(ch->ls().margin[2]);
    if (byBase) {
      s.layoutBox(ch, w, h0);
      auto [has, b] = s.boxBaseline(ch);
      gridItem& live = g.items[p.first + size_t(i)];
      live.laidOut = true;
      live.baseline = (has ? b : h0) + mg(ch, 0);
      float& rb = g.f[fBase + size_t(it.row)];
      rb = std::max(rb, live.baseline);
    }
    float my = mg(ch, 0) + mg(ch, 2);
    g.cs[csRow + size_t(i)] = {it.row, it.rowSpan, h0 + my, h0 + my};
  }
  for (int i = 0; i < ni; ++i) {
    const gridItem& it = g.items[p.first + size_t(i)];
    if (!it.laidOut) continue;
    contrib& c = g.cs[csRow + size_t(i)];
    c.min += g.f[fBase + size_t(it.row)] - it.baseline;
    c.max = c.min;
  }
  sizeTracks(g, n->more->rows, nr, csRow, csRow + size_t(ni), false, n->ls().alignContent == AlignAuto,
             availH, gapY, fRow);

  float usedW = sum(g.f, fCol, nc) + float(std::max(nc - 1, 0)) * gapX;
  float usedH = sum(g.f, fRow, nr) + float(std::max(nr - 1, 0)) * gapY;
  if (!place) return {usedW, usedH};

  auto [colStart, colBetween] = distribute(n->ls().justify, availW, usedW, nc);
  auto [rowStart, rowBetween] = distribute(n->ls().alignContent, availH, usedH, nr);
  auto starts = [&](size_t at, size_t sizes, int count, float start, float gap, float between) {
    for (int i = 0; i < count; ++i) {
      g.f[at + size_t(i)] =
          i == 0 ? start : g.f[at + size_t(i - 1)] + g.f[sizes + size_t(i - 1)] + gap + between;
    }
  };
  starts(fColAt, fCol, nc, colStart, gapX, colBetween);
  starts(fRowAt, fRow, nr, rowStart, gapY, rowBetween);

  const auto &pad = n->ls().pad, &bd = n->ls().border;
  float mirror = finite(availW) ? availW : usedW;
  for (int i = 0; i < ni; ++i) {
    gridItem it = g.items[p.first + size_t(i)];
    node* ch = it.e;
    float w = g.f[fW + size_t(i)];
    float W = area(fCol, it.col, it.colSpan, gapX);
    // Distributed space between spanned columns belongs to the area, as it does for rows.
    if (it.colSpan > 1 && colBetween != 0) {
      W += float(it.colSpan - 1) * colBetween;
      auto [w2, x2] = placeIn(
          axisFor(ch, rtl, n->ls().justifyItems), W,
          [&](float avail) { return s.fitWidth(ch, avail, W); },
          [&](float v) { return s.clampW(ch, v, W); });
      w = w2;
      g.f[fX + size_t(i)] = x2;
    }
    float H =
        sum(g.f, fRow + size_t(it.row), it.rowSpan) + float(it.rowSpan - 1) * (gapY + rowBetween);
    axisItem ay{ch->ls().height, ch->ls().margin[0], ch->ls().margin[2],
                orStretch(ch->ls().self, n->ls().align), ch->kind != kindIcon && !(ch->ls().aspect > 0)};
    auto [h, y] = placeIn(
        ay, H,
        [&](float avail) {
          if (ch->ls().aspect > 0) return s.clampH(ch, w / ch->ls().aspect, H);
          (void)avail;
          return s.heightAt(ch, w, H);
        },
        [&](float v) { return s.clampH(ch, v, H); });
    if (it.laidOut) y = g.f[fBase + size_t(it.row)] - it.baseline + mg(ch, 0);
    float x = g.f[fColAt + size_t(it.col)] + g.f[fX + size_t(i)];
    if (rtl) x = mirror - x - w;
    float px = x + bd[3] + pad[3], py = g.f[fRowAt + size_t(it.row)] + y + bd[0] + pad[0];
    if (!(it.laidOut && ch->h == h && ch->w == w)) s.layoutBox(ch, w, h);
    auto [dx, dy] = s.relative(ch, W, H);
    ch->x = px + dx;
    ch->y = py + dy;
  }
  return {usedW, usedH};
}

}  // namespace vexo::ui
