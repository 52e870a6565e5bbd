// URLs read one way for every package: the scheme of any URL, and the file URLs of file and URI
// lists with the paths they name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vexo/base/error.h"

namespace vexo::base {

// An address refused for the system to open, because of its scheme or its characters.
inline const Error& ErrRefusedURL =
    NewSentinel("vexo: only http, https and mailto URLs are opened");

// Whether url may be handed to the system to open: an http or https address with a host, or a
// mailto address, without control characters or spaces. Any other scheme could start a program.
// Errors wrap ErrRefusedURL.
Result<> CheckExternalURL(std::string_view url);

// Whether the text is a URL scheme: a letter, then letters, digits, "+", "-" or ".".
inline bool IsScheme(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && (i == 0 || !other)) return false;
  }
  return true;
}

// The scheme before the first ":" as written, when it is one; none otherwise.
inline std::optional<std::string_view> URLScheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || !IsScheme(url.substr(0, colon))) return std::nullopt;
  return url.substr(0, colon);
}

struct ParsedURL {
  std::string scheme;  // lower case
  bool hasAuthority = false;
  std::string host;
  std::string path;  // unescaped
};

// The value of a hexadecimal digit, or -1.
int HexDigit(char c);

// s with every percent escape replaced by its byte; a "%" without two hexadecimal digits after it
// stays as it is.
std::string PercentDecode(std::string_view s);

// Parses an absolute URL; nothing for text that is not one (no scheme, a bad percent escape, a
// control byte, a host with bytes no host has).
std::optional<ParsedURL> ParseURL(std::string_view text);

// "file://" followed by the percent-escaped path (which must begin with "/").
std::string FileURL(std::string_view path);

// The absolute Windows path that a file URL names on this machine (an empty or "localhost" host):
// /C:/a/b gives C:\a\b and //server/share/x gives \\server\share\x. None for any other URL, a
// path that is not absolute, or one with a NUL or bytes that are not UTF-8, which no Windows file
// is named by.
std::optional<std::string> FileURLPath(std::string_view url);

// Whether a path is absolute by the Windows rules: a drive letter with a separator, or a UNC
// path \\server\share.
bool IsAbsWindows(std::string_view path);

}  // namespace vexo::base
