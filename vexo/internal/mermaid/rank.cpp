// Cycle breaking and ranking by network simplex (Gansner et al.): a feasible spanning tree of
// tight arcs, then exchanges of tree arcs with negative cut values until none is left or the
// work budget is spent. Ranks stay feasible at every step, so stopping early is sound.
#include <algorithm>
#include <unordered_map>

#include "vexo/internal/mermaid/internal.h"

namespace vexo::mermaid::detail {

// Depth-first search with its own stack, so long chains don't use up the call stack. Arcs are
// turned round in place, and the result, indexed like g.A, tells the caller which ones. In A to B
// to C to A, starting at A, the last arc closes the cycle and becomes A to C.
std::vector<bool> BreakCycles(LayerGraph& g) {
  size_t n = g.V.size();
  std::vector<std::vector<int32_t>> out(n);
  std::vector<int32_t> indeg(n, 0);
  for (size_t a = 0; a < g.A.size(); a++) {
    out[g.A[a].From].push_back(int32_t(a));
    indeg[g.A[a].To]++;
  }
  std::vector<bool> reversed(g.A.size(), false);
  std::vector<uint8_t> state(n, 0);  // 0 new, 1 on the path, 2 done
  std::vector<std::pair<int32_t, size_t>> stack;
  auto dfs = [&](int32_t s) {
    if (state[s] != 0) return;
    state[s] = 1;
    stack.emplace_back(s, 0);
    while (!stack.empty()) {
      // v and i refer into the stack's top entry. i is advanced before the push below, since
      // emplace_back may move the entries and leave both references dangling.
      auto& [v, i] = stack.back();
      if (i < out[v].size()) {
        int32_t a = out[v][i++];
        int32_t w = g.A[a].To;
        if (state[w] == 1) {
          reversed[a] = true;
        } else if (state[w] == 0) {
          state[w] = 1;
          stack.emplace_back(w, 0);
        }
      } else {
        state[v] = 2;
        stack.pop_back();
      }
    }
  };
  // Sources first, so the flow starts where the author's graph does.
  for (size_t v = 0; v < n; v++) {
    if (indeg[v] == 0) dfs(int32_t(v));
  }
  // A cycle that no source leads to has no vertex of in-degree 0; this pass starts inside it.
  // Vertices already done return at once.
  for (size_t v = 0; v < n; v++) dfs(int32_t(v));
  for (size_t a = 0; a < g.A.size(); a++) {
    // The swaps wait until the search is over because the out lists were built from the original
    // directions.
    if (reversed[a]) std::swap(g.A[a].From, g.A[a].To);
  }
  return reversed;
}

namespace {

struct simplexArc {
  int32_t From, To, MinLen;
  double Weight;
};

// Between steps every arc keeps slack of 0 or more, and once feasibleTree succeeds the tree arcs
// are tight. Tree data is stored by child: parentArc_[v] is the arc joining v to its parent and
// cut_[v] is that arc's cut value, so the root has neither.
class simplex {
 public:
  simplex(LayerGraph& g, Work& work) : g_(g), work_(work) {}

  void Run() {
    n_ = int32_t(g_.V.size());
    if (n_ == 0) return;
    root_ = n_;
    int32_t N = n_ + 1;
    // One arc per ordered pair: weights add, the longest minimum length holds.
    std::unordered_map<int64_t, int32_t> seen;
    std::vector<bool> hasIn(N, false);
    for (const Arc& a : g_.A) {
      // To is below N, so each ordered pair has its own key: with N = 5, the arc 2 to 3 gives 13.
      int64_t key = int64_t(a.From) * N + a.To;
      auto [it, fresh] = seen.try_emplace(key, int32_t(e_.size()));
      if (fresh) {
        e_.push_back({a.From, a.To, a.MinLen, a.Weight});
      } else {
        // Two arcs between the same pair, one of length 1 and weight 2, the other of length 2 and
        // weight 1, become one of length 2 and weight 3.
        e_[it->second].MinLen = std::max(e_[it->second].MinLen, a.MinLen);
        e_[it->second].Weight += a.Weight;
      }
      hasIn[a.To] = true;
    }
    // A root above every source joins the components; its arcs weigh nothing.
    for (int32_t v = 0; v < n_; v++) {
      if (!hasIn[v]) e_.push_back({root_, v, 1, 0});
    }
    inc_.assign(N, {});
    for (size_t a = 0; a < e_.size(); a++) {
      inc_[e_[a].From].push_back(int32_t(a));
      inc_[e_[a].To].push_back(int32_t(a));
    }
    rank_.assign(N, 0);
    longestPath();
    // If the budget runs out here, the simplex steps are skipped and the current ranks, which
    // already meet every minimum length, are used.
    if (feasibleTree()) {
      treeIndex();
      cutValues();
      int32_t from = 0;
      while (work_.Spend(int64_t(N) + int64_t(e_.size()))) {
        int32_t leave = -1;
        // The search goes on from the vertex that left last rather than from 0, which spreads the
        // exchanges round the tree.
        for (int32_t k = 0; k < N && leave < 0; k++) {
          int32_t v = (from + k) % N;
          // A negative cut value means that lengthening this tree arc lowers the total weighted
          // length.
          if (v != root_ && cut_[v] < 0) leave = v;
        }
        if (leave < 0) break;
        from = leave;
        int32_t enter = enterArc(parentArc_[leave]);
        if (enter < 0) break;
        exchange(parentArc_[leave], enter);
      }
    }
    // Ranks may be negative at this point. The lowest real vertex is moved to 0; the added root is
    // left out, as it lies above them all.
    int32_t lo = INT32_MAX;
    for (int32_t v = 0; v < n_; v++) lo = std::min(lo, rank_[v]);
    for (int32_t v = 0; v < n_; v++) g_.V[v].Rank = rank_[v] - lo;
  }

