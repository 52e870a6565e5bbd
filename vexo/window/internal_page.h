// The steps that pages, flyouts, context menus and data drags share inside the window package.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/platform/window.h"
#include "vexo/window/internal.h"

namespace vexo::window {
struct FindOptions;
}

namespace vexo::window::detail {

// The document last loaded with LoadHTML.
struct htmlDocument {
  std::string html;
  std::string baseURL;
  bool shown = false;  // the platform has committed a navigation to it

  // Whether url is the document's address: both cut at "#", one trailing "/" dropped.
  bool isAt(std::string_view url) const;
};


// Fit-to-content state of a window.
struct fitContent {
  platform::Size min, max;  // 0: no limit
  double zoom = 1;
  platform::Size size;  // what this state last applied
  struct {
    double Width = 0, Height = 0, Scrollbar = 0, HorizontalScrollbar = 0;
  } content;  // the page's last report
  bool told = false;

  struct result {
    int64_t width = 0, height = 0;
    bool ok = false;
  };
  // The window size for a content report, within the limits; not ok for negative or
  // non-numeric sizes.
  result fit(int64_t limitH, double w, double h, double sb, double hsb, double zoom) const;
};

// The inputs of the trust rule for one committed address.
struct trustInput {
  std::string_view url;
  const std::vector<std::string>* trustedOrigins = nullptr;
  bool untrusted = false;  // the window's page is never trusted
  bool appLoaded = false;  // the application itself loaded this address
  bool production = false;
};
bool trustRule(const trustInput& in);

// Whether two addresses name the same page: both cut at "#", one trailing "/" dropped, the
// scheme compared without regard to case.
bool sameAddress(std::string_view a, std::string_view b);

// The development server's address; empty for none. Without one set, VEXO_DEV_URL in a
// development build.
void setDevServerURL(std::optional<std::string> url);
std::string devServerURL();
bool isDevOrigin(std::string_view origin);
// A URL with a scheme unchanged; a reference resolved against the development server or
// "vexo://localhost/".
base::Result<std::string> resolveURL(std::string_view url);

// The application's schemes: the registered names (lower case), then "vexo" when it is not one
// of them; whether a name has a handler; whether it is an application scheme ("vexo" always).
std::vector<std::string> schemes();
bool isHandled(std::string_view scheme);
bool isAppScheme(std::string_view scheme);

// The message queue to the page script: a message is head, value and tail (JSON text together).
void enqueue(Window& w, bool waitsForReady, std::string_view head, std::string_view value,
             std::string_view tail);
void flush(Window& w);
// Moves the held messages to the batch; outMu held.
void releaseHeld(State& s);
// The start of an event message for the page, up to its value.
void appendEventHead(std::string& out, std::string_view name);
// An event for the page; json is its value's JSON text.
void sendEvent(Window& w, std::string_view name, std::string_view json, bool waitsForReady);

// Evaluation in the page: the value's JSON text, empty for undefined.
base::Result<std::string> eval(Window& w, std::stop_token stop, std::string script);

void handleMessage(Window& w, std::string_view text);
// The script of a find: "window.__vexo.find(text, options)".
std::string findScript(std::string_view text, const FindOptions& o);
void zoomChanged(Window& w);
void sendTitleBar(Window& w);
std::vector<platform::UserScript> pageScripts(Window& w);

// Flyouts and fit-to-content.
void placeFlyout(Window& w);
void escape(Window& w);
void fitContentSize(Window& w, double width, double height, double sb, double hsb);
// The fit limits divided by the zoom, as JSON for the page; empty without fit state.
std::string fitLimits(const Window& w);

// Context menus: the page's report of what was under the pointer.
void storeContextTarget(Window& w, const platform::ContextMenuTarget& target, double x, double y);

// Pages: start a new page context (cancelling the old one); load the first page; whether a
// committed URL is trusted.
void resetPage(Window& w);
base::Result<> loadPage(Window& w, const std::string& sessionState, const std::string& url);
bool isTrusted(Window& w, const std::string& url);
// A committed navigation: forget a shown HTML document, or mark it shown at its address.
void htmlCommitted(Window& w, const std::string& url);
// Refuses a reload of a document loaded with LoadHTML and loads it again; false when the
// window shows no such document.
bool reloadHTML(Window& w);
base::Result<std::string> capturePage(Window& w);
void setThemeColor(Window& w, platform::Color color, bool given);
void destroyWebViews(Window& w);
// Every window and web view that can hold a page.
std::vector<std::shared_ptr<Window>> pageWindows();
// Sessions: attach gives the data store (none for a default session).
base::Result<std::shared_ptr<platform::DataStore>> attachSession(Session& session);
void detachSession(Session& session);
// Hands rules to the registered content-rules applier, if any, for the window's platform page.
void applyContentRules(Window& w, const std::vector<std::shared_ptr<ContentRules>>& rules);

// A new fit-to-content state for the size limits of the options.
std::shared_ptr<fitContent> newFit(const WindowOptions& o, double zoom);
// Place this window's flyouts again; set a flyout's size (false for other windows).
void placeFlyouts(Window& parent);
bool setFlyoutSize(Window& w, int64_t width, int64_t height);

// Data drags started by native content, and the drop side's question about a session.
base::Result<> startDataDrag(Window& w, transfer::Data data, std::any local,
                             transfer::DragOptions o, double x, double y);
void cancelDataDrag(Window& w);
void resolveDataDrag(platform::DataDragEvent& ev);

// Menus: a click on an item of the window's menu; a context menu built by native content.
void menuItemClicked(const std::shared_ptr<Window>& w, int64_t id);
void popupContentMenu(const std::shared_ptr<Window>& w, const platform::Menu& m, int64_t x,
                      int64_t y, std::function<void(int64_t)> done);
// Tests stand in for the menus' popup; an empty function restores it. Returns the previous one.
using contentMenuPopup = std::function<void(const std::shared_ptr<Window>&, const platform::Menu&,
                                            int64_t x, int64_t y, std::function<void(int64_t)>)>;
contentMenuPopup swapContentMenuPopup(contentMenuPopup fn);

// Page context menus: whether the window has listeners; the answer to the engine's request.
bool handlesContextMenu(Window& w);
platform::ContextMenuResponse contextMenu(Window& w, const platform::ContextMenu& req);

// The message limit for pages that are not trusted.
inline constexpr size_t kUntrustedMessageMax = 4096;
// Messages held for a page that is not ready yet.
inline constexpr size_t kHeldMax = 1024;

}  // namespace vexo::window::detail
