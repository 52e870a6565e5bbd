// Carets, hit testing and selection on a laid-out text.
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "vexo/internal/segment/segment.h"
#include "vexo/internal/text/text.h"

namespace vexo::text {

namespace {

using cluster = glyphCluster;

std::vector<cluster> clustersOf(const Line& l) {
  std::vector<cluster> out;
  const auto& gs = l.Glyphs;
  for (size_t i = 0; i < gs.size();) {
    size_t k = i;
    // From the pen positions: a mark's offset moves its ink, not the cluster's edges.
    const float pen = gs[i].X - gs[i].Offset;
    cluster c{gs[i].Cluster, gs[i].Runes, pen, pen + gs[i].Advance, gs[i].RTL};
    while (k < gs.size() && gs[k].Cluster == gs[i].Cluster && gs[k].Runes == gs[i].Runes) {
      const float x = gs[k].X - gs[k].Offset;
      c.x0 = std::min(c.x0, x);
      c.x1 = std::max(c.x1, x + gs[k].Advance);
      k++;
    }
    if (c.runes >= 1) out.push_back(c);
    i = k;
  }
  return out;
}

float at(const cluster& c, int64_t j) {
  const float f = static_cast<float>(j) / static_cast<float>(c.runes);
  return c.rtl ? c.x1 - f * (c.x1 - c.x0) : c.x0 + f * (c.x1 - c.x0);
}

}  // namespace

void Layout::ensureBoundaries() const {
  if (haveBoundaries_) return;
  segment::Graphemes(Runes, boundaries_);
  haveBoundaries_ = true;
}

const std::vector<int>& Layout::graphemeBoundaries() const {
  std::lock_guard lk(mu_);
  ensureBoundaries();
  return boundaries_;
}

bool Layout::isBoundary(int64_t i) const {
  return std::binary_search(boundaries_.begin(), boundaries_.end(), i);
}

int64_t Layout::lineOf(int64_t index) const {
  const auto n = static_cast<int64_t>(Lines.size());
  for (int64_t k = 0; k < n; k++) {
    const Line& l = Lines[k];
    if (index < l.End) return k;
    if (index == l.End && (k == n - 1 || Lines[k + 1].Start > index)) return k;
  }
  return n - 1;
}

int64_t Layout::LineAt(int64_t index) const {
  if (Lines.empty()) return -1;
  return lineOf(index);
}

int64_t Layout::caretLine(CaretPosition p) const {
  int64_t k = lineOf(p.Index);
  if (p.Affinity == Upstream && k > 0 && p.Index == Lines[k].Start && p.Index == Lines[k - 1].End)
    k--;
  return k;
}

const std::vector<glyphCluster>& Layout::lineClusters(const Line& l) const {
  if (l.clusters.empty()) l.clusters = clustersOf(l);
  return l.clusters;
}

void Layout::lineCarets(const Line& l) const {
  if (!l.carets.empty()) return;
  const auto n = static_cast<size_t>(std::max<int64_t>(l.End - l.Start + 1, 1));
  std::vector<float> v(n, 0);
  std::vector<char> set(n, 0);
  auto cls = clustersOf(l);
  for (const cluster& c : cls)
    for (int64_t j = 0; j < c.runes; j++) {
      const int64_t idx = c.start + j - l.Start;
      if (idx < 0 || idx >= static_cast<int64_t>(n)) continue;
      v[idx] = at(c, j);
      set[idx] = 1;
    }
  for (const cluster& c : cls) {
    const int64_t idx = c.start + c.runes - l.Start;
    if (idx < 0 || idx >= static_cast<int64_t>(n) || set[idx]) continue;
    v[idx] = c.rtl ? c.x0 : c.x1;
    set[idx] = 1;
  }
  for (size_t k = n; k-- > 0;) {
    if (set[k]) continue;
    v[k] = l.RTL ? l.X : l.X + l.Width;
    if (k + 1 < n) v[k] = v[k + 1];
  }
  l.carets = std::move(v);
}

// Where the caret shows for an index reached from before it: at the end edge of the cluster
// that ends there, where a grapheme boundary ends one; elsewhere as for the index itself. A
// line whose clusters are in any order: each end index belongs to one cluster, so the x's do
// not depend on the order in which clusters are met, and no stop needs sorting. When two
// clusters end at one index the order decides, and the visual stops (which set upstream as
// they go) answer instead.
void Layout::lineUpstream(const Line& l) const {
  if (!l.upstream.empty()) return;
  ensureBoundaries();
  lineCarets(l);
  std::vector<float> up = l.carets;
  std::vector<char> ended(up.size(), 0);
  const auto n = static_cast<int64_t>(up.size());
  for (const cluster& c : clustersOf(l)) {
    const int64_t idx = c.start + c.runes, k = idx - l.Start;
    if (!isBoundary(idx) || k < 0 || k >= n) continue;
    if (ended[static_cast<size_t>(k)]) {
      visualStops(l);
      return;
    }
    ended[static_cast<size_t>(k)] = 1;
    up[static_cast<size_t>(k)] = at(c, c.runes);
  }
  l.upstream = std::move(up);
}

namespace {

// Clusters from left to right. Clusters without width share their x with a neighbour, so the
// direction of their run orders them among equals as it orders their logical indices.
void sortVisually(std::vector<cluster>& cls) {
  auto key = [](const cluster& c) {
    return std::tuple{c.x0 + c.x1, c.rtl, c.rtl ? -c.start : c.start};
  };
  std::stable_sort(cls.begin(), cls.end(),
                   [&](const cluster& a, const cluster& b) { return key(a) < key(b); });
}

// A line's stops fall into slots, each one caret place: a cluster's right edge (arrival +1)
// and the next cluster's left edge (arrival -1) right after it share a slot; every other stop
// is a slot of its own. Whether stop i shares the slot of stop i - 1:
bool joined(const std::vector<caretStop>& s, size_t i) {
  return i > 0 && i < s.size() && s[i - 1].arrival == 1 && s[i].arrival == -1;
}

size_t slotStart(const std::vector<caretStop>& s, size_t i) { return joined(s, i) ? i - 1 : i; }

// The first stop after the slot that holds stop i.
size_t slotEnd(const std::vector<caretStop>& s, size_t i) {
  return joined(s, i + 1) ? i + 2 : i + 1;
}

}  // namespace

// A line's caret stops from left to right, in slots (above): where two clusters meet, at
// every grapheme boundary inside a cluster, and at every boundary that no glyph shows (spaces
// hidden at the line's end) on the side where the line's text ends. Only grapheme boundaries
// make stops. Clusters without width make slots of their own at an x that others share.
void Layout::visualStops(const Line& l) const {
  if (!l.stops.empty()) return;
  ensureBoundaries();
  lineCarets(l);
  l.upstream = l.carets;  // set again in visual order: the order decides between equal ends
  const auto n = static_cast<int64_t>(l.carets.size());
  std::vector<char> has(static_cast<size_t>(n), 0);
  std::vector<caretStop> stops;
  auto edge = [&](const cluster& c, int64_t j, int arrival) {
    const int64_t idx = c.start + j;
    if (!isBoundary(idx)) return;
    const float x = at(c, j);
    const bool end = j == c.runes;
    const int64_t k = idx - l.Start;
    if (k >= 0 && k < n) {
      if (end) l.upstream[static_cast<size_t>(k)] = x;
      has[static_cast<size_t>(k)] = 1;
    }
    stops.push_back({{idx, end ? Upstream : Downstream}, x, arrival});
  };
  std::vector<cluster> cls = clustersOf(l);
  sortVisually(cls);
  for (const cluster& c : cls) {
    edge(c, c.rtl ? c.runes : 0, -1);
    for (int64_t m = 1; m < c.runes; m++) edge(c, c.rtl ? c.runes - m : m, 0);
    edge(c, c.rtl ? 0 : c.runes, 1);
  }
  // A soft break's position shows at the start of the next line.
  const size_t after = static_cast<size_t>(&l - Lines.data()) + 1;
  const bool shared = after < Lines.size() && Lines[after].Start == l.End;
  // Each unshown boundary goes before stop `at`, a slot's first, later positions further
  // toward the end side.
  struct unshown {
    size_t at;
    int64_t index;
    float x;
  };
  std::vector<unshown> more;
  auto lo = std::lower_bound(boundaries_.begin(), boundaries_.end(), l.Start);
  for (auto it = lo; it != boundaries_.end() && *it <= l.End; ++it) {
    const int64_t k = *it - l.Start;
    if (k >= n || has[static_cast<size_t>(k)] || (shared && *it == l.End)) continue;
    const float x = l.carets[static_cast<size_t>(k)];
    size_t at = l.RTL ? stops.size() : 0;
    if (!more.empty() && more.back().x == x) {
      at = more.back().at;
    } else if (l.RTL) {
      for (size_t i = 0; i < stops.size(); i++)
        if (stops[i].x >= x - 0.01f) {
          at = slotStart(stops, i);
          break;
        }
    } else {
      for (size_t i = 0; i < stops.size(); i++)
        if (stops[i].x <= x + 0.01f) at = slotEnd(stops, i);
    }
    more.push_back({at, *it, x});
  }
  if (!more.empty()) {
    std::stable_sort(more.begin(), more.end(), [&](const unshown& a, const unshown& b) {
      return a.at < b.at || (a.at == b.at && l.RTL && a.index > b.index);
    });
    std::vector<caretStop> all;
    all.reserve(stops.size() + more.size());
    auto m = more.begin();
    for (size_t i = 0; i <= stops.size(); i++) {
      for (; m != more.end() && m->at <= i; ++m) all.push_back({{m->index, Downstream}, m->x, 0});
      if (i < stops.size()) all.push_back(stops[i]);
    }
    stops = std::move(all);
  }
  if (stops.empty()) stops.push_back({{l.Start, Downstream}, l.X, 0});
  l.stops = std::move(stops);
}

CaretBox Layout::Caret(int64_t index) const {
  std::lock_guard lk(mu_);
  if (Lines.empty()) return {};
  index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(Runes.size()));
  const Line& l = Lines[lineOf(index)];
  lineCarets(l);
  const auto k = std::clamp<int64_t>(index - l.Start, 0, static_cast<int64_t>(l.carets.size()) - 1);
  return {l.carets[k], l.Y, l.Height};
}

