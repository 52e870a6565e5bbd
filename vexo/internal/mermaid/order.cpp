// Crossing reduction: weighted-median sweeps down and up, each followed by transposition of
// neighbours (crossings counted exactly against both neighbouring layers, equal pairs traded
// every other sweep to walk off plateaus) and by trying neighbouring sibling clusters the
// other way round; from several starting orders, the best order kept. Long edges take part
// through their dummies, one per rank. Each layer is sorted as a tree of clusters, so a
// cluster's vertices stay together between its borders, and sibling clusters keep one order on
// every rank (their keys are the mean positions of all their vertices), so their boxes never
// need to overlap.
#include <algorithm>
#include <numeric>

#include "vexo/internal/mermaid/internal.h"

namespace vexo::mermaid::detail {

namespace {

// Crossings among arcs given as (upper order, lower order) between two layers, the lower of
// that size: arcs sorted by their upper end, inversions of their lower ends counted with a
// Fenwick tree.
int64_t inversions(std::vector<std::pair<int32_t, int32_t>>& arcs, size_t lowerSize, std::vector<int64_t>& tree) {
  std::sort(arcs.begin(), arcs.end());
  size_t size = lowerSize + 1;
  tree.assign(size + 1, 0);
  int64_t total = 0, seen = 0;
  for (auto [top, bottom] : arcs) {
    // Arcs already seen whose lower end lies right of this one's cross it.
    int64_t atOrBelow = 0;
    for (size_t i = size_t(bottom) + 1; i > 0; i -= i & (~i + 1)) atOrBelow += tree[i];
    total += seen - atOrBelow;
    for (size_t i = size_t(bottom) + 1; i <= size; i += i & (~i + 1)) tree[i]++;
    seen++;
  }
  return total;
}

constexpr int32_t kStarts = 12;              // starting orders at most
constexpr int64_t kShuffledWork = 300'000;   // steps spent before a shuffled start is still tried
constexpr int64_t kTiePasses = 8;            // transposition passes that only trade equal pairs

class orderer {
 public:
  orderer(LayerGraph& g, Work& work) : g_(g), work_(work) {}

  void Run(int32_t maxSweeps) {
    size_t n = g_.V.size();
    int32_t maxRank = 0;
    for (auto& v : g_.V) maxRank = std::max(maxRank, v.Rank);
    g_.Neighbours(preds_, succs_);
    clusterIndex();
    key_.assign(n, 0);
    // Sweeps settle in a local minimum near where they start, so they start from several
    // orders and the fewest crossings win: depth-first down from the top, up from the bottom,
    // down again with the other neighbours first, then shuffled orders while the graph is small
    // enough that they cost little.
    int64_t best = -1;
    std::vector<std::vector<int32_t>> bestLayers;
    uint64_t seed = 0x9e3779b97f4a7c15ull;
    int64_t budget = work_.Left;
    for (int32_t start = 0; start < kStarts && best != 0; start++) {
      if (start >= 3 && budget - work_.Left > kShuffledWork) break;
      g_.Layers.assign(n == 0 ? 0 : maxRank + 1, {});
      initialOrder(std::min(start, 2));
      if (start >= 3) {
        for (auto& layer : g_.Layers) {
          for (size_t i = layer.size(); i > 1; i--) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            std::swap(layer[i - 1], layer[(seed >> 33) % i]);
          }
        }
        setOrders();
      }
      arrangeAll();
      int64_t c = CountCrossings(g_);
      if (best < 0 || c < best) best = c, bestLayers = g_.Layers;
      if (!sweeps(maxSweeps, best, bestLayers)) break;
    }
    g_.Layers = std::move(bestLayers);
    setOrders();
  }

