#include "vexo/ui/editor/buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/ui/editor/internal.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/replay_test.h"

namespace vexo::editor {
namespace {

std::string written(const Snapshot& s, int64_t* n = nullptr) {
  std::string out;
  auto res = s.WriteTo([&](std::string_view p) -> base::Result<int64_t> {
    out.append(p);
    return static_cast<int64_t>(p.size());
  });
  EXPECT_TRUE(res.Err.has_value());
  if (n) *n = res.Written;
  return out;
}

TEST(Buffer, LineEndsComeInAsLFAndGoOutAsTheyCame) {
  auto b = NewBuffer("a\r\nb");
  EXPECT_EQ(b->String(), "a\nb");
  EXPECT_EQ(b->LineEnding(), "\r\n");
  int64_t n = 0;
  EXPECT_EQ(written(b->Snapshot(), &n), "a\r\nb");
  EXPECT_EQ(n, 4);

  // A lone "\r" read in ends a line, and goes out again.
  auto lone = NewBuffer("a\rb");
  EXPECT_EQ(lone->String(), "a\nb");
  EXPECT_EQ(lone->LineCount(), 2);
  EXPECT_EQ(lone->LineEnding(), "\r");
  EXPECT_EQ(written(lone->Snapshot()), "a\rb");

  // The user's choice applies to every line.
  auto mixed = NewBuffer("a\r\nb\nc");
  mixed->SetLineEnding("\n");
  EXPECT_EQ(written(mixed->Snapshot()), "a\nb\nc");
  mixed->SetLineEnding("x");
  EXPECT_EQ(mixed->LineEnding(), "\n");
  mixed->SetLineEnding("\r\n");
  EXPECT_EQ(written(mixed->Snapshot()), "a\r\nb\r\nc");
  EXPECT_EQ(mixed->Version(), 0u);

  // A "\r" inserted in front of an existing "\n" stays a character of its own.
  auto c = NewBuffer("a\nb");
  c->Edit({{1, 1, "\r"}});
  EXPECT_EQ(c->String(), "a\r\nb");
  c->Edit({{0, 0, "x\r\ny"}});
  EXPECT_EQ(c->String(), "x\nya\r\nb");
}

// Each line keeps the end it was read with, through edits elsewhere, undo and redo; lines the
// edits make take the usual one, the most common in the text.
TEST(Buffer, EachLineKeepsItsOwnEnd) {
  struct {
    std::string in;
    std::vector<Edit> edits;
    std::string text, out, usual;
  } rows[] = {
      {"a\r\nb\nc\r\n", {}, "a\nb\nc\n", "a\r\nb\nc\r\n", "\r\n"},
      {"a\nb\r\nc\n", {}, "a\nb\nc\n", "a\nb\r\nc\n", "\n"},
      {"a\rb\rc", {}, "a\nb\nc", "a\rb\rc", "\r"},
      {"a\rb\nc\r\nd\r", {}, "a\nb\nc\nd\n", "a\rb\nc\r\nd\r", "\r"},
      {"a\r\r\nb", {}, "a\n\nb", "a\r\r\nb", "\r\n"},
      // An edit within a line, a new line, a removed line end.
      {"a\r\nb\nc\r\n", {{3, 3, "x"}}, "a\nbx\nc\n", "a\r\nbx\nc\r\n", "\r\n"},
      {"a\r\nb\nc\r\n", {{0, 0, "z\n"}}, "z\na\nb\nc\n", "z\r\na\r\nb\nc\r\n", "\r\n"},
      {"a\r\nb\nc\r\n", {{2, 2, "q\n"}}, "a\nq\nb\nc\n", "a\r\nq\r\nb\nc\r\n", "\r\n"},
      {"a\r\nb\nc\r\n", {{1, 2, ""}}, "ab\nc\n", "ab\nc\r\n", "\r\n"},
      {"a\r\nb\nc\r\n", {{3, 4, ""}}, "a\nbc\n", "a\r\nbc\r\n", "\r\n"},
      {"a\nb\r\nc\nd\r\ne\n", {{0, 0, "x"}, {4, 4, "y"}}, "xa\nb\nyc\nd\ne\n",
       "xa\nb\r\nyc\nd\r\ne\n", "\n"},
  };
  for (const auto& r : rows) {
    auto b = NewBuffer(r.in);
    if (!r.edits.empty()) b->Edit(std::span<const Edit>(r.edits));
    EXPECT_EQ(b->String(), r.text) << r.in;
    EXPECT_EQ(written(b->Snapshot()), r.out) << r.in;
    EXPECT_EQ(b->LineEnding(), r.usual) << r.in;
    if (r.edits.empty()) {
      EXPECT_FALSE(b->Modified());
      continue;
    }
    ASSERT_TRUE(b->Undo());
    EXPECT_FALSE(b->Modified());
    EXPECT_EQ(written(b->Snapshot()), r.in) << r.in;
    ASSERT_TRUE(b->Redo());
    EXPECT_EQ(written(b->Snapshot()), r.out) << r.in;
    b->MarkSaved();
    ASSERT_TRUE(b->Undo());
    ASSERT_TRUE(b->Redo());
    EXPECT_EQ(written(b->Snapshot()), r.out) << r.in;
  }
  // Read in again by Reset, the ends are the new text's.
  auto b = NewBuffer("a\nb");
  b->Reset("x\r\ny\nz\r\n");
  EXPECT_EQ(written(b->Snapshot()), "x\r\ny\nz\r\n");
  EXPECT_FALSE(b->Modified());
}

// A sentinel is made once and never freed: made per call, each one would be lost.
const base::Error& errDiskFull = base::NewSentinel("disk full");

TEST(Buffer, WriteToStopsAtTheFirstError) {
  auto b = NewBuffer(std::string(10000, 'x') + "\r\n" + std::string(10000, 'y'));
  int calls = 0;
  auto res = b->Snapshot().WriteTo([&](std::string_view p) -> base::Result<int64_t> {
    if (++calls == 2) return base::Fail(errDiskFull);
    return static_cast<int64_t>(p.size());
  });
  ASSERT_FALSE(res.Err.has_value());
  EXPECT_TRUE(base::Is(res.Err.error(), errDiskFull));
  EXPECT_EQ(calls, 2);
  EXPECT_GT(res.Written, 0);
  EXPECT_LT(res.Written, 20002);

  // A writer that takes less than offered: the bytes it took, carriage return included.
  auto crlf = NewBuffer("a\r\nb");
  auto shortRes = crlf->Snapshot().WriteTo([](std::string_view p) -> base::Result<int64_t> {
    return static_cast<int64_t>(p.size()) - 1;
  });
  EXPECT_TRUE(base::Is(shortRes.Err.error(), rope::ErrShortWrite));
  EXPECT_EQ(shortRes.Written, 3);
}

TEST(Buffer, LinesAndPositions) {
  Snapshot none = snapshotOf(nullptr);
  EXPECT_EQ(none.Version(), 0u);
  EXPECT_EQ(none.LineCount(), 1);
  EXPECT_EQ(none.String(), "");

  EXPECT_EQ(NewBuffer("")->LineCount(), 1);
  auto b = NewBuffer("a\n");
  EXPECT_EQ(b->LineCount(), 2);
  EXPECT_EQ(b->Line(1), "");
  EXPECT_EQ(b->Line(2), "");
  EXPECT_EQ(b->Line(-1), "");

  auto s = NewBuffer("ab\ncd")->Snapshot();
  EXPECT_EQ(s.Offset({0, 99}), 2);
  EXPECT_EQ(s.Offset({5, 0}), 5);
  EXPECT_EQ(s.Offset({-1, 3}), 0);
  EXPECT_EQ(s.Pos(3), (Pos{1, 0}));
  EXPECT_EQ(s.Pos(99), (Pos{1, 2}));
  EXPECT_EQ(s.LineStart(-3), 0);
  EXPECT_EQ(s.LineStart(9), 5);
  EXPECT_EQ(s.LineEnd(0), 2);
  EXPECT_EQ(s.LineEnd(1), 5);
  EXPECT_EQ(s.LineEnd(-1), -1);
  EXPECT_EQ(s.LineOf(-5), 0);
  EXPECT_EQ(s.LineOf(4), 1);
  EXPECT_EQ(s.Slice(4, 1), "");
  EXPECT_EQ(s.Slice(-4, 99), "ab\ncd");
  EXPECT_TRUE((Pos{0, 5}).Less({1, 0}));
  EXPECT_FALSE((Pos{1, 0}).Less({1, 0}));

  std::string pieces;
  s.Chunks(1, 4, [&](std::string_view p) {
    pieces.append(p);
    return true;
  });
  EXPECT_EQ(pieces, "b\nc");
  s.Chunks(4, 1, [&](std::string_view) {
    ADD_FAILURE() << "a reversed range passes nothing";
    return true;
  });
}

TEST(Buffer, EditListsApplyAsOne) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Edit> edits;
    std::string want;
    std::vector<Change> changes;
  };
  const Case cases[] = {
      {"empty insertion", "abcdef", {{5, 5, ""}}, "abcdef", {}},
      {"equal replacement", "abcdef", {{0, 3, "abc"}}, "abcdef", {}},
      {"out of order", "abcdef", {{4, 6, "x"}, {0, 1, "y"}}, "ybcdx", {{0, 1, 0, 1}, {4, 6, 4, 5}}},
      {"overlap cut", "0123456789", {{0, 5, "a"}, {3, 8, "b"}}, "ab89", {{0, 5, 0, 1}, {5, 8, 1, 2}}},
      {"beyond the end", "abc", {{10, 12, "x"}}, "abcx", {{3, 3, 3, 4}}},
      {"end before start", "abc", {{2, 0, "x"}}, "abxc", {{2, 2, 2, 3}}},
      {"crlf inserted", "", {{0, 0, "x\r\ny"}}, "x\ny", {{0, 0, 0, 3}}},
      {"shared start", "abc", {{1, 1, "X"}, {1, 2, "Y"}}, "aXYc", {{1, 1, 1, 2}, {1, 2, 2, 3}}},
  };
  for (const auto& c : cases) {
    auto b = NewBuffer(c.text);
    b->Edit(std::span<const Edit>(c.edits));
    EXPECT_EQ(b->String(), c.want) << c.name;
    EXPECT_EQ(b->Version(), c.changes.empty() ? 0u : 1u) << c.name;
    auto e = b->entriesSince(0);
    std::vector<Change> got;
    for (const auto& entry : e.list) {
      for (const change& ch : *entry.list) got.push_back(ch.Public());
    }
    EXPECT_EQ(got, c.changes) << c.name;
  }
}