namespace {

size_t lineAtY(const std::vector<Line>& lines, float y) {
  for (size_t k = 0; k < lines.size(); k++)
    if (lines[k].Y + lines[k].Height > y) return k;
  return lines.size() - 1;
}

}  // namespace

int64_t Layout::IndexAt(float x, float y) const {
  std::lock_guard lk(mu_);
  if (Lines.empty()) return 0;
  const Line& l = Lines[lineAtY(Lines, y)];
  lineCarets(l);
  size_t best = 0;
  for (size_t k = 1; k < l.carets.size(); k++)
    if (std::abs(l.carets[k] - x) < std::abs(l.carets[best] - x)) best = k;
  return l.Start + static_cast<int64_t>(best);
}

CaretBox Layout::caretAt(CaretPosition p) const {
  if (Lines.empty()) return {};
  p.Index = std::clamp<int64_t>(p.Index, 0, static_cast<int64_t>(Runes.size()));
  const Line& l = Lines[caretLine(p)];
  if (p.Affinity == Upstream) {
    lineUpstream(l);
  } else {
    lineCarets(l);
  }
  const auto k = std::clamp<int64_t>(p.Index - l.Start, 0, static_cast<int64_t>(l.carets.size()) - 1);
  return {p.Affinity == Upstream ? l.upstream[k] : l.carets[k], l.Y, l.Height};
}

