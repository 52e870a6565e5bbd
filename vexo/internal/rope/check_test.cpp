#include "vexo/internal/rope/check_test.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

namespace vexo::rope {

namespace {

std::string check(const Node& n, int64_t off) {
  if (n.Leaf()) {
    if (n.right) return fmt::format("leaf at {} has a right child", off);
    if (n.text.empty()) return fmt::format("empty leaf at {}", off);
    if (n.height != 1 || n.tilt != 0) return fmt::format("leaf at {} has height {}", off, n.height);
    if (n.sum.Bytes > kLeafBytes + 3) return fmt::format("leaf at {} holds {} bytes", off, n.sum.Bytes);
    if (!(n.sum == Summarize(n.text))) return fmt::format("leaf at {} has a wrong summary", off);
    for (size_t b = 0; b < n.lineBlocks.size(); ++b) {
      size_t end = std::min(n.text.size(), (b + 1) * size_t(kLineBlockBytes));
      auto want = std::count(n.text.begin(), n.text.begin() + std::ptrdiff_t(end), '\n');
      if (n.lineBlocks[b] != want) return fmt::format("leaf at {} miscounts block {}", off, b);
    }
    return "";
  }
  if (!n.right) return fmt::format("branch at {} lacks a right child", off);
  if (!n.text.empty()) return fmt::format("branch at {} has text", off);
  if (std::abs(n.left->height - n.right->height) > 1) {
    return fmt::format("branch at {} is unbalanced: {} against {}", off, n.left->height,
                       n.right->height);
  }
  if (n.tilt != n.right->height - n.left->height) {
    return fmt::format("branch at {} has tilt {}", off, n.tilt);
  }
  if (n.height != 1 + std::max(n.left->height, n.right->height)) {
    return fmt::format("branch at {} has height {}", off, n.height);
  }
  if (!(n.sum == n.left->sum + n.right->sum)) return fmt::format("branch at {} has a wrong summary", off);
  if (!(n.leftSum == n.left->sum)) return fmt::format("branch at {} has a wrong left summary", off);
  if (auto e = check(*n.left, off); !e.empty()) return e;
  return check(*n.right, off + n.left->sum.Bytes);
}

}  // namespace

std::string CheckRope(const NodePtr& n) { return n ? check(*n, 0) : ""; }

}  // namespace vexo::rope
