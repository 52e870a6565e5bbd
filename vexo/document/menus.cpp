/*
 * Connects a document registry with the menus and the window pages through callbacks in both
 * directions. The menus ask the registry for role handlers and recent items, while the registry
 * and the recent list call back here when menus need updating or a page needs an event. Both
 * update functions walk the application menu and the windows' menus. The callbacks hold the
 * registry by bare pointer, so unlinkMenus has to run before the registry goes away.
 */
#include "vexo/document/menus.h"

#include "vexo/app/app.h"
#include "vexo/base/log.h"
#include "vexo/document/app_host.h"
#include "vexo/document/recent.h"
#include "vexo/menu/roles.h"
#include "vexo/window/page.h"
#include "vexo/window/window.h"

namespace vexo::document {

namespace {

// The application menu, then each open window's own menu in window order.
std::vector<menu::MenuPtr> allMenus() {
  std::vector<menu::MenuPtr> out;
  if (auto m = menu::ApplicationMenu()) out.push_back(std::move(m));
  for (const auto& w : window::Windows()) {
    if (auto m = w->Menu()) out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

void LinkMenus(Registry& reg) {
  Registry* r = &reg;
  menu::DocumentHooks hooks;
  hooks.HasDocumentKind = [r] { return r->defaultDocKind() != nullptr; };
  hooks.LinkedDocuments = [r]() {
    using Hooks = menu::DocumentHooks;
    // Checked each time the hook is called, so a kind registered after LinkMenus still counts;
    // without one the menus get two empty handlers.
    if (!r->defaultDocKind()) return std::pair<Hooks::RoleHandler, Hooks::OpenPathHandler>();
    return std::pair<Hooks::RoleHandler, Hooks::OpenPathHandler>(
        [r](const menu::MenuRole& role, const menu::WindowPtr& w) {
          r->documentRole(role.str(), w ? WrapWindow(w) : nullptr);
        },
        [r](const std::string& path) { r->openDocumentPath(path); });
  };
  hooks.RecentMenuItems = [r] { return recentMenuItems(*r); };
  menu::SetDocumentHooks(std::move(hooks));
  reg.menusStale = [r] { refreshDocumentMenus(*r); };
  reg.pageState = [](const std::shared_ptr<DocumentWindow>& w, const DocumentState& st) {
    // A window with no native window behind it yields null here, and the event is dropped.
    if (auto native = UnwrapWindow(w)) emitDocumentState(*native, st);
  };
  reg.pageReload = [](const std::shared_ptr<DocumentWindow>& w) {
    if (auto native = UnwrapWindow(w)) emitDocumentReload(*native);
  };
  if (auto* recent = RecentOf(reg.host())) recent->OnChange = [r] { updateRecentMenus(*r); };
}

void unlinkMenus(Registry& reg) {
  menu::SetDocumentHooks({});
  reg.menusStale = nullptr;
  reg.pageState = nullptr;
  reg.pageReload = nullptr;
  if (auto* recent = RecentOf(reg.host())) recent->OnChange = nullptr;
}

void refreshDocumentMenus(Registry& reg) {
  if (!reg.host().Running()) return;
  std::optional<DocumentState> focused;
  if (auto d = reg.documentFor(reg.host().FocusedWindow())) focused = d->State();
  for (const auto& m : allMenus()) {
    menu::walkMenu(m, [&](const menu::ItemPtr& item) {
      auto want = documentRoleEnabled(item->Role.str(), focused);
      // No value means the role is not governed by documents, and the item keeps the state the
      // application gave it. Items already in the wanted state are left alone.
      if (want && item->IsEnabled() != *want) item->SetEnabled(*want);
    });
  }
}

std::vector<menu::ItemPtr> recentMenuItems(Registry& reg) {
  auto* recent = RecentOf(reg.host());
  auto paths = recent ? recent->List() : std::vector<std::string>{};
  Registry* r = &reg;
  std::vector<menu::ItemPtr> out;
  for (const auto& p : paths) {
    out.push_back(menu::NewMenuItem({
        .Label = detail::lastElement(p),
        .ToolTip = p,
        .Click = [r, p](const menu::ItemPtr&, const menu::WindowPtr&) { openRecentDocument(*r, p); },
    }));
  }
  // Two paths give four items: both documents, the separator and the clear item. An empty list
  // gives only the clear item, disabled.
  if (!paths.empty()) out.push_back(menu::Separator());
  out.push_back(menu::NewMenuItem({
      .Label = menu::menuMessages().MenuClearRecent(),
      .Disabled = paths.empty(),
      .Click =
          [r](const menu::ItemPtr&, const menu::WindowPtr&) {
            // Clearing runs as a background task, which looks the list up again when it runs. The
            // menus are rebuilt through OnChange, not from here.
            r->host().Go([r] {
              auto* recent = RecentOf(r->host());
              if (!recent) return;
              if (auto res = recent->Clear(); !res) {
                base::Log("vexo: recent documents: {}", res.error().Message());
              }
            });
          },
  }));
  return out;
}

void updateRecentMenus(Registry& reg) {
  if (!reg.host().Running()) return;
  bool changed = false;
  for (const auto& m : allMenus()) {
    menu::walkMenu(m, [&](const menu::ItemPtr& item) {
      if (item->Role != menu::roles::OpenRecent) return;
      menu::replaceSubmenu(item, recentMenuItems(reg));
      changed = true;
    });
  }
  // One refresh after all the menus are walked covers every replaced submenu, and none happens
  // when no menu has an Open Recent item.
  if (changed) menu::refreshMenus();
}

void openRecentDocument(Registry& reg, const std::string& path) {
  if (reg.defaultDocKind()) {
    Registry* r = &reg;
    // The task may outlive this call, so it captures the path by value.
    reg.host().Go([r, path] { r->openDocumentPath(path); });
    return;
  }
  menu::application().OpenFileEvent(path);
}

void emitDocumentState(window::Window& w, const DocumentState& state) {
  // A state that cannot be written as JSON sends no event.
  if (auto json = WriteDocumentState(state)) {
    (void)window::SendTrustedPageEvent(w, "vexo:document-state", *json);
  }
}

void emitDocumentReload(window::Window& w) {
  (void)window::SendTrustedPageEvent(w, "vexo:document-reload", "{}");
}

}  // namespace vexo::document