CaretBox Layout::CaretAt(CaretPosition p) const {
  std::lock_guard lk(mu_);
  return caretAt(p);
}

CaretPosition Layout::PositionAt(float x, float y) const {
  std::lock_guard lk(mu_);
  if (Lines.empty()) return {};
  const Line& l = Lines[lineAtY(Lines, y)];
  visualStops(l);
  size_t best = 0;
  for (size_t k = 1; k < l.stops.size(); k++) {
    const float d = std::abs(l.stops[k].x - x), bd = std::abs(l.stops[best].x - x);
    if (d < bd || (d == bd && l.stops[k].position.Index == l.stops[best].position.Index &&
                   l.stops[k].position.Affinity == Downstream))
      best = k;
  }
  return l.stops[best].position;
}

namespace {

// The first stop of the slot that shows p: p's own stop, else the stop of p's index nearest
// to x; the stop count when the line has no stop of that index.
size_t slotOf(const std::vector<caretStop>& stops, CaretPosition p, float x) {
  size_t best = stops.size();
  float bd = 0;
  for (size_t i = 0; i < stops.size(); i++) {
    const caretStop& s = stops[i];
    if (s.position == p) return slotStart(stops, i);
    const float d = std::abs(s.x - x);
    if (s.position.Index == p.Index && (best == stops.size() || d < bd)) {
      best = slotStart(stops, i);
      bd = d;
    }
  }
  return best;
}

// The stop of the slot starting at i that a step in the direction of arrival lands on.
CaretPosition landing(const std::vector<caretStop>& stops, size_t i, int arrival) {
  return joined(stops, i + 1) && arrival < 0 ? stops[i + 1].position : stops[i].position;
}

}  // namespace

