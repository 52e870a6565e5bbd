// What the menu model needs of windows. The window package provides it; until it does, menus
// act on no window.
#pragma once

#include <memory>

#include "vexo/internal/platform/window.h"
#include "vexo/menu/menu.h"

namespace vexo::menu {

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // The window's platform window; none for no window or one without a native window.
  virtual std::shared_ptr<platform::Window> PlatformWindow(const WindowPtr& window) = 0;
  // The window that hosts an embedded one, else the window itself.
  virtual WindowPtr HostWindow(const WindowPtr& window) = 0;
  // The focused window, or none.
  virtual WindowPtr FocusedWindow() = 0;
  // Sends every open window's menu to its native window. UI thread.
  virtual void SendWindowMenus() = 0;
  // Performs a role that acts on a window (edit, view and window roles). UI thread.
  virtual void PerformWindowRole(const MenuRole& role, const WindowPtr& window) = 0;
};

// Sets the windows menus act on. UI thread.
void SetWindowHost(std::shared_ptr<WindowHost> host);

}  // namespace vexo::menu
