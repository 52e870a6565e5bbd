/*
 * Turns a role name into what a menu item needs: a label and accelerator from one table, sometimes
 * a standard submenu, and an action when it is clicked. Labels come from the message catalog in
 * the language that the handed-in source names at that moment; the close label and the file menu
 * also depend on the document hooks. Both sources sit in function-local state with a mutex each,
 * and readers copy the functions out under the lock and call them after releasing it. Items keep
 * the label text they were given, so relabelMenus has to run after the language changes.
 */
#include "vexo/menu/roles.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "vexo/app/app.h"
#include "vexo/base/error.h"
#include "vexo/events/events.h"
#include "vexo/menu/internal.h"

namespace vexo::menu {

namespace {

using Accessor = std::string (*)(const l10n::Messages&, const std::string& app);

// A null label means that roleDefaults chooses the text itself; an empty accelerator means the
// role has none.
struct roleEntry {
  Accessor label;
  const char* accelerator;
};

// A lambda without captures converts to the plain function pointer Accessor, but only if its
// return type is exactly std::string, so the catalog's functions have to return that. The first
// form drops the application's name, the second passes it on, as for "Hide Tool".
#define VEXO_LABEL(fn) [](const l10n::Messages& m, const std::string&) { return m.fn(); }
#define VEXO_APP_LABEL(fn) [](const l10n::Messages& m, const std::string& app) { return m.fn(app); }

// Keys are matched exactly, case included: "togglefullscreen" is found, "toggleFullScreen" is not.
// The table is built on the first call and is constant afterwards, so lookups need no lock.
const std::unordered_map<std::string, roleEntry>& roleTable() {
  static const std::unordered_map<std::string, roleEntry> table = {
      // Edit.
      {"undo", {VEXO_LABEL(MenuUndo), "CmdOrCtrl+Z"}},
      {"redo", {VEXO_LABEL(MenuRedo), "Ctrl+Y"}},
      {"cut", {VEXO_LABEL(MenuCut), "CmdOrCtrl+X"}},
      {"copy", {VEXO_LABEL(MenuCopy), "CmdOrCtrl+C"}},
      {"paste", {VEXO_LABEL(MenuPaste), "CmdOrCtrl+V"}},
      {"pasteAndMatchStyle", {VEXO_LABEL(MenuPasteAndMatchStyle), "Shift+Alt+CmdOrCtrl+V"}},
      {"delete", {VEXO_LABEL(MenuDelete), ""}},
      {"selectAll", {VEXO_LABEL(MenuSelectAll), "CmdOrCtrl+A"}},
      // Format.
      {"bold", {VEXO_LABEL(MenuBold), "CmdOrCtrl+B"}},
      {"italic", {VEXO_LABEL(MenuItalic), "CmdOrCtrl+I"}},
      {"underline", {VEXO_LABEL(MenuUnderline), "CmdOrCtrl+U"}},
      {"strikethrough", {VEXO_LABEL(MenuStrikethrough), "Shift+CmdOrCtrl+X"}},
      {"alignLeft", {VEXO_LABEL(MenuAlignLeft), "Ctrl+L"}},
      {"alignCenter", {VEXO_LABEL(MenuCenter), "Ctrl+E"}},
      {"alignRight", {VEXO_LABEL(MenuAlignRight), "Ctrl+R"}},
      // View and window.
      {"reload", {VEXO_LABEL(MenuReload), "CmdOrCtrl+R"}},
      {"forceReload", {VEXO_LABEL(MenuForceReload), "Shift+CmdOrCtrl+R"}},
      {"toggleDevTools", {VEXO_LABEL(MenuToggleDevTools), "Ctrl+Shift+I"}},
      {"resetZoom", {VEXO_LABEL(MenuActualSize), "CmdOrCtrl+0"}},
      {"zoomIn", {VEXO_LABEL(MenuZoomIn), "CmdOrCtrl+Plus"}},
      {"zoomOut", {VEXO_LABEL(MenuZoomOut), "CmdOrCtrl+-"}},
      {"togglefullscreen", {VEXO_LABEL(MenuToggleFullScreen), "F11"}},
      {"minimize", {VEXO_LABEL(MenuMinimize), "CmdOrCtrl+M"}},
      {"zoom", {VEXO_LABEL(MenuZoom), ""}},
      {"close", {nullptr, "CmdOrCtrl+W"}},  // its label depends on the document kinds
      {"front", {VEXO_LABEL(MenuBringAllToFront), ""}},
      // Documents.
      {"new", {VEXO_LABEL(MenuNew), "CmdOrCtrl+N"}},
      {"open", {VEXO_LABEL(MenuOpen), "CmdOrCtrl+O"}},
      {"openRecent", {VEXO_LABEL(MenuOpenRecent), ""}},
      {"save", {VEXO_LABEL(MenuSave), "CmdOrCtrl+S"}},
      {"saveAs", {VEXO_LABEL(MenuSaveAs), "Ctrl+Shift+S"}},
      {"duplicate", {VEXO_LABEL(MenuDuplicate), ""}},
      {"rename", {VEXO_LABEL(MenuRename), ""}},
      {"moveTo", {VEXO_LABEL(MenuMoveTo), ""}},
      {"revert", {VEXO_LABEL(MenuRevert), ""}},
      // The application and the submenus.
      {"appMenu", {[](const l10n::Messages&, const std::string& app) { return app; }, ""}},
      {"about", {VEXO_APP_LABEL(MenuAbout), ""}},
      {"services", {VEXO_LABEL(MenuServices), ""}},
      {"hide", {VEXO_APP_LABEL(MenuHide), "Cmd+H"}},
      {"hideOthers", {VEXO_LABEL(MenuHideOthers), "Alt+Cmd+H"}},
      {"unhide", {VEXO_LABEL(MenuShowAll), ""}},
      {"quit", {VEXO_LABEL(MenuExit), ""}},
      {"help", {VEXO_LABEL(MenuHelp), ""}},
      {"startSpeaking", {VEXO_LABEL(MenuStartSpeaking), ""}},
      {"stopSpeaking", {VEXO_LABEL(MenuStopSpeaking), ""}},
      {"fileMenu", {VEXO_LABEL(MenuFile), ""}},
      {"editMenu", {VEXO_LABEL(MenuEdit), ""}},
      {"viewMenu", {VEXO_LABEL(MenuView), ""}},
      {"formatMenu", {VEXO_LABEL(MenuFormat), ""}},
      {"windowMenu", {VEXO_LABEL(MenuWindow), ""}},
      {"window", {VEXO_LABEL(MenuWindow), ""}},
  };
  return table;
}

#undef VEXO_LABEL
#undef VEXO_APP_LABEL

// An empty fn means that no language source is registered; mu guards it.
struct languageState {
  std::mutex mu;
  std::function<std::string()> fn;
};
languageState& language() {
  static languageState s;
  return s;
}

struct documentState {
  std::mutex mu;
  DocumentHooks hooks;
  // True while a layer with at least one non-empty hook is registered; SetDocumentHooks accepts
  // another one only when this is false.
  bool set = false;
};
documentState& documents() {
  static documentState s;
  return s;
}

events::Listeners<void(const WindowPtr&)>& zoomListeners() {
  static events::Listeners<void(const WindowPtr&)> l;
  return l;
}

// Returns a copy so that the hooks run without the lock held. A hook may then call back into the
// functions here that take the same mutex, which would deadlock otherwise.
DocumentHooks documentHooks() {
  std::lock_guard lock(documents().mu);
  return documents().hooks;
}

// Asked anew each time, because a layer can be present before any kind is registered. A missing
// hook counts as no.
bool hasDocumentKind() {
  auto hooks = documentHooks();
  return hooks.HasDocumentKind && hooks.HasDocumentKind();
}

// Only a missing hook leads to the fallback item; an empty list from the hook is returned as it
// is.
std::vector<ItemPtr> recentMenuItems() {
  auto hooks = documentHooks();
  if (hooks.RecentMenuItems) return hooks.RecentMenuItems();
  // No document layer: an empty recent list, whose only item is the disabled clear item.
  return {NewMenuItem({.Label = menuMessages().MenuClearRecent(), .Disabled = true})};
}

// Each name becomes a new item that holds just its role, and "-" becomes a separator. A misspelt
// name is not caught here: roleDefaults would return the misspelling as the label.
std::vector<ItemPtr> itemsOf(std::initializer_list<const char*> names) {
  std::vector<ItemPtr> out;
  out.reserve(names.size());
  for (const char* name : names) {
    if (std::string_view(name) == "-") {
      out.push_back(Separator());
    } else {
      out.push_back(NewMenuItem({.Role = MenuRole(name)}));
    }
  }
  return out;
}

bool isOneOf(const MenuRole& role, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), role.str()) != names.end();
}

}  // namespace