TEST(Buffer, ChangesCarryTheirLineIndexes) {
  auto b = NewBuffer("a\nb\nc\nd");
  b->Edit({{2, 5, "x\ny\nz"}, {6, 7, ""}});  // lines 1-2 replaced by three lines, "d" removed
  auto e = b->entriesSince(0);
  ASSERT_EQ(e.list.size(), 1u);
  const auto& l = *e.list[0].list;
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], (change{2, 5, 2, 7, 1, 2, 1, 3}));
  EXPECT_EQ(l[1], (change{6, 7, 8, 8, 3, 3, 4, 4}));
  EXPECT_EQ(b->String(), "a\nx\ny\nz\n");
}

TEST(Buffer, TheLogKeepsTheNewestEntries) {
  auto b = NewBuffer("");
  for (int i = 0; i < 257; ++i) b->Edit({{0, 0, "x"}});
  EXPECT_EQ(b->Version(), 257u);
  auto all = b->entriesSince(b->Version() - 128);
  EXPECT_TRUE(all.ok);
  EXPECT_EQ(all.list.size(), 128u);
  EXPECT_EQ(all.list.front().version, 130u);
  EXPECT_FALSE(b->entriesSince(b->Version() - 129).ok);
  auto now = b->entriesSince(257);
  EXPECT_TRUE(now.ok);
  EXPECT_TRUE(now.list.empty());
  EXPECT_FALSE(b->entriesSince(258).ok);

  // A reader that fell out catches up from the whole text.
  auto c = b->changesTo(3);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.text.Len(), 257);
}

