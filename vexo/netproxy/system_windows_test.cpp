#include <gtest/gtest.h>

#include "vexo/netproxy/netproxy.h"

namespace vexo::netproxy {
namespace {

// A prefix (or a machine) without proxy settings: WinHTTP answers, and the answer is direct.
TEST(WinHTTPSettings, NoProxyConfigured) {
  auto u = http::ParseURL("https://updates.example.com/").value();
  EXPECT_FALSE(detail::platformSystem(u).has_value());
  Resolver r(nullptr, [](std::string_view) { return std::optional<std::string>(); });
  EXPECT_FALSE(r.Proxy("https://updates.example.com/m.json").value().has_value());
}

}  // namespace
}  // namespace vexo::netproxy