// These are the edit and format groups of roleTable. A role added to either group belongs here
// too, and in pageCommand if the page's command has another name.
bool commandRole(const MenuRole& role) {
  return isOneOf(role, {"cut", "copy", "paste", "delete", "selectAll", "undo", "redo",
                        "pasteAndMatchStyle", "bold", "italic", "underline", "strikethrough",
                        "alignLeft", "alignCenter", "alignRight"});
}

bool pageRole(const MenuRole& role) {
  return isOneOf(role, {"reload", "forceReload", "zoomIn", "zoomOut", "resetZoom"});
}

// The result is either a literal or a view of the role's own string, so it must not be kept longer
// than the role.
std::string_view pageCommand(const MenuRole& role) {
  const auto& r = role.str();
  if (r == "strikethrough") return "strikeThrough";
  if (r == "alignLeft") return "justifyLeft";
  if (r == "alignCenter") return "justifyCenter";
  if (r == "alignRight") return "justifyRight";
  // Both paste roles yield the same command name; a caller that treats them differently has to
  // look at the role itself.
  if (r == "pasteAndMatchStyle") return "paste";
  return r;
}

// Takes the first step more than 0.001 above z, so a value just short of a step counts as being on
// it: 1.0995 gives 1.25, not 1.1. From 5 upwards no step qualifies and the result is 5.
double zoomInStep(double z) {
  for (double s : kZoomSteps) {
    if (z + 0.001 < s) return s;
  }
  return kZoomSteps.back();
}

