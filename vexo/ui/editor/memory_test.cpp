// What opening and editing large texts allocate, counted by a test allocator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/base/counted_alloc_test.h"
#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/state.h"

namespace vexo::editor {
namespace {

namespace alloc = base::alloctest;

TEST(BufferMemory, OpeningNormalisesWithoutASecondFullCopy) {
  std::string text;
  for (int i = 0; i < 500000; ++i) text += "line of text\r\n";  // 7 MB
  size_t base = alloc::live.load();
  alloc::peak.store(base);
  auto b = NewBuffer(text);
  size_t rope = alloc::live.load() - base;
  size_t peak = alloc::peak.load() - base;
  EXPECT_EQ(b->Len(), static_cast<int64_t>(text.size()) - 500000);
  // The rope and a piece of about one mebibyte in flight, not a normalised copy beside it.
  EXPECT_LT(peak, rope + (3 << 20));
  EXPECT_LT(rope, text.size() * 5 / 4);
}

TEST(BufferMemory, WholeTextReplacementsStayUnderTheHistoryBound) {
  auto b = NewBuffer("");
  b->setHistoryBytes(8 << 20);
  std::string text(1 << 20, 'a');
  size_t base = alloc::live.load();
  for (int i = 0; i < 100; ++i) {
    text[i] = 'b';
    b->Set(text);
  }
  size_t held = alloc::live.load() - base;
  // The current text plus at most the bound for the undo history and again for the log.
  EXPECT_LT(held, (1u << 20) + 2 * (8u << 20) + (1u << 20));
}

TEST(BufferMemory, SmallEditsOfALargeTextKeepTheirBytesNotTheirCopies) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + " of the text\n";
  auto b = NewBuffer(text);  // 2.5 MB
  size_t base = alloc::live.load();
  for (int i = 0; i < 2000; ++i) {
    int64_t at = int64_t{i} * 7919 % b->Len();
    b->Edit({{at, at + (i % 2), i % 2 ? "" : "x"}});
  }
  size_t held = alloc::live.load() - base;
  // The log keeps the copied leaves of its newest 256 texts; the undo steps only their bytes.
  // Had every step kept its text, 2,000 copied leaves and paths would stay: about 16 MB.
  EXPECT_LT(held, size_t{4} << 20);
  EXPECT_LT(b->historyBytes(), 2000 * 512);
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(b->Undo());
  EXPECT_EQ(b->String(), text);
}

// A short range of a large text keeps the blocks of 64 KiB at its ends alive. Here the text
// first loses all but 17 KiB around every other block seam, then each step removes four of
// those pieces and alone keeps their eight blocks: 512 KiB for 68 KiB of text. Counting the
// ranges' lengths would keep every step, and the whole text with them.
TEST(BufferMemory, TheHistoryBoundCountsTheBlocksThatShortRangesKeep) {
  constexpr int64_t kBlock = 1 << 16, kBlocks = 64, kKept = 17 << 10;
  std::string text;
  for (int i = 0; text.size() < size_t{kBlock * kBlocks}; ++i) text += "line " + std::to_string(i) + "\n";
  text.resize(size_t{kBlock * kBlocks});
  // Not the opened text, which the Buffer keeps as the saved one.
  auto b = NewBuffer("");
  constexpr int64_t kLimit = 1 << 20;
  b->setHistoryBytes(kLimit);
  b->Set(text);
  std::vector<Edit> interiors;
  int64_t from = 0;
  for (int64_t seam = kBlock; seam < kBlock * kBlocks; seam += 2 * kBlock) {
    interiors.push_back({from, seam - kKept / 2, ""});
    from = seam + kKept / 2;
  }
  interiors.push_back({from, kBlock * kBlocks, ""});
  b->Edit(std::span<const Edit>(interiors));
  ASSERT_EQ(b->Len(), kKept * kBlocks / 2);
  while (b->Len() > 0) b->Edit({{0, 4 * kKept, ""}});
  EXPECT_LE(b->historyBytes(), kLimit);
  size_t held = alloc::live.load();
  b.reset();
  held -= alloc::live.load();
  EXPECT_LT(held, size_t{kLimit} + (64 << 10));
}

// Thousands of carets moved, typed at and deleted at, each keystroke an undo step of its own:
// what selection undo, undo and the log keep stays within their bounds. Without a bound on
// the selections, 300 moves of 3,000 carets alone held 29 MB.
TEST(BufferMemory, ManyCaretsAndLongHistoriesStayWithinTheirBounds) {
  base::FakeClock clock;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "node = x;\n";
  State s;
  s.Buffer = NewBuffer(text, clock);
  std::vector<Selection> carets;
  for (int64_t i = 0; i < 3000; ++i) carets.push_back({i * 10, i * 10 + 4});
  s.SetSelections(carets);
  editor& ed = s.controller();
  constexpr int64_t kLimit = 4 << 20, kSels = 1 << 20, kReplay = 1 << 20;
  s.Buffer->setHistoryBytes(kLimit);
  ed.selHistoryLimit = kSels;
  ed.replayLimit = kReplay;
  size_t base = alloc::live.load();
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(ed.run(i % 3 == 0 ? CmdMoveRight : CmdMoveLeft));
    ed.insert("ab");
    clock.Advance(std::chrono::seconds(1));
    ASSERT_TRUE(ed.run(CmdBackspace));
    clock.Advance(std::chrono::seconds(1));
  }
  size_t held = alloc::live.load() - base;
  EXPECT_LE(s.Buffer->historyBytes(), kLimit);
  EXPECT_LE(ed.selHistoryBytes(), kSels + kReplay);
  // The text grew by 300 bytes a caret (900 KB); the log is bounded like the undo history; the
  // rope keeps up to 512 freed nodes of each kind for reuse. Steps of packed records fill the
  // undo bound closer than full ones did (3.3 MB held under it against 2.8): 512 KB more room.
  EXPECT_LT(held, size_t{900 << 10} + 2 * kLimit + kSels + kReplay + (4 << 20) + (768 << 10));
  // The newest steps still undo, selections with them.
  std::vector<sel> typed = ed.sels;
  ASSERT_TRUE(ed.run(CmdUndo));
  ASSERT_TRUE(ed.run(CmdUndo));
  ASSERT_TRUE(ed.run(CmdRedo));
  EXPECT_EQ(ed.sels.size(), typed.size());
  ASSERT_TRUE(ed.run(CmdRedo));
  EXPECT_EQ(ed.sels, typed);
}

TEST(BufferMemory, HostileTexts) {
  struct Case {
    const char* name;
    std::string text;
    int64_t lines;
  };
  const Case cases[] = {
      {"one line of 10 MB", std::string(10 << 20, 'x'), 1},
      {"only a line end", "\r\n", 2},
      {"a million empty lines", std::string(1000000, '\n'), 1000001},
      {"a million CRLF lines", [] {
         std::string s;
         for (int i = 0; i < 1000000; ++i) s += "\r\n";
         return s;
       }(), 1000001},
  };
  for (const auto& c : cases) {
    auto b = NewBuffer(c.text);
    EXPECT_EQ(b->LineCount(), c.lines) << c.name;
    auto s = b->Snapshot();
    EXPECT_EQ(s.LineStart(c.lines - 1), s.Len() - static_cast<int64_t>(s.Line(c.lines - 1).size()))
        << c.name;
    b->Edit({{s.Len() / 2, s.Len() / 2 + 1, "y"}});
    EXPECT_EQ(b->Len(), s.Len()) << c.name;
    EXPECT_TRUE(b->Undo()) << c.name;
    EXPECT_FALSE(b->Modified()) << c.name;
  }
}

}  // namespace
}  // namespace vexo::editor
