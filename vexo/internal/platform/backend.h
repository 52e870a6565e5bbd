// The contract between the toolkit and an operating-system back end: the back end itself, the
// application's callbacks and the application-wide services. Every operation runs on the UI
// thread except Signal, Wake and IsMainThread, and SetTexts and CurrentTexts.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/platform/errors.h"
#include "vexo/internal/platform/geometry.h"
#include "vexo/internal/platform/kind.h"
#include "vexo/internal/platform/menu.h"
#include "vexo/internal/platform/services.h"
#include "vexo/internal/platform/surface.h"
#include "vexo/internal/platform/window.h"

namespace vexo::platform {

struct AppOptions {
  std::string Name;
  std::string ActivationPolicy;
};

struct Application {
  std::string Name;
  std::string ID;
  std::string Path;
};

struct PackageInfo {
  std::string Name;
  std::string Version;
  std::string Identifier;
};

struct AboutPanelOptions {
  std::string ApplicationName;
  std::string ApplicationVersion;
  std::string Version;
  std::string Copyright;
  std::string Credits;
};

struct Region {
  std::string Locale;
  int64_t FirstWeekday = 0;  // 0 Sunday … 6 Saturday
  int64_t HourCycle = 0;     // 0 locale default, 12 or 24
  friend bool operator==(const Region&, const Region&) = default;
};

struct JumpListTask {
  std::string Title;
  std::string Description;
  std::string Path;
  std::vector<std::string> Args;
  std::string WorkingDir;
  std::string IconPath;
  int64_t IconIndex = 0;
};

struct JumpList {
  std::vector<JumpListTask> Tasks;
};

struct NotificationSender {
  std::string ID;
  std::string Name;
  std::string Avatar;  // image bytes
};

struct Notification {
  std::string ID;
  std::string Title;
  std::string Subtitle;
  std::string Body;
  bool Silent = false;
  std::string Group;
  std::shared_ptr<const NotificationSender> Sender;
};

// The words the back end puts on its own dialogs and buttons, in the application's language.
// About holds one U+0000 where the application's name goes.
struct Texts {
  std::string OK;
  std::string Cancel;
  std::string Open;
  std::string Save;
  std::string SelectFolder;
  std::string About;
};

// Publishes the current texts (whole records, never changed in place); any thread.
void SetTexts(std::shared_ptr<const Texts> texts);
// The current texts, or none while none was published; any thread.
std::shared_ptr<const Texts> CurrentTexts();
// The current texts, or the back ends' English defaults.
Texts TextsOrDefault();
// The about text with the application's name in place of its U+0000.
std::string AboutText(const Texts& texts, std::string_view appName);

struct Cookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  std::chrono::system_clock::time_point Expires;
  bool Secure = false;
  bool HTTPOnly = false;
  std::string SameSite;
};

struct CookieKey {
  std::string Name;
  std::string Domain;
  std::string Path;
};

struct DataStoreOptions {
  std::string ID;
  bool Ephemeral = false;
  std::string DataDir;
  std::string CacheDir;
};

// Kinds of site data.
struct SiteData {
  uint32_t Bits = 0;
  // Bits 0 to 4 and bit 31 all set.
  bool All() const {
    constexpr uint32_t all = 0x1Fu | (1u << 31);
    return (Bits & all) == all;
  }
};

// The toolkit's application callbacks, on the UI thread.
class AppHandler {
 public:
  virtual ~AppHandler() = default;
  virtual void Activated(bool hasVisibleWindows) = 0;
  virtual void DidBecomeActive() = 0;
  virtual void DidResignActive() = 0;
  // The answer to Signal: run the main loop's queued work.
  virtual void Dispatch() = 0;
  virtual void DisplaysChanged() = 0;
  virtual void HotkeyPressed(int64_t id) = 0;
  virtual void LocaleChanged() = 0;
  virtual void MediaCommand(platform::MediaCommand cmd, std::chrono::nanoseconds position) = 0;
  virtual void MenuItemClicked(int64_t id) = 0;
  virtual void NetworkChanged(NetworkStatus status) = 0;
  virtual void NotificationClicked(const std::string& id) = 0;
  virtual void OpenFiles(const std::vector<std::string>& paths) = 0;
  virtual void OpenURLs(const std::vector<std::string>& urls) = 0;
  virtual void PowerEvent(const PowerEventName& name) = 0;
  // True allows the program to end.
  virtual bool QuitRequested() = 0;
  // Delivered once, first, when Run starts its loop.
  virtual void Ready() = 0;
  virtual void Terminating() = 0;
  virtual void ThemeChanged() = 0;
};

