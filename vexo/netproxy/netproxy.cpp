/*
 * Picks the proxy for a URL, or none for a direct connection. Resolver::Proxy tries three stages
 * in order: loopback hosts go direct, a non-empty proxy variable hands the decision to
 * FromEnvironment, and otherwise the system lookup answers through a short-lived cache guarded by
 * a mutex. The Win functions are plain string parsers for a proxy list and a bypass list, and keep
 * no state. Both kinds of exclusion list share splitAny, inPrefix and MatchGlob but follow
 * different matching rules.
 */
#include "vexo/netproxy/netproxy.h"

#include <vector>

#include "vexo/base/env.h"
#include "vexo/base/format.h"
#include "vexo/base/strings.h"

namespace vexo::netproxy {

using base::Fail;
using base::Result;

namespace {

std::string lower(std::string_view s) { return base::ASCIILower(s); }

// Empty fields are dropped, so "a,,b" gives "a" and "b". The views point into s, whose storage
// must outlive the result.
std::vector<std::string_view> splitAny(std::string_view s, std::string_view seps) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find_first_of(seps, i);
    if (j == std::string_view::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// An empty variable counts as unset, so an empty HTTPS_PROXY still lets https_proxy answer.
std::optional<std::string> firstSet(const Getenv& env, std::string_view upper, std::string_view lowerName) {
  for (auto name : {upper, lowerName}) {
    if (auto v = env(name); v && !v->empty()) return v;
  }
  return std::nullopt;
}

// An IP inside a CIDR prefix ("10.0.0.0/8", "fd00::/8"); IPv4-mapped addresses count as IPv4.
bool inPrefix(const http::IP& ip, std::string_view cidr) {
  size_t slash = cidr.find('/');
  if (slash == std::string_view::npos) return false;
  auto net = http::ParseIP(cidr.substr(0, slash));
  std::string_view bitsText = cidr.substr(slash + 1);
  // At most three digits are accepted, so bits stays below 1000 and cannot overflow before the
  // range checks.
  if (!net || bitsText.empty() || bitsText.size() > 3) return false;
  int bits = 0;
  for (char c : bitsText) {
    if (c < '0' || c > '9') return false;
    bits = bits * 10 + (c - '0');
  }
  if (net->IsV4() != ip.IsV4()) return false;
  if (net->IsV4()) {
    if (bits > 32) return false;
    bits += 96;
  } else if (bits > 128) {
    return false;
  }
  for (int i = 0; i < bits; ++i) {
    int byte = i / 8, bit = 7 - i % 8;
    if (((net->bytes[byte] >> bit) & 1) != ((ip.bytes[byte] >> bit) & 1)) return false;
  }
  return true;
}

std::string defaultPort(std::string_view scheme) { return scheme == "https" ? "443" : "80"; }

bool noProxyCovers(std::string_view list, const http::URL& u) {
  std::string host = lower(u.host);
  while (host.ends_with(".")) host.pop_back();
  std::string port = u.port.empty() ? defaultPort(u.scheme) : u.port;
  auto ip = http::ParseIP(host);
  for (std::string_view raw : splitAny(list, ", ")) {
    std::string entry = lower(base::TrimSpace(raw));
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.find('/') != std::string::npos) {
      if (ip && inPrefix(*ip, entry)) return true;
      continue;
    }
    std::string entryPort;
    // Brackets separate an IPv6 address from its port: "[::1]:8080" becomes "::1" and "8080".
    // Without brackets, a single colon marks a port, while several mean a bare IPv6 address.
    if (entry.starts_with("[")) {
      size_t close = entry.find(']');
      if (close == std::string::npos) continue;
      if (close + 1 < entry.size() && entry[close + 1] == ':') entryPort = entry.substr(close + 2);
      entry = entry.substr(1, close - 1);
    } else if (size_t colon = entry.rfind(':'); colon != std::string::npos && entry.find(':') == colon) {
      entryPort = entry.substr(colon + 1);
      entry = entry.substr(0, colon);
    }
    if (!entryPort.empty() && entryPort != port) continue;
    // Address entries compare by value and stop here, so they are not also tried as domain
    // suffixes.
    if (auto eip = http::ParseIP(entry)) {
      if (ip && *ip == *eip) return true;
      continue;
    }
    if (entry.starts_with("*.")) entry = entry.substr(1);
    if (entry.find('*') != std::string::npos) {
      if (MatchGlob(entry, host)) return true;
    } else if (entry.starts_with(".")) {
      if (host.ends_with(entry)) return true;
    } else if (host == entry || host.ends_with("." + entry)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsLoopback(std::string_view host) {
  std::string h = lower(host);
  if (h == "localhost" || h.ends_with(".localhost")) return true;
  auto ip = http::ParseIP(h);
  return ip && http::IsLoopbackIP(*ip);
}

Result<std::optional<std::string>> FromEnvironment(const http::URL& u, const Getenv& env) {
  std::optional<std::string> value;
  if (u.scheme == "https") {
    value = firstSet(env, "HTTPS_PROXY", "https_proxy");
  } else if (u.scheme == "http") {
    value = firstSet(env, "HTTP_PROXY", "http_proxy");
  }
  if (!value) return std::optional<std::string>();
  // Exclusions come before the address is parsed, so a malformed proxy value does not fail a
  // request that would go direct anyway.
  if (auto no = firstSet(env, "NO_PROXY", "no_proxy"); no && noProxyCovers(*no, u)) return std::optional<std::string>();
  std::string text(base::TrimSpace(*value));
  if (text.find("://") == std::string::npos) text = "http://" + text;
  auto p = http::ParseURL(text);
  if (!p || (p->scheme != "http" && p->scheme != "https" && p->scheme != "socks5" && p->scheme != "socks5h")) {
    return Fail(base::Errorf("invalid proxy address {}", base::Quote(*value)));
  }
  // The address is rebuilt from its parts, which drops a path or query.
  std::string out = p->scheme + "://";
  if (!p->userInfo.empty()) out += p->userInfo + "@";
  return std::optional<std::string>(out + p->HostPort());
}

bool MatchGlob(std::string_view pattern, std::string_view text) {
  // Iterative with one backtrack point: linear enough for bypass lists.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  // star is the last "*" seen and mark is where the text after its run begins. On a mismatch the
  // run grows by one character and matching resumes behind the star. For "a*b" on "aXbYb", the b
  // at index 2 matches first, but Y is left over, so mark moves on to 4 and the final b completes
  // the match.
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::string> ProxyURL(std::string_view text) {
  std::string t(base::TrimSpace(text));
  if (lower(t) == "direct://") return std::nullopt;
  auto u = http::ParseURL(t);
  if (!u || u->host.empty()) return std::nullopt;
  std::string scheme = u->scheme;
  if (scheme == "socks") scheme = "socks5";
  if (scheme != "http" && scheme != "https" && scheme != "socks5" && scheme != "socks5h") return std::nullopt;
  std::string out = scheme + "://";
  if (!u->userInfo.empty()) out += u->userInfo + "@";
  return out + u->HostPort();
}

namespace {

std::optional<std::string> winEntry(std::string_view text, std::string_view scheme) {
  std::string t(base::TrimSpace(text));
  if (t.empty()) return std::nullopt;
  if (t.find("://") == std::string::npos) t = std::string(scheme) + "://" + t;
  return ProxyURL(t);
}

}  // namespace

std::optional<std::string> WinProxy(std::string_view list, std::string_view scheme) {
  std::optional<std::string> plain, socks;
  bool plainSeen = false, socksSeen = false;
  for (std::string_view item : splitAny(list, "; \t\r\n")) {
    size_t eq = item.find('=');
    if (eq != std::string_view::npos) {
      std::string key = lower(base::TrimSpace(item.substr(0, eq)));
      std::string_view value = item.substr(eq + 1);
      if (key == scheme) {
        if (auto r = winEntry(value, "http")) return r;
      } else if (key == "socks" && !socksSeen) {
        socksSeen = true;
        socks = winEntry(value, "socks5");
      }
    } else if (!plainSeen) {
      plainSeen = true;
      plain = winEntry(item, "http");
    }
  }
  if (plain) return plain;
  return socks;
}

bool WinBypassed(std::string_view list, std::string_view hostIn) {
  std::string host = lower(hostIn);
  if (host.ends_with(".")) host.pop_back();
  if (host.empty()) return false;
  auto ip = http::ParseIP(host);
  // Kept in a named variable because the views from splitAny point into it throughout the loop.
  std::string items = lower(list);
  for (std::string_view raw : splitAny(items, "; \t\r\n")) {
    std::string item(raw);
    if (size_t s = item.find("://"); s != std::string::npos) item = item.substr(s + 3);
    if (item == "<local>") {
      // The address test matters for IPv6: "fe80::1" has no dot but is not a local name.
      if (!ip && host.find('.') == std::string::npos) return true;
      continue;
    }
    if (item.starts_with("<")) continue;
    if (item.find('/') == std::string::npos) {
      std::string h = item;
      if (h.starts_with("[")) {
        size_t close = h.find(']');
        h = close == std::string::npos ? h : h.substr(0, close + 1);
      } else if (size_t colon = h.rfind(':'); colon != std::string::npos && h.find(':') == colon) {
        // The port is dropped, as no port is passed in to compare: "other.example:8080" covers
        // that host on every port.
        h = h.substr(0, colon);
      }
      while (h.starts_with("[")) h.erase(0, 1);
      while (h.ends_with("]")) h.pop_back();
      if (h.starts_with(".")) h = "*" + h;
      if (MatchGlob(h, host)) return true;
      continue;
    }
    if (ip && inPrefix(*ip, item)) return true;
  }
  return false;
}

std::optional<std::string> WinStatic(std::string_view proxyList, std::string_view bypassList, const http::URL& u) {
  if (base::TrimSpace(proxyList).empty() || WinBypassed(bypassList, u.host)) return std::nullopt;
  return WinProxy(proxyList, u.scheme);
}

// The clock is borrowed, not owned, and must outlive the resolver.
Resolver::Resolver(base::Clock* clock, Getenv env, SystemLookup system)
    : clock_(clock ? clock : &base::SystemClock()), env_(std::move(env)), system_(std::move(system)) {
  if (!env_) env_ = [](std::string_view name) { return base::LookupEnv(std::string(name)); };
  if (!system_) system_ = detail::platformSystem;
}

Result<std::optional<std::string>> Resolver::Proxy(std::string_view url) {
  auto u = http::ParseURL(url);
  if (!u) return Fail(base::Errorf("netproxy: invalid URL {}", base::Quote(url)));
  // Comes before the environment, so even an invalid proxy variable cannot fail a loopback
  // request.
  if (IsLoopback(u->host)) return std::optional<std::string>();
  for (std::string_view name : kVariables) {
    if (auto v = env_(name); v && !v->empty()) return FromEnvironment(*u, env_);
  }
  return cached(*u);
}

std::optional<std::string> Resolver::cached(const http::URL& u) {
  std::string key = u.scheme + "://" + u.HostPort();
  auto now = clock_->Now();
  {
    std::lock_guard lock(mu_);
    if (auto it = cache_.find(key); it != cache_.end() && now < it->second.expires) return it->second.proxy;
  }
  http::URL address = u;
  address.path = "/";
  address.userInfo.clear();
  // Runs without the lock so that a slow lookup does not hold up other destinations. Two threads
  // can therefore ask about the same key at once, and the later one to finish overwrites the
  // entry. The path and user information are already stripped, as the key does not include them.
  auto found = system_(address);
  std::lock_guard lock(mu_);
  // Clearing everything bounds the map without tracking age; the cost is a new lookup per
  // destination.
  if (cache_.size() >= kCacheEntries) cache_.clear();
  // A direct answer is remembered too. The lifetime counts from before the lookup, so a slow one
  // shortens it.
  cache_[key] = {found, now + kCacheFor};
  return found;
}

Result<std::optional<std::string>> Proxy(std::string_view url) {
  static Resolver resolver;
  return resolver.Proxy(url);
}

}  // namespace vexo::netproxy
