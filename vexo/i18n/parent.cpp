/*
 * Finds a locale's parent, from the table of explicit parents if listed there and otherwise by
 * dropping the last subtag; chain repeats this up to the root.
 */
#include "vexo/i18n/parent.h"

#include <algorithm>

#include "vexo/base/strings.h"
#include "vexo/i18n/i18n.h"

namespace vexo::i18n {
namespace {

constexpr size_t kMaxChain = 8;

}  // namespace

std::string Parent(std::string_view text) {
  std::string tag = stripExtensions(Normalize(text));
  if (tag.empty()) return "";
  // The binary search relies on the table being sorted by child. A listed empty parent ends the
  // fallback at the root.
  auto it = std::lower_bound(std::begin(kParentLocales), std::end(kParentLocales), tag,
                             [](const ParentEntry& e, const std::string& t) { return e.child < t; });
  if (it != std::end(kParentLocales) && it->child == tag) return std::string(it->parent);
  size_t dash = tag.find('-');
  if (dash == std::string::npos) return "";
  std::string_view rest = std::string_view(tag).substr(dash + 1);
  // Holds only for a bare language and script; "sr-Latn-RS" just loses its region first.
  if (rest.size() == 4 && std::all_of(rest.begin(), rest.end(), base::IsASCIILetter)) {
    // A script other than the language's usual one does not fall back to the language.
    if (auto lang = langtag::Parse(tag.substr(0, dash))) {
      auto [script, conf] = lang->Script();
      if (conf != langtag::Confidence::No && script != rest) return "";
    }
  }
  return tag.substr(0, tag.rfind('-'));
}

std::vector<std::string> chain(std::string_view text) {
  std::vector<std::string> out;
  std::string tag = stripExtensions(Normalize(text));
  // The size limit also ends the walk should the table ever contain a loop.
  while (!tag.empty() && out.size() < kMaxChain) {
    out.push_back(tag);
    tag = Parent(tag);
  }
  return out;
}

}  // namespace vexo::i18n
