#include "vexo/internal/rope/rope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/base/utf8.h"
#include "vexo/internal/rope/check_test.h"
#include "vexo/internal/rope/text.h"

namespace vexo::rope {
namespace {

std::vector<int64_t> leafSizes(const NodePtr& n) {
  if (!n) return {};
  if (n->Leaf()) return {n->sum.Bytes};
  auto l = leafSizes(n->left);
  auto r = leafSizes(n->right);
  l.insert(l.end(), r.begin(), r.end());
  return l;
}

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600

TEST(Rope, SummaryCountsInvalidBytesAndAstralRunes) {
  struct Case {
    std::string s;
    Summary want;
  };
  const Case cases[] = {
      {"", {0, 0, 0, 0}},
      {"abc\n", {4, 4, 4, 1}},
      {"a" + kGrin, {5, 2, 3, 0}},
      {"\xFF", {1, 1, 1, 0}},
      {"\xC3\xA9\n\xE2\x82\xAC", {6, 3, 3, 1}},              // é, newline, €
      {"\xF0\x9F\x98", {3, 3, 3, 0}},                        // truncated: three stray bytes
      {"\xED\xA0\x80", {3, 3, 3, 0}},                        // an encoded surrogate is invalid
      {std::string(13, 'x') + "\xC3\xA9" + kGrin, {19, 15, 16, 0}},  // past the 8-byte test
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Summarize(c.s), c.want) << c.s;
    EXPECT_EQ(Sum(Build(c.s)), c.want) << c.s;
  }
  // Counting reads words of eight bytes: every lead byte, with each second byte at the edges of
  // its range, whole or cut short, at every place in a word, counts as the decoder reads it.
  const unsigned char seconds[] = {0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0};
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned char second : seconds) {
      std::string seq{char(lead), char(second), '\x80', '\x80'};
      for (size_t cut = 1; cut <= seq.size(); ++cut) {
        for (size_t pad = 0; pad < 9; ++pad) {
          std::string t = std::string(pad, 'x') + seq.substr(0, cut) + (pad % 2 ? "y" : "");
          Summary want{static_cast<int64_t>(t.size()), 0, 0, 0};
          for (auto r : base::Runes(t)) {
            want.Runes += 1;
            want.Units += r.rune > 0xFFFF ? 2 : 1;
          }
          ASSERT_EQ(Summarize(t), want) << lead << " " << int(second) << " " << cut << " " << pad;
        }
      }
    }
  }
}

TEST(Rope, BuildCutsLeavesAtRuneBoundaries) {
  EXPECT_EQ(Build(""), nullptr);

  NodePtr n = Build(std::string(10000, 'a'));
  EXPECT_EQ(leafSizes(n), (std::vector<int64_t>{4096, 4096, 1808}));
  EXPECT_EQ(n->height, 3);
  EXPECT_EQ(CheckRope(n), "");

  std::string s = std::string(4095, 'a') + kGrin + std::string(100, 'b');
  EXPECT_EQ(leafSizes(Build(s)), (std::vector<int64_t>{4099, 100}));

  // Stray continuation bytes near the limit are runes of their own and are not run together.
  std::string stray = std::string(4090, 'a') + std::string(10, '\x80');
  EXPECT_EQ(leafSizes(Build(stray)), (std::vector<int64_t>{4096, 4}));
  std::string two = std::string(4094, 'a') + "\xC3\xA9" + "\xC3\xA9";
  EXPECT_EQ(leafSizes(Build(two)), (std::vector<int64_t>{4096, 2}));
  std::string three = std::string(4094, 'a') + "\xE2\x82\xAC" + "z";
  EXPECT_EQ(leafSizes(Build(three)), (std::vector<int64_t>{4097, 1}));
}

TEST(Rope, JoinMergesSmallLeavesOnly) {
  NodePtr merged = Join(Build(std::string(2000, 'a')), Build(std::string(2096, 'b')));
  ASSERT_TRUE(merged->Leaf());
  EXPECT_EQ(merged->sum.Bytes, 4096);

  NodePtr pair = Join(Build(std::string(2000, 'a')), Build(std::string(2097, 'b')));
  EXPECT_EQ(pair->height, 2);
  EXPECT_EQ(Join(nullptr, pair), pair);
  EXPECT_EQ(Join(pair, nullptr), pair);

  // A short text joined to a tall one rebalances down the spine.
  NodePtr tall = Build(std::string(200000, 'x'));
  NodePtr joined = Join(Build(std::string(3000, 'y')), tall);
  EXPECT_EQ(CheckRope(joined), "");
  EXPECT_EQ(Sum(joined).Bytes, 203000);
}

