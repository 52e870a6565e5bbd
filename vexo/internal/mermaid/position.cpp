// X coordinates by Brandes and Köpf ("Fast and Simple Horizontal Coordinate Assignment"): four
// alignments of vertices with their median neighbours (up or down, leftmost or rightmost),
// each compacted, then balanced. A last pass makes every cluster's left sides one block and its
// right sides another, pushing vertices right as far as separations ask, so a cluster's box
// holds exactly its own vertices.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "vexo/internal/mermaid/internal.h"

namespace vexo::mermaid::detail {

namespace {

// Expects the layers to be final and each vertex's Order to be its position in its layer. X values
// are centres throughout. The conflicts are found once, on the layers as given, and all four
// alignments share them.
class placer {
 public:
  placer(LayerGraph& g, const Gaps& gaps, Work& work) : g_(g), gaps_(gaps), work_(work) {}

  void Run() {
    size_t n = g_.V.size();
    if (n == 0) return;
    g_.Neighbours(preds_, succs_);
    markConflicts();
    std::vector<std::vector<double>> xss;
    // The nesting order matters: left alignments land at even indices of xss and right ones at odd
    // indices, and balance tells them apart by that.
    for (bool up : {true, false}) {
      for (bool right : {false, true}) {
        std::vector<std::vector<int32_t>> layers = g_.Layers;
        // One alignment routine serves all four cases. For "down" the layers are walked bottom to
        // top with successors as neighbours; for "right" each layer is mirrored, and the resulting
        // coordinates are negated afterwards.
        if (!up) std::reverse(layers.begin(), layers.end());
        if (right) {
          for (auto& l : layers) std::reverse(l.begin(), l.end());
        }
        std::vector<int32_t> root, align;
        verticalAlignment(layers, up ? preds_ : succs_, root, align);
        std::vector<double> xs = compact(layers, root, right);
        if (right) {
          for (double& x : xs) x = -x;
        }
        xss.push_back(std::move(xs));
      }
    }
    // Order matters: alignClusters takes the balanced X values as its starting points and only
    // pushes right from there.
    balance(xss);
    alignClusters();
  }

 private:
  // A separation: To lies at least W right of From.
  struct sepArc {
    int32_t From, To;
    double W;
  };

  // The left border is tested first, so where a cluster's two borders stand side by side its own
  // left padding applies, not the general Pad.
  double gap(int32_t left, int32_t right) const {
    const Vertex& l = g_.V[left];
    if (l.Kind == VertexKind::LeftBorder) return gaps_.PadLeft[l.Cluster];
    if (g_.V[right].Kind == VertexKind::RightBorder) return gaps_.Pad;
    return gaps_.Node;
  }
  // Distance between centres, not edges: widths 40 and 60 with a gap of 20 give 50 + 20 = 70.
  double sep(int32_t left, int32_t right) const { return (g_.V[left].W + g_.V[right].W) / 2 + gap(left, right); }

  // The same key comes out for either order of the two, which matters because the upward and
  // downward alignments ask about a pair from opposite ends. The unsigned cast keeps the low half
  // from spreading sign bits into the high half.
  static int64_t pairKey(int32_t a, int32_t b) {
    if (a > b) std::swap(a, b);
    return int64_t(a) << 32 | uint32_t(b);
  }

  // Type 1 conflicts: an inner segment (between two dummies) crossed by a non-inner one; the
  // inner segment wins, so long edges run straight.
  void markConflicts() {
    auto& L = g_.Layers;
    for (size_t r = 1; r < L.size(); r++) {
      const auto& prev = L[r - 1];
      const auto& layer = L[r];
      // k0 and k1 are the upper positions of the inner segments on either side of the current
      // stretch of the layer. An arc from that stretch to a position outside k0..k1 crosses one of
      // them: with 1 and 3, neighbours at 0 and 4 conflict, and one at 2 doesn't.
      int32_t k0 = 0;
      size_t scan = 0;
      for (size_t i = 0; i < layer.size(); i++) {
        int32_t v = layer[i];
        int32_t w = -1;
        if (g_.IsDummy(v)) {
          for (int32_t u : preds_[v]) {
            if (g_.IsDummy(u)) w = u;
          }
        }
        // Without an inner segment, k1 lies past the last position, so the final stretch has no
        // bound on its right.
        int32_t k1 = w >= 0 ? g_.V[w].Order : int32_t(prev.size());
        if (w >= 0 || i + 1 == layer.size()) {
          // scan carries on from where the last stretch ended, so a layer's vertices are checked
          // once each.
          for (; scan <= i; scan++) {
            int32_t s = layer[scan];
            for (int32_t u : preds_[s]) {
              int32_t pos = g_.V[u].Order;
              // A pair of dummies is passed over, so an inner segment is never itself marked, even
              // where two of them cross.
              if ((pos < k0 || k1 < pos) && !(g_.IsDummy(u) && g_.IsDummy(s))) conflicts_.insert(pairKey(u, s));
            }
          }
          k0 = k1;
        }
      }
    }
  }

