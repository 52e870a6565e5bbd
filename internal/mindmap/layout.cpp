/*
 * Turns a topic tree into a flat list of rectangles and answers path, hit and direction queries on
 * that list. A run first works out the height of each subtree from the leaves up, then places
 * topics from the top down in pre-order, and both passes share the sizes and bands cached by topic
 * address. Summary topics are appended only after all regular entries stand, because their
 * brackets are found from contiguous pre-order ranges. Lay finally shifts everything so that the
 * box starts at 0, 0, while LayBranch leaves its entries unshifted. The tree must stay alive and
 * unchanged during a run, and for as long as the entries' Topic pointers are used.
 */
#include "internal/mindmap/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace plenith::mindmap {

namespace {

// Horizontal distances, mirrored on the left side. A summary's bracket stands 10 beyond the widest
// topic it covers and the summary topic 32 beyond it, which leaves 22 between bracket and summary.
constexpr double rootGap = 56, childGap = 36, bracketOffset = 10, summaryOffset = 32;
// Must equal gapUnder for depths of 1 and more: pads uses it for the height of a run, and place
// spaces the same children with gapUnder.
constexpr double runGap = 10;

// The vertical gap between the children of a topic at this depth, so 18 applies to first-level
// topics only.
double gapUnder(int64_t depth) { return depth == 0 ? 18 : 10; }

// One run of Lay or LayBranch: each topic is measured once, and its band (with the pads
// around runs of its children under taller summaries) worked out once.
class laying {
 public:
  // Only a reference is kept, so the measuring function must outlive this object.
  explicit laying(const Measure& m) : measure_(m) {}

  Layout l;

  // The cache key is the topic alone. The depth of the first request decides the size, so callers
  // have to agree on a topic's depth.
  Size size(const Topic& t, int64_t depth) {
    auto [it, added] = sizes_.try_emplace(&t);
    if (added) it->second = measure_(t, depth);
    return it->second;
  }

  // The height of the topic's subtree at depth d; computed bottom-up without recursion.
  double band(const Topic& t, int64_t d) {
    if (auto it = bands_.find(&t); it != bands_.end()) return it->second.band;
    struct item {
      const Topic* t;
      int64_t d;
      bool ready;
    };
    std::vector<item> pending{{&t, d, false}};
    while (!pending.empty()) {
      item i = pending.back();
      pending.pop_back();
      if (bands_.contains(i.t)) continue;
      bool open = !i.t->Folded && !i.t->Children.empty();
      if (open && !i.ready) {
        // The topic goes back on the stack below its children, so when it comes up again as ready,
        // all their bands are known.
        pending.push_back({i.t, i.d, true});
        for (const auto& c : i.t->Children) {
          if (!bands_.contains(c.get())) pending.push_back({c.get(), i.d + 1, false});
        }
        continue;
      }
      double h = size(*i.t, i.d).H;
      bandInfo info{h, {}, {}, 0};
      if (open) {
        // An open topic has at least one child, so the subtraction cannot wrap around.
        double sum = gapUnder(i.d) * double(i.t->Children.size() - 1);
        for (const auto& c : i.t->Children) sum += bands_.at(c.get()).band;
        pads(*i.t, i.d, info);
        // A topic taller than its stacked children sets the band itself. Two children of 30 under
        // a first-level topic of 20 give 30 + 10 + 30 = 70.
        info.band = std::max(sum + info.padTotal, h);
      }
      bands_.emplace(i.t, std::move(info));
    }
    return bands_.at(&t).band;
  }

