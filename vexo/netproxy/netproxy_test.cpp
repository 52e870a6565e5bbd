/*
 * Checks proxy selection with an injected environment, clock and system lookup, so results do not
 * depend on the machine. The Resolver tests count or record lookups, because when the system is
 * asked matters as much as the answer. The Windows list parsers and MatchGlob are called directly
 * with strings, so they run on every platform.
 */
#include "vexo/netproxy/netproxy.h"

#include <gtest/gtest.h>

namespace vexo::netproxy {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

Getenv envOf(Env vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    // The map's std::less<> lets find take the string_view without building a string.
    if (auto it = vars.find(name); it != vars.end()) return it->second;
    return std::nullopt;
  };
}

// Folds the three outcomes into one string: the proxy, "direct" for none, or the error's text.
std::string proxyOf(Resolver& r, std::string_view url) {
  auto p = r.Proxy(url);
  if (!p) return "error: " + p.error().Message();
  return p->value_or("direct");
}

TEST(Environment, VariablesAndExclusions) {
  int lookups = 0;
  SystemLookup system = [&](const http::URL&) -> std::optional<std::string> {
    ++lookups;
    return "http://system:8080";
  };
  Resolver r(nullptr, envOf({{"HTTPS_PROXY", "secure.proxy:3128"}, {"http_proxy", "http://plain.proxy:80"},
                             {"NO_PROXY", "corp.example, .sub.example, *.glob.example, 10.0.0.0/8, exact.example:8443, 192.168.1.7"}}),
             system);
  // Near misses sit beside the matches: ".sub.example" leaves out sub.example itself, and
  // "exact.example:8443" does not cover the same host on the default port 443. The last four rows
  // are direct because they are loopback, without help from NO_PROXY.
  struct Row {
    const char* url;
    const char* want;
  } rows[] = {
      {"https://updates.example.com/m.json", "http://secure.proxy:3128"},
      {"http://updates.example.com/", "http://plain.proxy:80"},
      {"https://corp.example/", "direct"},          {"https://a.corp.example/", "direct"},
      {"https://sub.example/", "http://secure.proxy:3128"}, {"https://x.sub.example/", "direct"},
      {"https://a.glob.example/", "direct"},        {"https://10.1.2.3/", "direct"},
      {"https://11.1.2.3/", "http://secure.proxy:3128"}, {"https://exact.example:8443/", "direct"},
      {"https://exact.example/", "http://secure.proxy:3128"}, {"https://192.168.1.7/", "direct"},
      {"http://localhost:8080/", "direct"},          {"https://app.localhost/", "direct"},
      {"http://127.0.0.9/", "direct"},               {"http://[::1]:80/", "direct"},
  };
  for (const Row& row : rows) EXPECT_EQ(proxyOf(r, row.url), row.want) << row.url;
  EXPECT_EQ(lookups, 0);
}

TEST(Environment, OnlyNoProxyIgnoresTheSystem) {
  int lookups = 0;
  Resolver r(nullptr, envOf({{"no_proxy", "example.org"}}), [&](const http::URL&) -> std::optional<std::string> {
    ++lookups;
    return "http://system:8080";
  });
  EXPECT_EQ(proxyOf(r, "https://updates.example.com/"), "direct");
  EXPECT_EQ(lookups, 0);
  // No lookup is given, so the platform's is installed, but the set variable keeps it from being
  // consulted.
  Resolver bad(nullptr, envOf({{"HTTPS_PROXY", "ftp://p:21"}}));
  EXPECT_EQ(proxyOf(bad, "https://updates.example.com/"), "error: invalid proxy address \"ftp://p:21\"");
}

