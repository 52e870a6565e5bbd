#include <gtest/gtest.h>

#include <random>

#include "vexo/internal/regex/oracle_test.h"
#include "vexo/internal/regex/pieces_test.h"

namespace vexo::regex {
namespace {

// Random patterns of the supported grammar on random texts give RE2's verdicts, matches and
// group spans.
TEST(RegexDifferential, AgreesWithRE2) {
  std::mt19937 rng(1);
  oracle::Draw d = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  int failures = 0;
  for (int i = 0; i < 1500 && failures < 20; ++i) {
    std::string pattern = oracle::RandomPattern(d);
    for (int k = 0; k < 5; ++k) {
      std::string diff = oracle::CompareWithRE2(pattern, oracle::RandomText(d));
      if (!diff.empty()) {
        ADD_FAILURE() << diff;
        ++failures;
        break;
      }
    }
  }
}

// PCRE2, a backtracking engine, finds the same first match and group spans on the syntax both
// read alike, over texts with invalid UTF-8 too.
TEST(RegexDifferential, AgreesWithPCRE2) {
  std::mt19937 rng(3);
  oracle::Draw d = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  int failures = 0;
  for (int i = 0; i < 4000 && failures < 20; ++i) {
    std::string pattern = oracle::RandomPattern(d);
    for (int k = 0; k < 5; ++k) {
      std::string text = oracle::RandomText(d);
      if (d(2) == 0) text += oracle::RandomText(d);
      if (d(3) == 0) text.insert(d(static_cast<uint32_t>(text.size()) + 1), oracle::RandomInvalid(d));
      std::string diff = oracle::CompareWithPCRE2(pattern, text);
      if (!diff.empty()) {
        ADD_FAILURE() << diff;
        ++failures;
        break;
      }
    }
  }
}

// Spans without groups come from the DFA, yes/no from its earliest mode: on long texts, with
// invalid UTF-8, folded letters and word boundaries, every match in turn (whole or in pieces)
// is the VM's, and the first is RE2's where the text is valid.
TEST(RegexDifferential, DfaSpansAgreeWithTheVMAndRE2) {
  std::mt19937 rng(2);
  oracle::Draw d = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  static const char* const bad[] = {"\xff", "\xc3", "\xe4\xb8", "\x80", "\xf0\x9f\x98"};
  int failures = 0;
  for (int i = 0; i < 800 && failures < 20; ++i) {
    std::string pattern = oracle::RandomPattern(d);
    auto re = Compile(pattern);
    if (!re) continue;
    bool valid = d(2) == 0;
    std::string text;
    for (int k = 0, n = static_cast<int>(d(40)); k < n; ++k) text += valid || d(6) ? oracle::RandomText(d) : bad[d(std::size(bad))];
    if (valid) {
      RE2 want(pattern);
      re2::StringPiece whole;
      bool wantMatch = want.Match(text, 0, text.size(), RE2::UNANCHORED, &whole, 1);
      auto got = re->FindSpan(text);
      int64_t start = whole.data() - text.data(), end = start + static_cast<int64_t>(whole.size());
      if (!(wantMatch && (oracle::midRune(text, start) || oracle::midRune(text, end))) &&
          (wantMatch != got.has_value() || (got && *got != Span{start, end}))) {
        ADD_FAILURE() << base::Quote(pattern) << " on " << base::Quote(text) << ": RE2 and the DFA differ";
        ++failures;
        continue;
      }
    }
    std::vector<int64_t> caps;
    if (re->Matches(text) != detail::Search(re->Program(), text, 0, 0, caps)) {
      ADD_FAILURE() << base::Quote(pattern) << " on " << base::Quote(text) << ": yes/no differs from the VM";
      ++failures;
      continue;
    }
    Chunked pieces = PiecesOf(text, {5, 1, 3});
    for (int64_t at = 0; at <= static_cast<int64_t>(text.size());) {
      bool want = detail::Search(re->Program(), text, at, 2, caps);
      auto got = re->FindSpan(text, at);
      auto inPieces = re->FindSpan(pieces, at);
      if (want != got.has_value() || got != inPieces || (got && *got != Span{caps[0], caps[1]})) {
        ADD_FAILURE() << base::Quote(pattern) << " on " << base::Quote(text) << " from " << at << ": span differs from the VM";
        ++failures;
        break;
      }
      if (!got) break;
      at = got->End > got->Start ? got->End : got->End + 1;
    }
  }
}

// Matches far longer than one piece of the backward read that finds their starts, over runes
// of every length, invalid bytes (one that would make a valid sequence with its neighbour
// when the runes are reversed among them) and line ends: the spans and groups are the VM's,
// in one string and in pieces.
TEST(RegexDifferential, LongMatchesHaveTheVMsStarts) {
  std::mt19937 rng(4);
  static const char* const parts[] = {"a", "b", "ab ", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\x80\xc3(", "\xff", "_9", "\n"};
  std::string text;
  while (text.size() < (300u << 10)) {
    text += parts[rng() % std::size(parts)];
    if (rng() % 40000 == 0) text += "'";
  }
  static const char* const patterns[] = {"'[^']*'", ".{65}", "[ab]*a[ab]{20}", "(?m)^.{100,}$", "\\b\\w+\\b", "(?s)a.*'",
                                         "(a|b)+\\s(\\w)", "[^\\n]{1000,}\\z", "(?m)\\B.{5}$"};
  Chunked pieces = PiecesOf(text, {4093, 1, 65537, 3});
  for (const char* pattern : patterns) {
    auto re = Compile(pattern);
    ASSERT_TRUE(re) << pattern;
    int n = 0;
    for (int64_t at = 0; at <= static_cast<int64_t>(text.size()) && n < 40; ++n) {
      std::vector<int64_t> caps;
      bool want = detail::Search(re->Program(), text, at, 2 * (re->NumGroups() + 1), caps);
      auto got = re->Find(text, at);
      auto inPieces = re->Find(pieces, at);
      ASSERT_EQ(want, got.has_value()) << pattern << " from " << at;
      ASSERT_EQ(got.has_value(), inPieces.has_value()) << pattern << " from " << at;
      if (!got) break;
      for (size_t g = 0; g < got->Groups.size(); ++g) {
        ASSERT_EQ(got->Groups[g], (Span{caps[2 * g], caps[2 * g + 1]})) << pattern << " from " << at << " group " << g;
        ASSERT_EQ(got->Groups[g], inPieces->Groups[g]) << pattern << " from " << at << " group " << g;
      }
      Span w = got->Groups[0];
      at = w.End > w.Start ? w.End : w.End + 1;
    }
  }
}

}  // namespace
}  // namespace vexo::regex