  // Places the topic and its visible descendants in pre-order.
  void place(const Topic& top, int64_t step, int64_t depth, int64_t parent, bool left,
             int64_t branch, double x, double y) {
    struct item {
      const Topic* t;
      int64_t step, depth, parent;
      int64_t branch;
      double x, y;
    };
    std::vector<item> pending{{&top, step, depth, parent, branch, x, y}};
    while (!pending.empty()) {
      item i = pending.back();
      pending.pop_back();
      const Topic& t = *i.t;
      Size s = size(t, i.depth);
      // This call also fills bands_ for the topic and, when it is unfolded, for its children,
      // which the lookups below depend on.
      double b = band(t, i.depth);
      Placed p;
      p.Step = i.step;
      p.Topic = &t;
      p.W = s.W;
      p.H = s.H;
      p.X = left ? i.x - s.W : i.x;
      p.Y = i.y + (b - s.H) / 2;
      p.Depth = i.depth;
      p.Left = left;
      // Color counts from 1 and Branch from 0. A topic without a colour takes its parent's branch,
      // and its own descendants then inherit the result.
      p.Branch = t.Color > 0 ? t.Color - 1 : i.branch;
      p.Hidden = t.Folded ? t.Count() : 0;
      int64_t index = int64_t(l.Topics.size());
      l.Topics.push_back(p);
      l.Parents.push_back(i.parent);
      if (t.Folded || t.Children.empty()) continue;
      const bandInfo& info = bands_.at(&t);
      double total = info.padTotal + gapUnder(i.depth) * double(t.Children.size() - 1);
      for (const auto& c : t.Children) total += bands_.at(c.get()).band;
      // Centres the children when the topic is taller than they are: a 100-high topic over
      // children totalling 70 starts them 15 below the top of its band.
      double at = i.y + (b - total) / 2;
      double cx = left ? p.X - childGap : p.X + p.W + childGap;
      size_t first = pending.size();
      for (size_t j = 0; j < t.Children.size(); ++j) {
        double cy = at + (info.before.empty() ? 0 : info.before[j]);
        pending.push_back({t.Children[j].get(), int64_t(j), i.depth + 1, index, p.Branch, cx, cy});
        at = cy + bands_.at(t.Children[j].get()).band + (info.after.empty() ? 0 : info.after[j]) +
             gapUnder(i.depth);
      }
      // The stack pops from the back, so the new children are reversed to come out in step order.
      // This keeps the entries in pre-order, as placeSummaries needs.
      std::reverse(pending.begin() + ptrdiff_t(first), pending.end());
    }
  }

 private:
  struct bandInfo {
    double band = 0;
    std::vector<double> before, after;  // room above and below each child; empty when none
    double padTotal = 0;
  };

  // Room around runs of children under a summary taller than the run; none for the root.
  void pads(const Topic& t, int64_t d, bandInfo& info) {
    if (d == 0 || t.Summaries.empty()) return;
    size_t n = t.Children.size();
    // Running sums give the height of any run by one subtraction, however many summaries there
    // are.
    std::vector<double> prefix(n + 1, 0);
    for (size_t j = 0; j < n; ++j) prefix[j + 1] = prefix[j] + bands_.at(t.Children[j].get()).band;
    for (const Summary& s : t.Summaries) {
      if (s.From < 0 || s.To >= int64_t(n) || s.From > s.To || !s.Topic) continue;
      double run = prefix[size_t(s.To) + 1] - prefix[size_t(s.From)] + runGap * double(s.To - s.From);
      double h = size(*s.Topic, d + 1).H;
      if (h <= run) continue;
      if (info.before.empty()) {
        info.before.assign(n, 0);
        info.after.assign(n, 0);
      }
      double pad = (h - run) / 2;
      // Summaries that start or end at the same child share the larger pad instead of adding
      // theirs up. A 100-high summary over a 50-high run asks for 25 on each end.
      info.before[size_t(s.From)] = std::max(info.before[size_t(s.From)], pad);
      info.after[size_t(s.To)] = std::max(info.after[size_t(s.To)], pad);
    }
    // Summed only after all summaries are seen, since a later one can still raise a pad.
    for (size_t j = 0; j < info.before.size(); ++j) info.padTotal += info.before[j] + info.after[j];
  }

