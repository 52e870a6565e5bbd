#include "vexo/internal/smallheap/smallheap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace vexo::smallheap {
namespace {

// The system's pages, with commits that fail once a budget is spent.
class budgetPages final : public PageSource {
 public:
  void* Reserve(size_t bytes) noexcept override {
    return reserveFails ? nullptr : SystemPages().Reserve(bytes);
  }
  bool Commit(void* p, size_t bytes) noexcept override {
    if (bytes > budget) return false;
    budget -= bytes;
    return SystemPages().Commit(p, bytes);
  }
  void Release(void* p, size_t bytes) noexcept override { SystemPages().Release(p, bytes); }

  size_t budget = SIZE_MAX;
  bool reserveFails = false;
};

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(SmallHeap, ClassesAreTheSmallestThatFit) {
  for (size_t n = 0; n <= MaxSmall; n++) {
    int c = ClassOf(n);
    ASSERT_GE(ClassSize(c), n) << n;
    if (c > 0) {
      ASSERT_LT(ClassSize(c - 1), n) << n;
    }
  }
  EXPECT_EQ(ClassOf(MaxSmall), ClassCount - 1);
  // Waste stays under a quarter above 256 bytes and under 16 bytes below.
  for (int c = 1; c < ClassCount; c++) {
    size_t waste = ClassSize(c) - ClassSize(c - 1) - 1;
    EXPECT_LE(waste, std::max<size_t>(15, ClassSize(c) / 4)) << ClassSize(c);
  }
}

TEST(SmallHeap, BlocksAtEveryClassEdgeAreDistinctAndWhole) {
  budgetPages pages;
  auto heap = std::make_unique<Heap>(pages, 64 << 20);
  std::vector<std::pair<unsigned char*, size_t>> blocks;
  for (int c = 0; c < ClassCount; c++) {
    size_t s = ClassSize(c);
    for (size_t n : {s - 15, s - 1, s, s + 1}) {
      if (n > MaxSmall) continue;
      for (int i = 0; i < 3; i++) {
        auto* p = static_cast<unsigned char*>(heap->Allocate(n));
        ASSERT_NE(p, nullptr) << n;
        ASSERT_TRUE(heap->Owns(p));
        ASSERT_EQ(addr(p) % 16, 0u) << n;
        ASSERT_GE(heap->BlockSize(p), n);
        ASSERT_EQ(heap->BlockSize(p), ClassSize(ClassOf(n)));
        blocks.emplace_back(p, heap->BlockSize(p));
      }
    }
  }
  // Each block filled to its end with its own byte: an overlap shows as another's byte.
  for (size_t i = 0; i < blocks.size(); i++) std::memset(blocks[i].first, int(i), blocks[i].second);
  for (size_t i = 0; i < blocks.size(); i++) {
    auto [p, size] = blocks[i];
    ASSERT_EQ(std::count(p, p + size, static_cast<unsigned char>(i)), ptrdiff_t(size)) << i;
    heap->Free(p);
  }
  EXPECT_EQ(heap->Allocate(MaxSmall + 1), nullptr);
  int local = 0;
  EXPECT_FALSE(heap->Owns(&local));
  heap->Free(nullptr);
  heap->ReleaseThreadCache();
}

TEST(SmallHeap, AlignedBlocks) {
  budgetPages pages;
  auto heap = std::make_unique<Heap>(pages, 64 << 20);
  struct {
    size_t n, align;
    bool served;
  } cases[] = {
      {1, 32, true},     {40, 32, true},      {100, 64, true},     {129, 128, true},
      {16, 256, true},   {300, 256, true},    {1000, 1024, true},  {2048, 2048, true},
      {0, 512, true},    {16, 4096, false},   {2040, 1024, true},  {24, 3, false},
  };
  for (auto t : cases) {
    // Held together: a class of the wrong size gives its first block aligned, not the next.
    std::vector<void*> held;
    for (int i = 0; i < 5; i++) {
      void* p = heap->Allocate(t.n, t.align);
      ASSERT_EQ(p != nullptr, t.served) << t.n << " at " << t.align;
      if (p == nullptr) break;
      EXPECT_EQ(addr(p) % t.align, 0u) << t.n << " at " << t.align;
      EXPECT_GE(heap->BlockSize(p), t.n);
      held.push_back(p);
    }
    for (void* p : held) heap->Free(p);
  }
  heap->ReleaseThreadCache();
}

TEST(SmallHeap, FreedBlocksAreUsedAgain) {
  budgetPages pages;
  auto heap = std::make_unique<Heap>(pages, 64 << 20);
  std::vector<void*> blocks;
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 20000; i++) blocks.push_back(heap->Allocate(48 + i % 200));
    ASSERT_EQ(std::count(blocks.begin(), blocks.end(), nullptr), 0);
    for (void* p : blocks) heap->Free(p);
    blocks.clear();
    if (round == 0) pages.budget = 0;  // the later rounds live on the first one's blocks
  }
  // So do blocks a thread freed before it ended, and the cache it left.
  pages.budget = SIZE_MAX;
  std::thread([&] {
    for (int i = 0; i < 20000; i++) blocks.push_back(heap->Allocate(64));
    for (void* p : blocks) heap->Free(p);
  }).join();
  EXPECT_EQ(heap->CachesInUse(), 1);  // this thread's
  ASSERT_EQ(std::count(blocks.begin(), blocks.end(), nullptr), 0);
  blocks.clear();
  pages.budget = 0;
  for (int i = 0; i < 20000; i++) blocks.push_back(heap->Allocate(64));
  EXPECT_EQ(std::count(blocks.begin(), blocks.end(), nullptr), 0);
  for (void* p : blocks) heap->Free(p);
  heap->ReleaseThreadCache();
  EXPECT_EQ(heap->CachesInUse(), 0);
  std::thread([&] { heap->Free(heap->Allocate(16)); }).join();
  EXPECT_EQ(heap->CachesInUse(), 0);
}

