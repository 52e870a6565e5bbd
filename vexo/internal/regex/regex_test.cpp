#include "vexo/internal/regex/regex.h"

#include <gtest/gtest.h>

#include <random>

#include "vexo/internal/regex/internal.h"
#include "vexo/internal/regex/pieces_test.h"
#include "vexo/base/format.h"
#include "vexo/internal/rope/text.h"

namespace vexo::regex {
namespace {

// "start-end" per group, "-" for a group that took no part; "no" when nothing matches.
std::string spans(const std::optional<Match>& m) {
  if (!m) return "no";
  std::string out;
  for (const Span& s : m->Groups) {
    if (!out.empty()) out += ' ';
    out += s.Start < 0 ? std::string("-") : fmt::format("{}-{}", s.Start, s.End);
  }
  return out;
}

struct matchCase {
  std::string_view pattern;
  std::string text;
  std::string_view want;
};

const matchCase kMatches[] = {
    // literals, alternation, leftmost-first
    {"abc", "xxabcabc", "2-5"},
    {"a|ab", "ab", "0-1"},
    {"ab|a", "ab", "0-2"},
    {"(a|ab)(c|bcd)", "abcd", "0-4 0-1 1-4"},
    {"x*", "abc", "0-0"},
    {"", "abc", "0-0"},
    {"abc", "ab", "no"},
    // repetition: greedy, lazy, counted, ungreedy flag
    {"a+", "baaa", "1-4"},
    {"a+?", "baaa", "1-2"},
    {"a*?b", "aab", "0-3"},
    {"(a+)(a*)", "aaa", "0-3 0-3 3-3"},
    {"(a+?)(a*)", "aaa", "0-3 0-1 1-3"},
    {"a{2}", "aaaa", "0-2"},
    {"a{2,}", "aaaa", "0-4"},
    {"a{1,3}", "aaaa", "0-3"},
    {"a{1,3}?", "aaaa", "0-1"},
    {"a{0}b", "ab", "1-2"},
    {"(?U)a+", "aaa", "0-1"},
    {"(?U)a+?", "aaa", "0-3"},
    {"a{,2}", "a{,2}", "0-5"},  // not a count: literal text
    {"x{2", "x{2", "0-3"},
    // groups
    {"(a)|(b)", "b", "0-1 - 0-1"},
    {"(?:ab)+", "ababx", "0-4"},
    {"(?P<first>\\w+) (?<second>\\w+)", "hello big world", "0-9 0-5 6-9"},
    {"(a*)*", "b", "0-0 0-0"},
    {"(a*)+", "b", "0-0 0-0"},
    {"(a|b)*c", "abac", "0-4 2-3"},
    // a loop that may match empty: the same match with a group or without (RE2 simplifies
    // the second and takes "cb")
    {"c(|b+)*", "cb", "0-1 1-1"},
    {"c(?:|b+)*", "cb", "0-1"},
    // anchors and boundaries
    {"^abc", "abc", "0-3"},
    {"^abc", "xabc", "no"},
    {"abc$", "abc\n", "no"},
    {"(?m)^b", "a\nb", "2-3"},
    {"(?m)a$", "a\nb", "0-1"},
    {"\\Aa", "ba", "no"},
    {"a\\z", "aa", "1-2"},
    {"\\bfoo\\b", "a foo.", "2-5"},
    {"\\bfoo\\b", "afoo", "no"},
    {"\\bfoo", "afoo foo", "5-8"},  // the same rune after a word rune, then after a space
    {"(?m)^b", "ab\nb", "3-4"},
    {"\\Boo\\B", "foox", "1-3"},
    {"^$", "", "0-0"},
    {"(?m)^$", "a\n\nb", "2-2"},
    // classes
    {"[a-c]+", "xxbcaz", "2-5"},
    {"[^a-c]+", "abxyc", "2-4"},
    {"[]a]+", "]a]b", "0-3"},
    {"[a-]+", "-a-b", "0-3"},
    {"[[:digit:]x]+", "a12x3b", "1-5"},
    {"[[:^alpha:]]+", "ab12", "2-4"},
    {"\\d+", "ab123", "2-5"},
    {"\\D+", "12ab3", "2-4"},
    {"\\s+", "a \t\nb", "1-4"},
    {"\\w+", "..a_1..", "2-5"},
    {"\\W", "a_b!", "3-4"},
    {"[\\d\\s]+", "a1 2b", "1-4"},
    {"\\d", "\u0663", "no"},  // Perl classes are ASCII
    {"\\pL+", "1h\u00e9llo\u4e16!", "1-10"},
    {"\\p{Greek}+", "ab\u03b1\u03b2c", "2-6"},
    {"\\PL+", "ab12c", "2-4"},
    {"\\p{^L}+", "ab12c", "2-4"},
    {"\\p{Lu}", "abC", "2-3"},
    {"[\\p{Nd}a]+", "x\u0663a1", "1-5"},
    {".", "\n", "no"},
    {"(?s).", "\n", "0-1"},
    {".+", "ab\ncd", "0-2"},
    // case folding
    {"(?i)hello", "say HeLLo", "4-9"},
    {"(?i)[a-c]+", "xABCd", "1-4"},
    {"(?i)\u00e9", "\u00c9", "0-2"},
    {"(?i)k", "\u212a", "0-3"},  // the Kelvin sign folds with k
    {"(?i)[^a]", "Ab", "1-2"},
    {"(?i)\\p{Lu}", "a", "0-1"},
    {"(?i:a)b", "AbAB", "0-2"},
    {"a(?i)b|c", "C", "0-1"},
    {"(?i)a(?-i)b", "Ab AB", "0-2"},
    // escapes
    {"\\x41\\x{42}", "AB", "0-2"},
    {"\\Qa.b*\\E+", "a.b**", "0-5"},
    {"a\\.b", "axb a.b", "4-7"},
    {"\\t\\n", "\t\n", "0-2"},
    {"\\0", std::string("a\0", 2), "1-2"},
    // UTF-8 and invalid bytes, each one U+FFFD
    {"\u4e16\u754c", "\u4f60\u597d\u4e16\u754c", "6-12"},
    {"a.b", "a\u00e9b", "0-4"},
    {"a.b", "a\xffz\x80" "b", "no"},
    {"a..b", "a\xff\x80" "b", "0-4"},
    {"\\x{FFFD}", "a\xe4\xb8", "1-2"},
};

TEST(Regex, MatchesTable) {
  for (const auto& c : kMatches) {
    auto re = Compile(c.pattern);
    ASSERT_TRUE(re) << c.pattern << ": " << re.error().Message();
    auto got = re->Find(c.text);
    EXPECT_EQ(spans(got), c.want) << c.pattern << " on " << base::Quote(c.text);
    EXPECT_EQ(re->Matches(c.text), c.want != "no") << c.pattern;
    // The same answer whatever the pieces, including one byte at a time.
    for (auto sizes : {std::vector<int64_t>{1}, {2, 1, 3}, {5}}) {
      EXPECT_EQ(spans(re->Find(PiecesOf(c.text, sizes))), c.want) << c.pattern << " in pieces";
    }
    auto span = re->FindSpan(c.text);
    EXPECT_EQ(span.has_value(), got.has_value());
    if (span && got) {
      EXPECT_EQ(*span, got->Groups[0]);
    }
  }
}

TEST(Regex, FindFromKeepsContext) {
  auto re = Compile("\\bb|^c|\\Ad");
  ASSERT_TRUE(re);
  EXPECT_EQ(spans(re->Find("ab b", 1)), "3-4");  // "b" at 1 follows a word rune
  EXPECT_EQ(spans(re->Find("xc", 1)), "no");     // not at the start of the text
  EXPECT_EQ(spans(re->Find("d d", 1)), "no");
  auto ml = Compile("(?m)^c");
  EXPECT_EQ(spans(ml->Find("a\nc", 2)), "2-3");
  // A start inside a cut rune reads the rune before it from the text.
  std::string s = "\u00e9b";
  auto nb = Compile("\\Bb");
  EXPECT_EQ(spans(nb->Find(PiecesOf(s, {1}), 2)), "no");  // é is no word rune: a boundary
  EXPECT_EQ(spans(re->Find(s, 99)), "no");
}

TEST(Regex, GroupNames) {
  auto re = Compile("(a)(?P<year>\\d+)(?:x)(?<m>y)");
  ASSERT_TRUE(re);
  EXPECT_EQ(re->NumGroups(), 3);
  EXPECT_EQ(re->GroupNames(), (std::vector<std::string>{"", "", "year", "m"}));
  EXPECT_EQ(re->GroupIndex("year"), 2);
  EXPECT_EQ(re->GroupIndex("nope"), -1);
}

TEST(Regex, CanHoldALineBreak) {
  struct {
    std::string_view pattern;
    bool holds;
  } rows[] = {
      {"(?m)^a.*b$", false}, {"[^a]", true},   {"\\s", true},      {"(?s).", true},
      {"\\n", true},          {"[\\x00-z]", true}, {"(?i)abc\\b", false}, {"\\w+\\(", false},
      {"\\D", true},          {"\\pC", true},
  };
  for (const auto& r : rows) {
    auto re = Compile(r.pattern);
    ASSERT_TRUE(re) << r.pattern;
    EXPECT_EQ(re->CanHold('\n'), r.holds) << r.pattern;
  }
}

TEST(Regex, RefusesWithClearErrors) {
  struct {
    std::string_view pattern, want;
  } cases[] = {
      {"(?=a)", "regex: look-around is not supported"},
      {"a(?!b)", "regex: look-around is not supported"},
      {"(?<=a)b", "regex: look-around is not supported"},
      {"(?<!a)b", "regex: look-around is not supported"},
      {"(a)\\1", "regex: back-references are not supported"},
      {"(?P<n>a)(?P=n)", "regex: back-references are not supported"},
      {"\\k<n>", "regex: back-references are not supported"},
      {"a{1001}", "regex: invalid repeat count: {1001}"},
      {"a{2,1}", "regex: invalid repeat count: {2,1}"},
      {"(a{100}){100}", "regex: invalid repetition size: {100}"},
      {"((a{10}){10}){11}", "regex: invalid repetition size: {11}"},
      {"\\p{Cn}", "regex: invalid character class range: \\p{Cn}"},
      {"(a", "regex: missing closing ): (a"},
      {"a)", "regex: unexpected ): a)"},
      {"[a", "regex: missing closing ]: [a"},
      {"[z-a]", "regex: invalid character class range: z-a"},
      {"*a", "regex: missing argument to repetition operator: *"},
      {"a|*", "regex: missing argument to repetition operator: *"},
      {"{2}", "regex: missing argument to repetition operator: {2}"},
      {"a**", "regex: bad repetition operator: a**"},
      {"a*+", "regex: bad repetition operator: a*+"},
      {"\\p{Klingon}", "regex: invalid character class range: \\p{Klingon}"},
      {"[[:foo:]]", "regex: invalid character class range: [:foo:]"},
      {"\\q", "regex: invalid escape sequence: \\q"},
      {"\\x{110000}", "regex: invalid escape sequence: \\x{110000}"},
      {"a\\", "regex: trailing \\"},
      {"\\C", "regex: \\C is not supported"},
      {"(?P<a>x)(?P<a>y)", "regex: duplicate capture group name: a"},
      {"(?P<>x)", "regex: invalid named capture group: (?P<>"},
      {"(?x)a", "regex: invalid or unsupported Perl syntax: (?x"},
      {"(?i-)a", "regex: invalid or unsupported Perl syntax: (?i-)"},
      {"(?)", "regex: invalid or unsupported Perl syntax: (?)"},
      {"\xff", "regex: invalid UTF-8 in pattern"},
  };
  for (const auto& c : cases) {
    auto re = Compile(c.pattern);
    ASSERT_FALSE(re) << c.pattern;
    EXPECT_EQ(re.error().Message(), c.want) << c.pattern;
  }
  EXPECT_TRUE(Compile("a{1000}"));
  std::string big;
  for (int i = 0; i < 40; ++i) big += "(?:[ab]{1000}|c{1000}|d{1000})";
  EXPECT_EQ(Compile(big).error().Message(), "regex: pattern too large: more than 100000 instructions");
  std::string deep(kMaxNesting + 1, '(');
  deep += std::string(kMaxNesting + 1, ')');
  EXPECT_EQ(Compile(deep).error().Message(), "regex: expression nests too deeply");
}

// A match across a rope's leaves: the text is read leaf by leaf, never copied whole.
TEST(Regex, FindsAcrossRopeLeaves) {
  std::string s(rope::kLeafBytes - 2, 'x');
  s += "\u4e16\u754c(\u4e16)";
  s += std::string(3 * rope::kLeafBytes, 'y');
  s += "end";
  rope::Text t = rope::BuildText(s);
  auto re = Compile("\u754c\\((\\p{Han})\\)|(end)");
  ASSERT_TRUE(re);
  auto m = re->Find(ChunksOf(t));
  EXPECT_EQ(spans(m), spans(re->Find(s)));
  EXPECT_EQ(m->Groups[1].Start, static_cast<int64_t>(rope::kLeafBytes - 2 + 7));
  auto end = re->Find(ChunksOf(t), m->Groups[0].End);
  EXPECT_EQ(spans(end), fmt::format("{}-{} - {}-{}", s.size() - 3, s.size(), s.size() - 3, s.size()));
}

// The VM's work grows with pattern size times text length, whatever the pattern.
TEST(Regex, LinearOnPathologicalPatterns) {
  for (std::string_view pattern : {"(a*)*b", "(x+x+)+y", "(a|aa)*c", "(?:a?){30}a{30}"}) {
    auto re = Compile(pattern);
    ASSERT_TRUE(re);
    const auto& p = re->Program();
    for (int64_t n : {1000, 4000}) {
      std::string text(static_cast<size_t>(n), pattern[1] == 'x' ? 'x' : 'a');
      std::vector<int64_t> caps;
      int64_t steps = 0;
      detail::Search(p, text, 0, 4, caps, &steps);
      EXPECT_LE(steps, 4 * static_cast<int64_t>(p.insts.size()) * (n + 1)) << pattern;
    }
  }
}

// A pattern whose DFA has more states than the cache holds (a match's thirteenth byte from
// the end is an a) gives up to the VM and keeps its answers, search after search, also once
// its DFA is no longer tried.
TEST(Regex, DfaCacheFullFallsBackToTheVM) {
  auto re = Compile("(?:a|b)*a(?:a|b){12}c");
  ASSERT_TRUE(re);
  std::mt19937 rng(3);
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "ab"[rng() % 2];
  EXPECT_EQ(detail::SearchDfa(re->Program(), text, 0, detail::DfaMode::Leftmost).result, detail::DfaAnswer::GaveUp);
  text += "c";
  std::vector<int64_t> caps;
  ASSERT_TRUE(detail::Search(re->Program(), text, 0, 2, caps));
  for (int round = 0; round < 10; ++round) {
    auto span = re->FindSpan(text);
    ASSERT_TRUE(span);
    EXPECT_EQ(*span, (Span{caps[0], caps[1]}));
    EXPECT_TRUE(re->Matches(text));
  }
}

// Thread storage follows the threads alive, not program size times groups: twenty thousand
// groups would otherwise ask for gigabytes.
TEST(Regex, ManyGroupsStaySmall) {
  std::string pattern;
  for (int i = 0; i < 20000; ++i) pattern += "(a)";
  auto re = Compile(pattern);
  ASSERT_TRUE(re);
  EXPECT_FALSE(re->Find("aab"));
  EXPECT_EQ(re->NumGroups(), 20000);
}

// Pieces of every size give the string's answers on random texts.
TEST(Regex, RandomPiecesAgreeWithString) {
  std::mt19937 rng(7);
  const char* alphabet[] = {"a", "b", "\n", " ", "\u00e9", "\u4e16", "\xff", "\xe4\xb8"};
  auto re = Compile("(?m)(\\w+)\\s*$|\u00e9+|\\b\u4e16|\\p{^L}{2}");
  ASSERT_TRUE(re);
  for (int i = 0; i < 300; ++i) {
    std::string s;
    for (int k = rng() % 20; k > 0; --k) s += alphabet[rng() % std::size(alphabet)];
    int64_t from = static_cast<int64_t>(rng() % (s.size() + 1));
    std::vector<int64_t> sizes = {static_cast<int64_t>(1 + rng() % 4), static_cast<int64_t>(1 + rng() % 3)};
    EXPECT_EQ(spans(re->Find(PiecesOf(s, sizes), from)), spans(re->Find(s, from))) << base::Quote(s) << " from " << from;
  }
}

// A search bounded by small windows, resumed where it says and widened when it cannot move,
// gives Find's match: for greedy runs across lines, lazy ones, anchors, word edges and a
// literal the prefilter jumps to.
TEST(Regex, ABoundedSearchResumedGivesFindsAnswer) {
  std::mt19937 rng(11);
  const char* alphabet[] = {"a", "b", "this", "\n", "\n", " ", "\t", "\u00e9", "x"};
  const char* patterns[] = {"(?m)this\\s", "(?m)a\\s+b", "(?m)^b[^x]*x", "(?s)a.*?x", "(?m)\\bb\\s*$",
                            "(?m)(this)(\\s+)(\\w)", "(?m)\u00e9\\n", "(?m)x*"};
  for (const char* pattern : patterns) {
    auto re = Compile(pattern);
    ASSERT_TRUE(re) << pattern;
    for (int i = 0; i < 200; ++i) {
      std::string s;
      for (int k = rng() % 40; k > 0; --k) s += alphabet[rng() % std::size(alphabet)];
      Chunked t = PiecesOf(s, {static_cast<int64_t>(1 + rng() % 5), 3});
      int64_t from = static_cast<int64_t>(rng() % (s.size() + 1)), window = 1 + rng() % 4;
      std::optional<Match> got;
      for (int64_t at = from, w = window;;) {
        Regexp::Partial r = re->FindUpTo(t, at, at + w);
        if (!r.More) {
          got = r.Found;
          break;
        }
        ASSERT_GE(r.Resume, at);
        if (r.Resume == at) w *= 2;
        at = r.Resume;
      }
      EXPECT_EQ(spans(got), spans(re->Find(s, from))) << pattern << " in " << base::Quote(s) << " from " << from;
    }
  }
}

// The prefilter's vector scans give the first candidate a byte loop finds, from every offset
// of texts long enough for each block size, the candidates near block edges included.
TEST(Regex, PrefilterFindsTheFirstCandidate) {
  std::mt19937 rng(3);
  const detail::Prefilter filters[] = {{"t", "h"}, {"t", ""}, {"ab", "h"}, {"tab", "hxyz"}, {"t", "t"}};
  for (const detail::Prefilter& f : filters) {
    for (int i = 0; i < 200; ++i) {
      std::string s(static_cast<size_t>(rng() % 300), 'x');
      // Dense candidates in half the texts, a few far apart in the others.
      for (char& c : s) c = i % 2 || rng() % 16 == 0 ? "thxab"[rng() % 5] : 'x';
      auto plain = [&](size_t at) {
        for (size_t k = at; k < s.size(); ++k) {
          if (f.first.find(s[k]) == std::string::npos) continue;
          if (f.second.empty() || k + 1 == s.size() || f.second.find(s[k + 1]) != std::string::npos) return k;
        }
        return s.size();
      };
      for (size_t at = 0; at <= s.size(); at += 1 + rng() % 7) {
        ASSERT_EQ(f.Next(s, at), plain(at)) << f.first << "/" << f.second << " in " << s << " from " << at;
      }
    }
  }
}

// A literal prefix scans for two of its bytes and compares the rest: from every offset it
// gives the first place the literal starts, or where as much of it as the text holds does,
// through both vector widths and the byte loop, with its pair byte near and far.
TEST(Regex, PrefilterFindsTheFirstLiteral) {
  std::mt19937 rng(5);
  struct literal {
    std::string lit;
    size_t pairAt;
  };
  const literal literals[] = {{"th", 1}, {"this.", 4}, {"this.", 1}, {"aab", 2}, {std::string(40, 'a') + "b", 40}};
  for (const literal& l : literals) {
    detail::Prefilter f{l.lit.substr(0, 1), l.lit.substr(1, 1), l.lit, l.pairAt};
    for (int i = 0; i < 200; ++i) {
      std::string s(static_cast<size_t>(rng() % 400), 'x');
      // Pieces of the literal among bytes it holds, dense in half the texts.
      for (size_t k = 0; k < s.size(); ++k) {
        if (rng() % (i % 2 ? 4 : 64) == 0) {
          s.replace(k, std::min(l.lit.size(), s.size() - k), l.lit.substr(0, 1 + rng() % l.lit.size()));
        } else if (i % 2) {
          s[k] = "thisab."[rng() % 7];
        }
      }
      s.resize(std::min<size_t>(s.size(), 400));
      auto plain = [&](size_t at) {
        for (size_t k = at; k < s.size(); ++k) {
          if (s.compare(k, l.lit.size(), l.lit, 0, std::min(l.lit.size(), s.size() - k)) == 0) return k;
        }
        return s.size();
      };
      for (size_t at = 0; at <= s.size(); at += 1 + rng() % 5) {
        ASSERT_EQ(f.Next(s, at), plain(at)) << l.lit << " in " << s << " from " << at;
      }
    }
  }
}

// The literal every match starts with, as far as one rune alone can come next.
TEST(Regex, LiteralPrefixes) {
  const std::pair<const char*, const char*> cases[] = {
      {"(?m)this\\.\\w+\\(", "this."}, {"\\bfoo|\\bfob", ""}, {"(?i)this", ""}, {"ab*c", ""},
      {"abc*", "ab"}, {"(?:ab)+x", "ab"}, {"\u00e9t\u00e9", "\u00e9t\u00e9"}, {"a\\x{FFFD}b", ""}, {"a", ""}};
  for (auto [pattern, want] : cases) {
    auto re = Compile(pattern);
    ASSERT_TRUE(re) << pattern;
    EXPECT_EQ(re->Program().prefilter.lit, want) << pattern;
  }
}

}  // namespace
}  // namespace vexo::regex