CaretPosition Layout::MoveCaret(CaretPosition p, int64_t direction) const {
  std::lock_guard lk(mu_);
  if (Lines.empty() || direction == 0) return p;
  const int64_t k = caretLine(p);
  const float cx = caretAt(p).X;
  const int arrival = direction < 0 ? -1 : 1;
  const Line& l = Lines[static_cast<size_t>(k)];
  visualStops(l);
  const std::vector<caretStop>& st = l.stops;
  // The first stop of the slot to go to, or none (off the line's edge).
  std::optional<size_t> to;
  if (size_t s = slotOf(st, p, cx); s < st.size()) {
    if (arrival > 0 && slotEnd(st, s) < st.size()) to = slotEnd(st, s);
    if (arrival < 0 && s > 0) to = slotStart(st, s - 1);
  } else if (arrival > 0) {
    // Not a stop of this line: the first slot past its x.
    for (size_t i = 0; i < st.size() && !to; i++)
      if (st[i].x > cx + 0.001f) to = slotStart(st, i);
  } else {
    for (size_t i = st.size(); i-- > 0 && !to;)
      if (st[i].x < cx - 0.001f) to = slotStart(st, i);
  }
  if (to) return landing(st, *to, arrival);
  const int64_t adj = l.RTL ? k - arrival : k + arrival;
  if (adj < 0 || adj >= static_cast<int64_t>(Lines.size())) return p;
  const Line& a = Lines[static_cast<size_t>(adj)];
  visualStops(a);
  return landing(a.stops, arrival > 0 ? 0 : slotStart(a.stops, a.stops.size() - 1), arrival);
}

