// The proxy of the updater's requests: the proxy environment variables when any is set,
// otherwise the current user's Windows Internet settings through WinHTTP (automatic detection,
// a configuration script, or a static list with bypass rules), remembered per destination for
// 5 seconds. The local machine is always reached directly. Discovery never fails a request:
// what goes wrong on the Windows side means a direct connection.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/internal/http/url.h"

namespace vexo::netproxy {

inline constexpr std::chrono::seconds kCacheFor{5};
inline constexpr size_t kCacheEntries = 256;

// The proxy variables, upper and lower case; any of them set means the environment decides.
inline constexpr std::string_view kVariables[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                                  "ALL_PROXY",  "all_proxy",  "NO_PROXY",    "no_proxy"};

using Getenv = std::function<std::optional<std::string>(std::string_view name)>;
// The system's answer for an address {scheme, host, path "/"}; none for a direct connection.
using SystemLookup = std::function<std::optional<std::string>(const http::URL& address)>;

class Resolver {
 public:
  // The process's environment, the system clock and the platform's lookup when left empty.
  Resolver(base::Clock* clock = nullptr, Getenv env = {}, SystemLookup system = {});

  // The proxy for a request to url ("http://p:8080"), or none for a direct connection.
  base::Result<std::optional<std::string>> Proxy(std::string_view url);

 private:
  std::optional<std::string> cached(const http::URL& u);

  struct cacheEntry {
    std::optional<std::string> proxy;
    base::Clock::Time expires;
  };
  base::Clock* clock_;
  Getenv env_;
  SystemLookup system_;
  std::mutex mu_;
  std::map<std::string, cacheEntry> cache_;
};

// The process's resolver: the transport's proxy function.
base::Result<std::optional<std::string>> Proxy(std::string_view url);

// "localhost", any name ending in ".localhost" (either case), or a loopback IP literal.
bool IsLoopback(std::string_view host);

// The environment's choice: HTTP_PROXY for http, HTTPS_PROXY for https (upper case first),
// NO_PROXY's exclusions (names and their sub-domains, ".name" for sub-domains only, "*"
// globs, host:port, IP addresses and CIDR prefixes; "*" alone for everything).
base::Result<std::optional<std::string>> FromEnvironment(const http::URL& u, const Getenv& env);

// The pieces of the Windows settings, portable so that every platform tests them.
// A static proxy list for a scheme ("http=p1:8080;https=p2:8443", "p3:3128", "socks=s:1080").
std::optional<std::string> WinProxy(std::string_view list, std::string_view scheme);
// Whether a bypass list ("<local>;*.corp.example;10.0.0.0/8") covers host.
bool WinBypassed(std::string_view list, std::string_view host);
// The static settings: none when the list is empty or the host is bypassed.
std::optional<std::string> WinStatic(std::string_view proxyList, std::string_view bypassList, const http::URL& u);
// "*" matches any run, including none; the whole text must match.
bool MatchGlob(std::string_view pattern, std::string_view text);
// An entry as a proxy address keeping scheme, user information and host; "direct://" and
// unusable entries give none.
std::optional<std::string> ProxyURL(std::string_view text);

namespace detail {
// The platform's system lookup (WinHTTP on Windows, nothing elsewhere).
std::optional<std::string> platformSystem(const http::URL& address);
}  // namespace detail

}  // namespace vexo::netproxy
