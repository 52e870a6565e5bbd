// Sweep turns closed polygons into runs of anti-aliased coverage, row by row, under the
// non-zero or the even-odd rule. Unlike the accumulating Rasterizer it resolves the winding
// before any coverage is summed, so contours that overlap inside a pixel count once and
// contours of opposite direction that meet in a pixel do not cancel: the coverage of a pixel
// is the area of the filled region inside it. That area is exact except where edges cross
// inside a pixel row, which is sampled on kSubRows lines per row (exact along x to 1/4096 of
// a pixel; fewer lines where the edges outnumber the pixels many times). Interiors come out as runs, so large areas cost per row, not per pixel, and rows
// that repeat (between vertical edges) come out once as a band. Small areas (icons) are swept
// whole instead: cut at every end and crossing of edges into bands whose edges keep their
// order, each band gives the outline of the filled region exactly, and that outline's area
// is summed into a cell per pixel.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <span>
#include <vector>

namespace vexo::vec {

class Sweep {
 public:
  // Sample lines per pixel row where edges cross.
  static constexpr int kSubRows = 16;
  // The sample lines of a row that this many edges meet: kSubRows, halved while the lines
  // would hold more than kDenseHits crossings a pixel. Edges that outnumber the pixels so
  // many times over draw noise, which fewer lines show as well, and such a row then costs
  // its edges once rather than sixteen times.
  static constexpr int64_t kDenseHits = 2 * kSubRows * kSubRows;
  static int SampleLines(size_t edges, int64_t w) {
    int n = kSubRows;
    while (n > 1 && double(edges) * n > double(kDenseHits) * double(w)) n /= 2;
    return n;
  }

  // Coverage cov (1..255) of the pixels x0 <= x < x1.
  struct Run {
    int32_t x0, x1;
    uint8_t cov;
  };
  // Called for bands of rows y0 <= y < y1 that have the same runs, top to bottom; runs are in
  // increasing x, disjoint, never empty, and pixels outside every run have coverage 0. A
  // reference to a callable that outlives the call, so that no call allocates.
  class RunsFunc {
   public:
    template <class F>
    RunsFunc(F&& f)  // NOLINT: converts like a function reference
        : obj_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, int64_t y0, int64_t y1, std::span<const Run> runs) {
            (*static_cast<std::remove_reference_t<F>*>(o))(y0, y1, runs);
          }) {}
    void operator()(int64_t y0, int64_t y1, std::span<const Run> runs) const { call_(obj_, y0, y1, runs); }

