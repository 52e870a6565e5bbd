/*
 * Holds the parts of the client that don't depend on the platform. NewClient fills in the default
 * URL check and the redirect limit before handing the options to the platform's client. That
 * client uses the helpers here to vet the method, build the status line and collect header lines,
 * which Response::Header later searches.
 */
#include "vexo/internal/http/http.h"

#include "vexo/base/format.h"

namespace vexo::http {

base::Result<> SecureOrLoopback(std::string_view url) {
  auto u = ParseURL(url);
  if (!u) return base::Fail(base::Errorf("http: invalid URL {}", base::Quote(url)));
  if (u->scheme == "https") return {};
  if (u->scheme == "http") {
    if (u->host == "localhost") return {};
    // Only a literal address gets this far: a host name other than localhost is refused over http,
    // even if it would resolve to this machine.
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
  // An unlisted code such as 299 with no reason gives "299 status code 299".
  return fmt::format("{} status code {}", status, status);
}

namespace {
// Folds ASCII letters only, independent of the locale.
bool sameFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

std::string Response::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    // The first match wins when a header is repeated. A missing header and an empty one both
    // return an empty string.
    if (sameFold(k, name)) return v;
  }
  return {};
}

namespace detail {

void addHeaderLine(Headers& headers, std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  size_t colon = line.find(':');
  // The prefix test matters when the status line's reason contains a colon, which would otherwise
  // look like a header.
  if (colon == std::string_view::npos || colon == 0 || line.starts_with("HTTP/")) return;
  std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
  // Also drops folded continuation lines, which start with a blank.
  if (name.find_first_of(" \t") != std::string_view::npos) return;
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  headers.emplace_back(name, value);
}

bool validMethod(std::string_view method) {
  if (method.empty() || method.size() > 16) return false;
  for (char c : method) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

}  // namespace detail

base::Result<std::shared_ptr<Client>> NewClient(Options options) {
  if (!options.check) options.check = SecureOrLoopback;
  // A negative limit acts as 0: the first redirect to be followed is an error.
  if (options.maxRedirects < 0) options.maxRedirects = 0;
  return detail::newPlatformClient(std::move(options));
}

}  // namespace vexo::http
