// Embedded web views in a content surface: the surface's composition layer (a device, the target
// of its window and a root visual), two visuals per web view (a clip visual under the root that
// holds the page's visual), and the decisions about them: device-pixel clips and offsets,
// stacking in placement order, the controller's bounds, hit-testing, mouse forwarding, cursors
// and focus moving in and out. The visual tree, the controller and the surface sit behind small
// interfaces so that tests can watch them. Private to the Windows back end.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/platform/surface.h"

namespace vexo::windows::detail {

// The two visuals of one web view. Rectangles and offsets are in device pixels.
class WebVisuals {
 public:
  virtual ~WebVisuals() = default;
  // The clip visual: its clip, relative to itself, and its offset in the surface.
  virtual void SetClip(float left, float top, float right, float bottom) = 0;
  virtual void SetClipOffset(float x, float y) = 0;
  // The page's visual, relative to the clip visual.
  virtual void SetPageOffset(float x, float y) = 0;
  // The page's visual as the controller's root visual target; null when there is none.
  virtual IUnknown* PageVisual() = 0;
};

// A surface's composition layer; made with its first embedded web view.
class WebLayer {
 public:
  virtual ~WebLayer() = default;
  // Two new visuals, the page's inside the clip visual; not yet under the root.
  virtual base::Result<std::unique_ptr<WebVisuals>> NewVisuals() = 0;
  // The root's children: all removed; one added just above another (none: at the bottom);
  // one removed.
  virtual void RemoveAll() = 0;
  virtual void AddAbove(WebVisuals& v, WebVisuals* below) = 0;
  virtual void Remove(WebVisuals& v) = 0;
  virtual void Commit() = 0;
};

// DirectComposition on the surface's window: DCompositionCreateDevice2 without a rendering
// device, a target (not topmost) and a root visual. Fails with the step that failed; what was
// made is released.
base::Result<std::unique_ptr<WebLayer>> newWebLayer(HWND hwnd);

// v × dpi / 96 to the nearest whole device pixel, halves away from zero; NaN gives 0 and values
// past a screen's reach are held at ±2^30.
int64_t webPx(double v, uint32_t dpi);

// Why the focus moves into a page; the values of WebView2's reasons.
enum class FocusReason { Programmatic = 0, Next = 1, Previous = 2 };

// What placement, input and focus ask of a web view's composition controller.
class WebController {
 public:
  virtual ~WebController() = default;
  // In the surface's device pixels.
  virtual void SetBounds(const RECT& r) = 0;
  virtual void SetVisible(bool on) = 0;
  // The mouse event kinds and key flags are the window messages' and MK_ flags' values; the
  // point is in the page's device pixels.
  virtual void SendMouseInput(UINT kind, WPARAM keys, int64_t data, POINT at) = 0;
  virtual void MoveFocus(FocusReason reason) = 0;
};

// The placement state of one embedded web view. Rectangles in device-independent pixels.
struct EmbeddedView {
  std::weak_ptr<platform::WebView> web;  // the platform web view that placements name
  std::unique_ptr<WebVisuals> visuals;
  WebController* controller = nullptr;  // none until the controller is set up
  platform::RectF frame, clip;
  bool shown = false;    // named by the last placement
  bool focused = false;  // the page has the keyboard focus
  bool closed = false;
  bool scrollToContainer = false;  // wheel turns go to the content around it
  HCURSOR cursor = nullptr;        // the cursor the page asks for
};

// The embedded web views of one surface and what was last placed.
struct WebViews {
  std::unique_ptr<WebLayer> layer;
  std::vector<std::shared_ptr<EmbeddedView>> views;  // the host's, in creation order
  std::vector<platform::WebViewPlacement> placed;    // in the content's order
  std::vector<EmbeddedView*> stacked;                // in visual order, bottom first
  EmbeddedView* hover = nullptr;    // under the mouse
  EmbeddedView* capture = nullptr;  // holds the mouse capture
};

// What input and focus forwarding ask of the surface.
class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  virtual POINT ToClient(POINT screen) = 0;
  virtual POINT CursorPos() = 0;  // in screen coordinates
  virtual int HeldButtons() = 0;  // mouse buttons held on the surface itself
  virtual platform::Modifiers Mods() = 0;
  virtual void Capture(bool on) = 0;  // SetCapture, ReleaseCapture
  virtual void TrackLeave() = 0;      // once until the next WM_MOUSELEAVE
  virtual void Send(platform::SurfaceEvent ev) = 0;
  virtual void TakeFocus() = 0;  // the keyboard focus to the surface's window
};

// Moves, clips and sizes one web view for the DPI; its controller is visible when it is shown
// and the host is not hidden.
void placeEmbedded(EmbeddedView& v, uint32_t dpi, bool hostHidden);
// A placement pass: records the list, shows the web views it names and hides the others,
// restacks the visuals only when their order changed, places every web view and commits.
// Nothing without a layer. True when a web view that had the keyboard focus was hidden: the
// surface takes the focus.
bool placeWebViews(WebViews& s, const std::vector<platform::WebViewPlacement>& list, uint32_t dpi,
                   bool hostHidden);
// The web view under a device-independent point of the surface: the topmost placement whose
// clip holds it outside its covers, whose web view is open and has a controller.
EmbeddedView* webViewAt(const WebViews& s, double x, double y);
// The surface's half of closing a web view: it no longer holds the mouse, and its placements
// and its visuals leave the tree.
void unplaceWebView(WebViews& s, WebViewHost& h, EmbeddedView& v);

// A mouse message of the surface (WM_MOUSEMOVE to WM_MOUSEHWHEEL) for the web view under it or
// holding the capture; true when it went there and the surface leaves it alone.
bool forwardMouse(WebViews& s, WebViewHost& h, UINT msg, WPARAM wp, LPARAM lp, uint32_t dpi);
// The mouse left the surface: the web view under it hears a leave.
void mouseLeft(WebViews& s);
// The cursor the web view under the mouse asks for; null when the surface sets its own.
HCURSOR webCursor(const WebViews& s, WebViewHost& h, uint32_t dpi);
// A screen point in the page's device pixels.
POINT pagePoint(const EmbeddedView& v, WebViewHost& h, POINT screen, uint32_t dpi);
// Tab moves the focus into a shown page, from its end when backward; false when it cannot.
bool tabInto(EmbeddedView& v, bool backward);
// Tab left the page: the surface takes the focus and the content moves it past the web view.
void tabOut(WebViewHost& h, EmbeddedView& v, bool backward);

}  // namespace vexo::windows::detail
