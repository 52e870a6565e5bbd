// BCP 47 language tags: parsing with canonicalisation, likely subtags and CLDR language
// matching, over the subtag registry and CLDR data generated into data.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::langtag {

// How sure an inferred subtag or a match is.
enum class Confidence : uint8_t { No, Low, High, Exact };

struct Tag {
  std::string language;  // lower case; "und" when the tag names none
  std::string script;    // title case, or empty
  std::string region;    // upper case, or empty
  std::vector<std::string> variants;
  // Extensions and private use in canonical form ("u-hc-h23-x-test"), or empty.
  std::string extensions;

  std::string String() const;
  // The base language, inferred through likely subtags when the tag names none.
  std::pair<std::string, Confidence> Base() const;
  // The script, written or likely; "Zzzz" with no confidence when nothing can be inferred.
  std::pair<std::string, Confidence> Script() const;
  // The region, written or likely; "ZZ" with no confidence when nothing can be inferred.
  std::pair<std::string, Confidence> Region() const;

  bool operator==(const Tag&) const = default;
};

// Parses a well-formed tag of known subtags, replacing deprecated and legacy forms by their
// preferred values and normalising case. Macro-languages are kept and written scripts stay.
base::Result<Tag> Parse(std::string_view text);

// A tag from a base language, a script and a region (each may be empty but the language).
base::Result<Tag> Compose(std::string_view language, std::string_view script,
                          std::string_view region);

// A script subtag in title case, when it is a known script.
base::Result<std::string> ParseScript(std::string_view text);

// The tag with language, script and region filled in from CLDR likely subtags; variants and
// extensions stay. Fails when the data knows nothing for the tag.
base::Result<Tag> Maximize(const Tag& tag);

// Chooses among offered tags by CLDR language matching.
class Matcher {
 public:
  explicit Matcher(std::vector<Tag> offered);

  struct Match {
    int index = -1;  // into the offered tags; -1 when nothing was offered
    Confidence confidence = Confidence::No;
  };
  // The offered tag that best serves the preferred tags, earlier preferences weighing more.
  Match Best(const std::vector<Tag>& preferred) const;

  // CLDR's distance between two tags (0 the same, 80 and more unrelated languages).
  static int Distance(const Tag& desired, const Tag& supported);

 private:
  struct Offer {
    Tag tag;
    Tag max;
    bool usualForm;  // the language's likely script and region
  };
  std::vector<Offer> offered_;
};

}  // namespace vexo::langtag
