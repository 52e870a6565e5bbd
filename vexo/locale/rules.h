// The pure rules behind the shown locale: which language the interface shows for a choice and
// the platform's preferences, which region conventions apply, and which languages the back end
// is told about.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vexo/i18n/region.h"
#include "vexo/internal/platform/backend.h"

namespace vexo::locale {

// The shown tag: a chosen pseudo-locale as it is; otherwise the best of the chosen tag (when
// not empty) and the preferred list among the application's languages, else the first of them.
std::string resolveLocale(const std::string& chosen, const std::vector<std::string>& preferred,
                          const std::vector<std::string>& appLanguages);

// Each tag normalised, without empties and exact repeats, in order.
std::vector<std::string> normalizeTags(const std::vector<std::string>& tags);

// The shown tag, then each preferred tag not yet listed (letter case ignored).
std::vector<std::string> webLanguages(const std::string& shown,
                                      const std::vector<std::string>& preferred);

// The user's region from the platform's report, filled in from the locale's data where the
// platform gave no usable week start or hour cycle.
i18n::Region regionOf(const platform::Region& reported, const std::vector<std::string>& preferred);

// A platform locale string, possibly with "@key=value;…" keywords, as a tag; an "rg" keyword
// replaces the region ("en-US@rg=gbzzzz" gives "en-GB").
std::string regionLocale(std::string_view platformLocale);

// The region subtag of a normalised tag ("US", "419"), or empty.
std::string regionCode(std::string_view tag);

// The log lines for application languages whose toolkit translation exists as a package but
// is not in the toolkit's catalog.
std::vector<std::string> missingTranslations(const std::vector<std::string>& appLanguages,
                                             const std::vector<std::string>& packages,
                                             const std::vector<std::string>& catalogLanguages);

}  // namespace vexo::locale
