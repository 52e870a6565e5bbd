/*
 * Checks the shared tree sequence on consecutive ints, so a lost, repeated or misplaced item shows
 * up as a wrong number. Trees are flattened by one helper for comparison with plain vectors, while
 * another descends through the nodes and checks their counts, heights and leaf sizes. Exact sizes
 * around 32 pin down when a leaf splits or merges. The last test runs a long, repeatable series of
 * replacements beside a vector that gets the same edits.
 */
#include "vexo/ui/richtext/seq.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vexo::ui::richtext::detail {
namespace {

using S = seqPtr<int>;

std::vector<int> iota(int from, int n) {
  std::vector<int> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), from);
  return v;
}

std::vector<int> items(const S& t) {
  std::vector<int> out;
  seqEach(t, 0, [&](int64_t i, const int& x) {
    // Indices must start at 0 and rise by one without a gap.
    EXPECT_EQ(i, static_cast<int64_t>(out.size()));
    out.push_back(x);
    return true;
  });
  return out;
}

// Heights, counts and leaf sizes hold everywhere; answers the tree's height.
int64_t check(const S& t) {
  if (!t) return 0;
  if (t->leaf()) {
    EXPECT_GE(t->n, 1);
    EXPECT_LE(t->n, kSeqLeaf);
    EXPECT_EQ(t->height, 1);
    return 1;
  }
  EXPECT_TRUE(t->left && t->right);
  int64_t lh = check(t->left), rh = check(t->right);
  EXPECT_EQ(t->n, t->left->n + t->right->n);
  // Balance between the two sides is not tested here, only in JoinUnevenStaysBalanced.
  EXPECT_EQ(t->height, 1 + std::max(lh, rh));
  return t->height;
}

TEST(Seq, BuildShapes) {
  EXPECT_EQ(seqBuild(std::vector<int>{}), nullptr);
  S one = seqBuild(iota(0, 32));
  EXPECT_TRUE(one->leaf());
  EXPECT_EQ(one->height, 1);
  // One item over the leaf limit halves the input: 33 / 2 gives 16 on the left and 17 on the
  // right.
  S two = seqBuild(iota(0, 33));
  EXPECT_EQ(two->height, 2);
  EXPECT_EQ(two->n, 33);
  EXPECT_EQ(two->left->n, 16);
  EXPECT_EQ(two->right->n, 17);
  EXPECT_EQ(items(seqBuild(iota(0, 1000))), iota(0, 1000));
  EXPECT_EQ(seqAt(seqBuild(iota(0, 1000)), 777), 777);
}

TEST(Seq, JoinMergesSmallLeaves) {
  S a = seqJoin(seqBuild(iota(0, 20)), seqBuild(iota(20, 12)));
  EXPECT_TRUE(a->leaf());
  EXPECT_EQ(a->n, 32);
  S b = seqJoin(seqBuild(iota(0, 20)), seqBuild(iota(20, 13)));
  EXPECT_EQ(b->height, 2);
  EXPECT_EQ(items(b), iota(0, 33));
}

TEST(Seq, SplitEdges) {
  S t = seqBuild(iota(0, 10));
  EXPECT_EQ(seqSplit(t, 0).first, nullptr);
  // An out-of-range position leaves one side null and hands back the very same tree as the other.
  EXPECT_EQ(seqSplit(t, -3).second, t);
  EXPECT_EQ(seqSplit(t, 10).first, t);
  EXPECT_EQ(seqSplit(t, 99).second, nullptr);
  auto [a, b] = seqSplit(t, 4);
  EXPECT_EQ(items(a), iota(0, 4));
  EXPECT_EQ(items(b), iota(4, 6));
  EXPECT_EQ(a->store, t->store);  // no records copied
}

TEST(Seq, WalkStops) {
  S t = seqBuild(iota(0, 100));
  int visits = 0;
  EXPECT_TRUE(seqEach(t, 100, [&](int64_t, const int&) { return ++visits, true; }));
  EXPECT_EQ(visits, 0);
  EXPECT_FALSE(seqEach(t, 0, [&](int64_t, const int&) { return ++visits, false; }));
  EXPECT_EQ(visits, 1);
  std::vector<int> from;
  // The third argument numbers the tree's first item, not the first visited: item 95 arrives as
  // 1095.
  seqWalk(t, 95, 1000, [&](int64_t i, const int& x) {
    EXPECT_EQ(i, 1000 + x);
    from.push_back(x);
    return true;
  });
  EXPECT_EQ(from, iota(95, 5));
}

TEST(Seq, JoinUnevenStaysBalanced) {
  // Sixteen full leaves need four levels of halving above them, hence height 5.
  S tall = seqBuild(iota(0, 32 * 16));  // height 5
  ASSERT_EQ(tall->height, 5);
  S small = seqBuild(iota(1000, 20));
  for (S t : {seqJoin(small, tall), seqJoin(tall, small)}) {
    check(t);
    std::function<void(const S&)> balanced = [&](const S& n) {
      if (!n || n->leaf()) return;
      EXPECT_LE(std::abs(n->left->height - n->right->height), 1);
      balanced(n->left);
      balanced(n->right);
    };
    balanced(t);
    EXPECT_EQ(t->n, 32 * 16 + 20);
  }
}

TEST(Seq, ReplaceAgainstVector) {
  std::vector<int> model = iota(0, 300);
  S t = seqBuild(model);
  EXPECT_EQ(items(seqReplace(t, 7, 7, {})), model);
  // A fixed seed makes each run repeat the same edits, so a failing step can be reproduced.
  uint32_t r = 12345;
  auto next = [&](uint32_t n) {
    r = r * 1103515245 + 12345;
    return (r >> 8) % n;
  };
  for (int step = 0; step < 400; step++) {
    // i may equal the size and j may equal i, so appends, pure insertions and full deletions can
    // all occur.
    int64_t i = next(static_cast<uint32_t>(model.size() + 1));
    int64_t j = i + next(static_cast<uint32_t>(model.size() - i + 1));
    std::vector<int> ins = iota(10000 + step * 100, static_cast<int>(next(70)));
    S before = t;
    std::vector<int> old = model;
    t = seqReplace(t, i, j, ins);
    model.erase(model.begin() + i, model.begin() + j);
    model.insert(model.begin() + i, ins.begin(), ins.end());
    ASSERT_EQ(items(t), model);
    ASSERT_EQ(items(before), old);  // the old tree is untouched
    check(t);
  }
}

}  // namespace
}  // namespace vexo::ui::richtext::detail
