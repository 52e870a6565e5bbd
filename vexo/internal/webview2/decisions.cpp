#include "vexo/internal/webview2/decisions.h"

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

}  // namespace vexo::webview2
