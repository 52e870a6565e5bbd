// Streaming healing: the inline content of the block that is still arriving is parsed as if its
// open constructs were already closed, and markers that cannot mean anything yet are left out,
// so the block shows its final formatting while it grows. The source is never changed: the
// closers are appended to a private copy, and every offset past the real text is clipped.
#include <algorithm>
#include <unordered_map>

#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser::detail {

namespace {
// Pairs an opener's offset in healText with the text that closes it; heal sorts on the offset so
// that inner constructs close first.
struct HealCloser {
  int64_t at = 0;
  std::string closer;
};

int64_t trailingRun(std::string_view t, char c) {
  int64_t i = len(t);
  while (i > 0 && t[static_cast<size_t>(i - 1)] == c) i--;
  return len(t) - i;
}
}  // namespace

// Gives the length of the first backtick run with no later partner of equal length, or 0. In "a
// ``b` c" the single backtick cannot close the double run, so the result is 2. An unmatched run
// that ends the text also gives 0, because it has no content yet.
int64_t openCodeSpan(std::string_view t) {
  // The backtick runs outside escapes, then for each run from the first the next run of the
  // same length: one pass over the runs of each length.
  struct Run {
    int64_t at, n;
  };
  std::vector<Run> runs;
  const int64_t n = len(t);
  for (int64_t i = 0; i < n;) {
    const char c = t[static_cast<size_t>(i)];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c != '`') {
      i++;
      continue;
    }
    int64_t j = i;
    while (j < n && t[static_cast<size_t>(j)] == '`') j++;
    runs.push_back({i, j - i});
    i = j;
  }
  std::unordered_map<int64_t, std::vector<size_t>> byLength;
  for (size_t k = 0; k < runs.size(); k++) byLength[runs[k].n].push_back(k);
  // A cursor only moves forward, since k only grows, so repeated searches among runs of one length
  // stay linear in total.
  std::unordered_map<int64_t, size_t> cursor;
  for (size_t k = 0; k < runs.size();) {
    const std::vector<size_t>& same = byLength[runs[k].n];
    size_t& c = cursor[runs[k].n];
    while (c < same.size() && same[c] <= k) c++;
    if (c == same.size()) return runs[k].at + runs[k].n == n ? 0 : runs[k].n;
    // What lies between two partners is code, so the runs in there are jumped over and cannot open
    // anything.
    k = same[c] + 1;
  }
  return 0;
}

bool closesSpan(std::string_view t, int64_t run) { return openCodeSpan(t) == run; }

bool wordInside(std::string_view t, int64_t at, int64_t n) {
  return at > 0 && at + n < len(t) && isASCIIAlnum(t[static_cast<size_t>(at - 1)]) &&
         isASCIIAlnum(t[static_cast<size_t>(at + n)]);
}

// Cutting one marker can expose another, so the loop goes on until nothing more can go: "a [ ["
// loses both brackets and the spaces before them and gives "a". In "a**" the stars touch a letter
// and may be a closer, so they stay.
std::string_view trimTrailingMarkers(std::string_view t) {
  while (true) {
    while (!t.empty() && isSpaceOrTab(t.back())) t.remove_suffix(1);
    if (t.empty()) return t;
    const char c = t.back();
    const int64_t run = trailingRun(t, c);
    const int64_t i = len(t) - run;
    const bool alone = i == 0 || isSpaceOrTab(t[static_cast<size_t>(i - 1)]) || t[static_cast<size_t>(i - 1)] == '\n';
    if (t.ends_with("![")) t.remove_suffix(2);
    else if (c == '[') t.remove_suffix(static_cast<size_t>(run));
    else if ((c == '*' || c == '_' || c == '~' || c == '$') && alone) t.remove_suffix(static_cast<size_t>(run));
    else if (c == '`' && !closesSpan(t.substr(0, static_cast<size_t>(i)), run)) t.remove_suffix(static_cast<size_t>(run));
    else if (c == '\\' && run % 2 == 1) t.remove_suffix(1);
    else return t;
  }
}

std::string pendingLink(std::string_view t) {
  const size_t at = t.rfind("](");
  if (at == std::string_view::npos) return {};
  const std::string_view before = t.substr(0, at);
  if (before.find('[') == std::string_view::npos || std::count(before.begin(), before.end(), '`') % 2 != 0) return {};
  const std::string_view r = t.substr(at + 2);
  if (r.starts_with('<')) return r.find_first_of(">\n") == std::string_view::npos ? ">)" : "";
  // Counts parentheses opened inside the destination. "[a](b(c" ends with depth 1 and gets two
  // closers, one for the inner parenthesis and one for the link.
  int64_t depth = 0;
  for (size_t i = 0; i < r.size(); i++) {
    const char c = r[i];
    // Whitespace ends a bare destination, so a closer added after it would not complete this link.
    if (c == ' ' || c == '\t' || c == '\n') return {};
    if (c == '(') depth++;
    else if (c == ')' && depth == 0) return {};
    else if (c == ')') depth--;
    else if (c == '\\') i++;
  }
  return std::string(static_cast<size_t>(depth + 1), ')');
}

InlineParser::Healed InlineParser::heal(std::string_view t) {
  const std::string_view t1 = trimTrailingMarkers(t);
  healText.assign(t1);
  healText += pendingLink(t1);
  if (const int64_t k = openCodeSpan(healText); k > 0) {
    const int64_t j = trailingRun(healText, '`');
    healText.append(static_cast<size_t>(j > 0 && j < k ? k - j : k), '`');
  }
  // Half of a strikethrough closer has arrived: "~~a~" becomes "~~a~~". Without an earlier double
  // tilde the single one is left alone.
  if (healText.ends_with('~') && !healText.ends_with("~~") && healText.find("~~") != std::string::npos) healText += '~';
  run(healText);

  std::vector<HealCloser> closers;
  int64_t m = len(healText);
  if ((ext & ExtMath) && openMath >= 0) {
    closers.push_back({openMath, "$$"});
    m = openMath;
  }
  // The math opener that comes first wins, because a later one is only content of the open
  // formula. m then marks where that content starts.
  if ((ext & ExtDollarMath) && openDollar >= 0 && openDollar < m) {
    if (closers.empty()) closers.push_back({openDollar, "$"});
    else closers.back() = {openDollar, "$"};
    m = openDollar;
  }
  for (const Leftover& x : leftover) {
    // A star between two letters or digits, as in "a*b", is more likely literal, so it gets no
    // closer.
    if (x.c == '*' && wordInside(healText, x.at, x.orig)) continue;
    if (x.c == '~' && x.orig == 1) continue;
    // Delimiters past m lie inside the unclosed formula and must not be closed as emphasis.
    if (x.at > m) continue;
    closers.push_back({x.at, std::string(static_cast<size_t>(x.n), x.c)});
  }
  if (lastB >= 0) {
    const int64_t start = nodes[static_cast<size_t>(br[static_cast<size_t>(lastB)].node)].start;
    if (start < m) hide = start;
  }
  if (closers.empty() && hide < 0) return {len(t1), true};
  // Later openers close first, which keeps the nesting valid: "*a **b" has openers at 0 and 3, so
  // "**" is appended before "*" and the copy reads "*a **b***".
  std::stable_sort(closers.begin(), closers.end(), [](const HealCloser& a, const HealCloser& b) { return a.at > b.at; });
  for (const HealCloser& c : closers) healText += c.closer;
  return {len(t1), false};
}

}  // namespace vexo::ui::markdown::parser::detail
