// The adapter that presents an embedded web view as its page window's platform window, and the
// steps of embedded web views that other files of the package call. Not for use outside
// vexo/window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vexo/internal/platform/surface.h"
#include "vexo/internal/platform/window.h"
#include "vexo/window/internal.h"

namespace vexo::window::detail {

// Page operations and Close, Focus and SetBackgroundColor go to the web view; the rest of the
// window contract comes from the host's platform window. The placement fields are guarded by
// the registry lock.
class webViewNative final : public platform::Window {
 public:
  // Shares ownership of both objects. The forwarding methods dereference them without a check, so
  // neither pointer may be null.
  webViewNative(std::shared_ptr<platform::Window> host, std::shared_ptr<platform::WebView> web)
      : host(std::move(host)), web(std::move(web)) {}

  // Held strongly, so the adapter keeps the host's platform window object alive for as long as the
  // adapter itself lives.
  std::shared_ptr<platform::Window> host;  // the host's platform window
  std::shared_ptr<platform::WebView> web;
  // Read and write frame, shown and misplaced only with the registry lock held; the forwarding
  // methods below use none of the three.
  platform::RectF frame;  // in the host surface, at the last placement that listed it
  bool shown = false;
  bool misplaced = false;  // the foreign-surface warning has been written

  // Replaced.
  std::shared_ptr<platform::Surface> Surface() override { return nullptr; }
  // A value-initialised bar, not the host's. sendTitleBar in page.cpp reads its insets through
  // this method, so an embedded page is never told of the host's title bar buttons.
  platform::TitleBar TitleBar() override { return {}; }
  // Dropped, so that titling the page window leaves the host's title alone. Title below still
  // answers with the host's title.
  void SetTitle(const std::string&) override {}
  // Ends the web view only; the host window gets no Close from here and stays open around it.
  void Close() override { web->Close(); }
  // Gives focus to the view inside its window. Blur and IsFocused go to the host, so IsFocused
  // tells of the whole window and not of this view.
  void Focus() override { web->Focus(); }
  void SetBackgroundColor(platform::Color c) override { web->SetBackgroundColor(c); }

  // The page operations.
  void CallAsyncFunction(const std::string& script, platform::StringCompletion done) override {
    // The completion is moved on, not run here. The eval step in page.cpp waits for it, so a web
    // view that dropped it would leave that wait without an answer.
    web->CallAsyncFunction(script, std::move(done));
  }
  bool CanGoBack() override { return web->CanGoBack(); }
  bool CanGoForward() override { return web->CanGoForward(); }
  void CapturePage(platform::BytesCompletion done) override { web->CapturePage(std::move(done)); }
  platform::CaptureState CaptureState(platform::CaptureKind k) override {
    return web->CaptureState(k);
  }
  void CloseDevTools() override { web->CloseDevTools(); }
  // The "drop" message of a page is answered from this list, so files dropped on an embedded view
  // come from that view and not from the host's own page.
  std::vector<std::string> DroppedFiles() override { return web->DroppedFiles(); }
  // The flush step hands its message batches to this method, which is how events queued for an
  // embedded page run in that page's own script world rather than the host's.
  void Eval(const std::string& script) override { web->Eval(script); }
  void GoBack() override { web->GoBack(); }
  void GoForward() override { web->GoForward(); }
  bool IsAudible() override { return web->IsAudible(); }
  bool IsAudioMuted() override { return web->IsAudioMuted(); }
  bool IsDevToolsOpened() override { return web->IsDevToolsOpened(); }
  bool IsLoading() override { return web->IsLoading(); }
  void LoadFile(const std::string& path, const std::string& readAccess) override {
    web->LoadFile(path, readAccess);
  }
  void LoadHTML(const std::string& html, const std::string& baseURL) override {
    web->LoadHTML(html, baseURL);
  }
  void LoadURL(const std::string& url) override { web->LoadURL(url); }
  void OpenDevTools() override { web->OpenDevTools(); }
  // Answers through done and not by a return value; Page::IsPictureInPictureActive turns it back
  // into a waiting call.
  void PictureInPictureActive(std::function<void(bool)> done) override {
    web->PictureInPictureActive(std::move(done));
  }
  void Print() override { web->Print(); }
  void PrintToPDF(const platform::PDFOptions& o, platform::BytesCompletion done) override {
    web->PrintToPDF(o, std::move(done));
  }
  int64_t ProcessID() override { return web->ProcessID(); }
  void Reload(bool ignoreCache) override { web->Reload(ignoreCache); }
  // The result matters: on false, loadPage goes on to load the saved address instead.
  bool RestoreSessionState(const std::string& st) override { return web->RestoreSessionState(st); }
  std::string SessionState() override { return web->SessionState(); }
  void SetAudioMuted(bool m) override { web->SetAudioMuted(m); }
  void SetCaptureState(platform::CaptureKind k, platform::CaptureState st) override {
    web->SetCaptureState(k, st);
  }
  void SetContentRules(const std::vector<std::any>& rules) override { web->SetContentRules(rules); }
  void SetUserAgent(const std::string& ua) override { web->SetUserAgent(ua); }
  void SetUserScripts(const std::vector<platform::UserScript>& s) override {
    web->SetUserScripts(s);
  }
  // Scales the embedded page alone. A caller that changes the zoom this way has to run zoomChanged
  // afterwards, as Page::SetZoomFactor does, or the page keeps its old title bar and fit figures.
  void SetZoom(double z) override { web->SetZoom(z); }
  void StopLoading() override { web->StopLoading(); }
  void TogglePictureInPicture() override { web->TogglePictureInPicture(); }
  std::string URL() override { return web->URL(); }
  std::string UserAgent() override { return web->UserAgent(); }
  platform::NativeHandle WebViewHandle() override { return web->WebViewHandle(); }
  double Zoom() override { return web->Zoom(); }