  const Measure& measure_;
  std::unordered_map<const Topic*, Size> sizes_;
  std::unordered_map<const Topic*, bandInfo> bands_;
};

// Places the summary topics of every unfolded owner, deepest owners first, each owner's
// narrowest summaries first, so that a wider bracket spans the ones inside it.
void placeSummaries(laying& r) {
  Layout& l = r.l;
  // Entries below this index are regular topics; summaries appended later lie outside the subtree
  // ranges.
  size_t regular = l.Topics.size();
  // Pre-order: each entry's subtree is the range up to end[i]; kids lists its child entries.
  std::vector<size_t> end(regular);
  std::vector<std::vector<int64_t>> kids(regular);
  // Going backwards meets every child before its parent, so an entry's end is final when it is
  // passed up.
  for (size_t i = regular; i-- > 0;) {
    end[i] = std::max(end[i], i + 1);
    if (int64_t p = l.Parents[i]; p >= 0) {
      end[size_t(p)] = std::max(end[size_t(p)], end[i]);
      kids[size_t(p)].push_back(int64_t(i));
    }
  }
  // The backward pass lists children in reverse, and the root's right side is laid out before its
  // left. Sorting by Step makes kids[p][j] the entry of child j.
  for (auto& k : kids) std::sort(k.begin(), k.end(), [&](int64_t a, int64_t b) {
    return l.Topics[size_t(a)].Step < l.Topics[size_t(b)].Step;
  });
  std::vector<size_t> owners;
  for (size_t i = 0; i < regular; ++i) {
    const Topic& t = *l.Topics[i].Topic;
    if (!t.Summaries.empty() && !t.Folded) owners.push_back(i);
  }
  // Deeper summaries have to be placed first so that an outer bracket can reach around them.
  std::stable_sort(owners.begin(), owners.end(), [&](size_t a, size_t b) {
    return l.Topics[a].Depth > l.Topics[b].Depth;
  });
  struct placedSummary {
    size_t entry;
    size_t owner;
  };
  std::vector<placedSummary> done;  // every summary entry placed, with its owner's entry
  for (size_t pi : owners) {
    const Topic& owner = *l.Topics[pi].Topic;
    int64_t nc = int64_t(owner.Children.size());
    std::vector<size_t> order(owner.Summaries.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const Summary &x = owner.Summaries[a], &y = owner.Summaries[b];
      return x.To - x.From < y.To - y.From;
    });
    std::vector<std::pair<size_t, size_t>> mine;  // (summary index, entry) placed for this owner
    for (size_t k : order) {
      const Summary& s = owner.Summaries[k];
      if (s.From < 0 || s.To >= nc || s.From > s.To || !s.Topic) continue;
      const std::vector<int64_t>& ks = kids[pi];
      // A child's position in ks equals its step only when every child has an entry.
      if (int64_t(ks.size()) != nc) continue;
      // This reference points into l.Topics and must not be used after the push_back below, which
      // may move the entries.
      const Placed& P = l.Topics[pi];
      bool left = l.Topics[size_t(ks[size_t(s.From)])].Left;
      bool mixed = false;
      for (int64_t j = s.From; j <= s.To; ++j) mixed |= l.Topics[size_t(ks[size_t(j)])].Left != left;
      // A run with children on both sides of the root has no single outer edge to put a bracket
      // on, so its summary is left out.
      if (mixed) continue;
      double top = std::numeric_limits<double>::infinity(), bottom = -top;
      double edge = left ? top : bottom;
      auto count = [&](const Placed& e) {
        top = std::min(top, e.Y);
        bottom = std::max(bottom, e.Y + e.H);
        edge = left ? std::min(edge, e.X) : std::max(edge, e.X + e.W);
      };
      // Within one side the subtrees of consecutive children are adjacent, so a single range
      // covers the whole run.
      size_t from = size_t(ks[size_t(s.From)]), to = end[size_t(ks[size_t(s.To)])];
      for (size_t i = from; i < to; ++i) count(l.Topics[i]);
      // Summaries of owners inside the run lie outside that range and are counted separately.
      for (const placedSummary& d : done) {
        if (d.owner >= from && d.owner < to) count(l.Topics[d.entry]);
      }
      for (auto [k2, e2] : mine) {
        const Summary& s2 = owner.Summaries[k2];
        const Placed& e = l.Topics[e2];
        // Only this owner's earlier summaries whose runs overlap on the same side push the new
        // bracket outwards; disjoint runs may stand side by side.
        if (s2.To < s.From || s.To < s2.From || e.Left != left) continue;
        top = std::min({top, e.Y, e.BracketTop});
        bottom = std::max({bottom, e.Y + e.H, e.BracketBottom});
        edge = left ? std::min(edge, e.X) : std::max(edge, e.X + e.W);
      }
      Size sz = r.size(*s.Topic, P.Depth + 1);
      Placed e;
      // Summaries are numbered after the children in their stored order, not the order of
      // placement: with three children, the second summary has step 4.
      e.Step = nc + int64_t(k);
      e.Topic = s.Topic.get();
      e.W = sz.W;
      e.H = sz.H;
      e.X = left ? edge - summaryOffset - sz.W : edge + summaryOffset;
      e.Y = (top + bottom) / 2 - sz.H / 2;
      e.Depth = P.Depth + 1;
      e.Left = left;
      e.Branch = s.Topic->Color > 0 ? s.Topic->Color - 1 : P.Branch;
      e.Summary = true;
      e.BracketX = left ? edge - bracketOffset : edge + bracketOffset;
      e.BracketTop = top;
      e.BracketBottom = bottom;
      size_t entry = l.Topics.size();
      l.Topics.push_back(e);
      l.Parents.push_back(int64_t(pi));
      mine.push_back({k, entry});
      done.push_back({entry, pi});
    }
  }
}

}  // namespace

