// Carets, hit testing and selection on a laid-out text.
#include <algorithm>
#include <cmath>

#include "vexo/internal/segment/segment.h"
#include "vexo/internal/text/text.h"

namespace vexo::text {

namespace {

struct cluster {
  int64_t start = 0, runes = 0;
  float x0 = 0, x1 = 0;
  bool rtl = false;
};

std::vector<cluster> clustersOf(const Line& l) {
  std::vector<cluster> out;
  const auto& gs = l.Glyphs;
  for (size_t i = 0; i < gs.size();) {
    size_t k = i;
    cluster c{gs[i].Cluster, gs[i].Runes, gs[i].X, gs[i].X + gs[i].Advance, gs[i].RTL};
    while (k < gs.size() && gs[k].Cluster == gs[i].Cluster && gs[k].Runes == gs[i].Runes) {
      c.x0 = std::min(c.x0, gs[k].X);
      c.x1 = std::max(c.x1, gs[k].X + gs[k].Advance);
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

void Layout::visualStops(const Line& l) const {
  if (!l.stops.empty()) return;
  ensureBoundaries();
  lineCarets(l);
  l.upstream = l.carets;
  const auto n = static_cast<int64_t>(l.carets.size());
  std::vector<char> has(static_cast<size_t>(n), 0);
  std::vector<caretStop> stops;
  for (const cluster& c : clustersOf(l))
    for (int64_t j = 0; j <= c.runes; j++) {
      const int64_t idx = c.start + j;
      if (!isBoundary(idx)) continue;
      const float x = at(c, j);
      const bool end = j == c.runes;
      int arrival = j == 0 ? -1 : end ? 1 : 0;
      if (c.rtl) arrival = -arrival;
      const int64_t k = idx - l.Start;
      if (end && k >= 0 && k < n) l.upstream[k] = x;
      stops.push_back({{idx, end ? Upstream : Downstream}, x, arrival});
      if (k >= 0 && k < n) has[k] = 1;
    }
  auto lo = std::lower_bound(boundaries_.begin(), boundaries_.end(), l.Start);
  for (auto it = lo; it != boundaries_.end() && *it <= l.End; ++it) {
    const int64_t k = *it - l.Start;
    if (k < n && !has[k]) stops.push_back({{*it, Downstream}, l.carets[k], 0});
  }
  if (stops.empty()) stops.push_back({{l.Start, Downstream}, l.X, 0});
  std::stable_sort(stops.begin(), stops.end(),
                   [](const caretStop& a, const caretStop& b) { return a.x < b.x; });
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
  visualStops(l);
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

CaretPosition Layout::MoveCaret(CaretPosition p, int64_t direction) const {
  std::lock_guard lk(mu_);
  if (Lines.empty() || direction == 0) return p;
  const int64_t k = caretLine(p);
  const float cx = caretAt(p).X;
  const int arrival = direction < 0 ? -1 : 1;
  auto pick = [&](const Line& l, float target) {
    CaretPosition ans = p;
    for (const caretStop& s : l.stops) {
      if (std::abs(s.x - target) > 0.01f) continue;
      ans = s.position;
      if (s.arrival == arrival) break;
    }
    return ans;
  };
  const Line& l = Lines[k];
  visualStops(l);
  if (arrival > 0) {
    for (const caretStop& s : l.stops)
      if (s.x > cx + 0.001f) return pick(l, s.x);
  } else {
    for (auto it = l.stops.rbegin(); it != l.stops.rend(); ++it)
      if (it->x < cx - 0.001f) return pick(l, it->x);
  }
  const int64_t adj = l.RTL ? k - arrival : k + arrival;
  if (adj < 0 || adj >= static_cast<int64_t>(Lines.size())) return p;
  const Line& a = Lines[adj];
  visualStops(a);
  return pick(a, arrival > 0 ? a.stops.front().x : a.stops.back().x);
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
    for (const cluster& c : clustersOf(l)) {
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
