// The web page of a window: its handle on the page's events. Every window has one, made with
// it; a window with native content hands none out.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "vexo/base/json.h"
#include "vexo/base/string_type.h"
#include "vexo/window/window.h"

namespace vexo::menu {
class Menu;
}

namespace vexo::window {

// What a script threw; the error's text is "vexo: javascript error: " and the message.
struct EvalError : base::ErrorDetail {
  std::string Message;
};

// A context menu the user asked for in a page: what was under the pointer and the menu that
// will be shown, which listeners may change, replace or clear.
struct ContextMenuEvent : events::Preventable {
  std::string LinkURL;
  std::string LinkText;
  std::string ImageURL;
  std::string MediaURL;
  std::string SelectionText;
  bool Editable = false;
  std::string FrameURL;
  std::shared_ptr<menu::Menu> Menu;
};

struct Session;

// A cookie's SameSite attribute; on this platform "none", "lax" or "strict" (empty: unknown).
struct CookieSameSite : base::StringType<CookieSameSite> {
  using StringType::StringType;
  static const CookieSameSite None, Lax, Strict;
};
inline const CookieSameSite CookieSameSite::None{vexo::base::Listed, "none"};
inline const CookieSameSite CookieSameSite::Lax{vexo::base::Listed, "lax"};
inline const CookieSameSite CookieSameSite::Strict{vexo::base::Listed, "strict"};

struct Cookie {
  std::string Name;
  std::string Value;
  std::string Domain;  // a leading "." for a domain cookie; none for a host-only one
  std::string Path;
  std::chrono::system_clock::time_point Expires;  // zero: a session cookie
  bool Secure = false;
  bool HTTPOnly = false;
  CookieSameSite SameSite;
};

// Which cookies to list: those the engine would send to URL (empty: all), then those whose
// name, domain and path equal the non-empty fields.
struct CookieFilter {
  std::string URL;
  std::string Name;
  std::string Domain;
  std::string Path;
};

// The cookies of a session's storage (the default one for a module of the default session),
// even while no page of it is open. Each call waits for the platform; any thread.
class CookiesModule {
 public:
  CookiesModule() = default;
  explicit CookiesModule(std::shared_ptr<window::Session> s) : s_(std::move(s)), bound_(true) {}
  base::Result<std::vector<Cookie>> List(const CookieFilter& filter = {});
  base::Result<> Set(const Cookie& c);
  base::Result<> Delete(const Cookie& c);  // by name, domain and path
  base::Result<> Clear();

 private:
  std::shared_ptr<window::Session> s_;  // none: the default session
  bool bound_ = false;
};
// The default session's cookies.
CookiesModule Cookies();

// A shared browser profile: pages of windows with the same session share cookies and storage.
// A session with no name that is not ephemeral is the default one.
struct Session {
  std::string Name;
  bool Ephemeral = false;  // its data goes when its last page closes

  // Clears the kinds of stored site data (platform SiteData bits: 0x1 cookies, 0x2 local
  // storage, 0x4 databases, 0x8 caches, 0x10 service workers; 0x8000001F everything) and waits
  // for the platform. Any thread.
  base::Result<> ClearData(platform::SiteData kinds);