// The mirror image, searched from the largest step down: 1.0005 counts as 1 and gives 0.9, while 7
// gives 5. At or below the smallest step the result is 0.25.
double zoomOutStep(double z) {
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it) {
    if (z - 0.001 > *it) return *it;
  }
  return kZoomSteps.front();
}

// This only answers the question; roleDefaults and roleSubmenu still give a hidden role its label
// and submenu.
bool hiddenRole(const MenuRole& role) {
  static const std::unordered_set<std::string> hidden = {
      "about",         "hide",         "hideOthers", "unhide",
      "front",         "services",     "startSpeaking", "stopSpeaking",
      "appMenu",       "pasteAndMatchStyle", "window", "help"};
  return hidden.contains(role.str());
}

std::pair<std::string, std::string> roleDefaults(const MenuRole& role) {
  const auto& table = roleTable();
  auto it = table.find(role.str());
  if (it == table.end()) return {role.str(), ""};
  auto m = menuMessages();
  std::string label;
  // Only "close" has no accessor: it reads as closing a document once a kind is registered, and as
  // closing a window before.
  if (it->second.label) {
    label = it->second.label(m, application().Name());
  } else {
    label = hasDocumentKind() ? m.MenuClose() : m.MenuCloseWindow();
  }
  return {std::move(label), it->second.accelerator};
}

std::optional<std::vector<ItemPtr>> roleSubmenu(const MenuRole& role) {
  const auto& r = role.str();
  if (r == "appMenu") {
    return itemsOf({"about", "-", "services", "-", "hide", "hideOthers", "unhide", "-", "quit"});
  }
  // Without a document kind the document roles would have nothing to act on, so only quit remains.
  if (r == "fileMenu") {
    if (hasDocumentKind()) {
      return itemsOf({"new", "open", "openRecent", "-", "save", "saveAs", "revert", "-", "close",
                      "-", "quit"});
    }
    return itemsOf({"quit"});
  }
  if (r == "editMenu") {
    return itemsOf({"undo", "redo", "-", "cut", "copy", "paste", "delete", "-", "selectAll"});
  }
  if (r == "viewMenu") {
    return itemsOf({"reload", "forceReload", "toggleDevTools", "-", "resetZoom", "zoomIn",
                    "zoomOut", "-", "togglefullscreen"});
  }
  if (r == "formatMenu") {
    return itemsOf({"bold", "italic", "underline", "strikethrough", "-", "alignLeft",
                    "alignCenter", "alignRight"});
  }
  if (r == "windowMenu") return itemsOf({"minimize", "close"});
  // Yields a submenu even without a document layer, since recentMenuItems then supplies its
  // disabled item.
  if (r == "openRecent") return recentMenuItems();
  // Also reached by "window", "services" and "help", which have labels in the table but no
  // standard submenu; "windowMenu" is the role that has one.
  return std::nullopt;
}

// Document roles go to the document layer, quit goes to the application, and whatever is left goes
// to performWindowRole.
void performRole(const MenuRole& role, const WindowPtr& window) {
  if (role.empty()) return;
  if (isOneOf(role, {"new", "open", "save", "saveAs", "rename", "revert", "moveTo", "duplicate"})) {
    auto hooks = documentHooks();
    if (!hooks.LinkedDocuments) return;
    auto [handler, open] = hooks.LinkedDocuments();
    // The handler is empty until a kind is registered, and the click is then dropped. The window
    // is passed on even when it is null.
    if (handler) handler(role, window);
    return;
  }
  if (role == roles::Quit) {
    auto& a = application();
    // The quit starts after the click has been handled.
    (void)a.Loop().Post([&a] { a.Quit(); });
    return;
  }
  detail::performWindowRole(role, window);
}

MenuPtr defaultMenu() {
  if (!hasDocumentKind()) return nullptr;
  return NewMenu({NewMenuItem({.Role = roles::FileMenu}), NewMenuItem({.Role = roles::EditMenu})});
}