 private:
  // Sweeps from the present order, recording any order better than best; false when the work
  // budget ran out.
  bool sweeps(int32_t maxSweeps, int64_t& best, std::vector<std::vector<int32_t>>& bestLayers) {
    size_t n = g_.V.size();
    int64_t here = CountCrossings(g_);
    int32_t stale = 0;
    for (int32_t sweep = 0; sweep < maxSweeps && here > 0 && stale < 8; sweep++) {
      if (!work_.Spend(int64_t(n + g_.A.size()) * 4)) return false;
      bool down = sweep % 2 == 0;
      // Ties go the other way every other pair of sweeps, which lets equal keys trade places.
      flipTies_ = sweep % 4 >= 2;
      clusterKeys();
      int32_t L = int32_t(g_.Layers.size());
      for (int32_t k = 1; k < L; k++) {
        int32_t r = down ? k : L - 1 - k;
        int32_t from = down ? r - 1 : r + 1;
        for (int32_t v : g_.Layers[r]) key_[v] = barycentre(down ? preds_[v] : succs_[v], v, from);
        arrange(r);
      }
      transpose(sweep % 2 == 1);
      swapClusters();
      int64_t c = CountCrossings(g_);
      if (c < here) {
        here = c, stale = 0;
      } else {
        stale++;
      }
      if (c < best) best = c, bestLayers = g_.Layers;
    }
    return true;
  }

 private:
  void setOrders() {
    for (auto& layer : g_.Layers) {
      for (size_t i = 0; i < layer.size(); i++) g_.V[layer[i]].Order = int32_t(i);
    }
  }

  void clusterIndex() {
    size_t c = g_.ClusterParent.size();
    depth_.assign(c, 0);
    for (size_t k = 0; k < c; k++) {
      for (int32_t p = g_.ClusterParent[k]; p >= 0; p = g_.ClusterParent[p]) depth_[k]++;
    }
    members_.assign(c, {});
    for (size_t v = 0; v < g_.V.size(); v++) {
      for (int32_t k = g_.V[v].Cluster; k >= 0; k = g_.ClusterParent[k]) members_[k].push_back(int32_t(v));
    }
    ckey_.assign(c, 0);
    slot_.assign(c, -1);
    // A cluster has a border on each side on every rank it spans.
    lo_.assign(c, INT32_MAX);
    hi_.assign(c, INT32_MIN);
    for (size_t v = 0; v < g_.V.size(); v++) {
      const Vertex& x = g_.V[v];
      if (g_.IsBorder(int32_t(v))) lo_[x.Cluster] = std::min(lo_[x.Cluster], x.Rank), hi_[x.Cluster] = std::max(hi_[x.Cluster], x.Rank);
    }
    leftOf_.assign(c, {});
    rightOf_.assign(c, {});
    for (size_t v = 0; v < g_.V.size(); v++) {
      const Vertex& x = g_.V[v];
      if (!g_.IsBorder(int32_t(v))) continue;
      auto& side = x.Kind == VertexKind::LeftBorder ? leftOf_[x.Cluster] : rightOf_[x.Cluster];
      side.resize(size_t(hi_[x.Cluster] - lo_[x.Cluster] + 1), -1);
      side[x.Rank - lo_[x.Cluster]] = int32_t(v);
    }
  }

  // Depth-first, each vertex appended to its layer when first reached: start 0 from the top
  // ranks down, 1 from the bottom ranks up, 2 from the top with the last neighbours first.
  void initialOrder(int32_t start) {
    size_t n = g_.V.size();
    bool up = start == 1;
    std::vector<int32_t> byRank(n);
    std::iota(byRank.begin(), byRank.end(), 0);
    std::stable_sort(byRank.begin(), byRank.end(), [&](int32_t a, int32_t b) {
      return up ? g_.V[a].Rank > g_.V[b].Rank : g_.V[a].Rank < g_.V[b].Rank;
    });
    std::vector<bool> seen(n, false);
    std::vector<int32_t> stack;
    for (int32_t s : byRank) {
      if (seen[s]) continue;
      stack.push_back(s);
      while (!stack.empty()) {
        int32_t v = stack.back();
        stack.pop_back();
        if (seen[v]) continue;
        seen[v] = true;
        g_.Layers[g_.V[v].Rank].push_back(v);
        const std::vector<int32_t>& next = up ? preds_[v] : succs_[v];
        if (start == 2) {
          for (int32_t u : next) if (!seen[u]) stack.push_back(u);
        } else {
          for (auto it = next.rbegin(); it != next.rend(); ++it) if (!seen[*it]) stack.push_back(*it);
        }
      }
    }
    setOrders();
  }