  void verticalAlignment(const std::vector<std::vector<int32_t>>& layers, const std::vector<std::vector<int32_t>>& nbrs,
                         std::vector<int32_t>& root, std::vector<int32_t>& align) {
    size_t n = g_.V.size();
    root.resize(n);
    align.resize(n);
    // Positions come from the layers passed in, not from Order, because those layers may be
    // mirrored.
    std::vector<int32_t> pos(n);
    for (const auto& l : layers) {
      for (size_t i = 0; i < l.size(); i++) {
        root[l[i]] = align[l[i]] = l[i];
        pos[l[i]] = int32_t(i);
      }
    }
    std::vector<int32_t> ws;
    for (const auto& layer : layers) {
      int32_t prevIdx = -1;
      for (int32_t v : layer) {
        ws = nbrs[v];
        if (ws.empty()) continue;
        std::sort(ws.begin(), ws.end(), [&](int32_t a, int32_t b) { return pos[a] < pos[b]; });
        // An odd count has one median and an even count two: 3 neighbours give index 1, 4 give 1.5
        // and so indices 1 and 2. The second is used only if v couldn't join the first.
        double mp = double(ws.size() - 1) / 2;
        for (size_t i = size_t(std::floor(mp)); i <= size_t(std::ceil(mp)); i++) {
          int32_t w = ws[i];
          // The strict comparison with prevIdx keeps blocks from crossing and stops two vertices
          // of one layer from joining the same neighbour.
          if (align[v] == v && prevIdx < pos[w] && !conflicts_.contains(pairKey(v, w))) {
            align[w] = v;
            align[v] = root[v] = root[w];
            prevIdx = pos[w];
          }
        }
      }
    }
  }

  // Places blocks as far left as separations allow, then each as far right as its right
  // neighbours allow, which closes needless gaps.
  std::vector<double> compact(const std::vector<std::vector<int32_t>>& layers, const std::vector<int32_t>& root,
                              bool right) {
    size_t n = g_.V.size();
    std::vector<sepArc> arcs;
    std::vector<std::vector<int32_t>> in(n), out(n);
    for (const auto& layer : layers) {
      for (size_t i = 1; i < layer.size(); i++) {
        int32_t u = layer[i - 1], v = layer[i];
        // In a mirrored layer u really stands to the right of v, and gap depends on which side a
        // border is on, so the arguments are swapped back.
        double w = right ? sep(v, u) : sep(u, v);
        int32_t a = int32_t(arcs.size());
        // A separation between two vertices becomes one between their blocks, since all vertices
        // of a block share one X.
        arcs.push_back({root[u], root[v], w});
        out[root[u]].push_back(a);
        in[root[v]].push_back(a);
      }
    }
    std::vector<int32_t> order = topological(in, out, arcs.size(), [&](int32_t a) { return arcs[a].To; });
    std::vector<double> xs(n, 0);
    for (int32_t b : order) {
      for (int32_t a : in[b]) xs[b] = std::max(xs[b], xs[arcs[a].From] + arcs[a].W);
    }
    // Walking the order backwards means a block's right neighbours have settled before it moves. A
    // block with nothing to its right has an infinite limit and stays put.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      double lim = std::numeric_limits<double>::infinity();
      for (int32_t a : out[*it]) lim = std::min(lim, xs[arcs[a].To] - arcs[a].W);
      if (lim != std::numeric_limits<double>::infinity()) xs[*it] = std::max(xs[*it], lim);
    }
    std::vector<double> x(n);
    for (size_t v = 0; v < n; v++) x[v] = xs[root[v]];
    return x;
  }

  // Kahn's order of the vertices that appear as blocks; any left in a cycle come last.
  template <typename ToFn>
  std::vector<int32_t> topological(const std::vector<std::vector<int32_t>>& in, const std::vector<std::vector<int32_t>>& out,
                                   size_t arcs, ToFn to) {
    size_t n = in.size();
    // Charges the budget but doesn't look at the answer: placement runs to its end even when the
    // budget is spent.
    work_.Spend(int64_t(n + arcs));
    std::vector<int32_t> deg(n), order;
    order.reserve(n);
    for (size_t v = 0; v < n; v++) {
      deg[v] = int32_t(in[v].size());
      if (deg[v] == 0) order.push_back(int32_t(v));
    }
    for (size_t i = 0; i < order.size(); i++) {
      for (int32_t a : out[order[i]]) {
        if (--deg[to(a)] == 0) order.push_back(to(a));
      }
    }
    if (order.size() < n) {
      // These vertices still have arcs waiting on a cycle. Adding them keeps all n vertices in the
      // order, so the callers' passes visit every block.
      for (size_t v = 0; v < n; v++) {
        if (deg[v] > 0) order.push_back(int32_t(v));
      }
    }
    return order;
  }

