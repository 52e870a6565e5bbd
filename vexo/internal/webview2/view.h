// A window's page on the engine: its controller requested of the shared environment through
// the lifecycle, set up with its settings and every event handler, the engine's events turned
// into calls on the window handler, and the page operations. The back end owns one per page
// window and gives it the window's handle, its retry timer and its menu. UI thread only.
#pragma once

#ifdef _WIN32

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/internal/accelerator/accelerator.h"
#include "vexo/internal/platform/window.h"
#include "vexo/internal/webview2/environment.h"
#include "vexo/internal/webview2/lifecycle.h"
#include "vexo/internal/webview2/navigation.h"

namespace vexo::webview2 {

class View : public std::enable_shared_from_this<View> {
 public:
  // A menu item that a key maps to: whether it has an edit role, and what runs it.
  struct MenuKey {
    bool EditRole = false;
    std::function<void()> Run;
  };

  struct Hooks {
    // Sets the window's retry timer; Retry is to run when it fires.
    std::function<void(std::chrono::milliseconds)> ArmRetry;
    // The menu item the window's accelerator table maps a key to, if any.
    std::function<std::optional<MenuKey>(uint32_t vk, accelerator::Modifiers mods)> Menu;
    // The page of a window this back end made; null for any other window.
    std::function<std::shared_ptr<View>(const std::shared_ptr<platform::Window>&)> ViewOf;
    // The theme source's name ("dark", "light", else the system's) the page's colour scheme
    // follows; null: the system's.
    std::function<std::string()> Theme;
    // Accelerator modifiers held now; null: the keyboard's state.
    std::function<accelerator::Modifiers()> Modifiers;
    std::function<void(const std::string&)> Log;
    // The cookie store of the page's storage area: whether the set-up page is held until the
    // cookie requests queued before it have finished (the store calls MakeReady then), that the
    // page became ready, and the page's failure for good, which fails the requests it serves.
    std::function<bool()> Hold;
    std::function<void()> Readied;
    std::function<void(const base::Error&)> FailCookies;
    // The script that tells the page the window's caption insets; empty when the window draws
    // no caption of its own.
    std::function<std::string()> TitleBarScript;
    // Runs fn on the UI thread once the engine's event handler has returned.
    std::function<void(std::function<void()>)> Post;
    // Shows menu as a popup at the screen point (physical pixels) and tells chosen the chosen
    // item's ID (0 for none), which answers whether it is a toolkit command to run then. Null:
    // the engine keeps its own menus.
    std::function<void(const platform::Menu& menu, int x, int y,
                       const std::function<bool(int64_t)>& chosen)>
        ShowMenu;
    // A page inside a content surface: its controller is a composition controller, which
    // Composed gets with its controller before set-up; Place shows and sizes the page at
    // set-up's end instead of the window's client area.
    std::function<void(void* composition, void* controller)> Composed;
    std::function<void()> Place;
  };

  static std::shared_ptr<View> New(Environment& env, void* hwnd, platform::WindowOptions options,
                                   std::shared_ptr<platform::WindowHandler> handler, Hooks hooks,
                                   base::Clock& clock);
  ~View();

  // Creates the controller now when the environment has ended, else when it does.
  void Start();
  // A held page may become ready.
  void MakeReady();
  // The retry timer fired.
  void Retry() { life_->CreateWebView(); }
  // The window was sized: the controller takes its client area.
  void Resize();
  // The window is being destroyed: waiting operations and outstanding calls fail, and the
  // controller is closed and released.
  void Close();
  // Moves the keyboard focus into the page.
  void Focus();
  // The page's preferred colour scheme from the theme source, once the page is ready.
  void ApplyTheme();
  // The page's default background, shown where the page draws none; set now or at set-up.
  void SetBackground(uint8_t a, uint8_t r, uint8_t g, uint8_t b);