  void arrangeAll() {
    for (size_t v = 0; v < g_.V.size(); v++) key_[v] = fraction(int32_t(v));
    clusterKeys();
    for (size_t r = 0; r < g_.Layers.size(); r++) arrange(int32_t(r));
  }

  // A vertex's place in its layer as a fraction, the scale keys compare in.
  double fraction(int32_t v) const {
    return (double(g_.V[v].Order) + 0.5) / double(std::max<size_t>(1, g_.Layers[g_.V[v].Rank].size()));
  }

  // The weighted median place of a vertex's neighbours in layer r (as Gansner et al. weigh
  // it); its own place when it has none.
  double barycentre(const std::vector<int32_t>& nbrs, int32_t v, int32_t r) {
    if (nbrs.empty()) return fraction(v);
    pos_.clear();
    for (int32_t u : nbrs) pos_.push_back(g_.V[u].Order + 0.5);
    std::sort(pos_.begin(), pos_.end());
    size_t n = pos_.size(), m = n / 2;
    double med;
    if (n % 2 == 1) {
      med = pos_[m];
    } else if (n == 2) {
      med = (pos_[0] + pos_[1]) / 2;
    } else {
      double left = pos_[m - 1] - pos_[0], right = pos_[n - 1] - pos_[m];
      med = left + right == 0 ? (pos_[m - 1] + pos_[m]) / 2 : (pos_[m - 1] * right + pos_[m] * left) / (left + right);
    }
    return med / double(std::max<size_t>(1, g_.Layers[r].size()));
  }

  void clusterKeys() {
    for (size_t k = 0; k < members_.size(); k++) {
      double sum = 0;
      for (int32_t v : members_[k]) sum += fraction(v);
      ckey_[k] = members_[k].empty() ? 0 : sum / double(members_[k].size());
    }
  }

  // The child of cluster c (-1: the top) on the way down to vertex v's cluster, or -1 when v
  // sits in c itself.
  int32_t childOn(int32_t c, int32_t v) const {
    int32_t k = g_.V[v].Cluster;
    int32_t want = c < 0 ? 0 : depth_[c] + 1;
    if (k < 0 || k == c) return -1;
    while (depth_[k] > want) k = g_.ClusterParent[k];
    return k;
  }

  // Sorts layer r by the vertices' keys, cluster by cluster.
  void arrange(int32_t r) {
    std::vector<int32_t>& layer = g_.Layers[r];
    std::vector<int32_t> out;
    out.reserve(layer.size());
    placeGroup(-1, layer, out);
    layer = std::move(out);
    for (size_t i = 0; i < layer.size(); i++) g_.V[layer[i]].Order = int32_t(i);
  }

  void placeGroup(int32_t c, const std::vector<int32_t>& verts, std::vector<int32_t>& out) {
    struct entry {
      double Key;
      int32_t First;    // earliest current order, for stable ties
      int32_t Cluster;  // -1: the vertex itself
      int32_t Vertex;   // or, for a cluster, its entry in sub
    };
    std::vector<entry> items;
    std::vector<std::vector<int32_t>> sub;
    std::vector<int32_t> subIndex;  // the cluster of each entry of sub
    int32_t left = -1, right = -1;
    for (int32_t v : verts) {
      int32_t k = childOn(c, v);
      if (k < 0) {
        if (g_.V[v].Kind == VertexKind::LeftBorder) {
          left = v;
        } else if (g_.V[v].Kind == VertexKind::RightBorder) {
          right = v;
        } else {
          items.push_back({key_[v], g_.V[v].Order, -1, v});
        }
        continue;
      }
      if (slot_[k] < 0) {
        slot_[k] = int32_t(sub.size());
        subIndex.push_back(k);
        sub.push_back({v});
        items.push_back({ckey_[k], g_.V[v].Order, k, slot_[k]});
      } else {
        sub[slot_[k]].push_back(v);
      }
    }
    for (int32_t k : subIndex) slot_[k] = -1;
    std::stable_sort(items.begin(), items.end(), [&](const entry& a, const entry& b) {
      if (a.Key != b.Key) return a.Key < b.Key;
      return flipTies_ ? a.First > b.First : a.First < b.First;
    });
    if (left >= 0) out.push_back(left);
    for (const entry& e : items) {
      if (e.Cluster < 0) {
        out.push_back(e.Vertex);
      } else {
        placeGroup(e.Cluster, sub[e.Vertex], out);
      }
    }
    if (right >= 0) out.push_back(right);
  }

