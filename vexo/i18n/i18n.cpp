/*
 * Turns locale text into language tags and answers questions about them. Normalize, Match,
 * Direction and Base go through parse, which strips POSIX spellings down to a tag and returns none
 * for text that names no language; the callers map that to an empty string, false or a skipped
 * entry. Normalize also keeps results in a process-wide cache that several threads may use at
 * once.
 */
#include "vexo/i18n/i18n.h"

#include "vexo/base/shared_mutex.h"
#include "vexo/base/strings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace vexo::i18n {
namespace {

constexpr int kCacheLimit = 256;

struct ScriptModifier {
  std::string_view modifier;
  std::string_view script;
};
constexpr ScriptModifier kScriptModifiers[] = {
    {"latin", "Latn"}, {"cyrillic", "Cyrl"}, {"arabic", "Arab"},
    {"devanagari", "Deva"}, {"hebrew", "Hebr"},
};

// Sorted.
constexpr std::array<std::string_view, 36> kRightToLeft = {
    "Adlm", "Arab", "Aran", "Armi", "Avst", "Chrs", "Cprt", "Elym", "Hatr", "Hebr", "Hung", "Khar",
    "Lydi", "Mand", "Mani", "Mend", "Merc", "Mero", "Narb", "Nbat", "Nkoo", "Orkh", "Ougr", "Palm",
    "Phli", "Phlp", "Phnx", "Prti", "Rohg", "Samr", "Sarb", "Sogd", "Sogo", "Syrc", "Thaa", "Yezi",
};

// The mutex guards the map alone; misses is atomic and is counted without the lock.
struct NormalizeCache {
  base::SharedMutex mu;
  std::unordered_map<std::string, std::string> map;
  std::atomic<int> misses{0};
};

NormalizeCache& cache() {
  static NormalizeCache c;
  return c;
}

}  // namespace

std::optional<langtag::Tag> parse(std::string_view text) {
  text = base::TrimSpace(text);
  std::string_view modifier;
  // The modifier comes off before the charset: in "de_DE.UTF-8@euro", cutting at the dot first
  // would lose "@euro".
  if (size_t at = text.find('@'); at != std::string_view::npos) {
    modifier = text.substr(at + 1);
    text = text.substr(0, at);
  }
  if (size_t dot = text.find('.'); dot != std::string_view::npos) text = text.substr(0, dot);
  if (text.empty() || text == "C" || text == "POSIX") return std::nullopt;
  std::string dashed(text);
  std::replace(dashed.begin(), dashed.end(), '_', '-');
  auto tag = langtag::Parse(dashed);
  if (!tag || tag->String() == "und") return std::nullopt;
  if (!modifier.empty()) {
    std::string mod = base::ASCIILower(modifier);
    for (const auto& m : kScriptModifiers) {
      if (m.modifier != mod) continue;
      auto script = langtag::ParseScript(m.script);
      if (!script || tag->language.empty() || tag->language == "und") break;
      // Region() may supply a likely region, which is how "sr@latin" becomes sr-Latn-RS. With
      // confidence No the tag is composed again without one.
      auto composed = langtag::Compose(tag->language, *script, tag->Region().first);
      if (tag->Region().second == langtag::Confidence::No) {
        composed = langtag::Compose(tag->language, *script, "");
      }
      if (composed) return *composed;
      break;
    }
  }
  return *tag;
}

std::string Normalize(std::string_view text) {
  NormalizeCache& c = cache();
  std::string key(text);
  {
    std::shared_lock lock(c.mu);
    if (auto it = c.map.find(key); it != c.map.end()) return it->second;
  }
  auto tag = parse(text);
  std::string out = tag ? tag->String() : std::string();
  // Arbitrary input must not grow the cache without bound.
  if (c.misses.fetch_add(1) < kCacheLimit) {
    std::unique_lock lock(c.mu);
    // Parsing ran without a lock, so another thread may have stored this key meanwhile; emplace
    // then keeps the existing entry. Failed parses are stored too, as empty strings.
    c.map.emplace(std::move(key), out);
  }
  return out;
}

std::string stripExtensions(std::string_view tag) {
  // Starting at 1 leaves the first subtag alone. In "en-US-u-ca-gregory" the u sits at index 6
  // between dashes, so the first 5 characters remain.
  for (size_t i = 1; i < tag.size(); ++i) {
    if (tag[i - 1] == '-' && (i + 1 == tag.size() || tag[i + 1] == '-')) {
      return std::string(tag.substr(0, i - 1));
    }
  }
  return std::string(tag);
}

std::string Match(const std::vector<std::string>& preferred, const std::vector<std::string>& offered) {
  std::vector<langtag::Tag> offers;
  // Grows in step with offers, so the matcher's index leads back to the caller's own spelling even
  // when unusable offers were skipped.
  std::vector<const std::string*> offerText;
  for (const auto& o : offered) {
    if (auto t = parse(o)) {
      offers.push_back(*t);
      offerText.push_back(&o);
    }
  }
  if (offers.empty()) return "";
  std::vector<langtag::Tag> wants;
  for (const auto& p : preferred) {
    if (auto t = parse(p)) wants.push_back(*t);
  }
  if (wants.empty()) return "";
  langtag::Matcher matcher(std::move(offers));
  auto m = matcher.Best(wants);
  if (m.index < 0 || m.confidence < langtag::Confidence::High) return "";
  return *offerText[static_cast<size_t>(m.index)];
}

bool Direction(std::string_view text) {
  auto tag = parse(text);
  if (!tag) return false;
  auto [script, conf] = tag->Script();
  // Zzzz is not in the table, so an unknown script counts as left to right.
  if (conf == langtag::Confidence::No) script = "Zzzz";
  return std::binary_search(kRightToLeft.begin(), kRightToLeft.end(), script);
}

std::string Base(std::string_view text) {
  auto tag = parse(text);
  if (!tag) return "";
  auto [base, conf] = tag->Base();
  if (conf == langtag::Confidence::No) return "";
  return base;
}

}  // namespace vexo::i18n
