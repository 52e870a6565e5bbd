// Test-only: random patterns from the supported grammar and comparisons with RE2 and PCRE2,
// shared by the differential test and the fuzz target.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vexo/base/format.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/regex/internal.h"
#include "vexo/internal/regex/regex.h"

namespace vexo::regex::oracle {

// Draws numbers below n: from a random engine or from fuzz input.
using Draw = std::function<uint32_t(uint32_t n)>;

inline void appendPattern(const Draw& d, int depth, std::string& out) {
  static const char* const atoms[] = {
      "a", "b", "A", "\u00e9", "\u4e16", ".", "[ab]", "[^a]", "[a-c\u00e9]", "\\d", "\\w", "\\s", "\\W",
      "\\pL", "\\p{Han}", "\\PL", "[[:alpha:]]", "\\b", "\\B", "^", "$", "\\A", "\\z", "\\n", "\\x{4e16}",
      "(?i)", "(?s)", "(?m)", "(?U)", "(?-i)", "", "\\.", "K", "k", "\u212a",
      "\\D", "\\S", "[[:^alpha:]]", "\\p{Greek}", "\\p{Lu}", "\\pN", "\\Qa.\\E", "[^\\n]", "[\\d\\s]",
      "s", "\u017f", "\u03c3", "\u03a3", "\u00df", "[[:upper:]]", "[[:lower:]]", "[[:punct:]]", "\\t", "\\r",
      "[^\\w]", "[\\W\\d]", "[k-m]", "[^k]", "\\x41", "[\\p{Greek}\\d]", "[^\\pL]", "(?-s)", "(?i-s)"};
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
                                      "1", " ", "\n", ".", "_", "\u03b1", "s", "S", "\u017f", "\u03c3",
                                      "\u03c2", "\u03a3", "\u00df", "\u1e9e", "\u0345", "\u03b9", "\r", "\t",
                                      "\v", "!", "\U0001F600"};
  std::string t;
  for (uint32_t n = d(12); n > 0; --n) t += runes[d(std::size(runes))];
  return t;
}

