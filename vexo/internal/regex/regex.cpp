#include "vexo/internal/regex/regex.h"

#include "vexo/internal/regex/internal.h"

namespace vexo::regex {

base::Result<Regexp> Compile(std::string_view pattern) {
  detail::Tree t = TRY(detail::Parse(pattern));
  detail::Prog p = TRY(detail::CompileTree(std::move(t)));
  p.pattern = std::string(pattern);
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

namespace {

template <typename Text>
std::optional<Match> find(const detail::Prog& p, const Text& t, int64_t from) {
  std::vector<int64_t> caps;
  int ncap = 2 * static_cast<int>(p.names.size());
  if (!detail::Search(p, t, from, ncap, caps)) return std::nullopt;
  Match m;
  for (int i = 0; i < ncap; i += 2) m.Groups.push_back({caps[i], caps[i + 1]});
  return m;
}

template <typename Text>
std::optional<Span> findSpan(const detail::Prog& p, const Text& t, int64_t from) {
  std::vector<int64_t> caps;
  if (!detail::Search(p, t, from, 2, caps)) return std::nullopt;
  return Span{caps[0], caps[1]};
}

}  // namespace

bool Regexp::Matches(std::string_view s) const {
  std::vector<int64_t> caps;
  return detail::Search(*prog_, s, 0, 0, caps);
}

std::optional<Match> Regexp::Find(std::string_view s, int64_t from) const { return find(*prog_, s, from); }
std::optional<Match> Regexp::Find(const Chunked& t, int64_t from) const { return find(*prog_, t, from); }
std::optional<Span> Regexp::FindSpan(std::string_view s, int64_t from) const { return findSpan(*prog_, s, from); }
std::optional<Span> Regexp::FindSpan(const Chunked& t, int64_t from) const { return findSpan(*prog_, t, from); }

}  // namespace vexo::regex