// An undo step of several edits at thousands of carets records one entry for the step: a
// reader one step behind still finds it in the log, with and without a highlighter (whose
// entries keep their texts, which go first when the log is over its bound).
TEST(Buffer, UndoingAStepOfManyEditsAtManyCaretsKeepsReadersInTheLog) {
  for (bool highlighted : {false, true}) {
    base::FakeClock clock;  // never moves: every edit joins one step
    std::string text;
    for (int i = 0; i < 1000000; ++i) text += "node = x;\n";  // 10 MB: carets leaves apart
    auto b = NewBuffer(text, clock);
    if (highlighted) b->SetLanguage(LanguageNamed("javascript"));
    b->setHistoryBytes(8 << 20);
    b->Transact([&] {
      for (int k = 0; k < 8; ++k) {
        std::vector<Edit> edits;
        for (int64_t i = 0; i < 2000; ++i) edits.push_back({i * 5000, i * 5000, "y"});
        b->Edit(edits);
      }
    });
    uint64_t before = b->Version();
    ASSERT_TRUE(b->Undo());
    changesFrom c = b->changesTo(before);
    EXPECT_TRUE(c.ok) << highlighted;
    EXPECT_EQ(c.lists.size(), 1u) << highlighted;  // the step as one list
    EXPECT_EQ(b->String(), text) << highlighted;
  }
}