TEST(System, CachedPerDestinationForFiveSeconds) {
  base::FakeClock clock;
  std::vector<std::string> asked;
  Resolver r(&clock, envOf({}), [&](const http::URL& u) -> std::optional<std::string> {
    asked.push_back(u.String());
    return "http://system:8080";
  });
  EXPECT_EQ(proxyOf(r, "https://u.example/a"), "http://system:8080");
  EXPECT_EQ(proxyOf(r, "https://u.example/b"), "http://system:8080");
  EXPECT_EQ(proxyOf(r, "https://u.example:444/"), "http://system:8080");
  EXPECT_EQ(proxyOf(r, "http://u.example/"), "http://system:8080");
  // Five addresses would be too many: the calls for /a and /b share one entry, since the path is
  // not part of the key, while another port or scheme needs its own.
  EXPECT_EQ(asked, (std::vector<std::string>{"https://u.example/", "https://u.example:444/", "http://u.example/"}));
  clock.Advance(std::chrono::milliseconds(4999));
  proxyOf(r, "https://u.example/c");
  EXPECT_EQ(asked.size(), 3u);
  // Exactly 5000 ms after the first lookup the entry has expired, as its end time is exclusive.
  clock.Advance(std::chrono::milliseconds(1));
  proxyOf(r, "https://u.example/c");
  EXPECT_EQ(asked.size(), 4u);
  // Past 256 entries the cache starts again.
  for (int i = 0; i < 300; ++i) proxyOf(r, "https://h" + std::to_string(i) + ".example/");
  // Three entries were present, so h0 to h252 fill the cache to 256 and h253 clears it. The clock
  // has not moved, so the one new lookup below comes from the clearing, not from expiry.
  asked.clear();
  proxyOf(r, "https://u.example/");
  EXPECT_EQ(asked.size(), 1u);
}

TEST(Windows, StaticLists) {
  // Covers the order of preference, unusable entries that end up direct, and a key in upper case
  // after a tab whose proxy keeps its user information.
  struct Row {
    const char* list;
    const char* scheme;
    const char* want;
  } rows[] = {
      {"http=p1:8080;https=p2:8443", "https", "http://p2:8443"},
      {"http=p1:8080;https=p2:8443", "http", "http://p1:8080"},
      {"p3:3128;socks=s:1080", "https", "http://p3:3128"},
      {"socks=s:1080", "https", "socks5://s:1080"},
      {"https=direct://", "https", "direct"},
      {"ftp://f:21", "https", "direct"},
      {"\tHTTPS=https://u:pw@p4:443 ", "https", "https://u:pw@p4:443"},
      {"", "https", "direct"},
  };
  for (const Row& r : rows) EXPECT_EQ(WinProxy(r.list, r.scheme).value_or("direct"), r.want) << r.list;
}

TEST(Windows, BypassLists) {
  std::string list = "<local>;*.corp.example;10.0.0.0/8;[fe80::1];other.example:8080;http://site.example";
  struct Row {
    const char* host;
    bool bypassed;
  } rows[] = {
      {"intranet", true},   {"a.corp.example", true}, {"corp.example", false}, {"10.1.2.3", true},
      {"::ffff:10.9.9.9", true}, {"11.0.0.1", false}, {"fe80::1", true},      {"other.example", true},
      {"site.example", true}, {"INTRANET.", true},    {"1.2.3.4", false},      {"", false},
  };
  for (const Row& r : rows) EXPECT_EQ(WinBypassed(list, r.host), r.bypassed) << r.host;
  EXPECT_TRUE(WinBypassed(".corp.example", "a.corp.example"));
  EXPECT_FALSE(WinBypassed(".corp.example", "corp.example"));
  auto u = http::ParseURL("https://a.corp.example/").value();
  EXPECT_FALSE(WinStatic("p:1", "*.corp.example", u));
  EXPECT_EQ(WinStatic("p:1", "other", u).value(), "http://p:1");
}

TEST(MatchGlob, Patterns) {
  EXPECT_TRUE(MatchGlob("*", ""));
  EXPECT_TRUE(MatchGlob("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(MatchGlob("a*b", "aXXbY"));
  EXPECT_TRUE(MatchGlob("*.x", "a.b.x"));
  EXPECT_FALSE(MatchGlob("x", "xx"));
  // The 50 stars are consumed at the first character, then each "a" costs one retry from the last
  // star. A matcher that retried every star could take exponentially long here.
  EXPECT_TRUE(MatchGlob(std::string(50, '*') + "b", std::string(5000, 'a') + "b"));
}

}  // namespace
}  // namespace vexo::netproxy