  // Shifts the four layouts onto the narrowest one, left alignments by their left edge and right
  // ones by their right edge, then gives each vertex the mean of its two middle values: 10, 12, 20
  // and 40 give 16.
  void balance(std::vector<std::vector<double>>& xss) {
    size_t n = g_.V.size();
    auto extent = [&](const std::vector<double>& xs) {
      double lo = std::numeric_limits<double>::infinity(), hi = -lo;
      for (size_t v = 0; v < n; v++) {
        lo = std::min(lo, xs[v] - g_.V[v].W / 2);
        hi = std::max(hi, xs[v] + g_.V[v].W / 2);
      }
      return std::pair{lo, hi};
    };
    size_t smallest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < xss.size(); i++) {
      auto [lo, hi] = extent(xss[i]);
      if (hi - lo < best) best = hi - lo, smallest = i;
    }
    // Both edges are read before any shifting; the narrowest layout's own shift comes out as 0.
    auto [slo, shi] = extent(xss[smallest]);
    for (size_t i = 0; i < xss.size(); i++) {
      auto [lo, hi] = extent(xss[i]);
      double delta = i % 2 == 0 ? slo - lo : shi - hi;  // left alignments at even indices
      for (double& x : xss[i]) x += delta;
    }
    for (size_t v = 0; v < n; v++) {
      double a[4] = {xss[0][v], xss[1][v], xss[2][v], xss[3][v]};
      std::sort(a, a + 4);
      g_.V[v].X = (a[1] + a[2]) / 2;
    }
  }

  // Gives all left borders of a cluster one shared id and all right borders another, then solves
  // the separations again over these ids. With 10 vertices, cluster 1 has ids 12 and 13.
  void alignClusters() {
    size_t n = g_.V.size();
    size_t ids = n + 2 * g_.ClusterParent.size();
    auto id = [&](int32_t v) -> int32_t {
      const Vertex& x = g_.V[v];
      if (x.Kind == VertexKind::LeftBorder) return int32_t(n) + 2 * x.Cluster;
      if (x.Kind == VertexKind::RightBorder) return int32_t(n) + 2 * x.Cluster + 1;
      return v;
    };
    // Starting from minus infinity lets a shared id take the rightmost X of its borders. An id no
    // vertex uses stays there and pushes nothing.
    std::vector<double> x(ids, -std::numeric_limits<double>::infinity());
    for (size_t v = 0; v < n; v++) x[id(int32_t(v))] = std::max(x[id(int32_t(v))], g_.V[v].X);
    std::vector<sepArc> arcs;
    std::vector<std::vector<int32_t>> in(ids), out(ids);
    for (const auto& layer : g_.Layers) {
      for (size_t i = 1; i < layer.size(); i++) {
        int32_t a = int32_t(arcs.size());
        arcs.push_back({id(layer[i - 1]), id(layer[i]), sep(layer[i - 1], layer[i])});
        out[arcs.back().From].push_back(a);
        in[arcs.back().To].push_back(a);
      }
    }
    // Entry k becomes a separation between cluster k's two sides, so MinWidth must not have more
    // entries than there are clusters.
    for (size_t k = 0; k < gaps_.MinWidth.size(); k++) {
      int32_t a = int32_t(arcs.size());
      arcs.push_back({int32_t(n + 2 * k), int32_t(n + 2 * k + 1), gaps_.MinWidth[k]});
      out[arcs.back().From].push_back(a);
      in[arcs.back().To].push_back(a);
    }
    std::vector<int32_t> order = topological(in, out, arcs.size(), [&](int32_t a) { return arcs[a].To; });
    for (int32_t b : order) {
      // Values only grow here, so the balanced position is a lower bound and a vertex moves just
      // when something on its left needs the room.
      for (int32_t a : in[b]) x[b] = std::max(x[b], x[arcs[a].From] + arcs[a].W);
    }
    double lo = std::numeric_limits<double>::infinity();
    for (size_t v = 0; v < n; v++) {
      g_.V[v].X = x[id(int32_t(v))];
      lo = std::min(lo, g_.V[v].X - g_.V[v].W / 2);
    }
    // The leftmost edge, not the leftmost centre, ends up at 0.
    for (auto& v : g_.V) v.X -= lo;
  }

  LayerGraph& g_;
  const Gaps& gaps_;
  Work& work_;
  std::vector<std::vector<int32_t>> preds_, succs_;
  std::unordered_set<int64_t> conflicts_;
};

}  // namespace

void PlaceX(LayerGraph& g, const Gaps& gaps, Work& work) { placer(g, gaps, work).Run(); }

}  // namespace vexo::mermaid::detail
