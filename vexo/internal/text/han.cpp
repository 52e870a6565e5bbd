/*
 * Splits out the runes whose language for font choice differs from the paragraph's. langRuns walks
 * runes and spans together, using isCJK and writesHan to decide where the language is cleared;
 * runes that keep the paragraph's language appear in no run.
 */
#include "vexo/internal/text/han.h"

#include "vexo/base/unicode.h"

namespace vexo::text {

bool writesHan(std::string_view tag) {
  // Only the part before the first hyphen or underscore counts, so "zh-Hant" and "JA_jp" match
  // while an empty tag does not.
  std::string t = base::ToLower(tag);
  t = t.substr(0, t.find('-'));
  t = t.substr(0, t.find('_'));
  static const char* const codes[] = {"ja",  "ko",  "zh",  "cdo", "cjy", "cmn", "cpx", "czh", "czo",
                                      "gan", "hak", "hsn", "lzh", "mnp", "nan", "wuu", "yue"};
  for (const char* c : codes)
    if (t == c) return true;
  return false;
}

bool isCJK(char32_t r) {
  if (r < 0x2E80) return false;
  if ((r >= 0x3000 && r <= 0x303F) || (r >= 0xFF00 && r <= 0xFFEF)) return true;
  // Kana outside the ranges above is not Han, so U+3042 gives false.
  return base::ScriptOf(r) == base::Script::Han;
}

std::vector<langRun> langRuns(std::span<const char32_t> runes, const std::string& lang,
                              std::span<const Span> spans) {
  std::vector<langRun> out;
  bool spanLang = false;
  for (const Span& s : spans)
    if (!s.Lang.empty()) spanLang = true;
  // Without a span language, an empty or Han-writing paragraph language could never change below.
  if ((lang.empty() || writesHan(lang)) && !spanLang) return out;
  size_t si = 0;
  int64_t prevEnd = 0;  // end of the span before si
  for (size_t i = 0; i < runes.size(); i++) {
    const auto ii = static_cast<int64_t>(i);
    const Span* sp = nullptr;
    while (si < spans.size()) {
      // An end lower than the previous one is raised to it, which makes that span empty.
      const int64_t e = std::max(spans[si].End, prevEnd);
      if (e > ii) {
        sp = &spans[si];
        break;
      }
      prevEnd = e;
      si++;
    }
    std::string l = sp && !sp->Lang.empty() ? sp->Lang : lang;
    // In "en" text, a Han rune at index 1 between Latin letters gives the single run 1 to 2 with
    // an empty language.
    if (!l.empty() && isCJK(runes[i]) && !writesHan(l)) l.clear();
    if (l == lang) continue;
    // Runs join only when they touch, so a skipped rune between them keeps them apart.
    if (!out.empty() && out.back().end == ii && out.back().lang == l) {
      out.back().end = ii + 1;
    } else {
      out.push_back({ii, ii + 1, std::move(l)});
    }
  }
  return out;
}

}  // namespace vexo::text