  // Crossings among the arcs of u and v to one neighbouring layer when u comes before v.
  int64_t pairCrossings(const std::vector<int32_t>& nu, const std::vector<int32_t>& nv) const {
    int64_t c = 0;
    for (int32_t a : nu) {
      for (int32_t b : nv) c += g_.V[a].Order > g_.V[b].Order;
    }
    return c;
  }

  // Crossings of the arcs between layer r and the next; they cost steps of the allowance.
  int64_t crossingsBelow(size_t r, int64_t& allowance) {
    allowance -= int64_t(g_.Layers[r].size() + g_.Layers[r + 1].size());
    pairs_.clear();
    for (int32_t u : g_.Layers[r]) {
      for (int32_t w : succs_[u]) pairs_.emplace_back(g_.V[u].Order, g_.V[w].Order);
    }
    return inversions(pairs_, g_.Layers[r + 1].size(), tree_);
  }

  // The sibling cluster right after cluster k on rank r (only vertices of their parent between
  // them), or -1; each vertex looked at costs a step of the allowance.
  int32_t nextSibling(int32_t k, int32_t r, int64_t& allowance) const {
    const std::vector<int32_t>& layer = g_.Layers[r];
    int32_t parent = g_.ClusterParent[k];
    for (size_t i = size_t(g_.V[rightOf_[k][r - lo_[k]]].Order) + 1; i < layer.size(); i++) {
      allowance--;
      int32_t v = layer[i];
      if (g_.V[v].Kind == VertexKind::RightBorder && g_.V[v].Cluster == parent) return -1;
      int32_t c = childOn(parent, v);
      if (c >= 0) return c;
    }
    return -1;
  }

  // Sibling clusters keep one order on every rank, so neither sorting nor transposing vertices
  // turns two of them around. This tries each cluster and the sibling after it the other way
  // round on all their shared ranks at once, and keeps that when fewer arcs cross there. It
  // may take about as many steps as a sweep, so hundreds of siblings cost little more.
  void swapClusters() {
    int64_t allowance = int64_t(g_.V.size() + g_.A.size()) * 4, start = allowance;
    for (size_t a = 0; a < g_.ClusterParent.size() && allowance > 0; a++) {
      int32_t b = -1;
      for (int32_t r = lo_[a]; r <= hi_[a] && b < 0 && allowance > 0; r++) b = nextSibling(int32_t(a), r, allowance);
      if (b < 0) continue;
      // Only when b follows a directly on every shared rank: then neither passes another sibling.
      int32_t from = std::max(lo_[a], lo_[b]), to = std::min(hi_[a], hi_[b]);
      bool direct = true;
      for (int32_t q = from; q <= to && direct; q++) direct = nextSibling(int32_t(a), q, allowance) == b;
      if (!direct) continue;
      int32_t top = std::max(from - 1, 0), bottom = std::min<int32_t>(to, int32_t(g_.Layers.size()) - 2);
      auto cost = [&] {
        int64_t c = 0;
        for (int32_t q = top; q <= bottom; q++) c += crossingsBelow(size_t(q), allowance);
        return c;
      };
      int64_t before = cost();
      saved_.assign(g_.Layers.begin() + from, g_.Layers.begin() + to + 1);
      for (int32_t q = from; q <= to; q++) swapBlocks(q, int32_t(a), b);
      if (cost() < before) continue;
      for (int32_t q = from; q <= to; q++) {
        g_.Layers[q] = saved_[q - from];
        for (size_t i = 0; i < g_.Layers[q].size(); i++) g_.V[g_.Layers[q][i]].Order = int32_t(i);
      }
    }
    work_.Spend(start - allowance);
  }

