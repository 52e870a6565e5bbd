/*
 * Keeps a set of runes as ranges plus a bitmap of its ASCII members, and builds the sets behind
 * Unicode property names. Add and Fold only append ranges, in any order and overlapping; Finish
 * sorts and merges them and rebuilds the bitmap, so it has to run after the last change.
 * UnicodeSet scans the whole rune range the first time a name is used and keeps the result for
 * later calls.
 */
#include <algorithm>
#include <map>
#include <mutex>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/regex/internal.h"

namespace vexo::regex::detail {

using base::kMaxRune;

void RuneSet::Add(char32_t lo, char32_t hi) {
  if (lo <= hi) ranges_.emplace_back(lo, std::min(hi, kMaxRune));
}

void RuneSet::Add(const RuneSet& o) { ranges_.insert(ranges_.end(), o.ranges_.begin(), o.ranges_.end()); }

void RuneSet::Finish() {
  std::sort(ranges_.begin(), ranges_.end());
  size_t n = 0;
  for (const auto& r : ranges_) {
    // The + 1 also joins neighbours, so a-c and d-f become a-f; max keeps the wider end when one
    // range lies inside another, as b-c in a-z.
    if (n > 0 && r.first <= ranges_[n - 1].second + 1) {
      ranges_[n - 1].second = std::max(ranges_[n - 1].second, r.second);
    } else {
      ranges_[n++] = r;
    }
  }
  ranges_.resize(n);
  ascii_[0] = ascii_[1] = 0;
  for (const auto& [lo, hi] : ranges_) {
    // For example 'a', 97, is bit 33 of word 1.
    for (char32_t r = lo; r <= hi && r < 128; ++r) ascii_[r >> 6] |= uint64_t{1} << (r & 63);
  }
}

void RuneSet::Negate() {
  Finish();
  std::vector<std::pair<char32_t, char32_t>> out;
  char32_t next = 0;
  for (const auto& [lo, hi] : ranges_) {
    if (lo > next) out.emplace_back(next, lo - 1);
    next = hi + 1;
  }
  // Skipped when the last range reaches kMaxRune; an empty set becomes the full range here.
  if (next <= kMaxRune) out.emplace_back(next, kMaxRune);
  // The bitmap still holds the runes from before the negation until Finish runs again.
  ranges_ = std::move(out);
}

namespace {

// The runes whose case class has more than one member, in order: what folding must visit.
const std::vector<char32_t>& foldable() {
  static const std::vector<char32_t> runes = [] {
    std::vector<char32_t> v;
    for (char32_t r = 0; r <= kMaxRune; ++r) {
      if (base::SimpleFold(r) != r) v.push_back(r);
    }
    return v;
  }();
  return runes;
}

}  // namespace

void RuneSet::Fold() {
  const auto& f = foldable();
  // Collected apart, since growing ranges_ would invalidate the loop over it.
  std::vector<std::pair<char32_t, char32_t>> added;
  for (const auto& [lo, hi] : ranges_) {
    for (auto it = std::lower_bound(f.begin(), f.end(), lo); it != f.end() && *it <= hi; ++it) {
      // Follows the case class round until it is back at *it: k adds both K and the Kelvin sign.
      for (char32_t r = base::SimpleFold(*it); r != *it; r = base::SimpleFold(r)) added.emplace_back(r, r);
    }
  }
  ranges_.insert(ranges_.end(), added.begin(), added.end());
}

namespace {

template <typename Pred>
RuneSet setOf(Pred pred) {
  RuneSet s;
  char32_t start = 0;
  bool in = false;
  for (char32_t r = 0; r <= kMaxRune; ++r) {
    bool has = pred(r);
    if (has && !in) start = r;
    if (!has && in) s.Add(start, r - 1);
    in = has;
  }
  if (in) s.Add(start, kMaxRune);
  s.Finish();
  return s;
}

std::optional<RuneSet> buildUnicodeSet(std::string_view name) {
  using base::GeneralCategory;
  if (name == "Any") return setOf([](char32_t) { return true; });
  for (int c = 0; c < base::kGeneralCategoryCount; ++c) {
    auto cat = static_cast<GeneralCategory>(c);
    // Cn is passed over, so \p{Cn} ends as an unknown name.
    if (cat != GeneralCategory::Cn && base::CategoryName(cat) == name) return setOf([cat](char32_t r) { return base::Category(r) == cat; });
  }
  if (name.size() == 1 && std::string_view("LMNPSZC").find(name[0]) != std::string_view::npos) {
    char major = name[0];
    // C is the assigned controls, formats, surrogates and private use, without Cn.
    return setOf([major](char32_t r) {
      GeneralCategory c = base::Category(r);
      return c != GeneralCategory::Cn && base::CategoryName(c)[0] == major;
    });
  }
  for (int s = 0; s < base::kScriptCount; ++s) {
    auto sc = static_cast<base::Script>(s);
    if (sc != base::Script::Unknown && base::ScriptName(sc) == name) {
      return setOf([sc](char32_t r) { return base::ScriptOf(r) == sc; });
    }
  }
  return std::nullopt;
}

}  // namespace

bool UnicodeSet(std::string_view name, RuneSet& out) {
  static std::mutex mu;
  static std::map<std::string, RuneSet, std::less<>> built;
  // Held while a set is built and copied out, so the first use of a name makes other callers wait.
  std::lock_guard lock(mu);
  auto it = built.find(name);
  if (it == built.end()) {
    // Only names that exist are kept: a pattern must not grow the table with made-up ones.
    auto s = buildUnicodeSet(name);
    if (!s) return false;
    it = built.emplace(std::string(name), std::move(*s)).first;
  }
  out.Add(it->second);
  return true;
}

}  // namespace vexo::regex::detail