  // Guarded by mu: the platform data store (made on first attach) and the attached pages.
  std::mutex mu;
  std::shared_ptr<platform::DataStore> store;
  int64_t attached = 0;
};

// A device permission a page asks for: "microphone", "camera", "geolocation", "notifications".
struct Permission : base::StringType<Permission> {
  using StringType::StringType;
  static const Permission Microphone, Camera, Geolocation, Notifications;
};
inline const Permission Permission::Microphone{vexo::base::Listed, "microphone"};
inline const Permission Permission::Camera{vexo::base::Listed, "camera"};
inline const Permission Permission::Geolocation{vexo::base::Listed, "geolocation"};
inline const Permission Permission::Notifications{vexo::base::Listed, "notifications"};

struct PermissionRequest {
  std::vector<Permission> Permissions;
  std::string Origin;  // application form: "vexo://localhost", "https://example.com"
};

// A server asks for HTTP authentication.
struct AuthRequest {
  std::string Host;
  int64_t Port = 0;
  std::string Realm;
  std::string Scheme;  // lower case: "basic", "digest", …
  bool IsProxy = false;
};
// Empty user name and password cancel the request without a prompt.
struct AuthResponse {
  std::string Username;
  std::string Password;
};

// A server whose TLS certificate does not verify.
struct CertificateError {
  std::string URL;
  std::string Host;
  std::string Error;
  std::string Certificate;  // DER; may be empty
};

// Page sizes and margins in inches.
struct PageSize {
  double Width = 0;
  double Height = 0;
};
struct Margins {
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  double Left = 0;
};
// A size with a zero or negative side prints US Letter (8.5 x 11); no margins print 0.4 inch on
// every side.
struct PDFOptions {
  window::PageSize PageSize;
  bool Landscape = false;
  std::optional<window::Margins> Margins;
  bool Background = false;  // print backgrounds
};
inline constexpr double kLetterWidth = 8.5, kLetterHeight = 11, kDefaultMargin = 0.4;
// The platform's options with the defaults filled in.
platform::PDFOptions pdfOptions(const PDFOptions& o);

// Content-blocking rules an application compiled once (with a content-blocking component) and
// attaches to pages.
struct ContentRules {
  std::string id;
  std::any list;  // the platform's compiled value
  const std::string& ID() const { return id; }
};
// The content-blocking component's hook: applies rules to a page. Without one, attached rules
// have no effect and no error is reported. UI thread.
using ContentRulesApplier =
    std::function<void(platform::Page&, const std::vector<std::shared_ptr<ContentRules>>&)>;
void SetContentRulesApplier(ContentRulesApplier applier);

// How to find text in a page; FindNext goes on with the search of the same text and case.
struct FindOptions {
  bool MatchCase = false;
  bool Backward = false;
  bool FindNext = false;
};
// The occurrences found and the active one, counted from 1 (0 for none).
struct FindResult {
  int64_t Matches = 0;
  int64_t Active = 0;
};

class Page {
 public:
  explicit Page(std::weak_ptr<Window> w) : w_(std::move(w)) {}

  // The window of this page; none once it is gone.
  std::shared_ptr<Window> GetWindow() const { return w_.lock(); }

  Remover OnPageTitleUpdated(std::function<void(TitleEvent&)> fn);
  Remover OnWillNavigate(std::function<void(NavigateEvent&)> fn);
  Remover OnDidNavigate(std::function<void(const std::string& url)> fn);
  Remover OnDOMReady(std::function<void()> fn);
  Remover OnDidFinishLoad(std::function<void()> fn);
  Remover OnDidFailLoad(std::function<void(const LoadError&)> fn);
  Remover OnRenderProcessGone(std::function<void(const std::string& reason)> fn);

  // Loading. A window with native content refuses with "vexo: the window shows Content, not a
  // web page". Only pages the application itself loads here (and the URL of its options) may
  // keep the trust of about: and file: addresses.
  base::Result<> LoadURL(const std::string& url);
  base::Result<> LoadFile(const std::string& path);
  void LoadHTML(const std::string& html, const std::string& baseURL);
  void Reload();
  void ReloadIgnoringCache();
  void Stop();
  void GoBack();
  void GoForward();
  bool CanGoBack();
  bool CanGoForward();
  bool IsLoading();
  std::string URL();
  std::string UserAgent();
  double ZoomFactor();
  int64_t ProcessID();
  // 0 or less is ignored.
  void SetZoomFactor(double factor);
  void SetUserAgent(const std::string& ua);
  void OpenDevTools();
  void CloseDevTools();
  bool IsDevToolsOpened();
  void ToggleDevTools();
  void Print();
  // The page as PDF bytes; waits for the engine (on the UI thread the loop keeps running). Any
  // thread.
  base::Result<std::string> PrintToPDF(const PDFOptions& options = {});
  // Hands the rules to the content-blocking component, if one is registered.
  void SetContentRules(const std::vector<std::shared_ptr<ContentRules>>& rules);

