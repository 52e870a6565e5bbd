// The document layer in the menus: the document roles, the enabled state of the document items
// in every menu, and the Open Recent submenus.
#pragma once

#include <string>
#include <vector>

#include "vexo/document/service.h"
#include "vexo/menu/menu.h"

namespace vexo::window {
class Window;
}

namespace vexo::document {

// Hands the registry to the menus and keeps them in step with it. Once per process, at the
// composition root, before the application runs; the registry outlives the menus' use of it.
void LinkMenus(Registry& reg);
// Withdraws it again; the registry's end does this.
void unlinkMenus(Registry& reg);

// Sets the enabled state of the document items in the application menu and each window's menu
// from the focused document. Nothing until the application is ready. UI thread.
void refreshDocumentMenus(Registry& reg);

// The Open Recent submenu: the remembered documents, a separator, and the clear item.
std::vector<menu::ItemPtr> recentMenuItems(Registry& reg);
// Rebuilds every Open Recent submenu. Nothing until the application is ready. UI thread.
void updateRecentMenus(Registry& reg);
// Opens a remembered document with its kind, or hands it to the application's open-file event
// when no kind is registered.
void openRecentDocument(Registry& reg, const std::string& path);

// Page events for a window's trusted page: "vexo:document-state" with the state, and
// "vexo:document-reload". UI thread.
void emitDocumentState(window::Window& w, const DocumentState& state);
void emitDocumentReload(window::Window& w);

}  // namespace vexo::document
