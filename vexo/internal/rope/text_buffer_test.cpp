/*
 * Pins down how TextBuffer counts, clamps, snaps and versions, mostly with short strings in which
 * bytes, runes and UTF-16 units differ. The compareRestore test plays a competing writer by hand,
 * and the last test runs real reader threads against one writer. Expected versions are the number
 * of successful changes made so far.
 */
#include "vexo/internal/rope/text_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vexo::rope {
namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600

TEST(TextBuffer, NewBufferIsEmpty) {
  TextBuffer b;
  EXPECT_EQ(b.Len(), 0);
  EXPECT_EQ(b.LineCount(), 1);
  EXPECT_EQ(b.Version(), 0u);
  EXPECT_EQ(b.String(), "");
  EXPECT_EQ(b.Snapshot().Line(3), "");
}

TEST(TextBuffer, EveryChangeRaisesTheVersion) {
  TextBuffer b;
  b.Set("same");
  TextSnapshot first = b.Snapshot();
  b.Set("same");
  TextSnapshot second = b.Snapshot();
  EXPECT_EQ(b.Version(), 2u);
  EXPECT_FALSE(first == second);
  EXPECT_TRUE(first == first);

  TextBuffer r;
  r.Set("one");
  TextSnapshot v1 = r.Snapshot();
  r.Replace(0, 3, "two");
  r.Set("three");
  r.Restore(v1);
  EXPECT_EQ(r.String(), "one");
  // Set, Replace, Set and Restore each count once, which makes 4.
  EXPECT_EQ(r.Version(), 4u);
  EXPECT_EQ(v1.String(), "one");  // a snapshot never changes
  EXPECT_EQ(v1.Version(), 1u);
}

TEST(TextBuffer, ReplaceInRunes) {
  TextBuffer b;
  b.Set("0123456789");
  // The reversed range is read as runes 2 to 5, so "234" is replaced.
  b.Replace(5, 2, "-");
  EXPECT_EQ(b.String(), "01-56789");
  // Both ends clamp to the length, 8, which turns the replacement into an append.
  b.Replace(100, 200, "!");
  EXPECT_EQ(b.String(), "01-56789!");
  b.Set("\xC3\xA9" + kEmoji + "x");
  // Rune 1 is the emoji, so its four bytes go together.
  b.Replace(1, 2, "y");
  EXPECT_EQ(b.String(), "\xC3\xA9yx");
  EXPECT_EQ(b.Slice(3, 1), "yx");
  EXPECT_EQ(b.Slice(-5, 1), "\xC3\xA9");
}

TEST(TextBuffer, Counts) {
  TextBuffer b;
  b.Set("\xC3\xA9");
  EXPECT_EQ(b.Len(), 1);
  EXPECT_EQ(b.ByteLen(), 2);
  EXPECT_EQ(b.UTF16Len(), 1);
  b.Set(kEmoji);
  EXPECT_EQ(b.UTF16Len(), 2);
  // Unit 1 is the second half of the surrogate pair and falls back to rune 0.
  EXPECT_EQ(b.RuneOffset(1), 0);
  EXPECT_EQ(b.UTF16Offset(1), 2);
  EXPECT_EQ(b.UTF16Offset(7), 2);
  EXPECT_EQ(b.RuneOffset(-3), 0);
  EXPECT_EQ(b.RuneOffset(9), 1);
}

TEST(TextBuffer, UTF16RangesSnapToCodePoints) {
  TextBuffer b;
  b.Set(kEmoji + "ab");
  // Both ends lie inside the pair and snap to rune 0, so the text is inserted before the emoji and
  // the covered range is empty.
  EXPECT_EQ(b.ReplaceUTF16({1, 1}, "<"), (UnitRange{0, 0}));
  EXPECT_EQ(b.String(), "<" + kEmoji + "ab");
  // In "<", emoji, "ab" the emoji takes units 1 and 2. Unit 2 snaps back to 1 and unit 4 is the
  // start of "b", so the emoji and "a" are replaced.
  EXPECT_EQ(b.ReplaceUTF16({4, 2}, "-"), (UnitRange{1, 4}));  // reversed, inside the pair
  EXPECT_EQ(b.String(), "<-b");

  // The invalid byte counts as one rune and one unit, which puts "b" at unit 4.
  b.Set("a" + kEmoji + "\xFF" + "b");
  auto [text, covered] = b.TextForRange({4, 1});
  EXPECT_EQ(text, kEmoji + "\xEF\xBF\xBD");  // the stray byte reads as U+FFFD
  EXPECT_EQ(covered, (UnitRange{1, 4}));
  auto [inside, snapped] = b.TextForRange({2, 3});
  EXPECT_EQ(inside, kEmoji);
  EXPECT_EQ(snapped, (UnitRange{1, 3}));
}