TEST(Buffer, ResetModifiedAndSaved) {
  auto b = NewBuffer("abc");
  EXPECT_FALSE(b->Modified());
  b->Edit({{0, 1, "x"}});
  EXPECT_TRUE(b->Modified());
  b->Edit({{0, 1, "a"}});
  EXPECT_FALSE(b->Modified());  // same length, equal bytes, another rope
  b->Edit({{3, 3, "d"}});
  EXPECT_TRUE(b->Modified());
  b->MarkSaved();
  EXPECT_FALSE(b->Modified());
  EXPECT_TRUE(b->CanUndo());

  uint64_t v = b->Version();
  b->Reset("abcd");
  EXPECT_EQ(b->Version(), v + 1);
  EXPECT_FALSE(b->CanUndo());
  auto e = b->entriesSince(v);
  ASSERT_EQ(e.list.size(), 1u);
  EXPECT_EQ((*e.list[0].list)[0], (change{0, 4, 0, 4, 0, 0, 0, 0}));

  b->Reset("x\r\ny");
  EXPECT_EQ(b->LineEnding(), "\r\n");
  EXPECT_FALSE(b->Modified());

  // An equal Set changes nothing.
  v = b->Version();
  b->Set("x\r\ny");
  EXPECT_EQ(b->Version(), v);
  // Normalised once, as every inserted text: "\r\r\n" keeps its first carriage return.
  b->Set("\r\r\n");
  EXPECT_EQ(b->String(), "\r\n");

  // Edits of one list that cancel out change nothing either: no version, no undo step.
  b->Reset("aab");
  v = b->Version();
  b->Edit({{0, 1, ""}, {1, 1, "a"}});
  b->Edit({{0, 1, "b"}, {1, 2, "a"}, {2, 3, "b"}, {3, 3, "x"}, {3, 3, ""}});
  EXPECT_EQ(b->String(), "babx");
  b->Edit({{0, 1, "ba"}, {1, 2, ""}});
  EXPECT_EQ(b->String(), "babx");
  EXPECT_EQ(b->Version(), v + 1);
  ASSERT_TRUE(b->Undo());
  EXPECT_EQ(b->String(), "aab");
  EXPECT_FALSE(b->CanUndo());
}

TEST(Buffer, MapOffset) {
  changeList ins{{3, 3, 3, 5}};
  changeList rep{{3, 6, 3, 4}};
  struct Case {
    const changeList* list;
    int64_t offset;
    bool after;
    int64_t want;
  };
  const Case cases[] = {
      {&ins, 3, false, 3}, {&ins, 3, true, 5}, {&ins, 4, false, 6}, {&ins, 2, true, 2},
      {&rep, 4, false, 3}, {&rep, 4, true, 4}, {&rep, 6, false, 4}, {&rep, 7, false, 5},
      {&rep, 3, false, 3}, {&rep, 3, true, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mapOffset(c.offset, *c.list, c.after), c.want) << c.offset << " " << c.after;
  }
  // An insertion and a replacement at one offset: before stays in front of both.
  changeList both{{1, 1, 1, 2}, {1, 2, 2, 3}};
  EXPECT_EQ(mapOffset(1, both, false), 1);
  EXPECT_EQ(mapOffset(1, both, true), 3);
  EXPECT_EQ(mapOffset(2, both, false), 3);
}