TEST(SmallHeap, RunsOutCleanly) {
  {
    budgetPages pages;
    pages.reserveFails = true;
    Heap heap(pages, 64 << 20);
    EXPECT_EQ(heap.Allocate(16), nullptr);
    int local = 0;
    EXPECT_FALSE(heap.Owns(&local));
  }
  {
    // A region of two spans: one holds this thread's cache, the other the blocks.
    budgetPages pages;
    auto heap = std::make_unique<Heap>(pages, 2 * SpanBytes);
    std::vector<void*> blocks;
    while (void* p = heap->Allocate(1024)) blocks.push_back(p);
    EXPECT_EQ(blocks.size(), SpanBytes / 1024);
    EXPECT_EQ(heap->Allocate(16), nullptr);
    heap->Free(blocks.back());
    blocks.pop_back();
    EXPECT_NE(heap->Allocate(1000), nullptr);
    for (void* p : blocks) heap->Free(p);
    heap->ReleaseThreadCache();
  }
  {
    // The system refuses the memory: null now, blocks again once it gives some.
    budgetPages pages;
    pages.budget = 0;
    auto heap = std::make_unique<Heap>(pages, 64 << 20);
    EXPECT_EQ(heap->Allocate(64), nullptr);
    pages.budget = SIZE_MAX;
    void* p = heap->Allocate(64);
    EXPECT_NE(p, nullptr);
    heap->Free(p);
    heap->ReleaseThreadCache();
  }
}

// Blocks made on one thread and freed on others, filled with their maker's mark and checked
// before they are freed: a block handed out twice shows as a wrong mark.
TEST(SmallHeap, BlocksFreedOnOtherThreads) {
  budgetPages pages;
  auto heap = std::make_unique<Heap>(pages, 256 << 20);
  struct queue {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::pair<unsigned char*, size_t>> items;
    bool done = false;
  };
  constexpr int threads = 4;
  std::vector<queue> queues(threads);
  std::atomic<int> bad{0};
  auto work = [&](int self) {
    std::mt19937 rng(self);
    std::vector<std::pair<unsigned char*, size_t>> mine;
    for (int i = 0; i < 60000; i++) {
      size_t n = rng() % 3 == 0 ? rng() % (MaxSmall + 1) : rng() % 128;
      auto* p = static_cast<unsigned char*>(heap->Allocate(n));
      if (p == nullptr) {
        bad++;
        continue;
      }
      std::memset(p, self * 37 + int(n), n);
      auto& q = queues[(self + 1 + i) % threads];
      {
        std::lock_guard lock(q.mu);
        q.items.emplace_back(p, n);
      }
      q.cv.notify_one();
      // Blocks others made for this thread: checked and freed here.
      std::deque<std::pair<unsigned char*, size_t>> got;
      {
        std::lock_guard lock(queues[self].mu);
        got.swap(queues[self].items);
      }
      for (auto [b, size] : got) mine.emplace_back(b, size);
      if (mine.size() > 500 || i % 7 == 0) {
        for (auto [b, size] : mine) {
          unsigned char first = size ? b[0] : 0;
          if (std::count(b, b + size, first) != ptrdiff_t(size)) bad++;
          heap->Free(b);
        }
        mine.clear();
      }
    }
    for (auto [b, size] : mine) heap->Free(b);
  };
  std::vector<std::thread> team;
  for (int t = 0; t < threads; t++) team.emplace_back(work, t);
  for (auto& t : team) t.join();
  for (auto& q : queues) {
    for (auto [b, size] : q.items) heap->Free(b);
  }
  EXPECT_EQ(bad.load(), 0);
  // Ended threads gave their caches back.
  EXPECT_EQ(heap->CachesInUse(), 0);
}

TEST(SmallHeap, ProgramAllocator) {
  struct {
    size_t n, align;
  } cases[] = {{0, 16}, {24, 16}, {MaxSmall, 16}, {MaxSmall + 1, 16}, {1 << 20, 16},
               {100, 64}, {3000, 64}, {64, 4096}, {1 << 20, 4096}};
  for (auto t : cases) {
    auto* p = static_cast<unsigned char*>(ProgramAllocate(t.n, t.align));
    ASSERT_NE(p, nullptr) << t.n;
    EXPECT_EQ(addr(p) % t.align, 0u) << t.n << " at " << t.align;
    std::memset(p, 0xA5, t.n);
    ProgramFree(p, t.align);
  }
  // A block from another thread, freed here.
  void* p = nullptr;
  std::thread([&] { p = ProgramAllocate(200, 16); }).join();
  ASSERT_NE(p, nullptr);
  ProgramFree(p, 16);
  ProgramFree(nullptr, 16);
}

}  // namespace
}  // namespace vexo::smallheap
