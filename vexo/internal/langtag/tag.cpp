/*
 * Turns language tag text into canonical tags, fills in likely subtags and picks the closest of a
 * set of offered tags. Text passes through whole-tag replacement, then a left-to-right walk that
 * checks each subtag against the generated lists before swapping in its preferred value. Maximize
 * fills blanks from the likely-subtag data, and the inferred base, script and region as well as
 * the matcher build on it. Matching compares maximized tags by adding up rule distances per level.
 * The generated tables are shared, read-only and built on first use.
 */
#include "vexo/internal/langtag/tag.h"

#include <algorithm>
#include <array>
#include <optional>

#include "vexo/base/format.h"
#include "vexo/internal/langtag/data.h"

namespace vexo::langtag {
namespace {

using base::Fail;
using base::Result;

// ASCII only and independent of the locale, so bytes of UTF-8 sequences are neither letters nor
// digits and parseTag refuses them.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// True for an empty string, so callers test the length as well.
bool allOf(std::string_view s, bool (*f)(char)) { return std::all_of(s.begin(), s.end(), f); }
bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }

// Changes ASCII letters only and keeps the length, which lets replaceLegacy use one offset for
// both the original and the lowered text.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string title(std::string_view s) {
  std::string out = lower(s);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// Declared ahead of its definition because the constructor of table calls it.
std::vector<std::string_view> split(std::string_view s, char sep);

// A sorted table of keys (and values) split out of one generated string.
class table {
 public:
  // With pairs set, an item is cut at its first colon; otherwise the whole item serves as both key
  // and value. The entries are views, so the text must outlive the table.
  explicit table(std::string_view text, bool pairs) {
    for (auto item : split(text, ' ')) {
      if (item.empty()) continue;
      size_t colon = pairs ? item.find(':') : std::string_view::npos;
      keys_.push_back(item.substr(0, colon));
      values_.push_back(colon == std::string_view::npos ? item : item.substr(colon + 1));
    }
  }
  // Binary search, so the generated keys must be in plain byte order; a key out of place may not
  // be found. The result views the table's text, not the key passed in, so a temporary key is
  // fine.
  std::optional<std::string_view> find(std::string_view key) const {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (it == keys_.end() || *it != key) return std::nullopt;
    return values_[static_cast<size_t>(it - keys_.begin())];
  }
  bool has(std::string_view key) const { return find(key).has_value(); }

 private:
  // Parallel vectors: the value at an index belongs to the key at the same index.
  std::vector<std::string_view> keys_, values_;
};

// The flag tells whether the text holds "key:value" pairs. Script, region and variant aliases are
// looked up by lower-case keys even though the scripts and regions lists use title and upper case.
struct tables {
  table languages{data::kLanguages, false};
  table scripts{data::kScripts, false};
  table regions{data::kRegions, false};
  table variants{data::kVariants, false};
  table languageAliases{data::kLanguageAliases, true};
  table scriptAliases{data::kScriptAliases, true};
  table regionAliases{data::kRegionAliases, true};
  table variantAliases{data::kVariantAliases, true};
  table extlangAliases{data::kExtlangAliases, true};
  table tagAliases{data::kTagAliases, true};
  table suppressScripts{data::kSuppressScripts, true};
  table likelySubtags{data::kLikelySubtags, true};
};

// A function-local static is built on the first call, with initialisation that is safe across
// threads, and so does not depend on when other static objects are set up.
const tables& tab() {
  static const tables t;
  return t;
}

// Keeps empty pieces and returns at least one piece: "en--US" gives "en", "" and "US", and an
// empty string gives one empty piece. parseTag relies on this to detect stray hyphens.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) return out;
    start = p + 1;
  }
}

base::Error invalid(std::string_view text) {
  return base::Errorf("l10n: {} is not a valid language tag", base::Quote(text));
}

// The language part of a tag as subtags (lower case), after legacy whole-tag replacement.
std::string replaceLegacy(std::string text) {
  // A legacy tag may stand alone or lead a longer tag ("sgn-BR-x-…" keeps its tail).
  std::string low = lower(text);
  // Tries the whole text, then ever shorter prefixes ending before a hyphen, so the longest legacy
  // tag wins. For "sgn-BR-x-a" the prefixes are "sgn-BR-x-a", "sgn-BR-x" and "sgn-BR"; the last is
  // replaced by "bzs" and the tail "-x-a" is appended, giving "bzs-x-a".
  for (size_t end = low.size();;) {
    if (auto v = tab().tagAliases.find(low.substr(0, end))) {
      return std::string(*v) + text.substr(end);
    }
    size_t p = low.rfind('-', end - 1);
    if (p == std::string::npos || p == 0) return text;
    end = p;
  }
}

