/*
 * Checks the identifier generator for format, spread and thread safety, and the secure source for
 * complete filling. The checks on random values are statistical, but a chance failure is too
 * unlikely to matter.
 */
#include "vexo/base/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <thread>
#include <vector>

namespace vexo::base {
namespace {

TEST(Random, HexHasLengthAndLowerCaseDigits) {
  // The sizes lie on both sides of eight bytes, where RandomHex has to draw a second value.
  for (int n : {0, 1, 7, 8, 9, 32}) {
    std::string h = RandomHex(n);
    ASSERT_EQ(h.size(), static_cast<size_t>(2 * n));
    EXPECT_TRUE(std::all_of(h.begin(), h.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    })) << h;
  }
  // Every digit shows up: no byte is dropped or half-filled.
  std::string many = RandomHex(4096);
  for (char c : std::string_view("0123456789abcdef")) EXPECT_NE(many.find(c), std::string::npos);
  EXPECT_EQ(CatchFatal([] { (void)RandomHex(-1); }), "base: RandomHex of -1 bytes");
}

TEST(Random, DistinctAcrossThreads) {
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<uint64_t>> got(kThreads);
  {
    // The inner scope joins the threads at its end, so got is read only after the writers have
    // finished.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Each thread appends to its own vector, and the outer one never grows here, so no lock is
        // needed.
        for (int i = 0; i < kEach; ++i) got[t].push_back(RandomUint64());
      });
    }
  }
  std::set<uint64_t> all;
  // A bit stuck at 0 stays clear in orBits, and one stuck at 1 stays set in andBits.
  uint64_t orBits = 0, andBits = ~uint64_t{0};
  for (auto& v : got) {
    for (uint64_t x : v) {
      all.insert(x);
      orBits |= x;
      andBits &= x;
    }
  }
  // Among 8000 fair 64-bit draws a repeat has a chance of about 2 in 10^12.
  EXPECT_EQ(all.size(), size_t{kThreads * kEach});
  // All 64 bits vary.
  EXPECT_EQ(orBits, ~uint64_t{0});
  EXPECT_EQ(andBits, 0u);
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.insert(RandomHex(8));
  EXPECT_EQ(ids.size(), 1000u);
}

TEST(Random, SecureFillsWholeBuffer) {
  EXPECT_TRUE(SecureRandom({}).has_value());
  // Large enough that a source returning partial reads must be looped.
  std::vector<std::byte> big(64 << 20);
  ASSERT_TRUE(SecureRandom(big).has_value());
  // No 4 KiB page of it stays zero.
  for (size_t page = 0; page < big.size(); page += 4096) {
    auto first = big.begin() + static_cast<ptrdiff_t>(page);
    // Checking page by page catches a gap in the middle that a look at the ends would miss.
    ASSERT_TRUE(std::any_of(first, first + 4096, [](std::byte b) { return b != std::byte{0}; }))
        << page;
  }
  std::array<std::byte, 16> a{}, b{};
  ASSERT_TRUE(SecureRandom(a).has_value());
  ASSERT_TRUE(SecureRandom(b).has_value());
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vexo::base