TEST(Rope, SplitAndReplaceBytes) {
  std::string s;
  for (int i = 0; i < 3000; ++i) s += "line " + std::to_string(i) + "\n";
  NodePtr n = Build(s);
  for (int64_t at : std::vector<int64_t>{-5, 0, 1, 4095, 4096, 4097, 10000, static_cast<int64_t>(s.size()), 1 << 30}) {
    auto [a, b] = Split(n, at);
    size_t cut = static_cast<size_t>(std::clamp<int64_t>(at, 0, static_cast<int64_t>(s.size())));
    EXPECT_EQ(TextOf(a).String(), s.substr(0, cut)) << at;
    EXPECT_EQ(TextOf(b).String(), s.substr(cut)) << at;
    EXPECT_EQ(CheckRope(a), "");
    EXPECT_EQ(CheckRope(b), "");
  }

  Text t = BuildText("hello world");
  EXPECT_EQ(t.Replace(6, 11, "there").String(), "hello there");
  EXPECT_EQ(t.Replace(8, 2, "X").String(), "hello woXrld");  // reversed: inserts at start
  EXPECT_EQ(t.Replace(-4, 5, "bye").String(), "bye world");
  EXPECT_EQ(t.Replace(99, 100, "!").String(), "hello world!");
  EXPECT_EQ(t.String(), "hello world");  // the old text is unchanged
}

TEST(Rope, TypingKeepsOneLeafUntilItIsFull) {
  Text t = BuildText(std::string(4000, 'a'));
  for (int i = 0; i < 96; ++i) t = t.Replace(2000, 2000, "b");
  EXPECT_TRUE(t.Root()->Leaf());
  t = t.Replace(2000, 2000, "b");
  EXPECT_FALSE(t.Root()->Leaf());
  EXPECT_EQ(CheckRope(t.Root()), "");
}

// Full leaves split in place as typing grows them; the tree stays balanced and the text right.
TEST(Rope, TypingIntoFullLeavesStaysBalanced) {
  std::string model(64 * 4096, 'a');
  Text t = BuildText(model);
  for (int i = 0; i < 20000; ++i) {
    int64_t at = 100000 + (i % 7) * 3;
    t = t.Replace(at, at, "xy");
    model.insert(static_cast<size_t>(at), "xy");
  }
  EXPECT_EQ(CheckRope(t.Root()), "");
  EXPECT_EQ(t.String(), model);
}

// Edits that outgrow a full leaf cut it where the edit is; the rest of the path is copied and
// rebalanced. Each case starts from full leaves of mixed text, so seams fall inside runes too.
TEST(Rope, EditsThatOutgrowALeaf) {
  std::string base;
  while (base.size() < 40 * 4096) base += "ab\n" + kGrin + "\xC3\xA9xyz ";
  struct Case {
    int64_t at, removed;
    std::string inserted;
  };
  const Case cases[] = {
      {5 * 4096 + 100, 0, "12345678"},            // inside a leaf
      {5 * 4096 + 100, 3, std::string(40, 'q')},  // replacing
      {7 * 4096 + 1, 0, "x"},                     // just after a leaf's first byte
      {9 * 4096 - 1, 0, "x"},                     // just before its last
      {11 * 4096 + 9, 0, std::string(4096, 'w')}, // a whole leaf's worth
      {13 * 4096 + 9, 0, std::string(9000, 'w')}, // more than a leaf
      {15 * 4096 + 2, 0, "\x80\x80"},            // stray bytes against a split rune
      {17 * 4096 + 4, 1, kGrin},
  };
  for (const Case& c : cases) {
    Text t = BuildText(base);
    std::string model = base;
    // Repeated edits at the same place also go through the leaves that the first one cut.
    for (int i = 0; i < 3; ++i) {
      int64_t at = c.at + i;
      t = t.Replace(at, at + c.removed, c.inserted);
      model.replace(static_cast<size_t>(at), static_cast<size_t>(c.removed), c.inserted);
      ASSERT_EQ(CheckRope(t.Root()), "") << c.at << " step " << i;
    }
    EXPECT_EQ(t.String(), model) << c.at;
    EXPECT_EQ(Sum(t.Root()), Summarize(model)) << c.at;
    for (int64_t line : {int64_t(0), Sum(t.Root()).Lines / 2, Sum(t.Root()).Lines}) {
      size_t want = line == 0 ? 0 : [&] {
        size_t at = 0;
        for (int64_t k = 0; k < line; ++k) at = model.find('\n', at) + 1;
        return at;
      }();
      EXPECT_EQ(t.LineStart(line), static_cast<int64_t>(want)) << c.at << " line " << line;
    }
  }
}