// A few bytes that are not UTF-8: stray, cut and overlong sequences and a surrogate.
inline std::string RandomInvalid(const Draw& d) {
  static const char* const bad[] = {"\xff", "\xc3", "\xe4\xb8", "\x80", "\xf0\x9f\x98", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"};
  return bad[d(std::size(bad))];
}

inline bool midRune(const std::string& s, int64_t at) {
  return at > 0 && at < static_cast<int64_t>(s.size()) && (static_cast<unsigned char>(s[static_cast<size_t>(at)]) & 0xC0) == 0x80;
}

// A match's group spans as " start-end" each (" -" for a group that took no part), or none.
template <class SpanOf>
std::string spansText(bool matched, int n, SpanOf spanOf, const char* none) {
  if (!matched) return none;
  std::string s;
  for (int i = 0; i < n; ++i) {
    Span sp = spanOf(i);
    s += sp.Start < 0 ? std::string(" -") : fmt::format(" {}-{}", sp.Start, sp.End);
  }
  return s;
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
  auto show = [&](bool matched, auto spanOf) { return spansText(matched, n, spanOf, "no match"); };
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

// PCRE2 backtracks where this engine runs a VM, yet picks the same first match and groups on
// the syntax both share, once its defaults take RE2's meaning and a few forms are rewritten:
// - $ without (?m) holds only at the end (DOLLAR_ENDONLY), (?m)^ also after a final "\n"
//   (ALT_CIRCUMFLEX), and only "\n" ends a line, for . and for ^ $;
// - \d \w \b and POSIX classes are ASCII in both (no UCP); \pL is Unicode in both (PCRE2
//   10.42 has Unicode 14, the tables here 15: the texts keep to older letters);
// - a script such as \p{Greek} holds, in PCRE2, the runes other scripts share with it
//   (U+0345 is Greek there, Inherited here and in RE2): it becomes \p{sc:Greek};
// - \s here is [\t\n\f\r ], PCRE2's adds \v: \s and \S are written out ([\S] is not
//   compared);
// - (?i) folds every class here, as in RE2 ((?i)\w holds the Kelvin sign, (?i)\W does not,
//   (?i)\p{Lu} holds "a"), PCRE2 only the letters a class lists: \w \W and POSIX classes
//   are written as ranges; folded \p, [\W] and negated POSIX classes are not compared;
// - PCRE2 refuses a repeated assertion such as \b* unless it is in a group: it gets one;
// - a repetition after a flag group repeats the atom before it here ("K(?i){2}" is "KK"),
//   under the new flags: not compared, nor patterns that PCRE2 or this engine refuse;
// - a loop whose body matched empty ends there in PCRE2, where leftmost-first may drop that
//   iteration and try the body's next choice (as RE2 does): "(?:[^a]+|[ab]??)*" takes "k1"
//   of "k1a" in PCRE2, all of it here. Patterns that repeat what may match empty are not
//   compared;
// - PCRE2 matches no invalid UTF-8 at all, where this engine reads each invalid byte as one
//   U+FFFD: PCRE2 gets the text with each such byte written as U+FFFD, and its offsets are
//   mapped back.
namespace pcre2detail {

// PCRE2's form of the pattern; nullopt outside the syntax both read alike.
inline std::optional<std::string> translate(const std::string& pattern) {
  std::string out;
  bool inClass = false;
  bool fold = false;        // under (?i)
  std::vector<bool> folds;  // fold outside each open group
  auto repeated = [&](size_t i) { return i + 1 < pattern.size() && std::string_view("*+?{").find(pattern[i + 1]) != std::string_view::npos; };
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (!inClass && (c == '^' || c == '$') && repeated(i)) {
      out += fmt::format("(?:{})", c);
      continue;
    }
    if (!inClass && c == '(') {
      folds.push_back(fold);
      if (i + 1 < pattern.size() && pattern[i + 1] == '?') {
        size_t e = pattern.find_first_not_of("imsU-", i + 2);
        if (e != std::string::npos && e > i + 2 && (pattern[e] == ')' || pattern[e] == ':')) {
          std::string_view flags = std::string_view(pattern).substr(i + 2, e - i - 2);
          size_t minus = flags.find('-');
          if (flags.find('i') < minus) fold = true;
          if (minus != std::string_view::npos && flags.find('i', minus) != std::string_view::npos) fold = false;
          if (pattern[e] == ')') {
            folds.pop_back();
            if (repeated(e)) return std::nullopt;
            out += pattern.substr(i, e + 1 - i);
            i = e;
            continue;
          }
        }
      }
    } else if (!inClass && c == ')' && !folds.empty()) {
      fold = folds.back();
      folds.pop_back();
    }
    if (c == '\\' && i + 1 < pattern.size()) {
      char e = pattern[i + 1];
      if (e == 'p' || e == 'P') {
        if (fold) return std::nullopt;
        size_t end = i + 3;
        if (i + 2 < pattern.size() && pattern[i + 2] == '{') end = pattern.find('}', i + 2) + 1;
        std::string_view name = std::string_view(pattern).substr(i + 2, end - i - 2);
        bool negate = e == 'P';
        if (name.starts_with('{')) name = name.substr(1, name.size() - 2);
        if (name.starts_with('^')) {
          negate = !negate;
          name.remove_prefix(1);
        }
        if (name.size() > 2 && name != "Any") {
          out += fmt::format("\\{}{{sc:{}}}", negate ? 'P' : 'p', name);
        } else {
          out += pattern.substr(i, end - i);
        }
        i = end - 1;
        continue;
      }
      if (!inClass && std::string_view("bBAz").find(e) != std::string_view::npos && repeated(i + 1)) {
        out += fmt::format("(?:\\{})", e);
      } else if (e == 's' || e == 'S') {
        if (inClass && e == 'S') return std::nullopt;
        out += inClass ? "\\t\\n\\f\\r " : e == 's' ? "[\\t\\n\\f\\r ]" : "[^\\t\\n\\f\\r ]";
      } else if (e == 'w') {
        out += inClass ? "0-9A-Za-z_" : "[0-9A-Za-z_]";
      } else if (e == 'W') {
        if (inClass) return std::nullopt;
        out += "[^0-9A-Za-z_]";
      } else {
        out += pattern.substr(i, 2);
      }
      ++i;
      continue;
    }
    if (c == '[' && !inClass) {
      inClass = true;
      out += c;
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (c == '[' && inClass && i + 1 < pattern.size() && pattern[i + 1] == ':') {
      size_t e = pattern.find(":]", i + 2);
      if (e != std::string::npos) {
        static const std::pair<std::string_view, std::string_view> cased[] = {
            {"[:alpha:]", "A-Za-z"}, {"[:alnum:]", "0-9A-Za-z"}, {"[:lower:]", "a-z"},
            {"[:upper:]", "A-Z"},    {"[:word:]", "0-9A-Za-z_"}, {"[:xdigit:]", "0-9A-Fa-f"}};
        std::string_view name = std::string_view(pattern).substr(i, e + 2 - i);
        if (fold && name.starts_with("[:^")) return std::nullopt;
        std::string_view as = name;
        for (const auto& [posix, ranges] : cased) {
          if (name == posix) as = ranges;
        }
        out += as;
        i = e + 1;
        continue;
      }
    }
    if (c == ']' && inClass) inClass = false;
    out += c;
  }
  return out;
}

struct code {
  pcre2_code* re = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* mctx = nullptr;
  explicit code(const std::string& pattern) {
    auto p = translate(pattern);
    if (!p) return;
    pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cctx, PCRE2_NEWLINE_LF);
    int err;
    PCRE2_SIZE off;
    re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p->data()), p->size(),
                       PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_BACKSLASH_C, &err, &off, cctx);
    pcre2_compile_context_free(cctx);
    if (!re) return;
    data = pcre2_match_data_create_from_pattern(re, nullptr);
    mctx = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(mctx, 1000000);
    pcre2_set_depth_limit(mctx, 10000);
  }
  code(const code&) = delete;
  code& operator=(const code&) = delete;
  ~code() {
    pcre2_match_context_free(mctx);
    pcre2_match_data_free(data);
    pcre2_code_free(re);
  }
};