 private:
  // Room beyond the minimum length: ranks 2 and 5 with length 1 leave 2. At 0 the arc is tight;
  // below 0 the ranking would be invalid.
  int32_t slack(int32_t a) const { return rank_[e_[a].To] - rank_[e_[a].From] - e_[a].MinLen; }

  // Each vertex as low as its successors allow: every arc out of it into the lowest is tight.
  void longestPath() {
    int32_t N = n_ + 1;
    std::vector<int32_t> outdeg(N, 0), order;
    order.reserve(N);
    for (auto& a : e_) outdeg[a.From]++;
    for (int32_t v = 0; v < N; v++) {
      if (outdeg[v] == 0) order.push_back(v);
    }
    for (size_t i = 0; i < order.size(); i++) {
      int32_t v = order[i];
      int32_t r = INT32_MAX;
      for (int32_t a : inc_[v]) {
        if (e_[a].From == v) r = std::min(r, rank_[e_[a].To] - e_[a].MinLen);
      }
      // A vertex without successors gets 0 and the rest count down from there: a chain a, b, c
      // with lengths of 1 gets -2, -1, 0.
      rank_[v] = r == INT32_MAX ? 0 : r;
      for (int32_t a : inc_[v]) {
        // A vertex is queued only when its last outgoing arc has been counted, so all its
        // successors have ranks by the time its own is worked out.
        if (e_[a].To == v && --outdeg[e_[a].From] == 0) order.push_back(e_[a].From);
      }
    }
  }

  // Grows a spanning tree of tight arcs from the root, moving the tree's ranks to tighten the
  // nearest arc when it stalls. False when the budget ran out (the ranks stay feasible).
  bool feasibleTree() {
    int32_t N = n_ + 1;
    inTree_.assign(N, false);
    tadj_.assign(N, {});
    std::vector<int32_t> members, stack;
    auto grow = [&](int32_t s) {
      stack.push_back(s);
      while (!stack.empty()) {
        int32_t v = stack.back();
        stack.pop_back();
        for (int32_t a : inc_[v]) {
          int32_t w = e_[a].From == v ? e_[a].To : e_[a].From;
          if (!inTree_[w] && slack(a) == 0) {
            inTree_[w] = true;
            members.push_back(w);
            addTreeArc(a);
            stack.push_back(w);
          }
        }
      }
    };
    inTree_[root_] = true;
    members.push_back(root_);
    grow(root_);
    while (int32_t(members.size()) < N) {
      if (!work_.Spend(int64_t(e_.size()) + int64_t(members.size()))) return false;
      int32_t best = -1, bestSlack = INT32_MAX;
      for (size_t a = 0; a < e_.size(); a++) {
        // Only arcs with exactly one end in the tree can extend it. Since grow has used up the
        // tight ones, the best slack is above 0; the arcs from the root keep the graph connected,
        // so there is one to find.
        if (inTree_[e_[a].From] != inTree_[e_[a].To] && slack(int32_t(a)) < bestSlack) {
          best = int32_t(a), bestSlack = slack(int32_t(a));
        }
      }
      // With the arc's tail in the tree, the tree moves down towards the head; with its head
      // there, it moves up. Tree arcs stay tight because both ends move together, and no other
      // crossing arc goes below 0 because this slack was the smallest.
      int32_t delta = inTree_[e_[best].From] ? bestSlack : -bestSlack;
      for (int32_t v : members) rank_[v] += delta;
      int32_t w = inTree_[e_[best].From] ? e_[best].To : e_[best].From;
      inTree_[w] = true;
      members.push_back(w);
      addTreeArc(best);
      grow(w);
    }
    return true;
  }

  void addTreeArc(int32_t a) {
    tadj_[e_[a].From].push_back(a);
    tadj_[e_[a].To].push_back(a);
  }