TEST(Rope, ReplaceRunesPutsRangesInOrder) {
  NodePtr n = Build("a\xC3\xA9" + kGrin + "z");  // a é 😀 z
  EXPECT_EQ(TextOf(Replace(n, 3, 1, "-")).String(), "a-z");
  EXPECT_EQ(TextOf(Replace(n, 1, 3, "-")).String(), "a-z");
  EXPECT_EQ(TextOf(Replace(n, -1, 1, "")).String(), "\xC3\xA9" + kGrin + "z");
  EXPECT_EQ(TextOf(Replace(n, 9, 4, "!")).String(), "a\xC3\xA9" + kGrin + "z!");
}

TEST(Rope, PositionConversions) {
  NodePtr n = Build("a" + kGrin);
  EXPECT_EQ(ByteOfUnit(n, 2), 1);
  EXPECT_EQ(RuneOfUnit(n, 2), 1);
  EXPECT_EQ(TextOf(n).UTF16(5), 3);
  EXPECT_EQ(ByteOfUnit(n, -1), 0);
  EXPECT_EQ(ByteOfUnit(n, 9), 5);
  EXPECT_EQ(RuneOfUnit(n, 9), 2);
  EXPECT_EQ(ByteOfRune(n, 1), 1);
  EXPECT_EQ(ByteOfRune(n, 2), 5);
  EXPECT_EQ(ByteOfRune(n, -3), 0);
  EXPECT_EQ(TextOf(n).FromUTF16(3), 5);

  // Conversions that cross leaves: one astral code point every 1000 bytes.
  std::string s;
  for (int i = 0; i < 20; ++i) s += std::string(996, 'x') + kGrin;
  NodePtr big = Build(s);
  for (int64_t i = 0; i < 20; ++i) {
    int64_t runeOfGrin = i * 997 + 996;
    int64_t unitOfGrin = i * 998 + 996;
    EXPECT_EQ(ByteOfRune(big, runeOfGrin), i * 1000 + 996);
    EXPECT_EQ(RuneOfUnit(big, unitOfGrin + 1), runeOfGrin);
    EXPECT_EQ(ByteOfUnit(big, unitOfGrin + 1), i * 1000 + 996);
    EXPECT_EQ(Prefix(big, i * 1000 + 1000).Units, unitOfGrin + 2);
  }
}

TEST(Rope, InvalidBytesReadAsReplacement) {
  Text t = BuildText("\xFF");
  EXPECT_EQ(t.Sum(), (Summary{1, 1, 1, 0}));
  auto r = t.RuneAt(0);
  EXPECT_EQ(r.rune, base::kRuneError);
  EXPECT_EQ(r.size, 1);
  EXPECT_EQ(t.RuneBefore(1).rune, base::kRuneError);

  Text g = BuildText("a" + kGrin + "b");
  EXPECT_EQ(g.RuneAt(1).rune, U'\U0001F600');
  EXPECT_EQ(g.RuneAt(1).size, 4);
  EXPECT_EQ(g.RuneBefore(5).rune, U'\U0001F600');
  EXPECT_EQ(g.RuneBefore(6).rune, U'b');
  EXPECT_EQ(g.RuneAt(6).size, 0);
  EXPECT_EQ(g.RuneAt(-1).size, 0);
  EXPECT_EQ(g.RuneBefore(0).size, 0);
  EXPECT_EQ(g.RuneBefore(99).rune, U'b');
  EXPECT_EQ(g.ByteAt(-1), 0);
  EXPECT_EQ(g.ByteAt(6), 0);
  EXPECT_EQ(g.ByteAt(5), 'b');
}