// Walks the subtags once with i, in the fixed order language, extended language, script, region,
// variants, extensions. Each optional step consumes a subtag only if its shape fits, so one out of
// place falls through to the extension loop and is refused there. Errors quote the caller's input,
// not the replaced text.
Result<Tag> parseTag(std::string_view input) {
  if (input.empty() || input.size() > 256) return Fail(invalid(input));
  for (char c : input) {
    if (!isAlnum(c) && c != '-') return Fail(invalid(input));
  }
  std::string text = replaceLegacy(std::string(input));
  std::vector<std::string_view> subs = split(text, '-');
  // An empty piece comes from a leading, trailing or doubled hyphen.
  for (auto s : subs) {
    if (s.empty() || s.size() > 8) return Fail(invalid(input));
  }
  Tag t;
  size_t i = 0;
  std::string lang = lower(subs[0]);
  if (lang.size() < 2 || lang.size() > 3 || !allOf(lang, isAlpha)) return Fail(invalid(input));
  // Validity is checked before aliases are applied, here and for scripts, regions and variants, so
  // the lists must also contain deprecated subtags: "iw" has to be known before it can become
  // "he".
  if (!tab().languages.has(lang)) return Fail(invalid(input));
  i = 1;
  // An extended language subtag names the language itself.
  if (i < subs.size() && subs[i].size() == 3 && allOf(subs[i], isAlpha)) {
    // The pair is the key, so an extended subtag counts only after its own prefix: "zh-yue"
    // becomes "yue", while "en-ZZZ" has no entry and is refused.
    auto pref = tab().extlangAliases.find(lang + "-" + lower(subs[i]));
    if (!pref) return Fail(invalid(input));
    lang = std::string(*pref);
    ++i;
  }
  // Runs after the extended subtag is resolved, so a deprecated language from either source is
  // replaced.
  if (auto pref = tab().languageAliases.find(lang)) {
    lang = std::string(*pref);
  }
  t.language = lang;
  if (i < subs.size() && subs[i].size() == 4 && allOf(subs[i], isAlpha)) {
    std::string sc = title(subs[i]);
    if (!tab().scripts.has(sc)) return Fail(invalid(input));
    if (auto pref = tab().scriptAliases.find(lower(sc))) {
      sc = std::string(*pref);
    }
    t.script = sc;
    ++i;
  }
  if (i < subs.size() && ((subs[i].size() == 2 && allOf(subs[i], isAlpha)) ||
                          (subs[i].size() == 3 && allOf(subs[i], isDigit)))) {
    std::string rg = upper(subs[i]);
    if (!tab().regions.has(rg)) return Fail(invalid(input));
    if (auto pref = tab().regionAliases.find(lower(rg))) {
      rg = std::string(*pref);
    }
    t.region = rg;
    ++i;
  }
  for (; i < subs.size(); ++i) {
    std::string_view s = subs[i];
    // Four characters need a leading digit to be a variant, which separates "1901" from a script
    // such as "Latn".
    bool variant = s.size() >= 5 || (s.size() == 4 && isDigit(s[0]));
    if (!variant) break;
    std::string v = lower(s);
    if (!tab().variants.has(v)) return Fail(invalid(input));
    if (auto pref = tab().variantAliases.find(v)) {
      v = std::string(*pref);
    }
    // Compared after replacement, so two spellings with the same preferred value count as a
    // duplicate too.
    if (std::find(t.variants.begin(), t.variants.end(), v) != t.variants.end()) {
      return Fail(invalid(input));
    }
    t.variants.push_back(v);
  }
  // Extensions, each a singleton with at least one subtag of 2 to 8 characters, sorted by
  // singleton; private use last, with subtags of 1 to 8 characters.
  std::vector<std::string> exts;
  std::string priv;
  while (i < subs.size()) {
    std::string single = lower(subs[i]);
    // Also the place where leftovers end up, such as a second region or a script written after the
    // region.
    if (single.size() != 1) return Fail(invalid(input));
    std::string ext = single;
    size_t start = ++i;
    // Everything after "x" is private, single characters included, so it takes all remaining
    // subtags and ends the loop.
    if (single == "x") {
      for (; i < subs.size(); ++i) ext += "-" + lower(subs[i]);
      if (i == start) return Fail(invalid(input));
      priv = ext;
      break;
    }
    // Stops at the next single-character subtag, which opens another extension.
    for (; i < subs.size() && subs[i].size() >= 2; ++i) ext += "-" + lower(subs[i]);
    if (i == start) return Fail(invalid(input));
    for (const auto& e : exts) {
      if (e[0] == single[0]) return Fail(invalid(input));
    }
    exts.push_back(ext);
  }
  // Singletons are unique by now, so the first character alone decides the order: "u-hc-h12" and
  // "a-bcd" become "a-bcd-u-hc-h12". Private use is held back and appended after the sort to stay
  // last.
  std::sort(exts.begin(), exts.end());
  if (!priv.empty()) exts.push_back(priv);
  for (const auto& e : exts) {
    if (!t.extensions.empty()) t.extensions += "-";
    t.extensions += e;
  }
  return t;
}

