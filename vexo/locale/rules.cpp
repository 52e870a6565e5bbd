/*
 * Reduces locale strings from the platform and the application to the tags and region settings
 * that the interface and the back end work with. Where a tag is normalised, an empty result counts
 * as unusable; where languages are matched, an empty result counts as no match and leads to a
 * fallback or a skip. regionOf leans on regionLocale, which in turn asks regionCode for the region
 * it has to swap out. The functions keep no state between calls.
 */
#include "vexo/locale/rules.h"

#include <algorithm>

#include <fmt/format.h>

#include "vexo/base/strings.h"
#include "vexo/i18n/cldr.h"
#include "vexo/i18n/i18n.h"
#include "vexo/i18n/pseudo.h"

namespace vexo::locale {

std::string resolveLocale(const std::string& chosen, const std::vector<std::string>& preferred,
                          const std::vector<std::string>& appLanguages) {
  // Returned before matching because a pseudo-locale need not be among appLanguages: "en-XA"
  // against en, de and fr stays "en-XA".
  if (!chosen.empty() && i18n::IsPseudo(chosen)) return chosen;
  std::vector<std::string> wanted;
  wanted.reserve(preferred.size() + 1);
  // The choice goes in first so that it outranks the platform's list: "ja" followed by "fr-CA",
  // against en, de and fr, gives "fr".
  if (!chosen.empty()) wanted.push_back(chosen);
  wanted.insert(wanted.end(), preferred.begin(), preferred.end());
  std::string match = i18n::Match(wanted, appLanguages);
  if (!match.empty()) return match;
  return appLanguages.empty() ? std::string("en") : appLanguages.front();
}

std::vector<std::string> normalizeTags(const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  for (const auto& t : tags) {
    std::string n = i18n::Normalize(t);
    // Repeats are looked for after normalising, so "en_US" and "en-US" leave one entry.
    if (n.empty() || std::ranges::find(out, n) != out.end()) continue;
    out.push_back(std::move(n));
  }
  return out;
}

std::vector<std::string> webLanguages(const std::string& shown,
                                      const std::vector<std::string>& preferred) {
  std::vector<std::string> out{shown};
  // Lower-case twin of out: comparisons use this list, while out keeps each tag's given spelling.
  std::vector<std::string> folded{base::ASCIILower(shown)};
  for (const auto& p : preferred) {
    std::string f = base::ASCIILower(p);
    if (std::ranges::find(folded, f) != folded.end()) continue;
    folded.push_back(std::move(f));
    out.push_back(p);
  }
  return out;
}

i18n::Region regionOf(const platform::Region& reported, const std::vector<std::string>& preferred) {
  i18n::Region r;
  r.Locale = regionLocale(reported.Locale);
  if (r.Locale.empty() && !preferred.empty()) r.Locale = preferred.front();
  if (reported.FirstWeekday >= 0 && reported.FirstWeekday <= 6) {
    r.FirstWeekday = static_cast<int>(reported.FirstWeekday);
  } else {
    // Needs r.Locale settled first. Weekdays count from Sunday as 0, so the 1 used without a
    // locale is Monday.
    r.FirstWeekday = r.Locale.empty() ? 1 : i18n::FirstWeekday(r.Locale);
  }
  if (reported.HourCycle == 12 || reported.HourCycle == 24) {
    r.HourCycle = static_cast<int>(reported.HourCycle);
  } else {
    r.HourCycle = r.Locale.empty() ? 24 : i18n::HourCycle(r.Locale);
  }
  return r;
}

std::string regionLocale(std::string_view s) {
  size_t at = s.find('@');
  if (at == std::string_view::npos) return i18n::Normalize(s);
  std::string_view rg;
  std::string_view rest = s.substr(at + 1);
  while (true) {
    size_t semi = rest.find(';');
    std::string_view pair = rest.substr(0, semi);
    size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    if (base::ASCIILower(key) == "rg") {
      // The last rg keyword wins, and one without '=' clears an earlier value.
      rg = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    }
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 1);
  }
  std::string base = i18n::Normalize(s.substr(0, at));
  if (rg.size() >= 2 && !base.empty()) {
    std::string code = regionCode(base);
    // Cuts the old region and its dash: "en-US" has 5 characters, less 2 and 1 leaves "en". A
    // script before the region stays.
    if (!code.empty() && base.ends_with("-" + code)) base.resize(base.size() - code.size() - 1);
    std::string region(rg.substr(0, 2));
    for (char& c : region) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    std::string candidate = i18n::Normalize(base + "-" + region);
    if (!candidate.empty()) return candidate;
  }
  return base;
}

std::string regionCode(std::string_view tag) {
  size_t dash = tag.find('-');
  if (dash == std::string_view::npos) return "";
  std::string_view rest = tag.substr(dash + 1);
  while (!rest.empty()) {
    size_t next = rest.find('-');
    std::string_view sub = rest.substr(0, next);
    // Relies on the normalised form: regions are upper case, and a script such as "Latn" has four
    // letters, so it fits neither length.
    if (sub.size() == 2 && sub[0] >= 'A' && sub[0] <= 'Z') return std::string(sub);
    if (sub.size() == 3 && sub[0] >= '0' && sub[0] <= '9') return std::string(sub);
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return "";
}

std::vector<std::string> missingTranslations(const std::vector<std::string>& appLanguages,
                                             const std::vector<std::string>& packages,
                                             const std::vector<std::string>& catalogLanguages) {
  std::vector<std::string> lines;
  for (const auto& lang : appLanguages) {
    std::string m = i18n::Match({lang}, packages);
    // m is the package's tag, not the application's: "ja-JP" matches "ja", and "ja" is what the
    // catalog is searched for.
    if (m.empty() || std::ranges::find(catalogLanguages, m) != catalogLanguages.end()) continue;
    lines.push_back(fmt::format(
        "vexo: the app is written in {}, but Vexo's own strings are in English there: link "
        "vexo/locales/{} for {}, as the code vexo generate writes for an app's catalogs does, "
        "or translate them with keys \"vexo.<key>\" in the app's catalog",
        lang, m, m));
  }
  return lines;
}

}  // namespace vexo::locale
