#include "vexo/internal/vec/sweep.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <utility>

#include "vexo/base/error.h"

namespace vexo::vec {

namespace {

uint8_t byteOf(double c) {
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  return uint8_t(c * 255 + 0.5);
}

// The part of pixel column [i, i + 1] of a row that lies right of the line crossing the row
// from x = xa at its top to x = xb at its bottom.
double fractionRight(int64_t i, double xa, double xb) {
  double lo = std::min(xa, xb), hi = std::max(xa, xb);
  double left = double(i);
  if (hi - lo < 1e-9) return std::clamp(left + 1 - 0.5 * (lo + hi), 0.0, 1.0);
  // P is an antiderivative of min(max(i + 1 - x, 0), 1), zero at x = i.
  auto P = [left](double x) {
    double u = x - left;
    if (u <= 0) return u;
    if (u >= 1) return 0.5;
    return u - 0.5 * u * u;
  };
  return std::clamp((P(hi) - P(lo)) / (hi - lo), 0.0, 1.0);
}

}  // namespace

void Sweep::Reset(int64_t w, int64_t h) {
  w_ = std::clamp<int64_t>(w, 0, INT32_MAX);
  h_ = std::max<int64_t>(h, 0);
  edges_.clear();
  chain_ = subFirst_ = -1;
  open_ = fresh_ = false;
}

void Sweep::MoveTo(double x, double y) {
  ClosePath();
  firstX_ = penX_ = x;
  firstY_ = penY_ = y;
  penUsable_ = std::fabs(x) <= kFar && std::fabs(y) <= kFar;
  chain_ = subFirst_ = -1;
  fresh_ = open_ = true;
}

void Sweep::ClosePath() {
  if (!open_) return;
  LineTo(firstX_, firstY_);
  open_ = false;
  // The last edge and the first meet where the subpath closes.
  if (chain_ >= 0 && subFirst_ >= 0 && chain_ != subFirst_) link(chain_, subFirst_);
}

void Sweep::Trim() {
  constexpr size_t kKeep = 4096;
  if (edges_.capacity() > kKeep) std::vector<edge>().swap(edges_);
  if (sorted_.capacity() > kKeep) std::vector<edge>().swap(sorted_);
  if (rowStart_.capacity() > kKeep) std::vector<size_t>().swap(rowStart_);
  if (acc_.capacity() > kKeep) std::vector<double>().swap(acc_);
  if (runs_.capacity() > kKeep) std::vector<Run>().swap(runs_);
  if (active_.capacity() > kKeep) std::vector<edge>().swap(active_);
  if (xs_.capacity() > kKeep) std::vector<cross>().swap(xs_);
  if (hits_.capacity() > kKeep) std::vector<int64_t>().swap(hits_);
  if (spareHits_.capacity() > kKeep) std::vector<int64_t>().swap(spareHits_);
  if (fine_.capacity() > kKeep) std::vector<int64_t>().swap(fine_);
  if (order_.capacity() > kKeep) std::vector<reach>().swap(order_);
  if (live_.capacity() > kKeep) std::vector<live>().swap(live_);
  if (heads_.capacity() > kKeep) std::vector<int32_t>().swap(heads_);
  if (cells_.capacity() > kKeep) std::vector<double>().swap(cells_);
  if (rowLo_.capacity() > kKeep) {
    std::vector<int32_t>().swap(rowLo_);
    std::vector<int32_t>().swap(rowHi_);
  }
  if (prevRuns_.capacity() > kKeep) std::vector<Run>().swap(prevRuns_);
}

namespace {
void emit(std::vector<Sweep::Run>& runs, int64_t x0, int64_t x1, uint8_t cov) {
  if (x1 <= x0 || cov == 0) return;
  if (!runs.empty() && runs.back().x1 == x0 && runs.back().cov == cov) {
    runs.back().x1 = int32_t(x1);
    return;
  }
  runs.push_back({int32_t(x0), int32_t(x1), cov});
}
}  // namespace

void Sweep::Runs(bool evenOdd, RunsFunc fn) {
  ClosePath();
  // The rows reorder the edges: a line drawn on from here begins no chain.
  chain_ = subFirst_ = -1;
  work_ = 0;
  if (w_ == 0 || h_ == 0 || edges_.empty()) return;
  if ((w_ + 2) * h_ <= kSmallCells && edges_.size() <= kSmallEdges && smallRuns(evenOdd, fn)) return;
  orderByRow();
  active_.clear();
  size_t next = 0;
  int64_t y = int64_t(std::max(0.0, std::floor(edges_[0].y0)));
  while (y < h_ && work_ <= limit_) {
    std::erase_if(active_, [&](const edge& e) { return e.y1 <= double(y); });
    while (next < edges_.size() && edges_[next].y0 < double(y + 1)) active_.push_back(edges_[next++]);
    if (active_.empty()) {
      if (next >= edges_.size()) break;
      y = std::max(y + 1, int64_t(std::floor(edges_[next].y0)));
      continue;
    }
    runs_.clear();
    int64_t yEnd = y + 1;
    if (!exactRow(y, evenOdd)) {
      sampledRow(y, evenOdd);
    } else if (std::all_of(xs_.begin(), xs_.end(), [](const cross& c) { return c.xa == c.xb; })) {
      // Between vertical edges every row is the same until an edge ends or begins.
      yEnd = h_;
      for (const edge& e : active_) yEnd = std::min(yEnd, int64_t(std::floor(e.y1)));
      if (next < edges_.size()) yEnd = std::min(yEnd, int64_t(std::floor(edges_[next].y0)));
      yEnd = std::max(yEnd, y + 1);
    }
    if (!runs_.empty()) fn(y, yEnd, runs_);
    y = yEnd;
  }
}

// A small area is swept whole, from one end or crossing of edges to the next: between two
// such, every edge runs from the band's top to its bottom and none crosses another, so the
// winding between neighbours is fixed and the edges where the inside begins or ends are the
// outline of the filled region there. Their areas, summed into the cells, give each pixel the
// area of that region within it, which no overlap counts twice. Edges that cross so often that
// the bands cost more than the rows' sample lines leave it to the rows.
bool Sweep::smallRuns(bool evenOdd, RunsFunc fn) {
  const size_t n = edges_.size();
  const int64_t budget = 16 * int64_t(n) + 1024;
  const size_t stride = size_t(w_) + 2;
  if (cells_.size() < stride * size_t(h_)) cells_.assign(stride * size_t(h_), 0.0);
  rowLo_.assign(size_t(h_), INT32_MAX);
  rowHi_.assign(size_t(h_), -1);
  // Only the chains' first edges need sorting: the sweep comes to the rest from the one before.
  const edge* const E = edges_.data();
  heads_.clear();
  for (size_t i = 0; i < n; i++)
    if (!E[i].follows) heads_.push_back(int32_t(i));
  std::sort(heads_.begin(), heads_.end(), [E](int32_t a, int32_t b) { return E[a].y0 < E[b].y0; });
  const int32_t* const S = heads_.data();
  const size_t heads = heads_.size();
  if (live_.size() < n) live_.resize(n);
  live* const L = live_.data();
  size_t m = 0;
  constexpr double kNone = INFINITY;
  auto xAt = [](const live& l, double y) { return y >= l.y1 ? l.x1 : l.x0 + (y - l.y0) * l.dxdy; };
  auto of = [](const edge& e) { return live{e.x0, e.y0, e.x1, e.y1, e.dxdy, 0, 0, kNone, e.y1, e.dir, 0, e.next}; };
  // An edge's part on the outline goes into the cells once, from where it joined the outline
  // to where it leaves it, however many bands it spans.
  auto settle = [this](live& l, double y, double x) {
    if (l.sign != 0 && y > l.yFrom) smallPiece(l, x, y);
    l.sign = 0;
  };
  // A crossing this close below y is taken as at y: the two edges swap there.
  constexpr double kNear = 1e-9;
  const double H = double(h_);
  size_t next = 0;
  double y = std::max(0.0, E[S[0]].y0);
  const int64_t first = int64_t(y);
  bool stopped = false;
  // Handing the edges to the rows: the work so far is not counted against their limit.
  auto giveUp = [&] {
    smallClear(first, h_);
    work_ = 0;
    return false;
  };
  // Where the edges of slots i and i + 1 cross below y, if they do; false when they cross at y.
  auto crossing = [&](size_t i) {
    live &a = L[i], &b = L[i + 1];
    a.cross = kNone;
    const double ye = std::min(a.y1, b.y1);
    if (!(xAt(a, ye) > xAt(b, ye) + kNear)) return true;
    const double t = (xAt(b, y) - xAt(a, y)) / (a.dxdy - b.dxdy);
    if (!(t > kNear)) return false;
    a.cross = y + t;
    return true;
  };
  // Slots whose crossing with the right neighbour is to be found again; past kTodo, all are.
  constexpr int kTodo = 8;
  size_t todo[kTodo];
  while (y < H) {
    // Between two ends or crossings the edges keep their order and the inside its place, so
    // only what meets y changes: an edge ending where the next of its chain begins hands its
    // slot on; others leave, new ones come in by x, and crossing neighbours swap.
    size_t k = next;
    while (k < heads && E[S[k]].y0 <= y) k++;
    bool moved = false, removed = false;
    int todos = 0;
    for (size_t i = 0; i < m; i++) {
      live& l = L[i];
      if (l.ev > y) continue;
      if (l.y1 > y) {
        moved = true;  // a crossing
        continue;
      }
      const int sign = l.sign;
      settle(l, l.y1, l.x1);
      if (l.next < 0) {
        l.dir = 0;  // leaves
        removed = moved = true;
        continue;
      }
      l = of(E[l.next]);
      l.sign = sign;
      l.xFrom = l.x0;
      l.yFrom = y;
      if (todos + 2 > kTodo) moved = true;
      if (!moved) {
        if (i > 0) todo[todos++] = i - 1;
        todo[todos++] = i;
      }
    }
    if (removed) m = size_t(std::remove_if(L, L + m, [](const live& l) { return l.dir == 0; }) - L);
    // Edges that begin here and continue none.
    moved = moved || next < k;
    for (; next < k; next++) {
      live l = of(E[S[next]]);
      const double x = l.x0 + (y - l.y0) * l.dxdy;
      size_t at = m;
      while (at > 0) {
        const double xl = xAt(L[at - 1], y);
        if (xl < x || (xl == x && L[at - 1].dxdy <= l.dxdy)) break;
        at--;
      }
      std::copy_backward(L + at, L + m, L + m + 1);
      L[at] = l;
      m++;
    }
    if (m == 0) {
      if (next >= heads) break;
      y = E[S[next]].y0;
      continue;
    }
    if (!moved) {
      for (int t = 0; t < todos && !moved; t++) {
        const size_t i = todo[t];
        if (i + 1 >= m) {
          L[i].cross = kNone;
        } else if (!crossing(i)) {
          moved = true;
        }
        L[i].ev = std::min(L[i].y1, L[i].cross);
      }
    }
    for (int pass = 0; moved; pass++) {
      if (pass > int(m)) return giveUp();
      for (size_t i = 0; i + 1 < m; i++)
        if (L[i].cross <= y && L[i].cross < L[i].y1) {
          std::swap(L[i], L[i + 1]);
          L[i + 1].cross = kNone;
        }
      // The inside between neighbours, from the left.
      int wnd = 0;
      bool was = false;
      for (size_t i = 0; i < m; i++) {
        live& l = L[i];
        wnd += l.dir;
        const bool is = evenOdd ? (wnd & 1) != 0 : wnd != 0;
        const int sign = was == is ? 0 : is ? 1 : -1;
        was = is;
        if (sign != l.sign) {
          const double x = xAt(l, y);
          settle(l, y, x);
          l.sign = sign;
          l.xFrom = x;
          l.yFrom = y;
        }
      }
      moved = false;
      L[m - 1].cross = kNone;
      for (size_t i = 0; i < m; i++) {
        live& l = L[i];
        if (i + 1 < m && !crossing(i)) {
          // They cross at y itself: swapped, the inside between them is found again.
          std::swap(l, L[i + 1]);
          l.cross = L[i + 1].cross = kNone;
          moved = true;
        }
        l.ev = std::min(l.y1, l.cross);
      }
    }
    double yb = next < heads ? std::min(H, E[S[next]].y0) : H;
    for (size_t i = 0; i < m; i++) yb = std::min(yb, L[i].ev);
    // Runs() began the count at 0.
    work_ += int64_t(m);
    if (work_ > budget) return giveUp();
    y = yb;
    if (work_ > limit_) {
      stopped = true;
      break;
    }
  }
  for (size_t i = 0; i < m; i++) {
    const double ye = std::min(y, L[i].y1);
    settle(L[i], ye, xAt(L[i], ye));
  }
  // Rows below a stop are left out, as the rows' sweep leaves them.
  const int64_t done = stopped ? std::clamp(int64_t(y), first, h_) : h_;
  prevRuns_.clear();
  int64_t bandTop = first;
  auto flush = [&](int64_t to) {
    if (!prevRuns_.empty()) fn(bandTop, to, prevRuns_);
    prevRuns_.clear();
  };
  for (int64_t r = first; r < done; r++) {
    runs_.clear();
    const int64_t lo = rowLo_[size_t(r)], hi = rowHi_[size_t(r)];
    double* row = &cells_[size_t(r) * stride];
    double sum = 0;
    // emit() for each pixel, inline: runs of one coverage grow in place.
    int32_t at = -1;
    uint8_t last = 0;
    const int64_t end = std::min(hi, w_ - 1);
    for (int64_t x = lo; x <= end; x++) {
      sum += row[x];
      row[x] = 0;
      const uint8_t c = byteOf(sum);
      if (c == last && at == int32_t(x)) {
        runs_.back().x1 = ++at;
      } else if (c != 0) {
        runs_.push_back({int32_t(x), int32_t(x + 1), c});
        at = int32_t(x + 1);
        last = c;
      }
    }
    // Cells right of the area take steps but hand on nothing.
    for (int64_t x = std::max(lo, end + 1); x <= hi; x++) row[x] = 0;
    if (hi >= 0) emit(runs_, hi + 1, w_, byteOf(sum));
    const bool same = runs_.size() == prevRuns_.size() &&
                      std::equal(runs_.begin(), runs_.end(), prevRuns_.begin(), [](const Run& a, const Run& b) {
                        return a.x0 == b.x0 && a.x1 == b.x1 && a.cov == b.cov;
                      });
    if (same) continue;
    flush(r);
    bandTop = r;
    prevRuns_.swap(runs_);
  }
  flush(done);
  smallClear(done, h_);
  return true;
}

// Zeroes the cells of rows [from, to) that pieces reached.
void Sweep::smallClear(int64_t from, int64_t to) {
  const size_t stride = size_t(w_) + 2;
  for (int64_t r = std::max<int64_t>(from, 0); r < to; r++) {
    const int64_t lo = rowLo_[size_t(r)], hi = rowHi_[size_t(r)];
    if (lo <= hi) std::fill(&cells_[size_t(r) * stride + size_t(lo)], &cells_[size_t(r) * stride + size_t(hi) + 1], 0.0);
  }
}

// The part of an edge on the outline, from (l.xFrom, l.yFrom) to (xb, yb), where the inside
// begins (sign 1) or ends (-1), row by row.
void Sweep::smallPiece(const live& l, double xb, double yb) {
  const double sign = double(l.sign), W = double(w_);
  const size_t stride = size_t(w_) + 2;
  double x = l.xFrom, top = l.yFrom;
  // Both ends lie in [0, h]: truncation is the floor.
  for (int64_t r = int64_t(top); top < yb && r < h_; r++) {
    const double bottom = std::min(yb, double(r + 1));
    const double xe = bottom == yb ? xb : l.x0 + (bottom - l.y0) * l.dxdy;
    const double height = sign * (bottom - top), lo = std::min(x, xe), hi = std::max(x, xe);
    // Within the area, truncation is the floor.
    const bool inside = lo >= 0 && hi < W;
    const int32_t c = inside ? int32_t(lo) : 0, span = inside ? int32_t(hi) - c : -1;
    if (span == 0) {
      // Within one column, as most are: the part right of the edge is that of its middle.
      double* row = &cells_[size_t(r) * stride];
      const double right = height * (double(c) + 1 - 0.5 * (lo + hi));
      row[c] += right;
      row[c + 1] += height - right;
      int32_t &rlo = rowLo_[size_t(r)], &rhi = rowHi_[size_t(r)];
      rlo = std::min(rlo, c);
      rhi = std::max(rhi, c + 1);
    } else if (span == 1) {
      // Across one column's side: smallArea()'s two steps, inline.
      double* row = &cells_[size_t(r) * stride];
      const double k = height / (hi - lo), mid = double(c + 1);
      const double p0 = (mid - lo) * k, f0 = 0.5 * (lo + mid) - double(c);
      const double p1 = (hi - mid) * k, f1 = 0.5 * (mid + hi) - mid;
      row[c] += p0 * (1 - f0);
      row[c + 1] += p0 * f0;
      row[c + 1] += p1 * (1 - f1);
      row[c + 2] += p1 * f1;
      int32_t &rlo = rowLo_[size_t(r)], &rhi = rowHi_[size_t(r)];
      rlo = std::min(rlo, c);
      rhi = std::max(rhi, c + 2);
    } else {
      smallArea(r, x, xe, height);
    }
    x = xe;
    top = bottom;
  }
}

// addArea() into the cells of a row, for a part across columns or beside the area.
void Sweep::smallArea(int64_t r, double xa, double xb, double height) {
  const double W = double(w_), lo = std::min(xa, xb), hi = std::max(xa, xb);
  double* row = &cells_[size_t(r) * (size_t(w_) + 2)];
  int32_t& rlo = rowLo_[size_t(r)];
  int32_t& rhi = rowHi_[size_t(r)];
  // Columns clamped to [-1, w], by truncation where that is the floor.
  auto column = [&](double x) { return x < 0 ? int64_t(-1) : x >= W ? w_ : int64_t(x); };
  const int64_t c0 = column(lo), c1 = column(hi);
  if (c0 >= w_) return;
  if (c1 < 0) {
    row[0] += height;
    rlo = 0;
    rhi = std::max(rhi, 0);
    return;
  }
  rlo = std::min(rlo, int32_t(std::max<int64_t>(c0, 0)));
  if (c0 == c1) {
    double fr = std::clamp(double(c0) + 1 - 0.5 * (lo + hi), 0.0, 1.0);
    row[c0] += height * fr;
    row[c0 + 1] += height * (1 - fr);
    rhi = std::max(rhi, int32_t(c0 + 1));
    return;
  }
  // Column by column, each part of the edge within one as above: its height shared by the
  // pixel and the next as its middle divides the column.
  const double k = height / (hi - lo);
  double xl = lo;
  if (lo < 0) {
    row[0] += (std::min(hi, 0.0) - lo) * k;
    xl = 0;
  }
  const int64_t last = std::min(c1, w_ - 1);
  for (int64_t i = std::max<int64_t>(c0, 0); i <= last; i++) {
    const double xr = std::min(hi, double(i + 1)), part = (xr - xl) * k, f = 0.5 * (xl + xr) - double(i);
    row[i] += part * (1 - f);
    row[i + 1] += part * f;
    xl = xr;
  }
  rhi = std::max(rhi, int32_t(last + 1));
}

// Rows take their edges in the order of the rows where they begin; within a row the order does
// not matter. Small areas count the edges per row instead of sorting them.
void Sweep::orderByRow() {
  constexpr int64_t kMaxCounted = 1 << 16;
  if (h_ > kMaxCounted || int64_t(edges_.size()) * 4 < h_) {
    std::sort(edges_.begin(), edges_.end(), [](const edge& a, const edge& b) { return a.y0 < b.y0; });
  } else {
    auto row = [this](const edge& e) { return size_t(std::clamp(std::floor(e.y0), 0.0, double(h_ - 1))) + 1; };
    rowStart_.assign(size_t(h_) + 1, 0);
    for (const edge& e : edges_) rowStart_[row(e)]++;
    for (size_t i = 1; i < rowStart_.size(); i++) rowStart_[i] += rowStart_[i - 1];
    sorted_.resize(edges_.size());
    for (const edge& e : edges_) sorted_[rowStart_[row(e) - 1]++] = e;
    edges_.swap(sorted_);
  }
  // Reordered, the chains would link the wrong edges: a later small sweep of the same edges
  // finds each where it begins instead.
  for (edge& e : edges_) {
    e.next = -1;
    e.follows = false;
  }
}

// A row is exact when every active edge crosses it from top to bottom and no two edges share
// a pixel: then each pixel holds at most one edge and the winding on either side of it.
bool Sweep::exactRow(int64_t y, bool evenOdd) {
  xs_.clear();
  double top = double(y), bottom = double(y + 1);
  for (const edge& e : active_) {
    if (e.y0 > top || e.y1 < bottom) return false;
    double xa = e.x0 + (top - e.y0) * e.dxdy, xb = e.x0 + (bottom - e.y0) * e.dxdy;
    xs_.push_back({std::min(xa, xb), std::max(xa, xb), xa, xb, e.dir});
  }
  std::sort(xs_.begin(), xs_.end(), [](const cross& a, const cross& b) { return a.lo < b.lo; });
  for (size_t i = 1; i < xs_.size(); i++)
    if (std::floor(xs_[i].lo) <= std::floor(xs_[i - 1].hi)) return false;
  work_ += int64_t(xs_.size());
  auto inside = [evenOdd](int wnd) { return evenOdd ? (wnd & 1) != 0 : wnd != 0; };
  double W = double(w_);
  int wnd = 0;
  int64_t pos = 0;
  for (const cross& c : xs_) {
    bool inL = inside(wnd);
    wnd += c.dir;
    bool inR = inside(wnd);
    int64_t c0 = int64_t(std::clamp(std::floor(c.lo), -1.0, W));
    int64_t c1 = int64_t(std::clamp(std::floor(c.hi), -1.0, W));
    if (inL) emit(runs_, std::max<int64_t>(pos, 0), std::min(c0, w_), 255);
    if (inL != inR) {
      for (int64_t i = std::max<int64_t>(c0, 0); i <= std::min(c1, w_ - 1); i++) {
        double fr = fractionRight(i, c.xa, c.xb);
        emit(runs_, i, i + 1, byteOf(inL ? 1 - fr : fr));
      }
    } else if (inL) {
      emit(runs_, std::max<int64_t>(c0, 0), std::min(c1 + 1, w_), 255);
    }
    pos = std::max(pos, c1 + 1);
  }
  if (inside(wnd)) emit(runs_, std::max<int64_t>(pos, 0), w_, 255);
  return true;
}

// Any other row is cut into bands at the ends of its edges. In a band every edge runs from
// top to bottom; unless two of them cross there, the winding between neighbours is fixed and
// each pixel gets, exactly, the area of the inside intervals within it. Bands where edges
// cross are sampled on lines, exact along x to 1/4096 of a pixel.
void Sweep::sampledRow(int64_t y, bool evenOdd) {
  if (acc_.size() < size_t(w_)) acc_.assign(size_t(w_), 0.0);
  if (fine_.size() < size_t(w_) + 2) fine_.assign(size_t(w_) + 2, 0);
  lo_ = w_, hi_ = -1;
  double top = double(y), bottom = double(y + 1);
  cuts_.clear();
  cuts_.push_back(top);
  cuts_.push_back(bottom);
  // Past kMaxBands cuts the row is sampled whole, so counting stops there.
  for (size_t i = 0; i < active_.size() && cuts_.size() <= kMaxBands; i++) {
    const edge& e = active_[i];
    if (e.y0 > top) cuts_.push_back(e.y0);
    if (e.y1 < bottom) cuts_.push_back(e.y1);
  }
  if (cuts_.size() > kMaxBands) {
    sampleBand(top, bottom, SampleLines(active_.size(), w_), evenOdd);
  } else {
    std::sort(cuts_.begin(), cuts_.end());
    for (size_t i = 1; i < cuts_.size(); i++)
      if (cuts_[i] > cuts_[i - 1]) band(cuts_[i - 1], cuts_[i], evenOdd);
  }
  emitCells();
}

void Sweep::band(double a, double b, bool evenOdd) {
  xs_.clear();
  for (const edge& e : active_) {
    if (e.y0 > a || e.y1 < b) continue;
    double xa = e.x0 + (a - e.y0) * e.dxdy, xb = e.x0 + (b - e.y0) * e.dxdy;
    xs_.push_back({std::min(xa, xb), std::max(xa, xb), xa, xb, e.dir});
  }
  work_ += int64_t(xs_.size());
  std::sort(xs_.begin(), xs_.end(), [](const cross& p, const cross& q) { return p.xa + p.xb < q.xa + q.xb; });
  for (size_t i = 1; i < xs_.size(); i++) {
    if (xs_[i].xa < xs_[i - 1].xa || xs_[i].xb < xs_[i - 1].xb) {
      const int n = std::max(1, int(std::ceil(kSubRows * (b - a))));
      sampleBand(a, b, std::min(n, SampleLines(xs_.size(), w_)), evenOdd);
      return;
    }
  }
  auto inside = [evenOdd](int wnd) { return evenOdd ? (wnd & 1) != 0 : wnd != 0; };
  int wnd = 0;
  for (const cross& c : xs_) {
    bool was = inside(wnd);
    wnd += c.dir;
    bool is = inside(wnd);
    if (was != is) addArea(c, is ? b - a : a - b);
  }
}

// Adds, as steps of a running sum along the row, height times the part of each pixel right
// of the edge.
void Sweep::addArea(const cross& c, double height) {
  double W = double(w_);
  int64_t c0 = int64_t(std::clamp(std::floor(c.lo), -1.0, W));
  int64_t c1 = int64_t(std::clamp(std::floor(c.hi), -1.0, W));
  if (c0 >= w_) return;
  if (c1 < 0) {
    addCell(0, height);
    return;
  }
  if (c0 == c1 && c0 >= 0) {
    // Within one column, as most are: the part right of the edge is that of its middle.
    double fr = std::clamp(double(c0) + 1 - 0.5 * (c.lo + c.hi), 0.0, 1.0);
    addCell(c0, height * fr);
    if (c0 + 1 < w_) addCell(c0 + 1, height * (1 - fr));
    return;
  }
  double prev = 0;
  for (int64_t i = std::max<int64_t>(c0, 0); i <= std::min(c1, w_ - 1); i++) {
    double fr = fractionRight(i, c.xa, c.xb);
    addCell(i, height * (fr - prev));
    prev = fr;
  }
  if (c1 + 1 < w_) addCell(c1 + 1, height * (1 - prev));
}

namespace {

// Sorts keys below 2^bits a digit at a time, lowest first, through tmp: linear in the keys,
// where a comparison sort of a line that thousands of edges cross in disorder is not. Returns
// the work done, in keys visited.
int64_t radixSort(int64_t* lo, int64_t* hi, int bits, std::vector<int64_t>& tmp) {
  constexpr int kDigit = 11;
  constexpr int64_t kMask = (int64_t(1) << kDigit) - 1;
  const size_t n = size_t(hi - lo);
  if (tmp.size() < n) tmp.resize(n);
  int64_t *src = lo, *dst = tmp.data();
  size_t count[kMask + 1];
  int64_t passes = 0;
  for (int shift = 0; shift < bits; shift += kDigit, passes++) {
    std::fill(std::begin(count), std::end(count), 0);
    for (size_t i = 0; i < n; i++) count[(src[i] >> shift) & kMask]++;
    size_t sum = 0;
    for (size_t& c : count) sum += std::exchange(c, sum);
    for (size_t i = 0; i < n; i++) dst[count[(src[i] >> shift) & kMask]++] = src[i];
    std::swap(src, dst);
  }
  if (src != lo) std::copy(src, src + n, lo);
  return passes * int64_t(n);
}

// Below this many edges in a band, its lines' hits sort by insertion from the edges' order at
// the band's middle; from it, each line sorts by radix, linear however the edges cross.
constexpr size_t kRadixFrom = 256;

// Sorts hits that are nearly in order by insertion, and falls back to a full sort once the
// moves show they are not (edges that cross each other many times in the band): insertion
// alone would cost the square of the crossings. Returns the work done, in hits visited.
int64_t sortNearlySorted(int64_t* lo, int64_t* hi) {
  int64_t moves = 0;
  const int64_t n = hi - lo, allowed = 8 * n + 64;
  for (int64_t* p = lo + 1; p < hi; p++) {
    int64_t h = *p;
    int64_t* q = p;
    for (; q > lo && h < q[-1]; q--) *q = q[-1];
    *q = h;
    moves += p - q;
    if (moves > allowed) {
      std::sort(lo, hi);
      return moves + n * std::bit_width(uint64_t(n));
    }
  }
  return moves;
}

}  // namespace

void Sweep::sampleBand(double a, double b, int n, bool evenOdd) {
  auto inside = [evenOdd](int wnd) { return evenOdd ? (wnd & 1) != 0 : wnd != 0; };
  const double step = (b - a) / n;
  double line[kSubRows];
  for (int k = 0; k < n; k++) line[k] = a + (k + 0.5) * step;
  // The first line at or below y: estimated, then corrected, so that an edge meets exactly the
  // lines with y0 <= line[k] < y1 and two edges that join at a y agree on where. Ends outside
  // the band, as most are, need no estimate.
  const double perLine = n / (b - a);
  auto first = [&](double y) {
    if (y <= line[0]) return 0;
    if (y > line[n - 1]) return n;
    double t = (y - a) * perLine - 0.5;
    // Not a number (an edge from coordinates that overflowed) takes the first line, never an
    // index outside the band.
    int k = !(t > 0) ? 0 : t >= n ? n : int(std::ceil(t));
    while (k > 0 && line[k - 1] >= y) k--;
    while (k < n && line[k] < y) k++;
    return k;
  };
  // Each line gets only the edges that reach it. Taking the edges in the order of their x at
  // the middle of the band leaves each line's crossings nearly in order.
  const double mid = 0.5 * (a + b);
  order_.clear();
  // Edges that begin at each line, less those that end there; then the hits before each line.
  int64_t count[kSubRows + 2] = {};
  for (size_t i = 0; i < active_.size(); i++) {
    const edge& e = active_[i];
    int k0 = first(e.y0), k1 = first(e.y1);
    if (k0 >= k1) continue;
    order_.push_back({e.x0 + (std::clamp(mid, e.y0, e.y1) - e.y0) * e.dxdy, i, k0, k1});
    count[k0 + 1]++;
    count[k1 + 1]--;
  }
  const bool many = order_.size() >= kRadixFrom;
  if (!many) std::sort(order_.begin(), order_.end(), [](const reach& p, const reach& q) { return p.x < q.x; });
  for (int k = 0; k < n; k++) count[k + 1] += count[k];
  for (int k = 0; k < n; k++) count[k + 1] += count[k];
  hits_.resize(size_t(count[n]));
  int64_t at[kSubRows + 1];
  std::copy(count, count + n, at);
  // Positions beyond the area act as its sides, so they are cut to it before they become
  // whole numbers (one that is not a number as the left side).
  const double W = double(w_);
  for (const reach& r : order_) {
    const edge& e = active_[r.e];
    const int64_t down = e.dir > 0;
    for (int k = r.k0; k < r.k1; k++) {
      double x = e.x0 + (line[k] - e.y0) * e.dxdy;
      x = x > 0 ? std::min(x, W) : 0;
      hits_[size_t(at[k]++)] = int64_t(x * double(kFix) + 0.5) * 2 + down;
    }
  }
  // Whole rows add exact multiples of one line's weight.
  const bool fine = b - a == 1 && kSubRows % n == 0;
  const int bits = std::bit_width(uint64_t(2 * w_ * kFix + 1));
  for (int k = 0; k < n; k++) {
    if (count[k] == count[k + 1]) continue;  // a line without crossings has nothing inside
    int64_t* lo = hits_.data() + count[k];
    int64_t* hi = hits_.data() + count[k + 1];
    work_ += many ? radixSort(lo, hi, bits, spareHits_) : sortNearlySorted(lo, hi);
    if (fine) {
      fineLine(lo, hi, kSubRows / n, evenOdd);
      continue;
    }
    int wnd = 0;
    int64_t start = 0;
    for (const int64_t* p = lo; p < hi; p++) {
      bool was = inside(wnd);
      wnd += (*p & 1) * 2 - 1;
      bool is = inside(wnd);
      if (!was && is) start = *p >> 1;
      else if (was && !is) addSpan(double(start) / double(kFix), double(*p >> 1) / double(kFix), step);
    }
    if (inside(wnd)) addSpan(double(start) / double(kFix), W, step);
  }
  work_ += int64_t(order_.size() + hits_.size());
}

// Adds a sample line of a row sampled whole from its sorted hits: a step up where the
// winding turns inside and down where it turns outside, each shared by the two pixels about
// it, in units of a sixteenth of the row. Every hit adds a step, of 0 where nothing turns,
// which costs less than guessing.
void Sweep::fineLine(const int64_t* lo, const int64_t* hi, int64_t units, bool evenOdd) {
  const int in = evenOdd ? 1 : -1;
  int wnd = 0;
  for (const int64_t* p = lo; p < hi; p++) {
    int64_t was = (wnd & in) != 0;
    wnd += int(*p & 1) * 2 - 1;
    int64_t turn = (int64_t((wnd & in) != 0) - was) * units;
    int64_t x = *p >> 1, i = x >> kFixBits, f = x & (kFix - 1);
    fine_[size_t(i)] += turn * (kFix - f);
    fine_[size_t(i) + 1] += turn * f;
  }
  lo_ = std::min(lo_, (*lo >> 1) >> kFixBits);
  hi_ = std::max(hi_, std::min(((hi[-1] >> 1) >> kFixBits) + 1, w_ - 1));
}

// Adds weight over [xa, xb) of a sample line: exact along x, so a pixel gets the weight
// times the part of its width inside the span.
void Sweep::addSpan(double xa, double xb, double weight) {
  double W = double(w_);
  xa = std::clamp(xa, 0.0, W);
  xb = std::clamp(xb, 0.0, W);
  if (!(xb > xa)) return;
  auto add = [&](double x, double v) {
    double fl = std::floor(x);
    int64_t i = int64_t(fl);
    double f = x - fl;
    if (i < w_) addCell(i, v * (1 - f));
    if (f > 0 && i + 1 < w_) addCell(i + 1, v * f);
  };
  add(xa, weight);
  add(xb, -weight);
}

void Sweep::addCell(int64_t x, double v) {
  acc_[size_t(x)] += v;
  lo_ = std::min(lo_, x);
  hi_ = std::max(hi_, x);
}

// Sums the steps from the first touched pixel to the last, leaving them zero for the next row.
void Sweep::emitCells() {
  constexpr double kFine = 1.0 / double(kFix * kSubRows);
  double sum = 0;
  int64_t fineSum = 0;
  for (int64_t x = lo_; x <= hi_; x++) {
    sum += acc_[size_t(x)];
    acc_[size_t(x)] = 0;
    fineSum += fine_[size_t(x)];
    fine_[size_t(x)] = 0;
    emit(runs_, x, x + 1, byteOf(sum + double(fineSum) * kFine));
  }
  // Steps right of the area are added but never summed.
  fine_[size_t(w_)] = fine_[size_t(w_) + 1] = 0;
  if (hi_ >= 0) emit(runs_, hi_ + 1, w_, byteOf(sum + double(fineSum) * kFine));
}

void Sweep::Mask(std::span<uint8_t> dst, int64_t stride, bool evenOdd) {
  ClosePath();
  if (w_ == 0 || h_ == 0) return;
  if (stride < w_ || int64_t(dst.size()) < (h_ - 1) * stride + w_) base::fatal("vec: mask destination too small");
  for (int64_t y = 0; y < h_; y++) std::fill_n(&dst[size_t(y * stride)], w_, 0);
  Runs(evenOdd, [&](int64_t y0, int64_t y1, std::span<const Run> runs) {
    for (int64_t y = y0; y < y1; y++)
      for (const Run& r : runs) std::fill(&dst[size_t(y * stride + r.x0)], &dst[size_t(y * stride + r.x1)], r.cov);
  });
}

}  // namespace vexo::vec
