// Small string helpers over ASCII that many parsers of keywords and headers share.
#pragma once

#include <string>
#include <string_view>

namespace vexo::base {

// Space, tab, line feed, carriage return, vertical tab and form feed.
constexpr bool IsASCIISpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A to Z and a to z.
constexpr bool IsASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// s without leading and trailing ASCII white space.
std::string_view TrimSpace(std::string_view s);

// s with the ASCII letters A–Z lower-cased; every other byte as it is.
std::string ASCIILower(std::string_view s);

// s with every CR LF pair and every lone CR made one LF: text that other programs hand over
// (the Windows clipboard, old Mac files) ends its lines so.
std::string UnixLineEnds(std::string_view s);

}  // namespace vexo::base