TEST(Rope, Lines) {
  Text empty;
  EXPECT_EQ(empty.Len(), 0);
  EXPECT_EQ(empty.LineCount(), 1);
  EXPECT_EQ(empty.Line(0), "");
  EXPECT_EQ(empty.String(), "");

  Text t = BuildText("abc\n");
  EXPECT_EQ(t.LineCount(), 2);
  EXPECT_EQ(t.LineEnd(0), 3);
  EXPECT_EQ(t.Line(1), "");
  EXPECT_EQ(t.LineStart(2), 4);
  EXPECT_EQ(t.LineOf(4), 1);
  EXPECT_EQ(t.LineStart(-1), 0);
  EXPECT_EQ(BuildText("a\r\nb").Line(0), "a\r");

  // Lines across leaves.
  std::string s;
  for (int i = 0; i < 5000; ++i) s += std::string(static_cast<size_t>(i % 7), 'x') + "\n";
  Text big = BuildText(s);
  int64_t off = 0;
  for (int64_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(big.LineStart(i), off);
    ASSERT_EQ(big.LineOf(off), i);
    off += i % 7 + 1;
  }
}

// Every line start, and the line of every offset, against a model, in texts whose leaves are
// all newlines, have none in some blocks or hold multi-byte letters, after edits that keep a
// leaf's first blocks and ones that cut leaves.
TEST(Rope, LineStartsAfterEditsAcrossBlocks) {
  std::string dense(9000, '\n');
  std::string sparse = std::string(300, 'a') + "\n" + std::string(4000, 'b') + "\n\nc\n";
  std::string accented;
  for (int i = 0; accented.size() < 9000; ++i)
    accented += std::string(static_cast<size_t>(i % 37), 'x') + "caf\xC3\xA9 \xF0\x9F\x98\x80\n";
  struct edit {
    int64_t start, end;
    std::string text;
  };
  const std::vector<edit> edits = {{200, 200, "x\ny"}, {130, 900, ""}, {4095, 4100, "\n\n"},
                                   {0, 0, "\n"},       {128, 128, "z"}, {3000, 5000, "q\n"}};
  for (const std::string& start : {dense, sparse, accented}) {
    Text t = BuildText(start);
    std::string model = start;
    for (const edit& e : edits) {
      t = t.Replace(e.start, e.end, e.text);
      size_t a = std::min<size_t>(size_t(e.start), model.size());
      size_t b = std::max(a, std::min<size_t>(size_t(e.end), model.size()));
      model.replace(a, b - a, e.text);
      ASSERT_EQ(CheckRope(t.Root()), "");
      int64_t line = 0;
      ASSERT_EQ(t.LineStart(0), 0);
      for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(t.LineOf(int64_t(i)), line) << i;
        if (model[i] == '\n') {
          ASSERT_EQ(t.LineStart(++line), int64_t(i + 1)) << line;
        }
      }
      ASSERT_EQ(t.LineOf(int64_t(model.size())), line);
      ASSERT_EQ(t.LineCount(), line + 1);
    }
  }
}

TEST(Rope, EachLineForwardAndBack) {
  Text t = BuildText("one\ntwo\nthree");
  std::vector<std::string> seen;
  auto collect = [&](int64_t i, int64_t start, std::string_view line) {
    EXPECT_EQ(start, t.LineStart(i));
    seen.push_back(std::to_string(i) + ":" + std::string(line));
    return true;
  };
  t.EachLine(0, 10, collect);
  EXPECT_EQ(seen, (std::vector<std::string>{"0:one", "1:two", "2:three"}));
  seen.clear();
  t.EachLine(0, 10, [&](int64_t i, int64_t, std::string_view) {
    seen.push_back(std::to_string(i));
    return i < 1;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "1"}));
  seen.clear();
  t.EachLineBack(10, 0, collect);
  EXPECT_EQ(seen, (std::vector<std::string>{"2:three", "1:two", "0:one"}));
  seen.clear();
  t.EachLineBack(1, 0, [&](int64_t i, int64_t, std::string_view) {
    seen.push_back(std::to_string(i));
    return false;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"1"}));
}

