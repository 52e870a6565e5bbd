/*
 * Builds a dialog's window from its spec, hidden so that dialogWindow can show it later.
 */
#include "vexo/plugins/updater/dialog_window.h"

#include "vexo/menu/menu.h"

namespace vexo::updater {

std::shared_ptr<window::Window> newDialogWindow(const WindowSpec& spec,
                                                std::shared_ptr<content::Content> content) {
  window::WindowOptions o;
  o.Title = spec.Title;
  o.Width = spec.Width;
  o.Height = spec.Height;
  // Width and Height measure the content, as dialogWindow::Resize does later.
  o.UseContentSize = true;
  o.Hidden = true;
  o.DisableResize = true;
  o.DisableMaximize = true;
  o.DisableFullScreen = true;
  o.BackgroundColor = spec.Background;
  o.Content = std::move(content);
  auto w = window::NewWindow(o);
  // Callers must check for null before wrapping: dialogWindow dereferences its window
  // unconditionally.
  if (!w) return nullptr;
  w->SetMenu(menu::NewMenu());  // empty: no application menu in the dialog
  return w;
}

}  // namespace vexo::updater
