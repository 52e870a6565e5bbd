/*
 * Answers for menus with no windows behind them: lookups yield none, a window hosts itself, and
 * sends and roles do nothing.
 */
#include "vexo/menu/window_link.h"

namespace vexo::menu {

std::shared_ptr<platform::Window> platformWindow(const WindowPtr&) { return nullptr; }
WindowPtr hostWindow(const WindowPtr& window) { return window; }
WindowPtr focusedWindow() { return nullptr; }
void sendWindowMenus() {}
void linkWindows() {}
void performWindowRole(const MenuRole&, const WindowPtr&) {}

}  // namespace vexo::menu