TEST(TextBuffer, Lines) {
  TextBuffer b;
  b.Set("ab\ncd");
  TextSnapshot s = b.Snapshot();
  EXPECT_EQ(s.LineRange(0), (std::pair<int64_t, int64_t>{0, 2}));
  EXPECT_EQ(s.LineRange(1), (std::pair<int64_t, int64_t>{3, 5}));
  EXPECT_EQ(s.LineRange(7), (std::pair<int64_t, int64_t>{3, 5}));
  EXPECT_EQ(s.LineRange(-1), (std::pair<int64_t, int64_t>{0, 2}));
  EXPECT_EQ(s.LineAt(3), 1);
  // Rune 2 is the "\n", which belongs to the line it ends.
  EXPECT_EQ(s.LineAt(2), 0);
  EXPECT_EQ(s.Line(1), "cd");

  b.Set(kEmoji + "\n\xC3\xA9\n");
  s = b.Snapshot();
  EXPECT_EQ(s.LineRange(1), (std::pair<int64_t, int64_t>{2, 3}));
  // The trailing "\n" opens an empty last line, at rune 4, the end of the text.
  EXPECT_EQ(s.LineRange(2), (std::pair<int64_t, int64_t>{4, 4}));
  EXPECT_EQ(s.Line(1), "\xC3\xA9");
}

TEST(TextBuffer, CompareRestorePublishesOnlyOverTheExpectedState) {
  TextBuffer b;
  b.Set("draft");
  TextSnapshot seen = b.Snapshot();
  // Built on the snapshot's root without touching the buffer; only compareRestore can publish it.
  NodePtr mine = Replace(seen.Root(), 5, 5, " mine");

  b.Replace(0, 0, "their ");  // another writer got there first
  auto [current, ok] = b.compareRestore(seen, mine);
  EXPECT_FALSE(ok);
  EXPECT_EQ(current.String(), "their draft");
  EXPECT_EQ(current.Version(), 2u);
  EXPECT_EQ(b.String(), "their draft");

  // The same text under another version is another state.
  b.Restore(seen);
  EXPECT_FALSE(b.compareRestore(seen, mine).second);

  TextSnapshot now = b.Snapshot();
  auto [published, done] = b.compareRestore(now, Replace(now.Root(), 5, 5, " mine"));
  EXPECT_TRUE(done);
  EXPECT_EQ(published.String(), "draft mine");
  // Set, Replace, Restore and this publication make 4; the two refused attempts did not raise the
  // version.
  EXPECT_EQ(published.Version(), 4u);
  EXPECT_TRUE(published == b.Snapshot());
}

TEST(TextBuffer, WriteTo) {
  TextBuffer b;
  b.Set(std::string(9000, 'q'));
  std::string out;
  // The callback answers how many bytes it took, and Written must add up to the whole text however
  // it is divided into pieces.
  WriteResult r = b.WriteTo([&](std::string_view p) -> base::Result<int64_t> {
    out += p;
    return static_cast<int64_t>(p.size());
  });
  EXPECT_TRUE(r.Err.has_value());
  EXPECT_EQ(r.Written, 9000);
  EXPECT_EQ(out, b.String());
}

// Readers see whole states only: at version v the writer has appended the lines 1 … v.
TEST(TextBuffer, ReadersAndAWriterRunTogether) {
  constexpr uint64_t kEdits = 3000;
  TextBuffer b;
  std::atomic<bool> done = false;
  std::atomic<int> bad = 0;
  std::vector<std::jthread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      uint64_t last = 0;
      int64_t probe = r;
      while (!done.load()) {
        TextSnapshot s = b.Snapshot();
        uint64_t v = s.Version();
        // Each edit adds one "\n" and one version, and the empty line after the last "\n" adds one
        // more: version 3 has 4 lines.
        if (v < last || s.LineCount() != static_cast<int64_t>(v) + 1) ++bad;
        last = v;
        if (v > 0) {
          // Line k holds the number k + 1. The check for v > 0 avoids a remainder by zero, and
          // starting probe at r spreads the readers over different lines.
          int64_t k = probe++ % static_cast<int64_t>(v);
          if (s.Line(k) != std::to_string(k + 1)) ++bad;
        }
        if (b.Len() < s.Len()) ++bad;  // later reads never go back
        // The native lock lets readers in while the writer waits: without a pause between
        // reads, four readers on two cores kept it out for most of 15 s.
        std::this_thread::yield();
      }
    });
  }
  for (uint64_t v = 1; v <= kEdits; ++v) {
    // Len and Replace lock separately; the append lands at the end because this thread is the only
    // writer.
    b.Replace(b.Len(), b.Len(), std::to_string(v) + "\n");
  }
  // The flag must be set before the clear, whose jthread destructors join: readers loop until they
  // see it. After the join, bad is final.
  done = true;
  readers.clear();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(b.Version(), kEdits);
  EXPECT_EQ(b.Snapshot().Line(static_cast<int64_t>(kEdits) - 1), std::to_string(kEdits));
}

}  // namespace
}  // namespace vexo::rope