std::optional<std::string_view> likely(std::string_view key) {
  return tab().likelySubtags.find(key);
}

std::optional<std::string_view> suppressScript(std::string_view lang) {
  return tab().suppressScripts.find(lang);
}

}  // namespace

// Writes the parts in the order parseTag reads them; an empty language is written as "und".
std::string Tag::String() const {
  std::string s = language.empty() ? "und" : language;
  if (!script.empty()) s += "-" + script;
  if (!region.empty()) s += "-" + region;
  for (const auto& v : variants) s += "-" + v;
  if (!extensions.empty()) s += "-" + extensions;
  return s;
}

Result<Tag> Parse(std::string_view text) { return parseTag(text); }

// Joins the parts and parses the result, so deprecated parts are replaced as in Parse. The checks
// before and after make sure no part was read as something else.
Result<Tag> Compose(std::string_view language, std::string_view script, std::string_view region) {
  std::string text(language.empty() ? "und" : language);
  if (!script.empty()) text += "-" + std::string(script);
  if (!region.empty()) text += "-" + std::string(region);
  // Each part must be exactly one subtag of its kind.
  if (language.find('-') != std::string_view::npos || script.size() > 4 ||
      (!script.empty() && script.size() != 4) || region.find('-') != std::string_view::npos) {
    return Fail(invalid(text));
  }
  Tag t = TRY(parseTag(text));
  // Catches parts that parse as another kind: script "a-bc" has four characters but reads as an
  // extension, and region "yue" after "zh" is taken as an extended language, leaving the region
  // empty.
  if (!t.variants.empty() || !t.extensions.empty() || (script.empty() != t.script.empty()) ||
      (region.empty() != t.region.empty())) {
    return Fail(invalid(text));
  }
  return t;
}

// Normalises case and checks the list, but applies no script aliases, unlike parseTag.
Result<std::string> ParseScript(std::string_view text) {
  if (text.size() != 4 || !allOf(text, isAlpha)) {
    return Fail(base::Errorf("l10n: {} is not a script", base::Quote(text)));
  }
  std::string sc = title(text);
  if (!tab().scripts.has(sc)) {
    return Fail(base::Errorf("l10n: {} is not a script", base::Quote(text)));
  }
  return sc;
}

// Builds candidate keys from most to least specific and takes the first one the data holds. For
// "zh-TW" they are "zh-TW", "zh" and "und-TW". Bare "und" is not tried for a named language, so
// one the data lacks fails instead of taking the default language's script and region.
Result<Tag> Maximize(const Tag& tag) {
  const std::string& l = tag.language.empty() ? std::string("und") : tag.language;
  const std::string& s = tag.script;
  const std::string& r = tag.region;
  std::vector<std::string> keys;
  auto addKeys = [&](const std::string& lang) {
    if (!s.empty() && !r.empty()) keys.push_back(lang + "-" + s + "-" + r);
    if (!r.empty()) keys.push_back(lang + "-" + r);
    if (!s.empty()) keys.push_back(lang + "-" + s);
    keys.push_back(lang);
  };
  if (l != "und") {
    addKeys(l);
    // A language the data does not know still gets a script or region from the other subtags.
    if (!s.empty() && !r.empty()) keys.push_back("und-" + s + "-" + r);
    if (!r.empty()) keys.push_back("und-" + r);
    if (!s.empty()) keys.push_back("und-" + s);
  } else {
    addKeys("und");
  }
  for (const auto& k : keys) {
    if (auto v = likely(k)) {
      std::vector<std::string_view> parts = split(*v, '-');
      if (parts.size() != 3) continue;
      Tag out = tag;
      // Only blanks are filled; written subtags stay even where the likely entry differs.
      if (out.language.empty() || out.language == "und") out.language = std::string(parts[0]);
      if (out.script.empty()) out.script = std::string(parts[1]);
      if (out.region.empty()) out.region = std::string(parts[2]);
      return out;
    }
  }
  return Fail(base::Errorf("l10n: no likely subtags for {}", base::Quote(tag.String())));
}

