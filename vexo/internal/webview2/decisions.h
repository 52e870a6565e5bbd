// The toolkit's decisions on four engine events that wait for an answer, as the back end's
// logic without the engine's objects: which permission requests are put to the handler and for
// what origin, which menu keys a page keeps, and what becomes of a page's request for a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/internal/accelerator/accelerator.h"
#include "vexo/internal/platform/window.h"

namespace vexo::webview2 {

// The engine's key-event kinds that may belong to a menu: key down and system key down.
inline constexpr int32_t kKeyEventKeyDown = 0;
inline constexpr int32_t kKeyEventSystemKeyDown = 2;

inline constexpr int32_t kDownloadStateInterrupted = 1;
inline constexpr int32_t kDownloadStateCompleted = 2;

// The handler's name of an engine permission kind; none for kinds left to the engine's default
// (clipboard, sensors, ...).
std::optional<std::string_view> permissionName(int32_t kind);

// The origin a permission is asked for: scheme "://" host, with its port, of an
// application-form URL; text that is no such URL is used unchanged.
std::string permissionOrigin(std::string_view url);

// Who takes a key press in a page.
enum class KeyTaker { Page, Menu };

// A key (virtual key, modifiers held) that the window's accelerator table maps to a menu item,
// or not (matched false): the page keeps its own editing keys against an edit-role item, and
// any other match goes to the menu.
KeyTaker pageAccelerator(bool matched, bool editRole, uint32_t vk, accelerator::Modifiers mods);

// What becomes of a page's request for a new window, given the handler's answer.
enum class NewWindowFate {
  Refused,  // no window, or one this back end did not make: the page gets none
  Adopt,    // the new window's web view takes the page's request once it is ready
  Load,     // the new window loads the address itself
};
// ours: the handler answered with a window of this back end; mapped: the address needs its web
// form; deferral: the event's deferral could be taken.
NewWindowFate newWindowFate(bool ours, bool mapped, bool deferral);

// A server's authentication challenge as the handler is asked it: the request URI's host and
// port (443 for https, else 80, when it has none or no number), the challenge's scheme and
// realm; none for a URI that does not parse (the engine's default).
std::optional<platform::AuthRequest> authRequest(std::string_view uri, std::string_view challenge);

// What the engine is told of the handler's answer.
enum class AuthAction { Default, Cancel, Respond };
AuthAction authAction(const platform::AuthResponse& r);

// The text of an engine certificate error status.
std::string_view certificateErrorText(int32_t status);

// The host name of a URL's authority (no user, no port); none for a URI that does not parse.
std::optional<std::string> urlHost(std::string_view uri);

}  // namespace vexo::webview2