// The source is copied under the lock and called outside it, so it may take locks of its own or
// replace itself. Nothing is cached: each call asks for the language again.
l10n::Messages menuMessages() {
  std::function<std::string()> fn;
  {
    std::lock_guard lock(language().mu);
    fn = language().fn;
  }
  return l10n::Messages{fn ? fn() : std::string()};
}

// The about text is made with a single NUL character in place of the application's name, to be
// filled in later. The explicit length of 1 matters, because a plain C string would end at the NUL
// and leave no mark.
platform::Texts platformTexts(std::string_view lang) {
  l10n::Messages m{std::string(lang)};
  return platform::Texts{
      .OK = m.Ok(),
      .Cancel = m.Cancel(),
      .Open = m.Open(),
      .Save = m.Save(),
      .SelectFolder = m.SelectFolder(),
      .About = m.MenuAbout(std::string_view("\0", 1)),
  };
}

void relabelMenus() {
  std::vector<std::shared_ptr<platform::MenuItem>> changed;
  {
    // Held for the whole pass, including the calls to roleDefaults, which run the language source
    // and the HasDocumentKind hook.
    std::lock_guard lock(detail::menuLock());
    for (const auto& item : detail::liveItems()) {
      auto& in = item->internal;
      // An item is relabelled only while it still shows the text its role gave it. One changed
      // from "Undo" to "Again" no longer equals roleLabel and keeps its text.
      if (item->Role.empty() || in.roleLabel.empty() || item->Label != in.roleLabel) continue;
      auto label = roleDefaults(item->Role).first;
      if (label == item->Label) continue;
      item->Label = label;
      // Has to change together with Label; otherwise the next language change would take the item
      // for one with a text of its own.
      in.roleLabel = std::move(label);
      changed.push_back(detail::itemSnapshot(*item));
    }
  }
  auto& a = application();
  if (changed.empty()) return;
  if (!a.IsReady()) {
    // The ready sequence sends what the application holds then: keep it current.
    if (auto m = ApplicationMenu()) a.SetMenu(snapshot(m));
    return;
  }
  // The back end is called with the menus' lock released, which is why the loop above collected
  // snapshots instead of items.
  detail::sendMenus();
  for (const auto& s : changed) a.Backend().UpdateMenuItem(*s);
}

void SetLanguageFunc(std::function<std::string()> fn) {
  {
    std::lock_guard lock(language().mu);
    // A source is accepted when there is none yet, and an empty function is accepted at any time
    // because it withdraws the current one.
    if (!language().fn || !fn) {
      language().fn = std::move(fn);
      return;
    }
  }
  base::fatal("vexo: a second source of the menus' language was handed in");
}

void SetDocumentHooks(DocumentHooks hooks) {
  {
    std::lock_guard lock(documents().mu);
    // Only three empty hooks count as a withdrawal; a layer that fills in just one of them still
    // takes the place.
    bool withdraw = !hooks.LinkedDocuments && !hooks.HasDocumentKind && !hooks.RecentMenuItems;
    if (!documents().set || withdraw) {
      documents().hooks = std::move(hooks);
      documents().set = !withdraw;
      return;
    }
  }
  base::fatal("vexo: a second document layer was handed to the menus");
}

// fn runs without the lock, so it may call replaceSubmenu on the item it is given; the walk then
// enters the new submenu.
void walkMenu(const MenuPtr& menu, const std::function<void(const ItemPtr& item)>& fn) {
  if (!menu) return;
  for (const auto& item : menu->Items()) {
    fn(item);
    MenuPtr sub;
    {
      std::lock_guard lock(detail::menuLock());
      sub = item->internal.sub;
    }
    walkMenu(sub, fn);
  }
}

void replaceSubmenu(const ItemPtr& item, std::vector<ItemPtr> items) {
  // Null entries go first, so that neither prepareItem nor the stored lists meet one.
  std::erase(items, nullptr);
  auto sub = std::make_shared<Menu>();
  std::lock_guard lock(detail::menuLock());
  for (const auto& child : items) prepareItem(child, sub);
  // Copied here and moved on the next line, so the order matters: the menu and the item's Submenu
  // must list the same children.
  sub->items_ = items;
  item->Submenu = std::move(items);
  item->internal.sub = std::move(sub);
}

std::function<void()> OnZoomChanged(std::function<void(const WindowPtr& window)> fn) {
  return zoomListeners().Add(std::move(fn));
}

void zoomChanged(const WindowPtr& window) { events::Fire(zoomListeners(), window); }

namespace detail {
// Clears both sources directly, so a new language source and a new document layer can be set
// without the fatal error. The two locks are taken one after the other, never together.
void resetRoles() {
  {
    std::lock_guard lock(language().mu);
    language().fn = nullptr;
  }
  std::lock_guard lock(documents().mu);
  documents().hooks = {};
  documents().set = false;
}
}  // namespace detail

}  // namespace vexo::menu
