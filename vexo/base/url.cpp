/*
 * Splits URLs into scheme, host and path, converts between file URLs and Windows paths, and
 * decides which addresses the system may open. ParseURL cuts the text into parts and unescapes
 * each one only after the cut; FileURLPath builds on it and lets IsAbsWindows judge the result.
 * FileURL goes the other way, escaping bytes that would read as delimiters. CheckExternalURL does
 * not parse: it tests the raw text and its scheme.
 */
#include "vexo/base/url.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "vexo/base/format.h"
#include "vexo/base/strings.h"
#include "vexo/base/utf8.h"

namespace vexo::base {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The output is not scanned again, so %2541 gives %41. Unlike unescape, this cannot fail: %zz or a
// trailing %4 is copied through.
std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

namespace {

// Strict counterpart of PercentDecode: one malformed escape, such as %zz or a lone % at the end,
// voids the whole text.
std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Path bytes written as they are; everything else is percent-escaped.
bool keepInPath(unsigned char c) {
  if (isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c))) return true;
  switch (c) {
    case '-': case '_': case '.': case '~':
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '@':
      return true;
    default:
      return false;
  }
}

// Bytes a host may hold (reg-name, IPv4, or a bracketed IPv6 literal, with an optional port).
bool hostByte(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' ||
         c == '[' || c == ']' || c == ':' || c == '!' || c == '$' || c == '&' || c == '\'' ||
         c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=';
}

}  // namespace

std::optional<ParsedURL> ParseURL(std::string_view text) {
  // Only raw bytes are tested: %00 gets through and becomes a NUL in the path, so FileURLPath
  // looks for one itself.
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return std::nullopt;
  }
  auto scheme = URLScheme(text);
  if (!scheme) return std::nullopt;
  ParsedURL url;
  for (char c : *scheme) {
    url.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  std::string_view rest = text.substr(scheme->size() + 1);
  // The fragment and the query are not part of the path.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    // The fragment is dropped, but its escapes must be valid. Cutting the query first would take a
    // fragment after it away unchecked.
    if (!unescape(rest.substr(hash + 1))) return std::nullopt;
    rest = rest.substr(0, hash);
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) rest = rest.substr(0, q);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      if (!unescape(authority.substr(0, at))) return std::nullopt;
      authority = authority.substr(at + 1);
    }
    for (char c : authority) {
      if (!hostByte(c)) return std::nullopt;
    }
    auto host = unescape(authority);
    if (!host) return std::nullopt;
    url.hasAuthority = true;
    url.host = std::move(*host);
  }
  auto path = unescape(rest);
  if (!path) return std::nullopt;
  url.path = std::move(*path);
  return url;
}

std::string FileURL(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    if (keepInPath(u)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 15]);
    }
  }
  return out;
}

std::optional<std::string> FileURLPath(std::string_view text) {
  auto url = ParseURL(text);
  if (!url || url->scheme != "file") return std::nullopt;
  if (!url->host.empty() && url->host != "localhost") return std::nullopt;
  std::string path = std::move(url->path);
  if (path.find('\0') != std::string::npos || !ValidUTF8(path)) return std::nullopt;
  // Only a drive letter loses its slash: //:x/y is a UNC path, as FileURL writes it.
  if (path.size() > 3 && path[0] == '/' && isAlpha(path[1]) && path[2] == ':') path.erase(0, 1);
  // The drive test above looks for a forward slash, so it must run before this. /C:/ ends up
  // absolute, while /C: is too short to lose its slash and fails the next check.
  std::replace(path.begin(), path.end(), '/', '\\');
  if (!IsAbsWindows(path)) return std::nullopt;
  return path;
}

bool IsAbsWindows(std::string_view p) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (p.size() >= 3 && isAlpha(p[0]) && p[1] == ':' && sep(p[2])) return true;
  // \\server\share: both names non-empty.
  if (p.size() < 5 || !sep(p[0]) || !sep(p[1]) || sep(p[2])) return false;
  size_t i = 2;
  while (i < p.size() && !sep(p[i])) ++i;
  if (i >= p.size()) return false;
  ++i;
  return i < p.size() && !sep(p[i]);
}

Result<> CheckExternalURL(std::string_view url) {
  auto refuse = [&](std::string_view why) {
    return Fail(WrapWhole(
        ErrRefusedURL, fmt::format("vexo: cannot open {}: {}", Quote(url), why)));
  };
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return refuse("the URL holds spaces or control characters");
  }
  // This may be npos, but it is used only once the scheme is http or https, which means a colon
  // was found.
  size_t colon = url.find(':');
  auto written = URLScheme(url);
  std::string scheme = written ? ASCIILower(*written) : "";
  if (scheme == "http" || scheme == "https") {
    // An address on the web needs a host.
    std::string_view rest = url.substr(colon + 1);
    if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/') {
      return refuse("the URL has no host");
    }
    return {};
  }
  if (scheme == "mailto") return {};
  return refuse("only http, https and mailto URLs are opened");
}

}  // namespace vexo::base