// Application-wide services.
class AppController {
 public:
  virtual ~AppController() = default;
  virtual void Activate() = 0;
  virtual base::Result<> AddRecentDocument(const std::string& path) = 0;
  virtual void AllowForeground() = 0;
  virtual std::string Badge() = 0;
  virtual int64_t Bounce(bool critical) = 0;
  virtual void CancelBounce(int64_t id) = 0;
  virtual void ClearBrowsingData(std::shared_ptr<DataStore> store, SiteData kinds,
                                 ErrorCompletion done) = 0;
  virtual void ClearCookies(std::shared_ptr<DataStore> store, ErrorCompletion done) = 0;
  virtual base::Result<> ClearRecentDocuments() = 0;
  virtual void CompileContentRules(const std::string& id, const std::string& rules,
                                   const std::string& extra,
                                   std::function<void(base::Result<std::any>)> done) = 0;
  virtual void DeleteCookie(std::shared_ptr<DataStore> store, const CookieKey& key,
                            ErrorCompletion done) = 0;
  virtual void Hide() = 0;
  virtual bool IsActive() = 0;
  virtual bool IsHidden() = 0;
  virtual bool IsURLSchemeRegistered(const std::string& scheme, const std::string& handler,
                                     const std::string& displayName) = 0;
  virtual void ListCookies(std::shared_ptr<DataStore> store, const std::string& url,
                           std::function<void(base::Result<std::vector<Cookie>>)> done) = 0;
  virtual base::Result<std::shared_ptr<DataStore>> NewDataStore(const DataStoreOptions& options) = 0;
  virtual bool OpenAtLogin(const std::string& valueName, const std::string& program,
                           const std::string& arguments) = 0;
  virtual bool OpenedAtLogin() = 0;
  virtual std::optional<PackageInfo> Package() = 0;
  virtual std::vector<std::string> PreferredLanguages() = 0;
  virtual platform::Region Region() = 0;
  virtual base::Result<> RegisterURLScheme(const std::string& scheme, const std::string& handler,
                                           const std::string& displayName) = 0;
  // False when the platform cannot keep it.
  virtual bool SaveLocale(const std::string& tag) = 0;
  virtual std::optional<std::string> SavedLocale() = 0;
  virtual void SetActivationPolicy(const std::string& policy) = 0;
  virtual void SetBadge(const std::string& text) = 0;
  virtual void SetCookie(std::shared_ptr<DataStore> store, const Cookie& cookie,
                         ErrorCompletion done) = 0;
  virtual base::Result<> SetDockIcon(const std::string& image) = 0;
  virtual void SetDockMenu(std::shared_ptr<const Menu> menu) = 0;
  virtual base::Result<> SetJumpList(const platform::JumpList& list) = 0;
  virtual void SetLanguages(const std::vector<std::string>& tags, bool rightToLeft) = 0;
  virtual base::Result<> SetOpenAtLogin(bool on, const std::string& valueName,
                                        const std::string& program,
                                        const std::string& arguments) = 0;
  virtual void ShowAboutPanel(const AboutPanelOptions& options) = 0;
  virtual void Unhide() = 0;
  virtual base::Result<> UnregisterURLScheme(const std::string& scheme, const std::string& handler,
                                             const std::string& displayName) = 0;
  virtual void WithActivationToken(const std::string& token, const std::function<void()>& fn) = 0;
};

// The back end; the toolkit makes exactly one.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual AppController& App() = 0;
  virtual base::Result<std::vector<platform::Application>> Applications() = 0;
  virtual platform::Clipboard& Clipboard() = 0;
  virtual platform::Dialogs& Dialogs() = 0;
  // Called once by the toolkit's Run before anything else; an error ends Run.
  virtual base::Result<> Init(std::shared_ptr<AppHandler> handler, const AppOptions& options) = 0;
  // Any thread.
  virtual bool IsMainThread() = 0;
  virtual std::string Name() = 0;
  virtual platform::Network& Network() = 0;
  virtual base::Result<std::shared_ptr<FileWatch>> NewFileWatch(
      std::function<void(const FileWatchNotice&)> notify) = 0;
  virtual base::Result<std::shared_ptr<Tray>> NewTray(std::shared_ptr<TrayHandler> handler) = 0;
  virtual base::Result<std::shared_ptr<Window>> NewWindow(const WindowOptions* options,
                                                          std::shared_ptr<WindowHandler> handler) = 0;
  virtual bool NotificationsSupported() = 0;
  virtual platform::NowPlaying& NowPlaying() = 0;
  // Shows the menu owned by the window (may be none) at the point (none: the pointer) and
  // returns when it closes; a choice goes to MenuItemClicked of the window's handler, or of the
  // application handler without a window.
  virtual void PopupMenu(std::shared_ptr<const Menu> menu, std::shared_ptr<Window> owner,
                         const Point* at) = 0;
  virtual platform::Power& Power() = 0;
  // Run returns after the current message.
  virtual void Quit() = 0;
  virtual base::Result<> RegisterHotkey(int64_t id, const std::string& accelerator) = 0;
  virtual void RemoveAllNotifications() = 0;
  virtual void RemoveNotification(const std::string& id) = 0;
  // Replaces target by replacement in one step; without a target, a rename.
  virtual base::Result<> ReplaceFile(const std::string& target, const std::string& replacement) = 0;
  // Runs the message loop until Quit; the first thing it delivers is Ready.
  virtual base::Result<> Run() = 0;
  virtual platform::Screen& Screen() = 0;
  virtual platform::Secrets& Secrets() = 0;
  virtual void SetApplicationMenu(std::shared_ptr<const Menu> menu) = 0;  // none removes it
  virtual platform::Shell& Shell() = 0;
  virtual void ShowNotification(const Notification& notification, ErrorCompletion done) = 0;
  // Asks for one Dispatch on the UI thread; any thread; merges with pending signals.
  virtual void Signal() = 0;
  // Handles waiting messages, first waiting a short time when there are none; Wake ends the
  // wait; a quit met here still ends Run. UI thread only.
  virtual void Step() = 0;
  virtual platform::Theme& Theme() = 0;
  virtual void UnregisterHotkey(int64_t id) = 0;
  // Replaces the item with the same ID in every menu shown or installed.
  virtual void UpdateMenuItem(const MenuItem& item) = 0;
  // Makes a pending Step return; any thread.
  virtual void Wake() = 0;
  virtual bool WebViewAvailable() = 0;
};

}  // namespace vexo::platform
