// Steps of the neighbouring parts of the toolkit that windows call: web pages, flyouts, menus,
// data drags and the locale service. Each is empty until the part that owns it installs it,
// and an empty step does nothing (or gives the empty answer). Set them on the UI thread before
// windows exist.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/platform/backend.h"
#include "vexo/transfer/drag.h"

namespace vexo::window {

class LocaleSource;
class Window;
struct Session;
struct WindowOptions;

namespace detail {

struct fitContent;

struct PageHooks {
  // Pages: start a new page context (cancelling the old one); load the first page; the user
  // scripts of a page; whether a URL is trusted, whether it is the shown HTML document's
  // address, and the reload of that document; queue a bridge event for the page.
  std::function<void(Window&)> resetPage;
  std::function<base::Result<>(Window&, const std::string& sessionState, const std::string& url)>
      loadPage;
  std::function<std::vector<platform::UserScript>(Window&)> pageScripts;
  std::function<bool(Window&, const std::string& url)> isTrusted;
  // A committed navigation: forget a shown HTML document, or mark it shown at its address.
  std::function<void(Window&, const std::string& url)> htmlCommitted;
  // Refuses a reload of a document loaded with LoadHTML and loads it again; false when the
  // window shows no such document.
  std::function<bool(Window&)> reloadHTML;
  std::function<void(Window&, const std::string& event, const std::string& json)> enqueueEvent;
  std::function<base::Result<std::string>(Window&)> capturePage;
  // The page bridge and web views.
  std::function<void(Window&)> sendTitleBar;
  std::function<void(Window&)> destroyWebViews;
  std::function<std::vector<std::shared_ptr<Window>>()> pageWindows;
  std::function<void(Window&, const std::string&)> handleMessage;
  std::function<void(Window&, platform::Color, bool given)> setThemeColor;
  std::function<void(Window&, const std::vector<platform::WebViewPlacement>&)> placeWebViews;
  // Sessions: attach gives the data store (none for a default session).
  std::function<base::Result<std::shared_ptr<platform::DataStore>>(Session&)> attachSession;
  std::function<void(Session&)> detachSession;
  // Hands content rules to a new page; empty when no content-rules facility is installed.
  std::function<void(Window&)> applyContentRules;
  // The URL schemes pages may load.
  std::function<std::vector<std::string>()> schemes;
  // A new fit-to-content state for the size limits of the options.
  std::function<std::shared_ptr<fitContent>(const WindowOptions&, double zoom)> newFit;
  // A web view's frame origin inside its host window.
  std::function<platform::Point(Window&)> webViewOrigin;
  // Flyouts: place this window's flyouts again; set a flyout's size; Escape in content.
  std::function<void(Window&)> placeFlyouts;
  std::function<void(Window&, int64_t width, int64_t height)> setFlyoutSize;
  std::function<void(Window&)> escape;
  // Data drags.
  std::function<void(Window&)> cancelDataDrag;
  std::function<base::Result<>(Window&, transfer::Data, std::any local, transfer::DragOptions,
                               double x, double y)>
      startDataDrag;
  std::function<void(platform::DataDragEvent&)> resolveDataDrag;
  // Menus: a click on an item of the window's menu; a context menu built by native content.
  std::function<void(const std::shared_ptr<Window>&, int64_t id)> menuItemClicked;
  std::function<void(const std::shared_ptr<Window>&, const platform::Menu&, int64_t x, int64_t y,
                     std::function<void(int64_t)> done)>
      popupContentMenu;
  // Page context menus: whether the window has listeners; the answer to the engine's request.
  std::function<bool(Window&)> handlesContextMenu;
  std::function<platform::ContextMenuResponse(Window&, const platform::ContextMenu&)> contextMenu;
};

// The locale source's answers, or theirs without one.
std::shared_ptr<LocaleSource> localeSource();
std::string shownLocale();
platform::Region shownRegion();
bool rightToLeft();

// The package's hooks, with the steps of pages, flyouts and data drags installed.
PageHooks& Hooks();
// Install the steps of their files; called once by Hooks.
void installPageHooks(PageHooks& h);
void installFlyoutHooks(PageHooks& h);
void installDragHooks(PageHooks& h);
void installContextMenuHooks(PageHooks& h);

}  // namespace detail
}  // namespace vexo::window
