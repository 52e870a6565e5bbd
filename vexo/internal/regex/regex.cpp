/*
 * Compiles a pattern into a forward program plus, if it compiles, a reversed one, and sends each
 * search to the cheapest engine that can settle it. Find, FindSpan and Matches all end in search,
 * where ncap says how much to report: 0 for yes or no, 2 for the span, more for groups. FindUpTo
 * asks the DFA itself first, so that it can stop near a given offset.
 */
#include "vexo/internal/regex/regex.h"

#include <algorithm>

#include "vexo/base/utf8.h"
#include "vexo/internal/regex/internal.h"

namespace vexo::regex {

base::Result<Regexp> Compile(std::string_view pattern) {
  detail::Tree t = TRY(detail::Parse(pattern));
  // Must come before t is moved into CompileTree.
  detail::Tree back = detail::Reversed(t);
  detail::Prog p = TRY(detail::CompileTree(std::move(t)));
  p.pattern = std::string(pattern);
  // Without the reversed program, matches' starts come from the VM.
  if (base::Result<detail::Prog> r = detail::CompileTree(std::move(back)); r) {
    // With the end fixed, the leftmost start is the farthest one back: a+ on "baaa" ends at 4, and
    // stopping at the first start met would give 3, not 1.
    r->longest = true;
    p.reverse = std::make_shared<const detail::Prog>(std::move(*r));
  }
  Regexp re;
  re.prog_ = std::make_shared<const detail::Prog>(std::move(p));
  return re;
}

const std::string& Regexp::Pattern() const { return prog_->pattern; }
int Regexp::NumGroups() const { return static_cast<int>(prog_->names.size()) - 1; }
const std::vector<std::string>& Regexp::GroupNames() const { return prog_->names; }

int Regexp::GroupIndex(std::string_view name) const {
  for (size_t i = 1; i < prog_->names.size(); ++i) {
    if (prog_->names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

bool Regexp::CanHold(char32_t r) const {
  return std::any_of(prog_->insts.begin(), prog_->insts.end(), [&](const detail::Inst& in) {
    // x is the rune itself for Rune, but an index into sets for Set.
    return in.op == detail::Op::Rune ? in.x == r : in.op == detail::Op::Set && prog_->sets[in.x].Has(r);
  });
}

namespace {

// The DFA answers whether and where a match ends; the reversed program, read backwards from
// there, where it starts; the VM then gives the groups, reading the match alone. The VM
// answers alone when a DFA gives up.
template <typename Text>
bool search(const detail::Prog& p, const Text& t, int64_t from, int ncap, std::vector<int64_t>& caps) {
  using detail::DfaAnswer, detail::DfaMode;
  DfaAnswer a = detail::SearchDfa(p, t, from, ncap == 0 ? DfaMode::Earliest : DfaMode::Leftmost);
  if (a.result == DfaAnswer::GaveUp) return detail::Search(p, t, from, ncap, caps);
  if (a.result == DfaAnswer::NoMatch) return false;
  if (ncap == 0) return true;
  int64_t start = detail::MatchStart(p, t, a.restart, a.end);
  // With no start from the reversed program, the VM searches from restart rather than from, as no
  // match starts before it.
  if (start < 0) return detail::Search(p, t, a.restart, ncap, caps);
  if (ncap == 2) {
    caps = {start, a.end};
    return true;
  }
  return detail::Search(p, t, start, ncap, caps);
}

template <typename Text>
std::optional<Match> find(const detail::Prog& p, const Text& t, int64_t from) {
  std::vector<int64_t> caps;
  // Two offsets per group, the whole match included: (a)|(b) has three names, so six offsets, and
  // on "b" they are 0 1, −1 −1, 0 1.
  int ncap = 2 * static_cast<int>(p.names.size());
  if (!search(p, t, from, ncap, caps)) return std::nullopt;
  Match m;
  for (int i = 0; i < ncap; i += 2) m.Groups.push_back({caps[i], caps[i + 1]});
  return m;
}

template <typename Text>
std::optional<Span> findSpan(const detail::Prog& p, const Text& t, int64_t from) {
  std::vector<int64_t> caps;
  if (!search(p, t, from, 2, caps)) return std::nullopt;
  return Span{caps[0], caps[1]};
}

}  // namespace

bool Regexp::Matches(std::string_view s) const {
  std::vector<int64_t> caps;
  return search(*prog_, s, 0, 0, caps);
}

std::optional<Match> Regexp::Find(std::string_view s, int64_t from) const { return find(*prog_, s, from); }
std::optional<Match> Regexp::Find(const Chunked& t, int64_t from) const { return find(*prog_, t, from); }
std::optional<Span> Regexp::FindSpan(std::string_view s, int64_t from) const { return findSpan(*prog_, s, from); }
std::optional<Span> Regexp::FindSpan(const Chunked& t, int64_t from) const { return findSpan(*prog_, t, from); }

Regexp::Partial Regexp::FindUpTo(const Chunked& t, int64_t from, int64_t to) const {
  if (to >= t.Len) return {Find(t, from)};
  detail::DfaAnswer a = detail::SearchDfa(*prog_, t, from, detail::DfaMode::Leftmost, to);
  // The fallback ignores the window and may read past to.
  if (a.result == detail::DfaAnswer::GaveUp) return {Find(t, from)};
  // Tested before NoMatch, so an undecided window is not reported as no match in the whole text;
  // max keeps Resume from falling behind from.
  if (a.cut) return {std::nullopt, true, std::max(a.restart, from)};
  if (a.result == detail::DfaAnswer::NoMatch) return {};
  // Decided within the window: the VM finds the start and the groups from the restart.
  return {find(*prog_, t, a.restart)};
}

}  // namespace vexo::regex