std::pair<std::string, Confidence> Tag::Base() const {
  if (!language.empty() && language != "und") return {language, Confidence::Exact};
  auto m = Maximize(*this);
  if (!m || m->language == "und") return {"und", Confidence::No};
  // A script or region narrows the guess; without either, the language is just the data's overall
  // default.
  bool hint = !script.empty() || !region.empty();
  return {m->language, hint ? Confidence::High : Confidence::Low};
}

std::pair<std::string, Confidence> Tag::Script() const {
  if (!script.empty()) return {script, Confidence::Exact};
  std::optional<std::string_view> sup;
  if (!language.empty() && language != "und") sup = suppressScript(language);
  // The suppressed script is trusted outright only without a region, since a region can change the
  // usual script. With one, the likely script decides, and it rates High only if it agrees with
  // the suppressed one.
  if (sup && region.empty()) return {std::string(*sup), Confidence::High};
  auto m = Maximize(*this);
  if (!m) {
    if (sup) return {std::string(*sup), Confidence::High};
    return {"Zzzz", Confidence::No};
  }
  if (sup && m->script == *sup) return {m->script, Confidence::High};
  return {m->script, Confidence::Low};
}

std::pair<std::string, Confidence> Tag::Region() const {
  if (!region.empty()) return {region, Confidence::Exact};
  auto m = Maximize(*this);
  if (!m) return {"ZZ", Confidence::No};
  return {m->region, Confidence::Low};
}

// ---------------------------------------------------------------------------------------------
// Matching.

namespace {

// The regions of a "$name" variable, split once.
bool regionIn(std::string_view var, std::string_view region) {
  static const auto sets = [] {
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> out;
    for (auto item : split(data::kMatchVariables, ' ')) {
      size_t colon = item.find(':');
      if (colon == std::string_view::npos) continue;
      auto regions = split(item.substr(colon + 1), '+');
      // binary_search below needs sorted regions.
      std::sort(regions.begin(), regions.end());
      out.emplace_back(item.substr(0, colon), std::move(regions));
    }
    return out;
  }();
  for (const auto& [name, regions] : sets) {
    if (name == var) return std::binary_search(regions.begin(), regions.end(), region);
  }
  // An unknown variable contains no region, so its "$!" form matches every region.
  return false;
}

bool subtagMatches(std::string_view pattern, std::string_view value) {
  if (pattern == "*") return true;
  // Must come before the plain "$" test, which would also accept "$!name". The sets are stored
  // under "$name", so the lookup key is rebuilt without the "!".
  if (pattern.starts_with("$!")) {
    std::string var = "$" + std::string(pattern.substr(2));
    return !regionIn(var, value);
  }
  if (pattern.starts_with("$")) return regionIn(pattern, value);
  return pattern == value;
}

// Compares only as many subtags as the pattern has, at most three, as value has no more.
bool patternMatches(const std::vector<std::string_view>& pattern,
                    const std::array<std::string_view, 3>& value) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (!subtagMatches(pattern[i], value[i])) return false;
  }
  return true;
}

struct ParsedRule {
  std::vector<std::string_view> desired, supported;
  int distance;
  bool oneway;
};

// Parsed on the first call and kept in data order, which ruleDistance depends on. Items without
// exactly four fields are skipped.
const std::vector<ParsedRule>& parsedRules() {
  static const std::vector<ParsedRule> rules = [] {
    std::vector<ParsedRule> out;
    for (auto item : split(data::kMatchRules, ' ')) {
      auto f = split(item, ':');
      if (f.size() != 4) continue;
      int dist = 0;
      for (char c : f[2]) dist = dist * 10 + (c - '0');
      out.push_back({split(f[0], '-'), split(f[1], '-'), dist, f[3] == "1"});
    }
    return out;
  }();
  return rules;
}

