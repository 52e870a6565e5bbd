// Real text in many languages for the text benchmarks: the messages of Debian's translated
// catalogs (/usr/share/locale/<language>/LC_MESSAGES/*.mo), English from their originals.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/utf8.h"

namespace catalogtext {

// The messages of a compiled catalog: translations, or the originals when asked.
inline void catalogMessages(const std::string& bytes, bool originals, std::vector<std::string>& out) {
  auto word = [&](size_t at) {
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  if (word(0) != 0x950412de) return;
  const uint32_t n = word(8), table = word(originals ? 12 : 16), source = word(12);
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t len = word(table + 8 * i), at = word(table + 8 * i + 4);
    // The catalog's header has an empty original.
    if (len == 0 || word(source + 8 * i) == 0 || size_t(at) + len > bytes.size()) continue;
    std::string m = bytes.substr(at, len);
    std::replace(m.begin(), m.end(), '\0', '\n');  // plural forms
    if (vexo::base::ValidUTF8(m)) out.push_back(std::move(m));
  }
}

// A language's messages from its catalogs in name order ("en": the originals of German's).
inline std::vector<std::string> languageMessages(std::string_view language) {
  namespace fs = std::filesystem;
  const bool english = language == "en";
  const fs::path dir = fs::path("/usr/share/locale") / (english ? "de" : std::string(language)) / "LC_MESSAGES";
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".mo") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    catalogMessages(ss.str(), english, out);
  }
  return out;
}

}  // namespace catalogtext