TEST(Buffer, OffsetMapperAgreesWithMapOffsetInAnyOrder) {
  // Insertions, deletions and an insertion beside a replacement at one offset, every 10 bytes.
  changeList list;
  int64_t delta = 0;
  for (int64_t k = 0; k < 100; k++) {
    int64_t at = 10 * k, kind = k % 3;
    int64_t oldEnd = kind == 1 ? at + 4 : at, size = kind == 1 ? 0 : 2;
    list.push_back({at, oldEnd, at + delta, at + delta + size});
    delta += size - (oldEnd - at);
    if (kind == 2) {
      list.push_back({at, at + 3, at + delta, at + delta + 1});
      delta -= 2;
    }
  }
  // Rising with short and long steps, then going back and forth.
  std::vector<int64_t> offsets;
  for (int64_t o = 0; o < 1010; o += 1 + (o % 7 == 0 ? 150 : 0)) offsets.push_back(o);
  for (int64_t o : {500, 20, 21, 999, 3, 3, 700}) offsets.push_back(o);
  for (bool after : {false, true}) {
    offsetMapper map(list);
    for (int64_t o : offsets) EXPECT_EQ(map(o, after), mapOffset(o, list, after)) << o << " " << after;
  }
}

TEST(Buffer, WatchKeepsTheNewestEightWindows) {
  auto b = NewBuffer("");
  std::vector<int> woken;
  int windows[9];
  for (int i = 0; i < 9; ++i) {
    b->watch(&windows[i], [&woken, i] { woken.push_back(i); });
    b->watch(&windows[i], [&woken] { woken.push_back(-1); });  // the same window again
  }
  b->invalidate();
  EXPECT_EQ(woken, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Buffer, ChangesBetweenTexts) {
  struct Case {
    std::string a, b;
  };
  const Case cases[] = {
      {"a\nb\nc", "a\nx\nc"}, {"a", "a\nb"},  {"a\nb", "a"},    {"a", "a\n"},
      {"a\n", "a"},           {"", "x\ny"},   {"x\ny", ""},     {"a\nb\n", "b\n"},
      {"same", "same"},       {"a\nb", "b\na"}, {"\n\n", "\n"},
  };
  for (const auto& c : cases) {
    auto ta = rope::BuildText(c.a), tb = rope::BuildText(c.b);
    changeList l = changesBetween(ta, tb);
    EXPECT_EQ(replay(c.a, c.b, l), c.b) << c.a << " → " << c.b;
    int64_t delta = 0;
    for (const change& ch : l) {
      EXPECT_EQ(ch.newStart, ch.oldStart + delta) << c.a << " → " << c.b << ": new runs ahead";
      delta += (ch.newEnd - ch.newStart) - (ch.oldEnd - ch.oldStart);
      EXPECT_EQ(ch.oldLine, ta.LineOf(ch.oldStart));
      EXPECT_EQ(ch.newEndLine, tb.LineOf(ch.newEnd));
    }
    if (c.a == c.b) {
      EXPECT_TRUE(l.empty());
    }
  }
}

TEST(Buffer, LFBuildsInPiecesWithoutSplittingALineEnd) {
  // Pieces of 64 KiB: a "\r\n" and a code point across the piece boundary survive.
  constexpr size_t kPiece = size_t{64} << 10;
  std::string s(kPiece, 'a');
  s[s.size() - 1] = '\r';
  s += "\n\xE2\x82\xAC";
  std::string big(3 * kPiece, 'x');
  big[kPiece - 1] = '\xE2';
  big[kPiece] = '\x82';
  big[kPiece + 1] = '\xAC';
  big += "\r\n";
  for (const std::string& t : {s, big}) {
    lineEnds ends;
    rope::Text r = detail::buildLF(t, ends);
    EXPECT_EQ(ends.usual, lineEnd::crlf);
    EXPECT_EQ(r.String(), lf(t));
    EXPECT_EQ(r.Sum(), rope::Summarize(lf(t)));
  }
}

}  // namespace
}  // namespace vexo::editor