   private:
    void* obj_;
    void (*call_)(void*, int64_t, int64_t, std::span<const Run>);
  };

  // Clears the edges and sets the area to w x h pixels; keeps the storage.
  void Reset(int64_t w, int64_t h);
  // Makes room for this many edges in all, so that a large path grows its storage once.
  void Reserve(size_t edges) { edges_.reserve(edges); }
  // Closes an open subpath with a straight line, then starts a new one at (x, y).
  void MoveTo(double x, double y);
  // Adds the edge from the pen; an edge with an end that is not finite or far beyond any
  // drawing is dropped. Inline, as paths add many.
  void LineTo(double x, double y);
  void ClosePath();
  // Closes the open subpath and hands out the coverage.
  void Runs(bool evenOdd, RunsFunc fn);
  // Closes the open subpath and writes the coverage of pixel (x, y) to dst[y * stride + x];
  // dst must hold at least (h - 1) * stride + w bytes.
  void Mask(std::span<uint8_t> dst, int64_t stride, bool evenOdd);

  // Edges visited per band or sample line by the last Runs: the work it did.
  int64_t Work() const { return work_; }
  // Work after which Runs and Mask stop, leaving the rows below out: a caller's budget.
  void Limit(int64_t work) { limit_ = work; }
  // Whether the last Runs or Mask stopped at the limit.
  bool Stopped() const { return work_ > limit_; }
  // Drops storage beyond what a small drawing needs.
  void Trim();

 private:
  // Coordinates beyond this are not drawing but garbage; dropping them keeps every product
  // below finite and every conversion to an integer defined.
  static constexpr double kFar = 1099511627776.0;  // 2^40

  struct edge {
    double x0, y0, x1, y1, dxdy;
    int16_t dir;
    // Whether another edge's next is this one.
    bool follows = false;
    // The edge that goes on from its lower end in the same direction, or -1: a chain that the
    // small sweep walks without looking for it.
    int32_t next = -1;
  };
  static_assert(sizeof(edge) == 48);
  struct cross {
    double lo, hi, xa, xb;
    int dir;
  };
  // Rows with more edge ends than this are sampled whole, which then costs less.
  static constexpr size_t kMaxBands = kSubRows;

  // The sweep of a small area whole; false (and nothing handed out) when its edges cross so
  // often that the rows cost less.
  bool smallRuns(bool evenOdd, RunsFunc fn);
  struct live;
  void smallPiece(const live& l, double xb, double yb);
  void smallArea(int64_t row, double xa, double xb, double height);
  void smallClear(int64_t from, int64_t to);
  void link(int32_t a, int32_t b);
  void orderByRow();
  bool exactRow(int64_t y, bool evenOdd);
  void sampledRow(int64_t y, bool evenOdd);
  void band(double a, double b, bool evenOdd);
  void addArea(const cross& c, double height);
  void sampleBand(double a, double b, int n, bool evenOdd);
  void addSpan(double xa, double xb, double weight);
  void fineLine(const int64_t* lo, const int64_t* hi, int64_t units, bool evenOdd);
  void addCell(int64_t x, double v);
  void emitCells();

  int64_t w_ = 0, h_ = 0;
  double penX_ = 0, penY_ = 0, firstX_ = 0, firstY_ = 0;
  bool open_ = false;
  // The edge the pen drew last, while the pen is at its end, and the open subpath's first edge
  // when it begins where the subpath does; else -1. Whether the pen has drawn since the move.
  int32_t chain_ = -1, subFirst_ = -1;
  bool fresh_ = false;
  // Whether the pen's coordinates are finite and near enough to draw from.
  bool penUsable_ = true;
  int64_t work_ = 0;
  int64_t limit_ = INT64_MAX;
  std::vector<edge> edges_, sorted_;
  std::vector<size_t> rowStart_;
  // The edges that meet the row, copied, so that the passes over them read one array in order.
  std::vector<edge> active_;
  std::vector<cross> xs_;
  std::vector<double> cuts_;
  // Where an edge meets a sample line, in 1/kFix of a pixel, twice over, plus 1 for an edge
  // going down: sorting them sorts by x. A band's hits are grouped by line.
  static constexpr int kFixBits = 12;
  static constexpr int64_t kFix = int64_t(1) << kFixBits;
  std::vector<int64_t> hits_, spareHits_;
  // An edge of a band, its x in the middle and the sample lines k0 <= k < k1 it meets.
  struct reach {
    double x;
    size_t e;
    int k0, k1;
  };
  std::vector<reach> order_;
  // Steps of a running sum along the row, dense, and the first and last pixel that has one;
  // whole rows sampled add whole numbers to fine_ instead, kFix for a pixel on one of
  // kSubRows lines.
  std::vector<double> acc_;
  std::vector<int64_t> fine_;
  int64_t lo_ = 0, hi_ = -1;
  std::vector<Run> runs_;
  // The small sweep's: areas of at most kSmallCells cells ((w + 2) x h) with at most
  // kSmallEdges edges; the edges that meet the sweep's line, left to right; steps of a running
  // sum per pixel, a row of w + 2 after another, with each row's first and last cell.
  static constexpr int64_t kSmallCells = int64_t(1) << 16;
  static constexpr size_t kSmallEdges = 8192;
  struct live {
    double x0, y0, x1, y1, dxdy;
    // Where its part on the outline began; sign tells whether the inside begins there (1) or
    // ends (-1), or 0 off the outline.
    double xFrom, yFrom;
    // Where it crosses its right neighbour (infinite for nowhere), and the first of that and
    // its end.
    double cross, ev;
    int dir, sign;
    int32_t next;
  };
  std::vector<live> live_;
  // Edges that begin a chain, by where they begin.
  std::vector<int32_t> heads_;
  std::vector<double> cells_;
  std::vector<int32_t> rowLo_, rowHi_;
  std::vector<Run> prevRuns_;
};

inline void Sweep::LineTo(double x, double y) {
  const double ax = penX_, ay = penY_;
  // A line to the pen itself changes nothing, and keeps the edges on either side a chain.
  if (x == ax && y == ay) return;
  penX_ = x;
  penY_ = y;
  const int32_t prev = chain_;
  const bool fresh = fresh_, usable = penUsable_;
  chain_ = -1;
  fresh_ = false;
  penUsable_ = std::fabs(x) <= kFar && std::fabs(y) <= kFar;
  if (!usable || !penUsable_ || ay == y) return;
  edge e = ay < y ? edge{ax, ay, x, y, 0, 1} : edge{x, y, ax, ay, 0, -1};
  if (e.y1 <= 0 || e.y0 >= double(h_)) return;
  e.dxdy = (e.x1 - e.x0) / (e.y1 - e.y0);
  // Too flat for its slope to be a number: its height is far below any sample.
  if (!std::isfinite(e.dxdy)) return;
  const size_t i = edges_.size();
  edges_.push_back(e);
  if (i >= size_t(INT32_MAX)) return;
  chain_ = int32_t(i);
  if (fresh) subFirst_ = chain_;
  if (prev >= 0) link(prev, chain_);
}

// Edge b follows edge a on the path from their shared end: when both go the same way, the
// lower of them goes on from the upper.
inline void Sweep::link(int32_t a, int32_t b) {
  edge &p = edges_[size_t(a)], &q = edges_[size_t(b)];
  if (p.dir != q.dir) return;
  if (p.dir > 0) {
    p.next = b;
    q.follows = true;
  } else {
    q.next = a;
    p.follows = true;
  }
}

}  // namespace vexo::vec
