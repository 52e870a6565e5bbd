// A window's own menu, and what the menu package needs of windows: their platform windows,
// their menus to resend, and the roles that act on a window.
#include <mutex>
#include <utility>

#include "vexo/base/format.h"
#include "vexo/loop/loop.h"
#include "vexo/menu/menu.h"
#include "vexo/menu/roles.h"
#include "vexo/menu/window_host.h"
#include "vexo/window/internal_page.h"

namespace vexo::window {

using detail::Of;

// Stores the menu on the window and hands the platform a snapshot of it. The lambda captures m and
// this by reference, so it depends on OnMain not running it after SetMenu has returned.
void Window::SetMenu(std::shared_ptr<menu::Menu> m) {
  detail::Loop().OnMain([&] {
    // Registers the host before a menu is stored, because the menu package reaches windows only
    // through that host when it resends their menus.
    detail::linkMenus();
    auto& s = Of(*this);
    s.menu = m;
    // A null menu is passed on here too, while SendWindowMenus skips windows without one, so
    // clearing a menu reaches the platform only through this call.
    if (s.native) s.native->SetMenu(menu::snapshot(m));
  });
}

std::shared_ptr<menu::Menu> Window::Menu() const {
  return detail::Loop().OnMainValue([&] { return Of(*this).menu; });
}

}  // namespace vexo::window

namespace vexo::window::detail {

namespace {

using menu::MenuRole;
using menu::WindowPtr;
namespace roles = menu::roles;

// Runs an edit or format command in the window's focused content or page.
void command(Window& w, platform::Window& native, const MenuRole& role) {
  // Host content gets the role's own name as an EditCommand event. A page gets a script instead,
  // with the command name quoted so that it stays one string literal.
  if (Of(w).content) {
    platform::SurfaceEvent ev;
    ev.Kind = platform::SurfaceEventKind::EditCommand;
    ev.Text = role.str();
    (void)surfaceEvent(w, ev);
    return;
  }
  native.Eval("document.execCommand(" + base::Quote(menu::pageCommand(role)) + ")");
}

struct menuHost : menu::WindowHost {
  std::shared_ptr<platform::Window> PlatformWindow(const WindowPtr& window) override {
    return NativeOrNil(window);
  }

  WindowPtr HostWindow(const WindowPtr& window) override {
    if (!window) return nullptr;
    return top(*window);
  }

  WindowPtr FocusedWindow() override { return window::FocusedWindow(); }

  // Sends a fresh snapshot for each window that has both its own menu and a platform window.
  void SendWindowMenus() override {
    for (const auto& w : Windows()) {
      auto& s = Of(*w);
      if (s.menu && s.native) s.native->SetMenu(menu::snapshot(s.menu));
    }
  }

  void PerformWindowRole(const MenuRole& role, const WindowPtr& window) override;
};

void menuHost::PerformWindowRole(const MenuRole& role, const WindowPtr& window) {
  if (!window) return;
  auto& s = Of(*window);
  // A separate copy of the pointer, so the steps below do not depend on s.native staying set while
  // a role runs.
  auto native = s.native;
  if (!native) return;
  bool content = s.content != nullptr;
  // Page roles are dropped for content windows before any other branch can match them.
  if (content && menu::pageRole(role)) return;
  // With a connection the role ends here even if its callback is empty; the platform's own tools
  // are not used as a fallback.
  if (role == roles::ToggleDevTools && s.conn) {
    if (s.conn->ToggleDevTools) s.conn->ToggleDevTools();
    return;
  }
  if (menu::commandRole(role)) {
    command(*window, *native, role);
  } else if (role == roles::Zoom) {
    if (native->IsMaximized()) {
      native->Unmaximize();
    } else {
      native->Maximize();
    }
  } else if (role == roles::Minimize) {
    native->Minimize();
  } else if (role == roles::Close) {
    // Closes the window that top() gives, which need not be the one the role was aimed at.
    close(*top(*window));
  } else if (role == roles::Reload || role == roles::ForceReload) {
    native->Reload(role == roles::ForceReload);
  } else if (role == roles::ZoomIn || role == roles::ZoomOut || role == roles::ResetZoom) {
    double z = native->Zoom();
    native->SetZoom(role == roles::ZoomIn    ? menu::zoomInStep(z)
                    : role == roles::ZoomOut ? menu::zoomOutStep(z)
                                             : 1.0);
    // Both notifications come after SetZoom, so a listener that reads the zoom sees the new value.
    // The second tells the menu package.
    zoomChanged(*window);
    menu::zoomChanged(window);
  } else if (role == roles::ToggleDevTools) {
    if (native->IsDevToolsOpened()) {
      native->CloseDevTools();
    } else {
      native->OpenDevTools();
    }
  } else if (role == roles::ToggleFullScreen) {
    native->SetFullScreen(!native->IsFullScreen());
  }
}

}  // namespace

// Called on every SetMenu; the once flag keeps the first host in place and makes concurrent calls
// harmless.
void linkMenus() {
  static std::once_flag once;
  std::call_once(once, [] { menu::SetWindowHost(std::make_shared<menuHost>()); });
}

void menuItemClicked(const std::shared_ptr<Window>& w, int64_t id) {
  menu::menuItemClicked(id, w);
}

namespace {
contentMenuPopup& popupStandIn() {
  static contentMenuPopup f;
  return f;
}
}  // namespace

// Returns the previous function so that the caller can put it back; an empty function restores the
// real popup.
contentMenuPopup swapContentMenuPopup(contentMenuPopup fn) {
  return std::exchange(popupStandIn(), std::move(fn));
}

void popupContentMenu(const std::shared_ptr<Window>& w, const platform::Menu& m, int64_t x,
                      int64_t y, std::function<void(int64_t)> done) {
  // done is moved only on the path that returns, so it is still intact for the menu built below.
  if (auto& standIn = popupStandIn()) return standIn(w, m, x, y, std::move(done));
  auto menu = menu::NewMenu(menu::contentMenu(m.Items, std::move(done)));
  menu->setTransient(true);
  menu->popup(w, platform::Point{x, y}, m.RightToLeft, "Menu.PopupAt");
}

}  // namespace vexo::window::detail
