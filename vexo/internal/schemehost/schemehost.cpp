#include "vexo/internal/schemehost/schemehost.h"

#include <optional>

#include "vexo/base/strings.h"
#include "vexo/base/url.h"

namespace vexo::schemehost {

namespace {

constexpr std::string_view kSuffix = ".localhost";

// An absolute hierarchical URL cut into its scheme (lower case), authority and the rest (path,
// query, fragment as written). None for text with spaces or control bytes, for opaque URLs and
// for URLs without an authority.
struct parts {
  std::string scheme;
  std::string_view authority;
  std::string_view rest;
};

std::optional<parts> split(std::string_view url) {
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7f) return std::nullopt;
  }
  auto scheme = base::URLScheme(url);
  if (!scheme) return std::nullopt;
  std::string_view after = url.substr(scheme->size() + 1);
  if (!after.starts_with("//")) return std::nullopt;
  after.remove_prefix(2);
  size_t end = after.find_first_of("/?#");
  if (end == std::string_view::npos) end = after.size();
  return parts{base::ASCIILower(*scheme), after.substr(0, end), after.substr(end)};
}

}  // namespace

namespace detail {

bool validHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  size_t start = 0;
  while (true) {
    size_t dot = host.find('.', start);
    std::string_view label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace detail

Host AppHost(std::string_view hostName, const IsAppScheme& isApp) {
  std::string host = base::ASCIILower(hostName);
  if (host.size() <= kSuffix.size() || !host.ends_with(kSuffix)) return {};
  std::string_view p = std::string_view(host).substr(0, host.size() - kSuffix.size());
  for (size_t start = 0;;) {
    std::string_view suffix = p.substr(start);
    if (!suffix.empty() && isApp && isApp(suffix)) {
      if (start == 0) return {std::string(suffix), "localhost", true};
      std::string name(p.substr(0, start - 1));
      // The scheme's own host has one web form (vexo.localhost), not a second one
      // (localhost.vexo.localhost) that the engine would count as another origin.
      bool ok = name != "localhost" && detail::validHost(name);
      return {std::string(suffix), ok ? name : "", ok};
    }
    size_t dot = p.find('.', start);
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

std::string WebURL(std::string_view url, const IsAppScheme& isApp) {
  auto u = split(url);
  if (!u || u->authority.find('@') != std::string_view::npos) return std::string(url);
  if (!isApp || !isApp(u->scheme)) return std::string(url);
  std::string host = base::ASCIILower(u->authority);
  if (host != "localhost" && !detail::validHost(host)) return std::string(url);
  std::string candidate =
      host == "localhost" ? u->scheme + std::string(kSuffix) : host + "." + u->scheme + std::string(kSuffix);
  // A longer scheme name could claim the candidate first; then there is no web form.
  Host back = AppHost(candidate, isApp);
  if (!back.OK || back.Scheme != u->scheme || back.Name != host) return std::string(url);
  return "http://" + candidate + std::string(u->rest);
}

namespace {

std::optional<std::pair<Host, std::string_view>> webParts(std::string_view url,
                                                          const IsAppScheme& isApp) {
  auto u = split(url);
  if (!u || u->scheme != "http") return std::nullopt;
  // User information, a port or an IPv6 literal: never a web form.
  if (u->authority.find_first_of("@:[") != std::string_view::npos) return std::nullopt;
  Host h = AppHost(u->authority, isApp);
  if (!h.OK) return std::nullopt;
  return std::pair{std::move(h), u->rest};
}

}  // namespace

std::string AppURL(std::string_view url, const IsAppScheme& isApp) {
  auto w = webParts(url, isApp);
  if (!w) return std::string(url);
  return w->first.Scheme + "://" + w->first.Name + std::string(w->second);
}

std::string AppOrigin(std::string_view origin, const IsAppScheme& isApp) {
  auto w = webParts(origin, isApp);
  if (!w || (!w->second.empty() && w->second != "/")) return std::string(origin);
  return w->first.Scheme + "://" + w->first.Name;
}

}  // namespace vexo::schemehost