  // The host's.
  void Blur() override { host->Blur(); }
  // The bounds of the host window, not of the view. Where the view lies inside the host's surface
  // is kept in frame.
  platform::Rect Bounds() override { return host->Bounds(); }
  void Center() override { host->Center(); }
  platform::Rect ContentBounds() override { return host->ContentBounds(); }
  void FlashFrame(bool on) override { host->FlashFrame(on); }
  platform::NativeHandle Handle() override { return host->Handle(); }
  bool HasShadow() override { return host->HasShadow(); }
  // Hides the host window with everything in it, not just this view; the same reach holds for
  // Show, Minimize and the other window state calls here.
  void Hide() override { host->Hide(); }
  bool IsAlwaysOnTop() override { return host->IsAlwaysOnTop(); }
  bool IsClosable() override { return host->IsClosable(); }
  bool IsFocused() override { return host->IsFocused(); }
  bool IsFullScreen() override { return host->IsFullScreen(); }
  bool IsMaximizable() override { return host->IsMaximizable(); }
  bool IsMaximized() override { return host->IsMaximized(); }
  bool IsMinimizable() override { return host->IsMinimizable(); }
  bool IsMinimized() override { return host->IsMinimized(); }
  bool IsMovable() override { return host->IsMovable(); }
  bool IsResizable() override { return host->IsResizable(); }
  bool IsVisible() override { return host->IsVisible(); }
  void Maximize() override { host->Maximize(); }
  void Minimize() override { host->Minimize(); }
  double Opacity() override { return host->Opacity(); }
  void PlaceFlyout(const platform::Flyout& f, platform::Size s) override { host->PlaceFlyout(f, s); }
  void Restore() override { host->Restore(); }
  void SetActiveAppearance(bool on) override { host->SetActiveAppearance(on); }
  void SetAlwaysOnTop(bool on) override { host->SetAlwaysOnTop(on); }
  void SetAutoHideMenu(bool on) override { host->SetAutoHideMenu(on); }
  // Moves or resizes the host window. The view's own rectangle is not changed by this call; it
  // follows from the host's placements.
  void SetBounds(platform::Rect r) override { host->SetBounds(r); }
  void SetClosable(bool on) override { host->SetClosable(on); }
  void SetContentBounds(platform::Rect r) override { host->SetContentBounds(r); }
  void SetContentProtection(bool on) override { host->SetContentProtection(on); }
  void SetDocumentEdited(bool on) override { host->SetDocumentEdited(on); }
  void SetFullScreen(bool on) override { host->SetFullScreen(on); }
  void SetHasShadow(bool on) override { host->SetHasShadow(on); }
  // The host's result is passed back unchanged, so a failure to set the icon reaches the caller of
  // the page window.
  base::Result<> SetIcon(const std::string& image) override { return host->SetIcon(image); }
  void SetIgnoreMouseEvents(bool on) override { host->SetIgnoreMouseEvents(on); }
  void SetMaximizable(bool on) override { host->SetMaximizable(on); }
  void SetMaximumSize(platform::Size s) override { host->SetMaximumSize(s); }
  void SetMenu(std::shared_ptr<const platform::Menu> m) override { host->SetMenu(std::move(m)); }
  void SetMinimizable(bool on) override { host->SetMinimizable(on); }
  void SetMinimumSize(platform::Size s) override { host->SetMinimumSize(s); }
  void SetMovable(bool on) override { host->SetMovable(on); }
  void SetOpacity(double o) override { host->SetOpacity(o); }
  void SetProgressBar(const std::string& st, double f) override { host->SetProgressBar(st, f); }
  void SetRepresentedFile(const std::string& p) override { host->SetRepresentedFile(p); }
  void SetResizable(bool on) override { host->SetResizable(on); }
  void SetSkipTaskbar(bool on) override { host->SetSkipTaskbar(on); }
  void SetVibrancy(const std::string& m) override { host->SetVibrancy(m); }
  void SetVisibleOnAllWorkspaces(bool on) override { host->SetVisibleOnAllWorkspaces(on); }
  void SetWindowButtonsTheme(const std::string& t) override { host->SetWindowButtonsTheme(t); }
  void Show() override { host->Show(); }
  void ShowInactive() override { host->ShowInactive(); }
  // A "drag" message from a trusted embedded page ends here, so a drag region inside the view
  // moves the host window.
  void StartDrag() override { host->StartDrag(); }
  std::string Title() override { return host->Title(); }
  // Reached by the "dblclick" message of a trusted page, so the double click acts on the host
  // window as one on its own title bar would.
  void TitleBarDoubleClicked() override { host->TitleBarDoubleClicked(); }
  void Unmaximize() override { host->Unmaximize(); }
};

// The adapter of a page window; none for other windows and destroyed web views.
std::shared_ptr<webViewNative> adapterOf(const State& s);
// The host's placement callback: records each web view's frame, then hands the list on.
void placeWebViews(Window& host, const std::vector<platform::WebViewPlacement>& list);
// Destroys one web view's page window (UI thread); once is enough.
void destroyWebView(Window& w);

}  // namespace vexo::window::detail
