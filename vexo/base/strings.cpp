/*
 * Trims, lower-cases and normalizes text byte by byte, so UTF-8 sequences pass through unchanged;
 * TrimSpace returns a view into its argument, the others a new string.
 */
#include "vexo/base/strings.h"

namespace vexo::base {

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && IsASCIISpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsASCIISpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string ASCIILower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string UnixLineEnds(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t at; (at = s.find('\r')) != std::string_view::npos;) {
    out.append(s.substr(0, at)).push_back('\n');
    // Skips two bytes for CR LF, one for a lone CR, also at the end of the text.
    s.remove_prefix(at + (at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1));
  }
  out.append(s);
  return out;
}

}  // namespace vexo::base
