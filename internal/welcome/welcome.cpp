// The welcome canvas and its translations.
#include "internal/welcome/welcome.h"

#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "internal/doc/file.h"
#include "vexo/base/json.h"
#include "vexo/i18n/i18n.h"

namespace plenith::welcome {

namespace detail {
// Pairs of a file name and its contents. The arrays are declared without a size, so a loop over
// them needs the count beside them.
extern const std::pair<std::string_view, std::string_view> kCanvasFiles[];
extern const size_t kCanvasFilesCount;
extern const std::pair<std::string_view, std::string_view> kTranslationFiles[];
extern const size_t kTranslationFilesCount;
}  // namespace detail

using vexo::base::Fail;
using vexo::base::Result;

// The canvas is the first entry, so the table must not be empty.
std::string_view Canvas() { return detail::kCanvasFiles[0].second; }

std::string_view translationFile(std::string_view language) {
  std::string name = fmt::format("{}.json", language);
  for (size_t i = 0; i < detail::kTranslationFilesCount; ++i) {
    // The whole name has to match, such as "de.json" for "de"; a tag like "de-DE" must go through
    // Language first.
    if (detail::kTranslationFiles[i].first == name) return detail::kTranslationFiles[i].second;
  }
  return {};
}

std::string Language(std::string_view tag) {
  std::vector<std::string> offered(kLanguages.begin(), kLanguages.end());
  std::string m = vexo::i18n::Match({std::string(tag)}, offered);
  return m.empty() ? "en" : m;
}

Result<std::string> Localize(std::string_view canvas, std::string_view tag) {
  std::string lang = Language(tag);
  // The source language returns the bytes as given, without decoding them, so even a malformed
  // canvas passes here.
  if (lang == kSourceLanguage) return std::string(canvas);
  std::string_view file = translationFile(lang);
  if (file.empty()) {
    return Fail(vexo::base::Errorf("translations/{}.json: file does not exist", lang));
  }
  auto parsed = TRY(vexo::base::json::Parse(file));
  if (!parsed.IsObject()) return Fail(vexo::base::Errorf("translations/{}.json: not an object", lang));
  std::unordered_map<std::string, std::string> texts;
  for (const auto& m : parsed.Members()) {
    // A value that is not a string fails the whole call; of a repeated key the last value stays.
    texts[m.key] = std::string(TRY(m.value.String()));
  }
  doc::Canvas c = TRY(doc::Read(canvas));
  auto textOf = [&](std::string_view id) -> Result<std::string> {
    // The callers check the prefix first. "n:welcome-nothing" gives the key "nothing".
    std::string key(id.substr(kItemPrefix.size()));
    auto it = texts.find(key);
    // An empty text counts as missing, so no translated card ends up blank.
    if (it == texts.end() || it->second.empty()) {
      return Fail(vexo::base::Errorf("welcome guide {} has no text for {}", lang, key));
    }
    return it->second;
  };
  for (auto& n : c.Nodes) {
    // Items without the prefix keep their text, and keys in the file that match no item are
    // ignored.
    if (n->ID.str().starts_with(kItemPrefix)) n->Text = TRY(textOf(n->ID.str()));
  }
  for (auto& e : c.Connections) {
    if (e->ID.str().starts_with(kItemPrefix)) e->Label = TRY(textOf(e->ID.str()));
  }
  return doc::Write(c);
}

}  // namespace plenith::welcome