TEST(Rope, EachLineCrossesChunks) {
  // More lines than a chunk holds, more bytes than a chunk holds, and one line longer than a
  // whole chunk.
  std::string s;
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) {
    lines.push_back(i == 700 ? std::string(150000, 'L') : std::string(static_cast<size_t>(i % 300), 'a' + i % 26));
    s += lines.back();
    if (i + 1 < 2000) s += "\n";
  }
  Text t = BuildText(s);
  int64_t next = 3;
  t.EachLine(3, 1990, [&](int64_t i, int64_t start, std::string_view line) {
    EXPECT_EQ(i, next++);
    EXPECT_EQ(start, t.LineStart(i));
    EXPECT_EQ(line, lines[static_cast<size_t>(i)]);
    return true;
  });
  EXPECT_EQ(next, 1990);
  next = 1999;
  t.EachLineBack(5000, 2, [&](int64_t i, int64_t start, std::string_view line) {
    EXPECT_EQ(i, next--);
    EXPECT_EQ(start, t.LineStart(i));
    EXPECT_EQ(line, lines[static_cast<size_t>(i)]);
    return true;
  });
  EXPECT_EQ(next, 1);
}

// Where byte `at` of t is read from.
const char* whereIs(const Text& t, int64_t at) {
  const char* p = nullptr;
  t.Chunks(at, at + 1, [&](std::string_view s) {
    p = s.data();
    return false;
  });
  return p;
}

// Lines of 1 to 119 bytes with accented letters and astral runes: about 3 MiB, more than
// one of the blocks that Build copies a text into.
// With astral runes, or with two- and three-byte ones only, whose runes a block tells from its
// bytes.
std::string mixedLines(size_t bytes, bool astral = true) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) {
    s += std::string(static_cast<size_t>(i * 7 % 113), 'a' + static_cast<char>(i % 26));
    s += i % 3 == 0 ? "caf\xC3\xA9 " + (astral ? kGrin : "\xE2\x82\xAC") + "\n" : "\n";
  }
  return s;
}

// An edit copies the bytes it inserts and short pieces beside them; the rest of the leaf it
// falls in is still read from where the text was built, on both sides. Adopt reads from the
// string that it was given.
TEST(Rope, EditsLeaveTheBytesAroundThemInPlace) {
  std::string model = mixedLines(3 << 20);
  Text t = BuildText(model);
  // A byte well inside a leaf: the 1,200 bytes around it are one piece.
  int64_t mid = 1 << 20;
  auto pieces = [&](const Text& x, int64_t a, int64_t b) {
    int n = 0;
    x.Chunks(a, b, [&](std::string_view) { return ++n, true; });
    return n;
  };
  while (pieces(t, mid - 600, mid + 600) != 1) mid += 500;
  const char* before = whereIs(t, mid - 500);
  const char* after = whereIs(t, mid + 500);
  Text e = t.Replace(mid, mid, "x").Replace(mid + 1, mid + 2, "");
  EXPECT_EQ(whereIs(e, mid - 500), before);
  EXPECT_EQ(whereIs(e, mid + 500), after);
  model.insert(static_cast<size_t>(mid), "x");
  model.erase(static_cast<size_t>(mid) + 1, 1);
  EXPECT_EQ(e.String(), model);
  EXPECT_EQ(CheckRope(e.Root()), "");

  std::string s = model;
  const char* data = s.data();
  NodePtr adopted = Adopt(std::move(s));
  EXPECT_EQ(whereIs(TextOf(adopted), 12345), data + 12345);
  EXPECT_EQ(TextOf(adopted).String(), model);
  EXPECT_EQ(CheckRope(adopted), "");
}

