// Test-only: random patterns from the supported grammar and a comparison with RE2, shared by
// the differential test and the fuzz target.
#pragma once

#include <re2/re2.h>

#include <cstdint>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "vexo/base/format.h"
#include "vexo/internal/regex/internal.h"
#include "vexo/internal/regex/regex.h"

namespace vexo::regex::oracle {

// Draws numbers below n: from a random engine or from fuzz input.
using Draw = std::function<uint32_t(uint32_t n)>;

inline void appendPattern(const Draw& d, int depth, std::string& out) {
  static const char* const atoms[] = {
      "a", "b", "A", "\u00e9", "\u4e16", ".", "[ab]", "[^a]", "[a-c\u00e9]", "\\d", "\\w", "\\s", "\\W",
      "\\pL", "\\p{Han}", "\\PL", "[[:alpha:]]", "\\b", "\\B", "^", "$", "\\A", "\\z", "\\n", "\\x{4e16}",
      "(?i)", "(?s)", "(?m)", "(?U)", "(?-i)", "", "\\.", "K", "k", "\u212a"};
  static const char* const repeats[] = {"*", "+", "?", "*?", "+?", "??", "{2}", "{1,3}", "{0,2}?", "{2,}"};
  int n = 1 + static_cast<int>(d(4));
  for (int i = 0; i < n; ++i) {
    uint32_t k = d(10);
    if (depth < 4 && k < 2) {
      static const char* const opens[] = {"(", "(?:", "(?i:", "(?P<g>"};
      std::string open = opens[d(4)];
      if (open == "(?P<g>") open = fmt::format("(?P<g{}>", out.size());
      out += open;
      appendPattern(d, depth + 1, out);
      if (d(3) == 0) {
        out += '|';
        appendPattern(d, depth + 1, out);
      }
      out += ')';
    } else if (depth < 4 && k == 2) {
      out += '|';
    } else {
      out += atoms[d(std::size(atoms))];
    }
    if (d(3) == 0 && out.size() > 0 && out.back() != '|' && out.back() != '(') out += repeats[d(std::size(repeats))];
  }
}

inline std::string RandomPattern(const Draw& d) {
  std::string p;
  appendPattern(d, 0, p);
  return p;
}

inline std::string RandomText(const Draw& d) {
  static const char* const runes[] = {"a", "b", "A", "B", "k", "K", "\u212a", "\u00e9", "\u00c9", "\u4e16",
                                      "1", " ", "\n", ".", "_", "\u03b1"};
  std::string t;
  for (uint32_t n = d(12); n > 0; --n) t += runes[d(std::size(runes))];
  return t;
}

inline bool midRune(const std::string& s, int64_t at) {
  return at > 0 && at < static_cast<int64_t>(s.size()) && (static_cast<unsigned char>(s[static_cast<size_t>(at)]) & 0xC0) == 0x80;
}

// "" when RE2 and this engine agree on pattern and text: both refuse, or both accept and find
// the same leftmost-first match with the same group spans.
inline std::string CompareWithRE2(const std::string& pattern, const std::string& text) {
  RE2::Options opts;
  opts.set_log_errors(false);
  RE2 want(pattern, opts);
  auto got = Compile(pattern);
  if (want.ok() != got.has_value()) {
    return fmt::format("{}: RE2 {}, we {}", base::Quote(pattern), want.ok() ? "accepts" : want.error(),
                       got ? "accept" : got.error().Message());
  }
  if (!want.ok()) return "";
  int n = want.NumberOfCapturingGroups() + 1;
  if (n != got->NumGroups() + 1) return fmt::format("{}: group counts differ", base::Quote(pattern));
  std::vector<re2::StringPiece> sub(static_cast<size_t>(n));
  bool wantMatch = want.Match(text, 0, text.size(), RE2::UNANCHORED, sub.data(), n);
  auto m = got->Find(text);
  auto show = [&](bool matched, auto spanOf) {
    if (!matched) return std::string("no match");
    std::string s;
    for (int i = 0; i < n; ++i) {
      Span sp = spanOf(i);
      s += sp.Start < 0 ? std::string(" -") : fmt::format(" {}-{}", sp.Start, sp.End);
    }
    return s;
  };
  std::string w = show(wantMatch, [&](int i) {
    if (sub[i].data() == nullptr) return Span{};
    int64_t start = sub[i].data() - text.data();
    return Span{start, start + static_cast<int64_t>(sub[i].size())};
  });
  // RE2 reads bytes and may report an empty match inside a rune, where this engine never
  // stops: such answers are not compared.
  for (const auto& s : sub) {
    if (s.data() && (midRune(text, s.data() - text.data()) || midRune(text, s.data() + s.size() - text.data()))) return "";
  }
  std::string g = show(m.has_value(), [&](int i) { return m->Groups[i]; });
  if (w != g) return fmt::format("{} on {}: RE2{}, we{}", base::Quote(pattern), base::Quote(text), w == "no match" ? " no match" : w, g == "no match" ? " no match" : g);
  return "";
}

}  // namespace vexo::regex::oracle
