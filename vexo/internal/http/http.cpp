#include "vexo/internal/http/http.h"

#include "vexo/base/format.h"

namespace vexo::http {

base::Result<> SecureOrLoopback(std::string_view url) {
  auto u = ParseURL(url);
  if (!u) return base::Fail(base::Errorf("http: invalid URL {}", base::Quote(url)));
  if (u->scheme == "https") return {};
  if (u->scheme == "http") {
    if (u->host == "localhost") return {};
    if (auto ip = ParseIP(u->host); ip && IsLoopbackIP(*ip)) return {};
  }
  return base::Fail(base::Errorf("http: refusing {}: not https", url));
}

std::string StatusLine(int status, std::string_view reason) {
  if (!reason.empty()) return fmt::format("{} {}", status, reason);
  static const std::pair<int, const char*> texts[] = {
      {200, "OK"}, {206, "Partial Content"}, {301, "Moved Permanently"}, {302, "Found"},
      {303, "See Other"}, {304, "Not Modified"}, {307, "Temporary Redirect"},
      {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
      {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {410, "Gone"},
      {429, "Too Many Requests"}, {500, "Internal Server Error"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
  for (auto [code, text] : texts) {
    if (code == status) return fmt::format("{} {}", status, text);
  }
  return fmt::format("{} status code {}", status, status);
}

base::Result<std::shared_ptr<Client>> NewClient(Options options) {
  if (!options.check) options.check = SecureOrLoopback;
  if (options.maxRedirects < 0) options.maxRedirects = 0;
  return detail::newPlatformClient(std::move(options));
}

}  // namespace vexo::http