  // On rank r, [a's block][between][b's block] becomes [b's block][between][a's block].
  void swapBlocks(int32_t r, int32_t a, int32_t b) {
    std::vector<int32_t>& layer = g_.Layers[r];
    auto first = layer.begin() + g_.V[leftOf_[a][r - lo_[a]]].Order;
    auto mid = layer.begin() + g_.V[rightOf_[a][r - lo_[a]]].Order + 1;
    auto second = layer.begin() + g_.V[leftOf_[b][r - lo_[b]]].Order;
    auto last = layer.begin() + g_.V[rightOf_[b][r - lo_[b]]].Order + 1;
    std::rotate(first, second, last);     // b's block, then a's, then between
    std::rotate(first + (last - second), first + (last - second) + (mid - first), last);
    for (size_t i = 0; i < layer.size(); i++) g_.V[layer[i]].Order = int32_t(i);
  }

  // Swaps neighbours while that removes crossings (counted exactly against both neighbouring
  // layers), rechecking only layers next to a swap, until a pass gains nothing. With ties,
  // neighbours that cross as much either way swap too, which walks off plateaus; it still ends,
  // as every pass that goes on has removed a crossing.
  void transpose(bool ties) {
    size_t L = g_.Layers.size();
    dirty_.assign(L, 1);
    bool moved = true;
    for (int64_t gained = 1, pass = 0; gained > 0 || (moved && pass < kTiePasses); pass++) {
      gained = 0;
      moved = false;
      for (size_t r = 0; r < L; r++) {
        if (!dirty_[r]) continue;
        dirty_[r] = 0;
        std::vector<int32_t>& layer = g_.Layers[r];
        for (size_t i = 0; i + 1 < layer.size(); i++) {
          int32_t u = layer[i], v = layer[i + 1];
          if (g_.V[u].Cluster != g_.V[v].Cluster || g_.IsBorder(u) || g_.IsBorder(v)) continue;
          int64_t cost = int64_t(preds_[u].size() + succs_[u].size()) * int64_t(preds_[v].size() + succs_[v].size());
          if (!work_.Spend(cost + 1)) return;
          int64_t now = pairCrossings(preds_[u], preds_[v]) + pairCrossings(succs_[u], succs_[v]);
          int64_t swapped = pairCrossings(preds_[v], preds_[u]) + pairCrossings(succs_[v], succs_[u]);
          if (swapped < now || (ties && now > 0 && swapped == now)) {
            std::swap(layer[i], layer[i + 1]);
            g_.V[u].Order = int32_t(i + 1);
            g_.V[v].Order = int32_t(i);
            gained += now - swapped;
            moved = true;
            dirty_[r] = 1;
            if (r > 0) dirty_[r - 1] = 1;
            if (r + 1 < L) dirty_[r + 1] = 1;
          }
        }
      }
    }
  }

  LayerGraph& g_;
  Work& work_;
  std::vector<std::vector<int32_t>> preds_, succs_, members_;
  std::vector<int32_t> depth_, slot_;
  std::vector<char> dirty_;
  std::vector<int32_t> lo_, hi_;                    // per cluster: its first and last rank
  std::vector<std::vector<int32_t>> leftOf_, rightOf_, saved_;  // per cluster and rank: its borders
  std::vector<std::pair<int32_t, int32_t>> pairs_;
  std::vector<int64_t> tree_;  // per layer: to be checked again by transposition  // slot_: a cluster's entry while a group is sorted, else -1
  std::vector<double> key_, ckey_, pos_;
  bool flipTies_ = false;
};

}  // namespace

void OrderLayers(LayerGraph& g, int32_t maxSweeps, Work& work) { orderer(g, work).Run(maxSweeps); }

int64_t CountCrossings(const LayerGraph& g) {
  std::vector<std::vector<std::pair<int32_t, int32_t>>> between(g.Layers.size());
  for (const Arc& a : g.A) {
    const Vertex& u = g.V[a.From];
    const Vertex& v = g.V[a.To];
    if (v.Rank == u.Rank + 1) between[u.Rank].emplace_back(u.Order, v.Order);
  }
  int64_t total = 0;
  std::vector<int64_t> tree;
  for (size_t r = 0; r + 1 < g.Layers.size(); r++) total += inversions(between[r], g.Layers[r + 1].size(), tree);
  return total;
}

}  // namespace vexo::mermaid::detail