// Whether a repetition of the pattern (* + or {…}) may repeat something that matches empty.
// A group's text, its assertions dropped (which can only let it match empty more often), is
// compiled and tried on "".
inline bool loopsOnEmpty(const std::string& pattern) {
  std::string stripped;  // the pattern without its assertions
  std::vector<size_t> opens;  // where each open group starts in stripped
  bool inClass = false;
  auto repeated = [&](size_t i) { return i + 1 < pattern.size() && (pattern[i + 1] == '*' || pattern[i + 1] == '+' || pattern[i + 1] == '{'); };
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      char e = pattern[++i];
      if (inClass || std::string_view("bBAz").find(e) == std::string_view::npos) stripped += pattern.substr(i - 1, 2);
    } else if (inClass) {
      if (c == ']') inClass = false;
      stripped += c;
    } else if (c == '[') {
      inClass = true;
      stripped += c;
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') stripped += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') stripped += pattern[++i];
    } else if (c == '^' || c == '$') {
    } else if (c == '(') {
      opens.push_back(stripped.size());
      stripped += c;
    } else if (c == ')' && !opens.empty()) {
      stripped += c;
      size_t open = opens.back();
      opens.pop_back();
      if (repeated(i)) {
        auto body = Compile(stripped.substr(open));
        if (!body || body->Matches("")) return true;
      }
    } else {
      stripped += c;
    }
  }
  return false;
}

}  // namespace pcre2detail

// "" when PCRE2 agrees with this engine on pattern and text, or when the pattern lies outside
// the syntax both read alike; otherwise what differs.
inline std::string CompareWithPCRE2(const std::string& pattern, const std::string& text) {
  auto got = Compile(pattern);
  if (!got) return "";
  pcre2detail::code want(pattern);
  if (!want.re || pcre2detail::loopsOnEmpty(pattern)) return "";
  uint32_t count = 0;
  pcre2_pattern_info(want.re, PCRE2_INFO_CAPTURECOUNT, &count);
  if (static_cast<int>(count) != got->NumGroups()) return fmt::format("{}: PCRE2 counts {} groups, we {}", base::Quote(pattern), count, got->NumGroups());
  // Each invalid byte becomes U+FFFD; at[k] is the original offset of byte k of the copy.
  std::string valid;
  std::vector<int64_t> at;
  for (size_t i = 0; i < text.size();) {
    auto r = base::DecodeRune(std::string_view(text).substr(i));
    size_t before = valid.size();
    if (r.rune == base::kRuneError && r.size == 1) {
      valid += "\xef\xbf\xbd";
    } else {
      valid.append(text, i, static_cast<size_t>(r.size));
    }
    at.insert(at.end(), valid.size() - before, static_cast<int64_t>(i));
    i += static_cast<size_t>(r.size);
  }
  at.push_back(static_cast<int64_t>(text.size()));
  int rc = pcre2_match(want.re, reinterpret_cast<PCRE2_SPTR>(valid.data()), valid.size(), 0, 0, want.data, want.mctx);
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) return "";  // a backtracking limit
  auto m = got->Find(text);
  int n = got->NumGroups() + 1;
  auto show = [&](bool matched, auto spanOf) { return spansText(matched, n, spanOf, " no match"); };
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(want.data);
  std::string w = show(rc > 0, [&](int i) {
    if (i >= rc || ov[2 * i] == PCRE2_UNSET) return Span{};
    return Span{at[ov[2 * i]], at[ov[2 * i + 1]]};
  });
  std::string g = show(m.has_value(), [&](int i) { return m->Groups[static_cast<size_t>(i)]; });
  if (w != g) return fmt::format("{} on {}: PCRE2{}, we{}", base::Quote(pattern), base::Quote(text), w, g);
  return "";
}

}  // namespace vexo::regex::oracle
