#include "vexo/internal/webview2/decisions.h"

#include <algorithm>

#include "vexo/base/url.h"
#include "vexo/internal/platform/services.h"

namespace vexo::webview2 {

std::optional<std::string_view> permissionName(int32_t kind) {
  switch (kind) {
    case 1:
      return "microphone";
    case 2:
      return "camera";
    case 3:
      return "geolocation";
    case 4:
      return "notifications";
  }
  return std::nullopt;
}

std::string permissionOrigin(std::string_view url) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::string(url);
  std::string_view rest = url.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  if (authority.empty()) return std::string(url);
  return std::string(url.substr(0, sep + 3)) + std::string(authority);
}

namespace {

constexpr uint32_t kDelete = 0x2E;

bool editingKey(uint32_t vk, accelerator::Modifiers mods) {
  if (vk == kDelete) return mods == 0;
  if (mods == accelerator::Ctrl)
    return std::string_view("CVXYZA").find(char(vk)) != std::string_view::npos;
  if (mods == (accelerator::Ctrl | accelerator::Shift)) return vk == 'Z' || vk == 'V';
  return false;
}

}  // namespace

KeyTaker pageAccelerator(bool matched, bool editRole, uint32_t vk, accelerator::Modifiers mods) {
  if (!matched) return KeyTaker::Page;
  if (editRole && editingKey(vk, mods)) return KeyTaker::Page;
  return KeyTaker::Menu;
}

NewWindowFate newWindowFate(bool ours, bool mapped, bool deferral) {
  if (!ours) return NewWindowFate::Refused;
  return !mapped && deferral ? NewWindowFate::Adopt : NewWindowFate::Load;
}

namespace {

struct authority {
  std::string host;
  std::optional<int64_t> port;
};

std::optional<authority> authorityOf(std::string_view uri) {
  auto parsed = base::ParseURL(uri);
  if (!parsed || !parsed->hasAuthority) return std::nullopt;
  size_t sep = uri.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view a = uri.substr(sep + 3);
  a = a.substr(0, a.find_first_of("/?#"));
  if (size_t at = a.rfind('@'); at != std::string_view::npos) a = a.substr(at + 1);
  authority out;
  std::string_view port;
  if (a.starts_with('[')) {
    size_t close = a.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(a.substr(1, close - 1));
    if (close + 1 < a.size() && a[close + 1] == ':') port = a.substr(close + 2);
  } else {
    size_t colon = a.rfind(':');
    out.host = std::string(a.substr(0, colon));
    if (colon != std::string_view::npos) port = a.substr(colon + 1);
  }
  if (out.host.empty()) return std::nullopt;
  if (!port.empty() && port.size() <= 5 &&
      std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    out.port = std::stoll(std::string(port));
  return out;
}

}  // namespace

std::optional<std::string> urlHost(std::string_view uri) {
  auto a = authorityOf(uri);
  if (!a) return std::nullopt;
  return a->host;
}

std::optional<platform::AuthRequest> authRequest(std::string_view uri, std::string_view challenge) {
  auto a = authorityOf(uri);
  if (!a) return std::nullopt;
  auto c = platform::ParseAuthChallenge(challenge);
  bool https = base::ParseURL(uri)->scheme == "https";
  return platform::AuthRequest{.Host = a->host,
                               .Port = a->port.value_or(https ? 443 : 80),
                               .Realm = c.Realm,
                               .Scheme = c.Scheme,
                               .IsProxy = false};
}

AuthAction authAction(const platform::AuthResponse& r) {
  if (r.Default) return AuthAction::Default;
  if (r.Username.empty() && r.Password.empty()) return AuthAction::Cancel;
  return AuthAction::Respond;
}

std::string_view certificateErrorText(int32_t status) {
  switch (status) {
    case 1:
      return "the certificate does not match the host";
    case 2:
      return "the certificate expired";
    case 3:
      return "the client certificate contains errors";
    case 4:
      return "the certificate was revoked";
    case 5:
      return "the certificate is invalid";
    default:
      return "the certificate does not verify";
  }
}

}  // namespace vexo::webview2