  // The page operations.
  void LoadURL(const std::string& url);
  void LoadHTML(const std::string& html, const std::string& baseURL);
  void LoadFile(const std::string& path);
  void Reload(bool ignoreCache);
  void StopLoading();
  void GoBack();
  void GoForward();
  bool CanGoBack();
  bool CanGoForward();
  std::string URL();
  bool IsLoading() const { return loads_->Loading(); }
  int64_t ProcessID();
  void SetZoom(double factor);
  double Zoom() const { return zoom_; }
  void SetUserAgent(const std::string& agent);
  std::string UserAgent();
  void SetAudioMuted(bool muted);
  bool IsAudioMuted();
  bool IsAudible();
  void OpenDevTools();
  bool IsDevToolsOpened() const { return devTools_; }
  std::vector<std::string> DroppedFiles();
  void Eval(const std::string& script);
  void Print() { Eval("window.print()"); }
  // A DevTools protocol call; done (may be null) gets the result JSON or the error.
  void DevTools(const std::string& method, const std::string& params,
                std::function<void(base::Result<std::string>)> done);
  void CallAsyncFunction(const std::string& body, platform::StringCompletion done);
  void SetUserScripts(const std::vector<platform::UserScript>& scripts);
  void PrintToPDF(const platform::PDFOptions& options, platform::BytesCompletion done);
  void CapturePage(platform::BytesCompletion done);
  void TogglePictureInPicture();
  void PictureInPictureActive(std::function<void(bool)> done);

  Lifecycle& lifecycle() { return *life_; }
  // The engine's web view (ICoreWebView2); null until set up.
  void* webView() const { return webview_.get(); }
  // A content-rule component's filter, asked first for every request of the page (true: it
  // answered the request itself), and its hiding script for every frame; both take effect at
  // set-up, the filter's catch-all request filter at once when the page is set up already.
  using ContentFilter = std::function<bool(void* args, void* request, const std::string& uri,
                                           int32_t context)>;
  void SetContentFilter(ContentFilter filter);
  void SetHidingScript(std::string script);

  // Sets the page's new-window adoption to reload after its first successful navigation.
  void adoptReload() { loads_->AdoptReload(); }

 private:
  View(Environment& env, void* hwnd, platform::WindowOptions options,
       std::shared_ptr<platform::WindowHandler> handler, Hooks hooks, base::Clock& clock);
  void createWebView();
  void setUp(std::shared_ptr<void> controller);
  void composed(std::shared_ptr<void> composition);
  void registerHandlers();
  void addFilter(const std::string& pattern);
  void removeFilter(const std::string& pattern);
  void addUserScripts();
  void applyThemeNow();
  void navigationStarting(void* args);
  void webMessage(void* args);
  void resourceRequested(void* args);
  void newWindowRequested(void* args);
  void permissionRequested(void* args);
  void acceleratorKey(void* args);
  void downloadStarting(void* args);
  void authenticationRequested(void* args);
  void contextMenuRequested(void* args);
  void certificateError(void* args);
  void respond(void* args, void* deferral, int64_t status, const platform::Header& header,
               const std::string& body);
  bool isApp(std::string_view scheme) const;
  std::string webURL(const std::string& url) const;
  std::string appURL(const std::string& url) const;
  void log(const std::string& line) const {
    if (h_.Log) h_.Log(line);
  }
  void gate(std::function<void(View&)> run, std::function<void(const base::Error&)> fail = {});
  // A load's gate failure: reported as the load's failure when the web view failed for good
  // (a closed window hears nothing more).
  std::function<void(const base::Error&)> loadFailure(const std::string& url);

  Environment& env_;
  void* hwnd_;
  platform::WindowOptions opts_;
  std::shared_ptr<platform::WindowHandler> handler_;
  Hooks h_;
  base::Clock& clock_;
  std::shared_ptr<Lifecycle> life_;
  std::unique_ptr<PageLoads> loads_;
  std::unique_ptr<Muting> muting_;
  std::shared_ptr<void> controller_, webview_, settings_, composition_;
  bool closed_ = false;
  bool filtersAll_ = false;
  ContentFilter contentFilter_;
  std::string hidingScript_;
  bool devTools_ = false;
  double zoom_ = 1;
  uint8_t background_[4] = {255, 255, 255, 255};  // A, R, G, B
  std::vector<std::string> dropped_;
  std::vector<std::string> scriptIDs_;
  int64_t scriptGen_ = 0;
  std::map<int64_t, std::function<void(base::Result<std::string>)>> calls_;
  int64_t nextCall_ = 0;
};

}  // namespace vexo::webview2

#endif
