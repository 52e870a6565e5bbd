// Menu roles: the standard actions an item can name instead of (or besides) its own Click. A
// role gives the item a localised label, an accelerator, sometimes a whole standard submenu,
// can hide it on this platform, and is performed on the window the click came from. Also the
// default menu bar and the texts of menus and of the back end's own dialogs in the current
// language.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/internal/l10n/catalog_gen.h"
#include "vexo/internal/platform/backend.h"
#include "vexo/menu/menu.h"

namespace vexo::menu {

namespace roles {
// Edit roles.
inline const MenuRole Undo{"undo"}, Redo{"redo"}, Cut{"cut"}, Copy{"copy"}, Paste{"paste"},
    PasteAndMatchStyle{"pasteAndMatchStyle"}, Delete{"delete"}, SelectAll{"selectAll"};
// Format roles.
inline const MenuRole Bold{"bold"}, Italic{"italic"}, Underline{"underline"},
    Strikethrough{"strikethrough"}, AlignLeft{"alignLeft"}, AlignCenter{"alignCenter"},
    AlignRight{"alignRight"};
// View and window roles.
inline const MenuRole Reload{"reload"}, ForceReload{"forceReload"},
    ToggleDevTools{"toggleDevTools"}, ResetZoom{"resetZoom"}, ZoomIn{"zoomIn"},
    ZoomOut{"zoomOut"}, ToggleFullScreen{"togglefullscreen"}, Minimize{"minimize"},
    Zoom{"zoom"}, Close{"close"}, Front{"front"};
// Document roles.
inline const MenuRole New{"new"}, Open{"open"}, OpenRecent{"openRecent"}, Save{"save"},
    SaveAs{"saveAs"}, Duplicate{"duplicate"}, Rename{"rename"}, MoveTo{"moveTo"},
    Revert{"revert"};
// Application and submenu roles.
inline const MenuRole AppMenu{"appMenu"}, About{"about"}, Services{"services"}, Hide{"hide"},
    HideOthers{"hideOthers"}, Unhide{"unhide"}, Quit{"quit"}, Help{"help"},
    StartSpeaking{"startSpeaking"}, StopSpeaking{"stopSpeaking"}, FileMenu{"fileMenu"},
    EditMenu{"editMenu"}, ViewMenu{"viewMenu"}, FormatMenu{"formatMenu"},
    WindowMenu{"windowMenu"}, Window{"window"};
}  // namespace roles

// The page zoom steps, increasing; compared with a tolerance of 0.001.
inline constexpr std::array<double, 17> kZoomSteps = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8,
                                                      0.9,  1,    1.1, 1.25, 1.5,  1.75,
                                                      2,    2.5,  3,   4,    5};
// The zoom after zooming in or out from z.
double zoomInStep(double z);
double zoomOutStep(double z);

// Edit and format roles: commands for the focused content or page of a window.
bool commandRole(const MenuRole& role);
// Roles that only a web page performs: reloading and page zoom.
bool pageRole(const MenuRole& role);
// A command role's name for the page's document.execCommand.
std::string_view pageCommand(const MenuRole& role);

// Whether items with the role are hidden on this platform.
bool hiddenRole(const MenuRole& role);
// The role's default label and accelerator; an unknown role is labelled with its own name.
std::pair<std::string, std::string> roleDefaults(const MenuRole& role);
// The role's standard submenu as fresh items, or none.
std::optional<std::vector<ItemPtr>> roleSubmenu(const MenuRole& role);
// Performs the role's action for the window (may be none). UI thread.
void performRole(const MenuRole& role, const WindowPtr& window);
// The default menu bar, or none when no document kind is registered.
MenuPtr defaultMenu();

// The toolkit's texts in the application's current language.
l10n::Messages menuMessages();
// The words of the back end's own dialogs in the language.
platform::Texts platformTexts(std::string_view language);
// Relabels the items that still show their role's label after a change of language, and
// resends what changed. UI thread.
void relabelMenus();

// Where the application's current language comes from (the application locale), handed in
// once at the composition root; a second source is a programming error. None: the source
// language.
void SetLanguageFunc(std::function<std::string()> fn);

// What the menus ask of the document layer, which hands them in once (a second document layer
// is a programming error). Until a document kind is registered they report none.
struct DocumentHooks {
  // Performs a document role ("new", "open", "save", …) for the window (may be none).
  using RoleHandler = std::function<void(const MenuRole& role, const WindowPtr& window)>;
  using OpenPathHandler = std::function<void(const std::string& path)>;
  // Both handlers once a kind is registered, none before.
  std::function<std::pair<RoleHandler, OpenPathHandler>()> LinkedDocuments;
  // Whether a document kind is registered.
  std::function<bool()> HasDocumentKind;
  // Fresh items of the "Open Recent" submenu.
  std::function<std::vector<ItemPtr>()> RecentMenuItems;
};
// Empty hooks withdraw the document layer (it is going away).
void SetDocumentHooks(DocumentHooks hooks);

// Calls fn for every item of the menu and of its submenus, depth first; nothing for no menu.
// Each submenu is read under the menus' lock after fn has seen its item.
void walkMenu(const MenuPtr& menu, const std::function<void(const ItemPtr& item)>& fn);
// Gives the item a fresh submenu of these items (prepared for it). Send the menus again after.
void replaceSubmenu(const ItemPtr& item, std::vector<ItemPtr> items);

// A zoom role changed a window's page zoom (the web-page code listens). Returns the remover.
std::function<void()> OnZoomChanged(std::function<void(const WindowPtr& window)> fn);
// Tells the listeners.
void zoomChanged(const WindowPtr& window);

}  // namespace vexo::menu