  // Evaluates a script in the page: its awaited value as JSON, none for undefined, or an
  // error (an EvalError when the script threw). EvalContext gives up when stop is requested.
  base::Result<std::optional<base::json::Value>> Eval(const std::string& script);
  base::Result<std::optional<base::json::Value>> EvalContext(std::stop_token stop,
                                                             const std::string& script);

  // Finds text in the page (through the page's bridge) and highlights the occurrences;
  // StopFindInPage removes the highlights.
  base::Result<FindResult> FindInPage(const std::string& text, FindOptions options = {});
  void StopFindInPage();

  // Downloads. Before one starts, listeners see its address, the suggested name (already made
  // safe: a last path element, "download" for none) and the path it would be written to; they
  // may change the path, clear it or prevent the download. Without listeners the user is asked
  // with the save dialog, and a page that is not trusted cannot download at all. A default path
  // never names an existing file.
  Remover OnWillDownload(std::function<void(events::DownloadEvent&)> fn);
  Remover OnDownloadDone(std::function<void(const events::Download&)> fn);

  // Device permissions: without a handler every request is denied, also for trusted pages.
  void SetPermissionHandler(std::function<bool(const PermissionRequest&)> handler);
  // HTTP authentication: without a handler the engine's own handling.
  void SetAuthHandler(std::function<AuthResponse(const AuthRequest&)> handler);
  // Certificate errors: true lets the page load anyway; without a handler the engine refuses.
  void SetCertificateErrorHandler(std::function<bool(const CertificateError&)> handler);

  // Decides what happens when the page opens a window: options for a new window, or none to
  // refuse.
  void SetWindowOpenHandler(
      std::function<std::optional<WindowOptions>(const WindowOpenRequest&)> handler);

  // The page's theme colour as the page declares it; given is false when it declares none.
  Remover OnThemeColorChanged(std::function<void(platform::Color, bool given)> fn);
  // The current theme colour; given only while the window has a platform page and a colour.
  std::pair<platform::Color, bool> ThemeColor();

  // Audio, capture devices (kinds and states 0 to 2, as the platform means them) and
  // picture-in-picture. Getters answer zero values without a platform page.
  bool IsAudible();
  Remover OnAudibleChanged(std::function<void(bool)> fn);
  void SetAudioMuted(bool muted);
  bool IsAudioMuted();
  platform::CaptureState CaptureState(platform::CaptureKind kind);
  Remover OnCaptureStateChanged(
      std::function<void(platform::CaptureKind, platform::CaptureState)> fn);
  void SetCaptureState(platform::CaptureKind kind, platform::CaptureState state);
  void TogglePictureInPicture();
  // Asks the platform page and waits for its answer; false at once without one.
  bool IsPictureInPictureActive();

  // Context menus: listeners see what was under the pointer and may change, replace or clear
  // the menu that will be shown.
  Remover OnContextMenu(std::function<void(ContextMenuEvent&)> fn);

 private:
  std::weak_ptr<Window> w_;
};

// Evaluates a script and reads its value into a T with read (a function from the JSON value to
// a Result<T>). No page (native content) is an error; a script whose value is undefined gives
// T's zero value and no error.
template <typename T, typename Read>
base::Result<T> EvalAs(const std::shared_ptr<Page>& page, const std::string& script, Read read) {
  if (!page) return base::Fail(base::NewError("vexo: the window shows Content, not a web page"));
  auto v = TRY(page->Eval(script));
  if (!v) return T{};
  return read(*v);
}

// Queues a page event with a JSON payload for the window's page, held until its document is
// ready. Only a trusted page hears it; false when nothing was queued (native content, an
// untrusted page). UI thread.
bool SendTrustedPageEvent(Window& w, std::string_view name, std::string json);

namespace testing {
// The prefix the window's own page script puts before every message it sends, for tests that
// stand in for that script.
std::string PageSecret(const Window& w);
}  // namespace testing

}  // namespace vexo::window
