#include <windows.h>

#include "vexo/internal/http/loopback_server_test.h"

namespace vexo::http::testing {
// Windows cancels a blocked WinHttpReadData when its handle closes; Wine 8 lets it run to the
// receive time-out (30 s).
bool blockedReadsCancel() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr; }
}  // namespace vexo::http::testing

#include "vexo/internal/http/client_cases_test.h"

namespace vexo::http {
namespace {

TEST(WinHTTPClient, SocksProxiesAreAClearError) {
  Options o;
  o.check = [](std::string_view) -> base::Result<> { return {}; };
  o.proxy = [](std::string_view) -> base::Result<std::optional<std::string>> {
    return std::optional<std::string>("socks5://127.0.0.1:1080");
  };
  auto r = NewClient(o).value()->Get({}, {"http://updates.example.com/m.json", {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "http: socks5 proxies are not supported on Windows");
}

}  // namespace
}  // namespace vexo::http