  // Parents, postorder numbers (low, lim) and preorder of the tree from the root.
  void treeIndex() {
    // lim is a vertex's postorder number and low the smallest number in its subtree. A root with
    // two leaves gives the leaves (1, 1) and (2, 2) and itself (1, 3).
    int32_t N = n_ + 1;
    parent_.assign(N, -1);
    parentArc_.assign(N, -1);
    low_.assign(N, 0);
    lim_.assign(N, 0);
    pre_.clear();
    post_.clear();
    std::vector<std::pair<int32_t, size_t>> stack{{root_, 0}};
    int32_t next = 1;
    low_[root_] = next;
    pre_.push_back(root_);
    while (!stack.empty()) {
      auto& [v, i] = stack.back();
      if (i < tadj_[v].size()) {
        int32_t a = tadj_[v][i++];
        int32_t w = e_[a].From == v ? e_[a].To : e_[a].From;
        if (w == parent_[v]) continue;
        parent_[w] = v;
        parentArc_[w] = a;
        low_[w] = next;
        pre_.push_back(w);
        stack.emplace_back(w, 0);
      } else {
        lim_[v] = next++;
        post_.push_back(v);
        stack.pop_back();
      }
    }
  }

  // A cut value is the weight of arcs crossing from the tree arc's tail side to its head side,
  // minus the weight crossing back. Postorder has the children's values ready, so each vertex
  // needs only its own arcs.
  void cutValues() {
    cut_.assign(n_ + 1, 0);
    for (int32_t child : post_) {
      if (child == root_) continue;
      int32_t pa = parentArc_[child];
      bool childIsTail = e_[pa].From == child;
      double c = e_[pa].Weight;
      for (int32_t a : inc_[child]) {
        if (a == pa) continue;
        bool isOut = e_[a].From == child;
        int32_t other = isOut ? e_[a].To : e_[a].From;
        bool pointsToHead = isOut == childIsTail;
        c += pointsToHead ? e_[a].Weight : -e_[a].Weight;
        // A child's cut value is folded in so that arcs inside the subtree cancel out. In a chain
        // a, b, c of weight 1, c has 1 and b has 1 - 1 + 1 = 1.
        if (parentArc_[other] == a && parent_[other] == child) c += pointsToHead ? -cut_[other] : cut_[other];
      }
      cut_[child] = c;
    }
  }

  // A vertex counts as its own descendant. The answer depends on low_ and lim_, so treeIndex must
  // have run since the tree last changed.
  bool isDescendant(int32_t v, int32_t top) const { return low_[top] <= lim_[v] && lim_[v] <= lim_[top]; }

  int32_t enterArc(int32_t leaving) const {
    int32_t v = e_[leaving].From, w = e_[leaving].To;
    int32_t tail = v;
    bool flip = false;
    // The end with the smaller lim is the child, whose subtree splits off when the arc leaves. The
    // loop below wants arcs running from the head's side back to the tail's side, and takes the
    // one of least slack so that no other arc becomes too short.
    if (lim_[v] > lim_[w]) tail = w, flip = true;
    int32_t best = -1, bestSlack = INT32_MAX;
    for (size_t a = 0; a < e_.size(); a++) {
      if (flip == isDescendant(e_[a].From, tail) && flip != isDescendant(e_[a].To, tail)) {
        int32_t s = slack(int32_t(a));
        if (s < bestSlack) best = int32_t(a), bestSlack = s;
      }
    }
    return best;
  }

  void exchange(int32_t leave, int32_t enter) {
    for (int32_t end : {e_[leave].From, e_[leave].To}) {
      auto& l = tadj_[end];
      l.erase(std::find(l.begin(), l.end(), leave));
    }
    // The order counts: treeIndex needs the new arc in place, cutValues needs its postorder, and
    // the rank loop needs its preorder.
    addTreeArc(enter);
    treeIndex();
    cutValues();
    for (int32_t v : pre_) {
      if (v == root_) continue;
      const simplexArc& a = e_[parentArc_[v]];
      // Preorder sets a parent's rank before its children's, and each tree arc is made exactly as
      // long as its minimum. The root's rank stays as it was.
      rank_[v] = a.From == v ? rank_[parent_[v]] - a.MinLen : rank_[parent_[v]] + a.MinLen;
    }
  }

  LayerGraph& g_;
  Work& work_;
  int32_t n_ = 0, root_ = 0;
  std::vector<simplexArc> e_;
  std::vector<std::vector<int32_t>> inc_, tadj_;
  std::vector<int32_t> rank_, parent_, parentArc_, low_, lim_, pre_, post_;
  std::vector<bool> inTree_;
  std::vector<double> cut_;
};

}  // namespace

// The arcs must form no cycle, because longestPath ranks a vertex only after all its successors.
// Ranks are written to the vertices with the lowest at 0.
void RankBySimplex(LayerGraph& g, Work& work) { simplex(g, work).Run(); }

}  // namespace vexo::mermaid::detail
