// File URLs for the file and URI lists: a small parser and writer private to this package.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexo::transfer::detail {

struct ParsedURL {
  std::string scheme;  // lower case
  bool hasAuthority = false;
  std::string host;
  std::string path;  // unescaped
};

// Parses an absolute URL; nothing for text that is not one (no scheme, a bad percent escape, a
// control byte, a host with bytes no host has).
std::optional<ParsedURL> ParseURL(std::string_view text);

// "file://" followed by the percent-escaped path (which must begin with "/").
std::string FileURL(std::string_view path);

// Whether a path is absolute by the Windows rules: a drive letter with a separator, or a UNC
// path \\server\share.
bool IsAbsWindows(std::string_view path);

}  // namespace vexo::transfer::detail
