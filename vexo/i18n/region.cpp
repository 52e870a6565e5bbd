/*
 * Combines the base language of the interface with the region of the user's format settings, then
 * appends week start and hour cycle as keywords. Each parse that fails has a fallback, so a tag
 * always comes out.
 */
#include "vexo/i18n/region.h"

#include <array>

#include "vexo/i18n/i18n.h"
#include "vexo/i18n/pseudo.h"

namespace vexo::i18n {

std::string Region::FormatLocale(std::string_view language) const {
  auto lang = parse(language);
  if (!lang || IsPseudo(language)) lang = parse("en");
  langtag::Tag tag = *lang;
  if (auto loc = parse(Locale); loc && !loc->region.empty()) {
    std::string base = lang->Base().first;
    auto [script, sconf] = lang->Script();
    std::string keep;
    if (sconf != langtag::Confidence::No) {
      bool differs = true;
      // An inferred script is kept only if the new region suggests another one: "zh" implies Hans
      // but zh-TW implies Hant, giving zh-Hans-TW, while "en" with TW stays en-TW.
      if (auto likely = parse(base + "-" + loc->region)) differs = likely->Script().first != script;
      if (sconf == langtag::Confidence::Exact || differs) keep = script;
    }
    if (auto composed = langtag::Compose(base, keep, loc->region)) tag = *composed;
  }
  std::string out = stripExtensions(tag.String());
  // With any other hour cycle the weekday is left out as well.
  if (HourCycle == 12 || HourCycle == 24) {
    static constexpr std::array<std::string_view, 7> kDays = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    // Negative days are outside the contract; they count from Sunday like the rest.
    int day = ((FirstWeekday % 7) + 7) % 7;
    out += "-u-fw-";
    out += kDays[static_cast<size_t>(day)];
    out += HourCycle == 12 ? "-hc-h12" : "-hc-h23";
  }
  return out;
}

}  // namespace vexo::i18n