// The distance of the first rule of this many subtags that relates the two values.
int ruleDistance(size_t level, const std::array<std::string_view, 3>& d,
                 const std::array<std::string_view, 3>& s) {
  // The first fitting rule wins, so specific rules must precede wildcard ones in the data. A rule
  // that is not one-way is also tried with the two tags swapped.
  for (const auto& rule : parsedRules()) {
    if (rule.desired.size() != level || rule.supported.size() != level) continue;
    if (patternMatches(rule.desired, d) && patternMatches(rule.supported, s)) return rule.distance;
    if (!rule.oneway && patternMatches(rule.desired, s) && patternMatches(rule.supported, d)) {
      return rule.distance;
    }
  }
  // Defaults when no rule fits: 80 for languages, 50 for scripts, 4 for regions.
  return level == 1 ? 80 : level == 2 ? 50 : 4;
}

// A distance of 50 or more is no match, so a script difference at its default is refused. Each
// step down the preference list costs 5, one more than a default region difference: the first
// choice with another region (4) beats a perfect second choice (0 + 5).
constexpr int kNoMatch = 50;
constexpr int kDemotionPerPreference = 5;

}  // namespace

// Adds the distances of the levels that differ. It does not maximize its arguments; Best passes
// maximized tags, and a script or region left empty adds nothing.
int Matcher::Distance(const Tag& desired, const Tag& supported) {
  std::array<std::string_view, 3> d{desired.language, desired.script, desired.region};
  std::array<std::string_view, 3> s{supported.language, supported.script, supported.region};
  // A script or region that nothing could infer is unknown, not different.
  int dist = 0;
  if (d[0] != s[0]) dist += ruleDistance(1, d, s);
  if (d[1] != s[1] && !d[1].empty() && !s[1].empty()) dist += ruleDistance(2, d, s);
  if (d[2] != s[2] && !d[2].empty() && !s[2].empty()) dist += ruleDistance(3, d, s);
  return dist;
}

Matcher::Matcher(std::vector<Tag> offered) {
  for (auto& t : offered) {
    // A tag without likely data is kept as it is and can still match by language. Offers keep the
    // caller's order, so their positions serve as Match::index.
    Tag max = Maximize(t).value_or(t);
    Tag bare;
    bare.language = max.language;
    auto usual = Maximize(bare);
    bool usualForm = usual && usual->script == max.script && usual->region == max.region;
    offered_.push_back({std::move(t), std::move(max), usualForm});
  }
}

// Scores every preference against every offer, lowest score winning. On equal scores the one found
// first stays unless only the newcomer is a usual form.
Matcher::Match Matcher::Best(const std::vector<Tag>& preferred) const {
  Match best;
  if (offered_.empty()) return best;
  int bestScore = 1 << 30;
  int bestDist = 0;
  for (size_t p = 0; p < preferred.size(); ++p) {
    Tag want = Maximize(preferred[p]).value_or(preferred[p]);
    for (size_t o = 0; o < offered_.size(); ++o) {
      int dist = Distance(want, offered_[o].max);
      // The rank affects the choice but not the confidence, which is graded from dist alone: a
      // perfect second preference scores 5 and is still Exact.
      int score = dist + kDemotionPerPreference * static_cast<int>(p);
      // Of equally close offers, the language's usual form wins: "fr-CH" gets "fr", not "fr-CA".
      bool better = score < bestScore ||
                    (score == bestScore && offered_[o].usualForm &&
                     !offered_[static_cast<size_t>(best.index)].usualForm);
      if (better) {
        bestScore = score;
        bestDist = dist;
        best.index = static_cast<int>(o);
        // Distance 0 alone is not Exact: "zh-TW" and "zh-Hant" both maximize to "zh-Hant-TW", yet
        // their written forms differ, so the match is High.
        if (dist == 0 && preferred[p].String() == offered_[o].tag.String()) {
          best.confidence = Confidence::Exact;
        } else {
          best.confidence = dist < 10 ? Confidence::High
                            : dist < kNoMatch ? Confidence::Low
                                              : Confidence::No;
        }
      }
    }
  }
  (void)bestDist;
  // Without a usable match, or with no preferences at all, the first offer is the fallback;
  // callers tell it from a real match by the confidence.
  if (best.confidence == Confidence::No) best.index = 0;
  return best;
}

}  // namespace vexo::langtag