// Seeded one-byte inserts and deletes, and a few longer edits, over a text of several blocks:
// the leaves stay right and the lines where the model has them.
void manySmallEdits(std::string model) {
  Text t = BuildText(model);
  uint64_t seed = 7;
  auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull, seed >> 33; };
  for (int i = 0; i < 4000; ++i) {
    auto at = static_cast<size_t>(next() % (model.size() - 300));
    switch (next() % 4) {
      case 0: model.insert(at, "x"); t = t.Replace(int64_t(at), int64_t(at), "x"); break;
      case 1: model.erase(at, 1); t = t.Replace(int64_t(at), int64_t(at) + 1, ""); break;
      case 2: model.insert(at, "\n"); t = t.Replace(int64_t(at), int64_t(at), "\n"); break;
      default: {
        size_t n = next() % 300;
        model.replace(at, n, "ab\ncd");
        t = t.Replace(int64_t(at), int64_t(at + n), "ab\ncd");
      }
    }
  }
  ASSERT_EQ(CheckRope(t.Root()), "");
  ASSERT_EQ(t.String(), model);
  int64_t line = 0;
  for (size_t i = 0; i < model.size(); ++i) {
    if (i % 997 == 0) {
      ASSERT_EQ(t.LineOf(int64_t(i)), line) << i;
    }
    if (model[i] == '\n' && ++line % 101 == 0) {
      ASSERT_EQ(t.LineStart(line), int64_t(i + 1)) << line;
    }
  }
  ASSERT_EQ(t.LineCount(), line + 1);
}

TEST(Rope, ManySmallEditsAcrossBlocks) {
  for (bool astral : {true, false}) {
    SCOPED_TRACE(astral);
    manySmallEdits(mixedLines(3 << 20, astral));
  }
}

// A slice keeps the blocks at its ends alive whole, each once however many leaves point into
// it; a leaf of its own keeps its bytes.
TEST(Rope, HeldBytesCountWholeBlocks) {
  std::string s(4 << 16, 'a');  // four blocks of 64 KiB
  NodePtr t = Build(s);
  auto held = [](std::initializer_list<NodePtr> roots) {
    return HeldBytes(std::span<const NodePtr>(roots.begin(), roots.size()));
  };
  int64_t whole = held({t});
  EXPECT_GE(whole, 4 << 16);
  EXPECT_LT(whole, (4 << 16) + (48 << 10));
  NodePtr across = Split(Split(t, (1 << 16) - 5000).second, 10000).first;
  EXPECT_GE(held({across}), 2 << 16);
  EXPECT_LT(held({across}), (2 << 16) + (16 << 10));
  // The blocks that the slice shares with the text count once.
  EXPECT_LT(held({across, t}), whole + 4096);
  NodePtr small = Build("short");
  EXPECT_GE(held({small}), 5);
  EXPECT_LT(held({small}), 1024);
  EXPECT_EQ(held({}), 0);
}

TEST(Rope, SameIsIdentity) {
  Text a = BuildText("same");
  Text b = BuildText("same");
  Text c = a;
  EXPECT_FALSE(a.Same(b));
  EXPECT_TRUE(a.Same(c));
  EXPECT_TRUE(Text().Same(Text()));
}

TEST(Rope, ChunksAndWriteTo) {
  std::string s;
  for (int i = 0; i < 10000; ++i) s += static_cast<char>('a' + i % 26);
  Text t = BuildText(s);
  std::string got;
  t.Chunks(-10, 5000, [&](std::string_view p) {
    got += p;
    return true;
  });
  EXPECT_EQ(got, s.substr(0, 5000));
  int calls = 0;
  t.Chunks(100, 9000, [&](std::string_view) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);

  std::string out;
  WriteResult ok = WriteTo(t.Root(), [&](std::string_view p) -> base::Result<int64_t> {
    out += p;
    return static_cast<int64_t>(p.size());
  });
  EXPECT_TRUE(ok.Err.has_value());
  EXPECT_EQ(ok.Written, 10000);
  EXPECT_EQ(out, s);

  base::Error disk = base::NewError("disk full");
  WriteResult failed = WriteTo(t.Root(), [&, n = 0](std::string_view p) mutable -> base::Result<int64_t> {
    if (n++ == 1) return base::Fail(disk);
    return static_cast<int64_t>(p.size());
  });
  ASSERT_FALSE(failed.Err.has_value());
  EXPECT_TRUE(base::Is(failed.Err.error(), disk));
  EXPECT_EQ(failed.Written, 4096);

  WriteResult shortWrite = WriteTo(t.Root(), [](std::string_view p) -> base::Result<int64_t> {
    return static_cast<int64_t>(p.size()) - 1;
  });
  ASSERT_FALSE(shortWrite.Err.has_value());
  EXPECT_TRUE(base::Is(shortWrite.Err.error(), ErrShortWrite));
  EXPECT_EQ(shortWrite.Written, 4095);
}

}  // namespace
}  // namespace vexo::rope
