/*
 * Walks a rope from its root and returns a message for the first broken rule it meets, or an empty
 * string. A node is tested before its children and the left subtree before the right; the byte
 * offset carried down names the place in the message. Leaves are recounted from their bytes, so
 * the branch checks, which only add up stored summaries, rest on real counts.
 */
#include "vexo/internal/rope/check_test.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

namespace vexo::rope {

namespace {

std::string check(const Node& n, int64_t off) {
  if (n.Leaf()) {
    if (n.right) return fmt::format("leaf at {} has a right child", off);
    std::string_view text = n.Text();
    if (text.empty()) return fmt::format("empty leaf at {}", off);
    if (n.height != 1 || n.tilt != 0) return fmt::format("leaf at {} has height {}", off, n.height);
    // A sequence that begins on the last byte below the limit is kept whole: four bytes from
    // offset kLeafBytes - 1 end at kLeafBytes + 3.
    if (n.sum.Bytes > kLeafBytes + 3) return fmt::format("leaf at {} holds {} bytes", off, n.sum.Bytes);
    if (!(n.sum == Summarize(text))) return fmt::format("leaf at {} has a wrong summary", off);
    if (n.shared) {
      const auto& s = static_cast<const SharedLeaf&>(n);
      const std::string& b = s.block->bytes;
      if (n.bytes < b.data() || n.bytes + n.sum.Bytes > b.data() + b.size()) {
        return fmt::format("leaf at {} points out of its block", off);
      }
      // The block's counts at the leaf's ends, from which cuts of it start.
      auto from = static_cast<size_t>(n.bytes - b.data()), to = from + text.size();
      auto tail = [&](size_t i) { return i < b.size() && (static_cast<unsigned char>(b[i]) & 0xC0) == 0x80; };
      auto tailsBefore = [&](size_t x) { return static_cast<uint32_t>(std::count_if(b.begin(), b.begin() + std::ptrdiff_t(x), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; })); };
      if (s.linesAt != std::count(b.begin(), b.begin() + std::ptrdiff_t(from), '\n')) {
        return fmt::format("leaf at {} has the wrong lines before it", off);
      }
      if (!s.block->tails.empty()) {
        // In a block with tails a leaf may start or end inside a sequence. With E2 82 AC, a leaf
        // that starts at 82 has 2 orphans, and one that ends before AC has a cut of 1, for 82
        // without its lead byte E2.
        size_t orphans = 0, cut = to;
        while (tail(from + orphans)) ++orphans;
        if (tail(to)) {
          while (tail(cut - 1)) --cut;
          cut = to - cut;
        } else {
          cut = 0;
        }
        if (s.tailsAt != tailsBefore(from) || s.tailsEnd != tailsBefore(to) || s.headExtra != orphans ||
            s.tailExtra != cut) {
          return fmt::format("leaf at {} has the wrong counts of its block at its ends", off);
        }
      }
    } else if (n.bytes != static_cast<const OwnLeaf&>(n).own.data()) {
      return fmt::format("leaf at {} points away from its bytes", off);
    }
    // Line counts at every block end and at a few bytes inside the blocks.
    for (size_t at = 0; at <= text.size(); at += at % 2 == 0 ? 61 : 67) {
      // Even offsets add 61 and odd ones 67, so at runs 0, 61, 128, 189, 256: every second stop is
      // a multiple of 128.
      auto want = std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n');
      if (LeafLinesBefore(n, int64_t(at)) != want) return fmt::format("leaf at {} miscounts lines before {}", off, at);
    }
    if (LeafLinesBefore(n, n.sum.Bytes) != n.sum.Lines) return fmt::format("leaf at {} miscounts its lines", off);
    return "";
  }
  if (!n.right) return fmt::format("branch at {} lacks a right child", off);
  if (n.bytes != nullptr) return fmt::format("branch at {} has text", off);
  // The children's heights are taken as stored here; the recursion below checks them.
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

// A null node is the empty rope, which is well formed.
std::string CheckRope(const NodePtr& n) { return n ? check(*n, 0) : ""; }

}  // namespace vexo::rope