Layout Lay(const Topic& root, const Measure& measure) {
  laying r(measure);
  Layout& l = r.l;
  Size rs = r.size(root, 0);
  Placed p;
  p.Topic = &root;
  p.W = rs.W;
  p.H = rs.H;
  // The root is centred on the origin, so both sides can be stacked around y = 0.
  p.X = -rs.W / 2;
  p.Y = -rs.H / 2;
  p.Hidden = root.Folded ? root.Count() : 0;
  l.Topics.push_back(p);
  l.Parents.push_back(-1);
  if (!root.Folded) {
    for (bool left : {false, true}) {
      double total = 0;
      int64_t n = 0;
      for (const auto& c : root.Children) {
        if (c->Left != left) continue;
        total += r.band(*c, 1) + (n++ > 0 ? gapUnder(0) : 0);
      }
      double y = -total / 2, x = left ? -rs.W / 2 - rootGap : rs.W / 2 + rootGap;
      for (size_t j = 0; j < root.Children.size(); ++j) {
        const Topic& c = *root.Children[j];
        if (c.Left != left) continue;
        // The branch is the child's index among all first-level topics, so both sides share one
        // colour sequence.
        r.place(c, int64_t(j), 1, 0, left, int64_t(j), x, y);
        y += r.band(c, 1) + gapUnder(0);
      }
    }
    // Needs both sides in place, since it appends behind the last regular entry.
    placeSummaries(r);
  }
  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  for (const Placed& e : l.Topics) {
    minX = std::min(minX, e.X);
    minY = std::min(minY, e.Y);
    maxX = std::max(maxX, e.X + e.W);
    maxY = std::max(maxY, e.Y + e.H);
  }
  for (Placed& e : l.Topics) {
    e.X -= minX;
    e.Y -= minY;
    if (e.Summary) {
      e.BracketX -= minX;
      e.BracketTop -= minY;
      e.BracketBottom -= minY;
    }
  }
  l.W = maxX - minX;
  l.H = maxY - minY;
  l.RootX = l.Topics[0].X;
  l.RootY = l.Topics[0].Y;
  return std::move(r.l);
}

Layout LayBranch(const Topic& t, int64_t depth, bool left, const Measure& measure) {
  laying r(measure);
  r.place(t, -1, depth, -1, left, -1, 0, 0);
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX;
  for (const Placed& e : r.l.Topics) {
    minX = std::min(minX, e.X);
    maxX = std::max(maxX, e.X + e.W);
  }
  r.l.W = maxX - minX;
  // The height is the whole band, including room reserved for summaries that are not placed here,
  // so it can exceed what the rectangles cover.
  r.l.H = r.band(t, depth);
  return std::move(r.l);
}

// ---- queries ----

Path Layout::PathAt(int64_t i) const {
  std::vector<int64_t> steps;
  // The first entry's Step is never added, so its path is empty, as is the path for a negative i.
  for (; i >= 0 && Parents[size_t(i)] >= 0; i = Parents[size_t(i)]) {
    steps.push_back(Topics[size_t(i)].Step);
  }
  std::reverse(steps.begin(), steps.end());
  return Path(std::move(steps));
}

int64_t Layout::Find(const Path& p) const {
  // Parents come before their children, so one pass matches each entry's path against p.
  std::vector<int64_t> matched(Topics.size(), -1);  // length of the matching path, or -1
  for (size_t j = 0; j < Topics.size(); ++j) {
    int64_t parent = Parents[j];
    if (parent < 0) {
      matched[j] = 0;
    } else if (int64_t n = matched[size_t(parent)]; n >= 0 && n < int64_t(p.size()) &&
                                                     p[size_t(n)] == Topics[j].Step) {
      matched[j] = n + 1;
    }
    if (matched[j] == int64_t(p.size())) return int64_t(j);
  }
  return -1;
}

int64_t Layout::At(double x, double y) const {
  // Searching from the back lets the entry placed last win where rectangles overlap.
  for (size_t i = Topics.size(); i-- > 0;) {
    const Placed& e = Topics[i];
    if (e.X <= x && x <= e.X + e.W && e.Y <= y && y <= e.Y + e.H) return int64_t(i);
  }
  return -1;
}

int64_t Layout::Next(int64_t i, double dx, double dy) const {
  if (i < 0 || i >= int64_t(Topics.size())) return -1;
  const Placed& from = Topics[size_t(i)];
  double cx = from.X + from.W / 2, cy = from.Y + from.H / 2;
  int64_t best = -1;
  double bestScore = 0;
  for (size_t j = 0; j < Topics.size(); ++j) {
    if (int64_t(j) == i) continue;
    const Placed& e = Topics[j];
    double hx = e.X + e.W / 2 - cx, hy = e.Y + e.H / 2 - cy;
    double a = hx * dx + hy * dy;
    // A candidate's centre must lie more than 1 ahead along the direction; written this way, the
    // test also rejects NaN.
    if (!(a > 1)) continue;
    // Distance off the axis costs double. Going right, an offset of (100, 40) scores 180 and loses
    // to (150, 0) with 150.
    double score = a + 2 * std::abs(hx * dy - hy * dx);
    if (best < 0 || score < bestScore) {
      best = int64_t(j);
      bestScore = score;
    }
  }
  return best;
}

}  // namespace plenith::mindmap
