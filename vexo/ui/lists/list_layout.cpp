// List layout: measures the rows built in this pass, keeps the list anchored to a row rather
// than to a pixel offset, applies the pending scroll request, follows the end (gliding when
// asked), pins the header of the section at the top, places the rows and writes the scroll
// offset and content size back.
//
// Sections: helpers; the follow glide; headers; layoutList; the natural height.
#include <algorithm>
#include <cmath>

#include "vexo/ui/layout/internal.h"
#include "vexo/ui/lists/internal.h"

namespace vexo::ui::detail {

// ---- Helpers ------------------------------------------------------------------------------

void askFrame(engine& e) {
  if (e.inFrame) {
    e.animating = true;
  } else {
    e.requestFrame();
  }
}

namespace {

// The band: rows first..end laid out one below the other, T0 the top of first and T1 the top
// of end. Rows that were not built in this pass stop it. A built row's height is the one its
// measure stored, read from the row rather than from the table.
struct band {
  listFrame& f;
  listHeights& hs;
  double C;
  int n;
  int first = 0, end = 0;
  double T0 = 0, T1 = 0;
  bool missing = false;  // a row the view needed was not built

  listRow* row(int i) {
    auto it = f.at.find(i);
    return it != f.at.end() ? &f.rows[it->second] : nullptr;
  }
  bool built(int i) const { return f.at.contains(i); }
  double h(const listRow& r) { return r.h >= 0 ? r.h : hs.height(r.i); }
  double h(int i) {
    const listRow* r = row(i);
    return r ? h(*r) : hs.height(i);
  }
  void move(double d) {
    T0 += d;
    T1 += d;
  }
  void fill(double E, double V) {
    if (end < n - 1) {
      for (double he = h(end); end < n - 1 && T1 + he + C < V;) {
        const listRow* next = row(end + 1);
        if (next == nullptr) {
          missing = true;
          break;
        }
        T1 += he + C;
        ++end;
        he = h(*next);
      }
    }
    while (first > 0 && T0 > E) {
      const listRow* above = row(first - 1);
      if (above == nullptr) {
        missing = true;
        break;
      }
      --first;
      T0 -= h(*above) + C;
    }
  }
};

// ---- The follow glide ---------------------------------------------------------------------

double glideToEnd(listFrame& f, band& b, node* n, double F, double K, double E, double V,
                  float W, bool requested) {
  ListState& s = *f.s;
  listCore& k = s.core();
  engine& rt = *n->c->rt;
  Time now = rt.c.now;
  bool use = s.FollowAnimation != nullptr && k.following && !requested && b.end == b.n - 1 &&
             !rt.preferences().ReduceMotion && rt.instantFrame != rt.frame;
  if (!use) {
    k.followLag = channel::resting(0, now);
    k.follow = {};
    k.followFrame = 0;
    return 0;
  }
  if (k.followFrame != rt.frame) {
    if (k.followLag.at == Time{}) k.followLag.at = now;
    k.followLag.advance(now);
    k.followWas = k.follow;
    k.followBase = k.followLag;
    k.followFrame = rt.frame;
  } else {
    k.followLag = k.followBase;  // every layout of a frame starts from the same values
  }
  int n0 = b.n;
  listHeights& hs = b.hs;
  Align justify = n->ls().justify;
  auto freeSpace = [&](double space, bool fits) {
    if (fits && justify != AlignEnd) return justify == AlignCenter ? space / 2 : 0.0;
    return space;
  };
  const followMark& was = k.followWas;
  bool hugs = std::abs(F - K) < 0.5;
  if (was.seen && was.width == W) {
    int row = was.key ? findKey(s, *was.key, was.row, n0) : (was.row < n0 ? was.row : -1);
    if (row < 0) {
      k.followLag = channel::resting(0, now);
    } else {
      double g = hs.top(n0, b.C) - hs.top(row, b.C) - was.below;
      if (std::abs(g) < 0.5) g = 0;
      double Pm = was.height, dF = F - Pm;
      bool withContent =
          (dF > 0.5 && dF <= K - Pm + 0.5) || (dF >= K - Pm - 0.5 && dF < -0.5);
      double P = was.hugs && withContent ? Pm : F;
      double h = freeSpace(P - (K - g), P >= K - g);
      double fr = freeSpace(F - K, F >= K);
      if (std::abs(h - fr) > 0.5) {
        k.followLag.value = std::clamp(k.followLag.value + h - fr, -F, F);
        k.followLag.headFor(0, *s.FollowAnimation, now);
      }
      hugs = hugs || (was.hugs && (g != 0 || withContent));
    }
  }
  k.follow = {true, n0 - 1, s.Key ? std::optional(s.Key(n0 - 1)) : std::nullopt,
              hs.top(n0, b.C) - hs.top(n0 - 1, b.C), K, F, W, hugs};
  if (k.followLag.active()) askFrame(rt);
  double v = k.followLag.value;
  if (std::abs(v) > 0.01) {
    b.move(v);
    b.fill(E, V);
  }
  return v;
}

}  // namespace

// ---- Headers ------------------------------------------------------------------------------

int headerAbove(listFrame& f, int a) {
  ListState& s = *f.s;
  listCore& k = s.core();
  listHeader& c = k.header;
  int n = f.n;
  if (!s.Header || n == 0) return -1;
  a = std::clamp(a, 0, n - 1);
  bool valid = c.ok && (c.row == -1 || (c.row < n && s.Header(c.row)));
  if (valid && c.from <= a && int64_t(a) <= int64_t(c.from) + 100000) {
    for (int i = a; i > c.from; --i) {
      if (s.Header(i)) {
        c = {i, a, i, true};
        return i;
      }
    }
    c.from = a;
    return c.row;
  }
  if (valid && c.stop <= a && a < c.from && (c.row >= 0 || c.stop == 0)) return c.row;
  int lowest = std::max(0, a - 100000);
  for (int i = a; i >= lowest; --i) {
    if (s.Header(i)) {
      c = {i, a, i, true};
      return i;
    }
  }
  c = {-1, a, lowest, true};
  return -1;
}

namespace {

// The header to pin at the top edge: its position in rows, or -1.
int pinHeader(listFrame& f, listHeights& hs, int Q, int end, double E) {
  int H = headerAbove(f, Q);
  auto at = f.at.find(H);
  if (H < 0 || at == f.at.end()) return -1;
  listRow& hr = f.rows[at->second];
  double p = std::max(hr.y, E);
  for (int i = std::max(Q, H) + 1; i <= end; ++i) {
    if (!f.isHeader(i)) continue;
    if (auto it = f.at.find(i); it != f.at.end()) p = std::min(p, f.rows[it->second].y - hs.height(H));
    break;
  }
  if (p == hr.y) return -1;
  hr.y = p;
  return int(at->second);
}

// The record of the layout, for the next pass.
void remember(listFrame& f, int first, int last, bool atEnd, double O) {
  ListState& s = *f.s;
  listCore& k = s.core();
  int n = f.n;
  if (k.read && (first != k.first || last != k.last || atEnd != k.atEnd)) {
    askFrame(*f.e->c->rt);
  }
  k.laidOut = true;
  k.wroteY = O;
  k.wroteView = float(O);
  k.req = {};
  k.read = false;
  k.first = first;
  k.last = last;
  k.atEnd = atEnd;
  k.following = atEnd && s.FollowEnd;
  k.anchor = std::max(first, 0);
  k.anchorKey.reset();
  if (n > 0 && s.Key && !s.KeepOffset) k.anchorKey = s.Key(k.anchor);
  if (n == 0) k.inset = 0;
  k.selKey.reset();
  k.pivotKey.reset();
  if (s.Selected != nullptr || s.Selection != nullptr) {
    int c = f.cursor();
    k.selRow = c;
    if (s.Key && c >= 0 && c < n) k.selKey = s.Key(c);
    k.pivotRow = k.pivot;
    if (s.Key && s.Selection && k.pivot >= 0 && k.pivot < n) k.pivotKey = s.Key(k.pivot);
  }
  k.rows.clear();
  for (const listRow& r : f.rows) {
    if (r.e->st) k.rows.emplace(r.e->id, r.i, r.key);
  }
}

}  // namespace

// ---- layoutList ---------------------------------------------------------------------------

void layoutList(layouter& l, node* n, float w, float h) {
  n->w = w;
  n->h = h;
  listFrame& f = *n->list;
  ListState& s = *f.s;
  listCore& k = s.core();
  listHeights& hs = k.heights;
  engine& rt = l.e;
  float W = std::max(0.0f, w - padX(n));
  if (n->behave->rowMinW > 0) W = std::max(W, n->behave->rowMinW);
  if (f.grid) {
    int cols = std::max(1, int(std::floor((W + f.gridGap) / (f.gridMinW + f.gridGap))));
    if (cols != f.gridCols) askFrame(rt);
  }
  if (W != k.width) {
    hs.clear();
    k.width = W;
  }
  const layoutStyle& ls = n->ls();
  double C = std::max(0.0f, ls.gapY), D = contentY(n), E = ls.border[0],
         G = ls.border[2] + ls.pad[2], F = h, V = F - ls.border[2];
  k.gap = C;
  k.padTop = D;
  k.border = E;
  if (n->st) n->st->shownList = &s;
  int N = f.n;
  if (N == 0) {
    auto [cw, ch] = l.boxLayout(n, true, W, unbounded);
    (void)cw;
    n->contentW = double(W) + padX(n);
    n->contentH = double(padY(n)) + std::max(double(ch), F - padY(n));
    l.layoutAbsolute(n);
    if (n->st) n->st->scrollY = 0;
    remember(f, 0, -1, true, 0);
    return;
  }

  // Measure. A row kept whole has no shape to look for: its height is its record's measure.
  f.at.clear();
  for (size_t i = 0; i < f.rows.size(); ++i) {
    listRow& r = f.rows[i];
    f.at.put(r.i, i);
    float hr;
    if (r.e->lay & 0x2) {
      r.shape = nullptr;
      hr = l.heightAt(r.e, W, unbounded);
    } else {
      hr = l.newRowHeight(r.e, W, r.shape, r.shapeKey);
    }
    hs.set(r.i, hr);
    // The table holds what was set for a row inside it, the last of a row built twice; the
    // index below keeps that one too.
    r.h = r.i >= 0 && r.i < hs.n ? double(hr) : -1;
  }
  f.at.seal();

  // The starting row and its top.
  band b{f, hs, C, N};
  const listRequest q = k.req;
  int r = 0;
  double T = 0;
  if ((q.set && q.end) || (k.following && !q.set)) {
    r = N - 1;
    T = F - G - hs.height(r);
  } else if (q.set && q.offset) {
    if (q.hint) {
      r = std::clamp(q.row, 0, N - 1);
      T = hs.top(r, C) + D - q.y;
    } else {
      std::tie(r, T) = anchorAt(k, q.y);
    }
  } else if (q.set) {
    r = std::clamp(q.row, 0, N - 1);
    double hr = hs.height(r);
    double L = E, S = D;
    if (s.Header && !f.isHeader(r)) {
      int hd = headerAbove(f, r);
      if (hd >= 0 && f.at.contains(hd)) {
        L = E + hs.height(hd);
        S = std::max(D, L);
      }
    }
    double J = F - G - hr;
    if (q.near) {
      double P = hs.top(r, C) + D - (hs.top(k.anchor, C) + k.inset);
      if (P >= L && hr <= V - L) {
        T = P + hr <= V ? P : J;
      } else {
        T = S;
      }
    } else if (q.align == AlignCenter) {
      T = (L + V - hr) / 2;
    } else if (q.align == AlignEnd) {
      T = J;
    } else {
      T = S;
    }
  } else {
    r = k.anchor;
    T = D - k.inset;
  }
  if (!b.built(r)) b.missing = true;
  b.first = b.end = r;
  b.T0 = b.T1 = T;
  b.fill(E, V);

  for (int round = 0; round < 4 && (b.first > 0 || b.end < N - 1); ++round) {
    double bottom = b.T1 + b.h(b.end) + G;
    if (b.end == N - 1 && bottom < F) {
      b.move(F - bottom);
    } else if (b.first > 0 || b.T0 <= D) {
      break;
    } else {
      b.move(D - b.T0);
    }
    b.fill(E, V);
  }
  if (b.first == 0 && b.end == N - 1) {
    double I = b.T0 - D, bottom = b.T1 + b.h(b.end) + G;
    if (bottom - I <= F) {
      if (ls.justify == AlignCenter) {
        b.move((F - bottom - I) / 2);
      } else if (ls.justify == AlignEnd) {
        b.move(F - bottom);
      } else {
        b.move(-I);
      }
    } else if (I > 0) {
      b.move(-I);
    } else if (bottom < F) {
      b.move(F - bottom);
    }
  }
  double K = hs.top(N, C) + G + D - C;
  double v = glideToEnd(f, b, n, F, K, E, V, W, q.set);
  bool missing = b.missing;
  for (int j = 0; j < 2 && b.end < N - 1 && b.built(b.end + 1); ++j) {
    b.T1 += b.h(b.end) + C;
    ++b.end;
  }
  for (int j = 0; j < 2 && b.first > 0 && b.built(b.first - 1); ++j) {
    --b.first;
    b.T0 -= b.h(b.first) + C;
  }

  double M = std::max(F, K);
  double top0 = hs.top(b.first, C);
  double O = std::clamp(top0 + D - b.T0, 0.0, M - F);

  // Positions: the band in a run, every other built row where the heights put it; and the
  // band's rows that show, first Q to last Z. The run's sums and the band's differences may
  // part by a rounding: a row that only touches an edge does not show.
  constexpr double touch = 1.0 / 1024;
  int Q = -1, Z = -1;
  double y = b.T0;
  for (int i = b.first; i <= b.end; ++i) {
    listRow* ri = b.row(i);
    double hi = ri ? b.h(*ri) : hs.height(i);
    if (ri) ri->y = y;
    if (y + hi > E + touch && y < V - touch) {
      if (Q < 0) Q = i;
      Z = i;
    }
    y += hi + C;
  }
  for (listRow& row : f.rows) {
    if (row.i < b.first || row.i > b.end) row.y = hs.top(row.i, C) + D - O;
  }
  if (Q < 0) {
    Q = r;
    Z = r - 1;
  } else {
    k.inset = D - (hs.top(Q, C) - top0 + b.T0);
  }
  int pinned = s.Header && Z >= Q ? pinHeader(f, hs, Q, b.end, E) : -1;

  // Children: the rows by index (a pinned header last, so that it paints above the rows),
  // then the out-of-flow children.
  std::vector<node*> others;
  for (node* ch = n->first; ch; ch = ch->next) {
    if ((ch->flags & flagAbsolute) && ch->rowOf == nullptr) others.push_back(ch);
  }
  // Rows are mostly built in order and nothing is pinned: then there is nothing to sort.
  std::vector<size_t>& order = f.order;
  order.resize(f.rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (pinned >= 0 || !f.at.rising()) {
    std::sort(order.begin(), order.end(), [&](size_t a, size_t c) {
      bool pa = int(a) == pinned, pc = int(c) == pinned;
      if (pa != pc) return pc;
      return f.rows[a].i < f.rows[c].i;
    });
  }
  n->first = n->last = nullptr;
  n->nchild = 0;
  auto append = [n](node* ch) {
    ch->next = nullptr;
    if (n->last) {
      n->last->next = ch;
    } else {
      n->first = ch;
    }
    n->last = ch;
    ++n->nchild;
  };
  // Rows are placed where they show, and the scroll base says the offset is applied: far down
  // a long list the offset is past what a float holds to the unit, the rows' places are not.
  float x0 = contentX(n);
  n->scrollBase = float(O);
  for (size_t i : order) {
    listRow& row = f.rows[i];
    append(row.e);
    row.e->x = x0;
    row.e->y = float(row.y);
    // A row built twice takes the height of the last, as the table holds it.
    double hr = f.at.rising() ? b.h(row) : b.h(row.i);
    l.layoutRow(row.e, W, float(hr), row.shape, row.shapeKey);
  }
  for (node* ch : others) append(ch);
  l.layoutAbsolute(n);

  n->contentW = double(W) + padX(n);
  n->contentH = M;
  // Following the end moves the offset by itself: a running wheel glide gives way.
  if (k.following && !q.set && n->st && float(O) != n->st->scrollY) k.scrolled = true;
  if (n->st) {
    n->st->scrollY = n->scrollBase;
    if (n->st->list) n->st->list->exactY = n->scrollBase;
  }
  if (n->behave->track) n->behave->track->Y = n->scrollBase;
  bool atEnd = b.end == N - 1 && b.T1 + b.h(b.end) + G - v <= F + 0.5;
  if (missing) askFrame(rt);
  remember(f, Q, Z, atEnd, O);
}

// ---- The natural height -------------------------------------------------------------------

float listNaturalHeight(layouter& l, node* n, float innerW) {
  listFrame& f = *n->list;
  if (f.n == 0) return n->first ? l.boxLayout(n, false, innerW, unbounded).second : 0;
  listCore& k = f.s->core();
  double C = std::max(0.0f, n->ls().gapY);
  return float(k.heights.top(f.n, C) - C);
}

// ---- Revealing an element inside the list -------------------------------------------------

namespace {
bool holds(const node* a, uint64_t id) {
  if (a->id == id) return true;
  for (const node* c = a->first; c; c = c->next) {
    if (holds(c, id)) return true;
  }
  return false;
}
}  // namespace

float listScroll::relayout(engine& e, uint64_t keep) {
  if (s == nullptr || !s->core_) return 0;
  listCore& k = *s->core_;
  listFrame& f = k.frame;
  node* n = f.e;
  if (n == nullptr || f.rt != &e || f.frame != e.frame || n->list != &f || n->st == nullptr ||
      f.n == 0) {
    return 0;  // an empty list only takes the offset, which the caller set
  }
  listRow* held = nullptr;
  for (listRow& r : f.rows) {
    if (holds(r.e, keep)) {
      held = &r;
      break;
    }
  }
  // The move in the content's own terms: rows are placed where they show.
  double before = held ? double(held->e->y) + n->scrollBase : 0;
  k.req = {.set = true, .offset = true, .hint = held != nullptr, .row = held ? held->i : 0,
           .y = k.offsetOf(n->st->viewY())};
  layouter l{e};
  layoutList(l, n, n->w, n->h);
  return held ? float(double(held->e->y) + n->scrollBase - before) : 0;
}

}  // namespace vexo::ui::detail