std::vector<Range> Layout::SelectionRanges(CaretPosition a, CaretPosition b) const {
  std::lock_guard lk(mu_);
  std::vector<Range> out;
  if (Lines.empty()) return out;
  int64_t la = caretLine(a), lb = caretLine(b);
  float xa = caretAt(a).X, xb = caretAt(b).X;
  if (la > lb) {
    std::swap(la, lb);
    std::swap(xa, xb);
  }
  ensureBoundaries();
  for (int64_t k = la; k <= lb; k++) {
    const Line& l = Lines[k];
    const float left = l.X, right = l.X + l.Width;
    float s0 = left, s1 = right;
    if (la == lb) {
      s0 = std::min(xa, xb);
      s1 = std::max(xa, xb);
    } else if (k == la) {
      if (l.RTL) {
        s1 = xa;
      } else {
        s0 = xa;
      }
    } else if (k == lb) {
      if (l.RTL) {
        s0 = xb;
      } else {
        s1 = xb;
      }
    }
    auto it = std::lower_bound(boundaries_.begin(), boundaries_.end(), l.Start);
    for (; it != boundaries_.end() && std::next(it) != boundaries_.end() && *std::next(it) <= l.End;
         ++it) {
      const int64_t g0 = *it, g1 = *std::next(it);
      const float p0 = caretAt({g0, Downstream}).X, p1 = caretAt({g1, Upstream}).X;
      const float lo = std::min(p0, p1), hi = std::max(p0, p1);
      if (hi - lo > 0 && lo >= s0 - 0.01f && hi <= s1 + 0.01f) out.push_back({g0, g1});
    }
    if (k < lb && l.End < Lines[k + 1].Start) out.push_back({l.End, Lines[k + 1].Start});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Range& x, const Range& y) { return x.Start < y.Start; });
  std::vector<Range> merged;
  for (const Range& r : out) {
    if (!merged.empty() && r.Start <= merged.back().End) {
      merged.back().End = std::max(merged.back().End, r.End);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

void Layout::AppendSelection(std::vector<Rect>& list, int64_t a, int64_t b, bool continues) const {
  std::lock_guard lk(mu_);
  const int64_t lo = std::min(a, b);
  int64_t hi = std::max(a, b);
  if (continues) hi = static_cast<int64_t>(Runes.size()) + 1;
  const size_t first = list.size();
  for (size_t k = 0; k < Lines.size(); k++) {
    const Line& l = Lines[k];
    if (l.End < lo || l.Start >= hi) continue;
    std::vector<Rect> rs;
    for (const cluster& c : lineClusters(l)) {
      const int64_t s = std::max(lo, c.start), e = std::min(c.start + c.runes, hi);
      if (s >= e) continue;
      float u = static_cast<float>(s - c.start) / static_cast<float>(c.runes);
      float v = static_cast<float>(e - c.start) / static_cast<float>(c.runes);
      if (c.rtl) {
        const float nu = 1 - v, nv = 1 - u;
        u = nu;
        v = nv;
      }
      Rect r{c.x0 + (c.x1 - c.x0) * u, l.Y, (v - u) * (c.x1 - c.x0), l.Height};
      if (!rs.empty() && rs.back().X - 0.01f <= r.X && r.X <= rs.back().X + rs.back().W + 0.01f) {
        Rect& p = rs.back();
        p.W = std::max(p.X + p.W, r.X + r.W) - p.X;
      } else {
        rs.push_back(r);
      }
    }
    const bool last = k + 1 == Lines.size();
    if (lo <= l.End && l.End < hi &&
        ((!last && l.End < Lines[k + 1].Start) || (last && continues))) {
      const float w = FontSize(Params.Style) / 3;
      rs.push_back({l.RTL ? l.X - w : l.X + l.Width, l.Y, w, l.Height});
    }
    std::stable_sort(rs.begin(), rs.end(), [](const Rect& x, const Rect& y) { return x.X < y.X; });
    for (const Rect& r : rs) {
      if (!(r.W > 0)) continue;
      if (list.size() > first) {
        Rect& p = list.back();
        if (p.Y == r.Y && p.X + p.W >= r.X - 0.01f) {
          p.W = std::max(p.X + p.W, r.X + r.W) - p.X;
          continue;
        }
      }
      list.push_back(r);
    }
  }
}

std::vector<Rect> Layout::Selection(int64_t a, int64_t b) const {
  std::vector<Rect> out;
  AppendSelection(out, a, b, false);
  return out;
}

std::vector<Rect> Layout::SelectionOn(int64_t a, int64_t b, bool continues) const {
  std::vector<Rect> out;
  AppendSelection(out, a, b, continues);
  return out;
}

std::vector<Rect> Layout::SelectionVisual(int64_t a, int64_t b, bool continues) const {
  return SelectionOn(a, b, continues);
}

}  // namespace vexo::text
