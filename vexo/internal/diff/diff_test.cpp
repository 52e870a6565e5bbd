#include "vexo/internal/diff/diff.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vexo/base/source_path.h"
#include "vexo/internal/diff/check_test.h"
#include "vexo/internal/diff/internal.h"

namespace vexo::diff {
namespace {

using L = std::vector<std::string>;
using H = std::vector<Hunk>;

std::vector<std::string_view> views(const L& l) { return {l.begin(), l.end()}; }

// The hunks, after checking that they turn old into new.
H diffChecked(const L& a, const L& b) {
  H hs = Lines(a, b);
  auto va = views(a), vb = views(b);
  EXPECT_EQ(CheckHunks(va, vb, hs), "");
  return hs;
}

TEST(Lines, SmallCases) {
  struct Case {
    const char* name;
    L a, b;
    H want;
  };
  const Case cases[] = {
      {"both empty", {}, {}, {}},
      {"equal", {"a", "b"}, {"a", "b"}, {}},
      {"all deleted", {"a"}, {}, {{0, 1, 0, 0}}},
      {"all inserted", {}, {"a", "b"}, {{0, 0, 0, 2}}},
      {"one replaced", {"a", "b", "c"}, {"a", "x", "c"}, {{1, 2, 1, 2}}},
      // Of the two places for the inserted line, the end of the text scores better.
      {"repeat at the end", {"a", "b"}, {"a", "b", "b"}, {{2, 2, 2, 3}}},
      {"swapped", {"x", "y"}, {"y", "x"}, {{0, 1, 0, 0}, {2, 2, 1, 2}}},
      // The histogram marks «  n», «}», «{»; compaction lines the block up with its braces.
      {"block slid up",
       {"{", "  a", "}", "{", "  b", "}"},
       {"{", "  a", "}", "{", "  n", "}", "{", "  b", "}"},
       {{3, 3, 3, 6}}},
      {"no final newline", {"a", "b"}, {"a", "b", ""}, {{2, 2, 2, 3}}},
      {"final newline dropped", {"a", "b", ""}, {"a", "b"}, {{2, 3, 2, 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(diffChecked(c.a, c.b), c.want) << c.name;
}

TEST(Lines, SplitLinesKeepsTheLastEmptyLine) {
  EXPECT_EQ(SplitLines(""), (std::vector<std::string_view>{""}));
  EXPECT_EQ(SplitLines("a\n"), (std::vector<std::string_view>{"a", ""}));
  EXPECT_EQ(SplitLines("a\nb"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(SplitLines("\n\n"), (std::vector<std::string_view>{"", "", ""}));
}

TEST(Lines, InternGivesIDsInOrderOfFirstAppearance) {
  std::vector<std::string_view> a{"x", "y", "x"}, b{"z", "y", ""};
  auto [ia, ib] = Intern(a, b);
  EXPECT_EQ(ia, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(ib, (std::vector<int32_t>{2, 1, 3}));
}

TEST(Lines, IndentOfALine) {
  EXPECT_EQ(detail::indentOf(""), -1);
  EXPECT_EQ(detail::indentOf(" \t\r\f\v"), -1);
  EXPECT_EQ(detail::indentOf("  x"), 2);
  EXPECT_EQ(detail::indentOf("   \tx"), 8);  // a tab at column 3 advances to 8
  EXPECT_EQ(detail::indentOf("\t\tx"), 16);
  EXPECT_EQ(detail::indentOf(std::string(250, ' ') + "x"), 200);
  EXPECT_EQ(detail::indentOf(std::string(250, ' ')), 200);  // capped before the blank test
}

TEST(Lines, FrequentLinesHandTheRangeToMyers) {
  // «x» occurs 70 times in the old range and no rarer line is common: the histogram gives up.
  L a(70, "x"), b(70, "x");
  a.push_back("a");
  b.insert(b.begin(), "b");
  EXPECT_EQ(diffChecked(a, b), (H{{0, 0, 0, 1}, {70, 71, 71, 71}}));
}

TEST(Lines, LongChainsOfSplitsEndInMyers) {
  // A thousand separated changes make a chain of more splits than the histogram takes.
  L a, b;
  H want;
  for (int i = 0; i < 3000; ++i) {
    a.push_back("line " + std::to_string(i));
    b.push_back(i % 3 == 1 ? "changed " + std::to_string(i) : a.back());
    if (i % 3 == 1) want.push_back({i, i + 1, i, i + 1});
  }
  EXPECT_EQ(diffChecked(a, b), want);
}

TEST(Lines, LargeInputs) {
  // One insertion among 100,000 equal lines.
  L a(100000, "same"), b = a;
  b.insert(b.begin() + 50000, "new");
  EXPECT_EQ(diffChecked(a, b).size(), 1u);

  // Two unrelated files of 10,000 lines from a few frequent texts: the Myers step works under
  // its cost limit and still answers a diff.
  std::mt19937 rng(7);
  L x, y;
  for (int i = 0; i < 10000; ++i) {
    x.push_back(std::string(1, static_cast<char>('a' + rng() % 5)));
    y.push_back(std::string(1, static_cast<char>('c' + rng() % 5)));
  }
  EXPECT_FALSE(diffChecked(x, y).empty());

  // Unrelated unique lines: one hunk over everything.
  L u, v;
  for (int i = 0; i < 10000; ++i) {
    u.push_back("old " + std::to_string(i));
    v.push_back("new " + std::to_string(i));
  }
  EXPECT_EQ(diffChecked(u, v), (H{{0, 10000, 0, 10000}}));
}

TEST(Lines, RandomEditsOfRealisticText) {
  // Lines with indentation and blank lines, edited in runs: every answer is a diff.
  std::mt19937 rng(11);
  const char* pool[] = {"", "{", "}", "  return x;", "  if (a) {", "    b();", "  }", "int f() {",
                        "// note", "\tx = 1;"};
  for (int round = 0; round < 200; ++round) {
    L a;
    int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) a.push_back(pool[rng() % 10]);
    L b = a;
    int edits = static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
      if (rng() % 2 && at < b.size()) {
        b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + rng() % 4));
      } else {
        int k = static_cast<int>(rng() % 4);
        for (int i = 0; i < k; ++i) b.insert(b.begin() + at, pool[rng() % 10]);
      }
    }
    diffChecked(a, b);
  }
}

std::string readFile(const std::string& rel) {
  std::ifstream f(base::SourcePath(rel), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Real pairs (this project's own files at two commits, and small files of typescript 5.4.5 and
// 5.5.4) with the hunks of git's histogram diff, written by
// tools/diff-oracle/make-expectations.py. They agree on every pair here. On the benchmark's
// big pairs they also agree on lib.dom.d.ts and tsc.js; on typescript.js 8 of git's 4518 hunks
// are 20 here: where the histogram gives up, git falls back to its classic diff, which first
// discards lines that occur very often (such as a lone «}»), while the Myers step here matches
// them and so splits a long replaced run into a few hunks around them.
TEST(Lines, AgreesWithGitOnRealPairs) {
  for (const char* name : {"rope-a", "rope-b", "field-editor", "json", "ts-lib.dom.iterable",
                           "ts-lib.es2020.intl", "ts-lib.es5"}) {
    std::string dir = std::string("vexo/internal/diff/testdata/") + name;
    std::string a = readFile(dir + ".old"), b = readFile(dir + ".new");
    ASSERT_FALSE(a.empty()) << name;
    H want;
    std::istringstream hunks(readFile(dir + ".hunks"));
    for (std::string line; std::getline(hunks, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream row(line);
      Hunk h;
      row >> h.A0 >> h.A1 >> h.B0 >> h.B1;
      want.push_back(h);
    }
    auto la = SplitLines(a), lb = SplitLines(b);
    H got = Lines(la, lb);
    EXPECT_EQ(CheckHunks(la, lb, got), "") << name;
    EXPECT_EQ(got, want) << name;
  }
}

}  // namespace
}  // namespace vexo::diff
