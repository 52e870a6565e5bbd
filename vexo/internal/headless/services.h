// The headless back end's services: everything in memory, with helpers through which tests
// play the system's part (another program's copy, the user's answer to a dialog, a click on a
// tray icon).
#pragma once

#include <any>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vexo/internal/platform/backend.h"

namespace vexo::headless {

class Backend;
class Window;

// "headless: no scripted answer": a dialog was shown with no answer queued for it.
const base::Error& ErrNoAnswer();
// The platform's not-found error of the credential store.
const base::Error& ErrSecretNotFound();

class Clipboard final : public platform::Clipboard {
 public:
  std::vector<std::string> AvailableFormats() override;
  base::Result<> Clear() override;
  void Close() override;
  base::Result<> Flush() override;
  std::vector<transfer::Format> Formats() override;
  base::Result<transfer::Data> ReadData(const std::vector<transfer::Format>& formats) override;
  std::string ReadHTML() override;
  std::string ReadImage() override;
  std::string ReadText() override;
  base::Result<> WriteData(const transfer::Data& data, std::function<void()> released) override;
  base::Result<> WriteHTML(const std::string& html) override;
  base::Result<> WriteImage(const std::string& png) override;
  base::Result<> WriteText(const std::string& text) override;

  // Another program puts data on the clipboard.
  void SetExternal(const transfer::Data& data);
  // The data as the clipboard holds it.
  transfer::Data Contents();
  // Counts every change of the contents.
  int64_t ChangeCount();

 private:
  void replace(transfer::Data data, std::function<void()> released);
  std::mutex mu_;
  transfer::Data data_;
  std::function<void()> released_;
  int64_t changes_ = 0;
};

class Dialogs final : public platform::Dialogs {
 public:
  explicit Dialogs(Backend& backend) : backend_(backend) {}
  void ShowMessageBox(std::shared_ptr<platform::Window> owner,
                      const platform::MessageBoxOptions& options,
                      std::function<void(base::Result<platform::MessageBoxResult>)> done) override;
  void ShowOpenDialog(std::shared_ptr<platform::Window> owner,
                      const platform::OpenDialogOptions& options,
                      std::function<void(base::Result<std::vector<std::string>>)> done) override;
  void ShowSaveDialog(std::shared_ptr<platform::Window> owner,
                      const platform::SaveDialogOptions& options,
                      std::function<void(base::Result<std::string>)> done) override;

  // Answers for the next dialogs of each kind, in order; each completes on the main loop.
  void AnswerMessageBox(base::Result<platform::MessageBoxResult> answer);
  void AnswerOpenDialog(base::Result<std::vector<std::string>> answer);
  void AnswerSaveDialog(base::Result<std::string> answer);

  // What was shown; a message box without buttons is recorded with its "OK" button.
  std::vector<platform::MessageBoxOptions> MessageBoxes;
  std::vector<platform::OpenDialogOptions> OpenDialogs;
  std::vector<platform::SaveDialogOptions> SaveDialogs;

 private:
  Backend& backend_;
  std::deque<base::Result<platform::MessageBoxResult>> boxes_;
  std::deque<base::Result<std::vector<std::string>>> opens_;
  std::deque<base::Result<std::string>> saves_;
};

class Shell final : public platform::Shell {
 public:
  void Beep() override { ++Beeps; }
  base::Result<std::string> FileIcon(const std::string&, int64_t) override {
    return platform::Unsupported();
  }
  base::Result<> OpenApplication(const std::string& app) override;
  base::Result<> OpenExternal(const std::string& url) override;
  base::Result<> OpenPath(const std::string& path) override;
  void ShowItemInFolder(const std::string& path) override { Shown.push_back(path); }
  base::Result<> TrashItem(const std::string& path) override;

  int64_t Beeps = 0;
  std::vector<std::string> Applications, Externals, Paths, Shown, Trashed;
  // When set, the next shell operation that returns an error fails with it.
  std::optional<base::Error> FailNext;

 private:
  base::Result<> result();
};

class Theme final : public platform::Theme {
 public:
  explicit Theme(Backend& backend) : backend_(backend) {}
  platform::FontRendering FontRendering() override { return rendering_; }
  bool IsDark() override;
  platform::Preferences Preferences() override { return prefs_; }
  void SetSource(const platform::ThemeSource& source) override { source_ = source; }
  std::string UIFont() override { return font_; }

  platform::ThemeSource Source() const { return source_; }
  // The system changes its appearance; the application handler hears ThemeChanged.
  void SetSystemDark(bool dark);
  void SetPreferences(const platform::Preferences& prefs);
  void SetUIFont(std::string font) { font_ = std::move(font); }

 private:
  friend class Backend;
  friend class Tray;
  Backend& backend_;
  platform::ThemeSource source_ = platform::ThemeSource::System;
  bool systemDark_ = false;
  platform::Preferences prefs_;
  platform::FontRendering rendering_;
  std::string font_;
};

class Screen final : public platform::Screen {
 public:
  explicit Screen(Backend& backend) : backend_(backend) {}
  platform::Point CursorPoint() override { return cursor_; }
  std::vector<platform::Display> Displays() override { return displays_; }

  void SetCursorPoint(platform::Point p) { cursor_ = p; }
  // The application handler hears DisplaysChanged.
  void SetDisplays(std::vector<platform::Display> displays);
  // The work area of the primary display (the first when none is marked).
  platform::Rect PrimaryWorkArea() const;

 private:
  friend class Backend;
  friend class Window;
  friend class Surface;
  Backend& backend_;
  platform::Point cursor_;
  std::vector<platform::Display> displays_;
};

class Secrets final : public platform::Secrets {
 public:
  base::Result<> DeleteSecret(const std::string& service, const std::string& account) override;
  base::Result<std::string> Secret(const std::string& service, const std::string& account) override;
  base::Result<> SetSecret(const std::string& service, const std::string& account,
                           const std::string& secret) override;

 private:
  std::map<std::string, std::string> secrets_;  // by "service/account"
};

class Power final : public platform::Power {
 public:
  explicit Power(Backend& backend) : backend_(backend) {}
  std::chrono::nanoseconds IdleTime() override;
  std::function<void()> KeepAwake(bool display, const std::string& reason) override;
  bool OnBattery() override { return onBattery_; }
  void Watch() override { watching_ = true; }

  // The number of keep-awake requests not yet ended.
  int64_t AwakeRequests() const { return *awake_; }
  void SetOnBattery(bool on) { onBattery_ = on; }
  // The system reports suspend, resume, lock or unlock; heard only while watched.
  void Send(const platform::PowerEventName& name);
  // The user touched the keyboard or pointer now.
  void Input();

 private:
  friend class Backend;
  Backend& backend_;
  bool watching_ = false;
  bool onBattery_ = false;
  std::shared_ptr<int64_t> awake_ = std::make_shared<int64_t>(0);
  std::chrono::steady_clock::time_point lastInput_;
};

class Network final : public platform::Network {
 public:
  explicit Network(Backend& backend) : backend_(backend) {}
  platform::NetworkStatus Status() override { return status_; }
  void Watch() override { watching_ = true; }
  // A change is heard only while watched.
  void SetStatus(platform::NetworkStatus status);

 private:
  friend class Backend;
  Backend& backend_;
  bool watching_ = false;
  platform::NetworkStatus status_;
};

class NowPlaying final : public platform::NowPlaying {
 public:
  void Set(const platform::NowPlayingInfo* info) override;
  std::optional<platform::NowPlayingInfo> Info;
};

// Watches nothing by itself: tests deliver notices for the enrolled targets.
class FileWatch final : public platform::FileWatch {
 public:
  explicit FileWatch(std::function<void(const platform::FileWatchNotice&)> notify)
      : notify_(std::move(notify)) {}
  base::Result<> Add(const platform::FileWatchTarget& target) override;
  void Close() override;
  void Remove(uint64_t id) override;

  std::vector<platform::FileWatchTarget> Targets();
  // Delivers the notice on the calling thread; false when its target is not watched.
  bool Notify(const platform::FileWatchNotice& notice);

 private:
  std::mutex mu_;
  bool closed_ = false;
  std::map<uint64_t, platform::FileWatchTarget> targets_;
  std::function<void(const platform::FileWatchNotice&)> notify_;
};

class Tray final : public platform::Tray, public std::enable_shared_from_this<Tray> {
 public:
  Tray(Backend& backend, std::shared_ptr<platform::TrayHandler> handler)
      : backend_(backend), handler_(std::move(handler)) {}
  platform::Rect Bounds() override { return bounds_; }
  bool Dark() override;
  void Destroy() override;
  void PopUpMenu(std::shared_ptr<const platform::Menu> menu) override;
  void SetActivatable(bool on) override { activatable_ = on; }
  void SetID(const std::string& id) override { id_ = id; }
  base::Result<> SetImage(const std::string& image, bool isTemplate) override;
  void SetMenu(std::shared_ptr<const platform::Menu> menu) override { menu_ = std::move(menu); }
  void SetTitle(const std::string& title) override { title_ = title; }
  void SetToolTip(const std::string& tip) override { tip_ = tip; }

  // The user clicks the icon; a right click then shows the tray's menu.
  void Click();
  void RightClick();
  void SetBounds(platform::Rect r) { bounds_ = r; }
  bool Destroyed() const { return destroyed_; }
  std::shared_ptr<const platform::Menu> Menu() const { return menu_; }
  std::string Title() const { return title_; }
  std::string ToolTip() const { return tip_; }
  std::string Image() const { return image_; }
  // The menus shown at the icon.
  std::vector<std::shared_ptr<const platform::Menu>> Shown;

 private:
  friend class Backend;
  friend class Theme;
  Backend& backend_;
  std::shared_ptr<platform::TrayHandler> handler_;
  platform::Rect bounds_;
  bool destroyed_ = false;
  bool activatable_ = false;
  std::string id_, title_, tip_, image_;
  std::shared_ptr<const platform::Menu> menu_;
};

class AppController final : public platform::AppController {
 public:
  explicit AppController(Backend& backend) : backend_(backend) {}
  void Activate() override { active_ = true; }
  base::Result<> AddRecentDocument(const std::string& path) override;
  void AllowForeground() override { ++ForegroundAllowed; }
  std::string Badge() override { return badge_; }
  int64_t Bounce(bool critical) override;
  void CancelBounce(int64_t id) override { bounces_.erase(id); }
  void ClearBrowsingData(std::shared_ptr<platform::DataStore>, platform::SiteData,
                         platform::ErrorCompletion done) override;
  void ClearCookies(std::shared_ptr<platform::DataStore>, platform::ErrorCompletion done) override;
  base::Result<> ClearRecentDocuments() override;
  void CompileContentRules(const std::string&, const std::string&, const std::string&,
                           std::function<void(base::Result<std::any>)> done) override;
  void DeleteCookie(std::shared_ptr<platform::DataStore>, const platform::CookieKey&,
                    platform::ErrorCompletion done) override;
  void Hide() override;
  bool IsActive() override { return active_; }
  bool IsHidden() override { return hidden_; }
  bool IsURLSchemeRegistered(const std::string& scheme, const std::string&,
                             const std::string&) override;
  void ListCookies(std::shared_ptr<platform::DataStore>, const std::string&,
                   std::function<void(base::Result<std::vector<platform::Cookie>>)> done) override;
  base::Result<std::shared_ptr<platform::DataStore>> NewDataStore(
      const platform::DataStoreOptions&) override {
    return platform::Unsupported();
  }
  bool OpenAtLogin(const std::string&, const std::string&, const std::string&) override {
    return openAtLogin_;
  }
  bool OpenedAtLogin() override { return false; }
  std::optional<platform::PackageInfo> Package() override { return package_; }
  std::vector<std::string> PreferredLanguages() override { return languages_; }
  platform::Region Region() override { return region_; }
  base::Result<> RegisterURLScheme(const std::string& scheme, const std::string&,
                                   const std::string&) override;
  bool SaveLocale(const std::string& tag) override;
  std::optional<std::string> SavedLocale() override { return savedLocale_; }
  void SetActivationPolicy(const std::string& policy) override { policy_ = policy; }
  void SetBadge(const std::string& text) override { badge_ = text; }
  void SetCookie(std::shared_ptr<platform::DataStore>, const platform::Cookie&,
                 platform::ErrorCompletion done) override;
  base::Result<> SetDockIcon(const std::string&) override { return platform::Unsupported(); }
  void SetDockMenu(std::shared_ptr<const platform::Menu> menu) override;
  base::Result<> SetJumpList(const platform::JumpList& list) override;
  void SetLanguages(const std::vector<std::string>& tags, bool rtl) override;
  base::Result<> SetOpenAtLogin(bool on, const std::string&, const std::string&,
                                const std::string&) override;
  void ShowAboutPanel(const platform::AboutPanelOptions& options) override;
  void Unhide() override;
  base::Result<> UnregisterURLScheme(const std::string& scheme, const std::string&,
                                     const std::string&) override;
  void WithActivationToken(const std::string& token, const std::function<void()>& fn) override;

  // The user's languages or region change; the application handler hears LocaleChanged.
  void SetSystemLocale(std::vector<std::string> languages, platform::Region region);
  // The user switches to another program, or back.
  void SetActive(bool active);
  // When false, SaveLocale fails as on a platform that cannot keep it.
  bool CanSaveLocale = true;
  // Stands in for the engine's cookies of the default profile (the only store here); none fails
  // as not supported.
  std::shared_ptr<std::vector<platform::Cookie>> Jar;
  std::vector<std::string> CookieURLs;  // the URL of every listing
  // Stands in for the engine's clearing of site data; none fails as not supported.
  std::function<base::Result<>(std::shared_ptr<platform::DataStore>, platform::SiteData)> ClearData;

  int64_t ForegroundAllowed = 0;
  std::vector<std::string> RecentDocuments;
  std::vector<platform::AboutPanelOptions> AboutPanels;
  std::vector<std::string> ShownLanguages;
  bool ShownRightToLeft = false;
  std::vector<std::string> ActivationTokens;
  std::string ActivationPolicy() const { return policy_; }
  std::shared_ptr<const platform::Menu> DockMenu() const { return dockMenu_; }
  platform::JumpList JumpList() const { return jumpList_; }
  std::set<int64_t> Bounces() const { return bounces_; }

 private:
  friend class Backend;
  Backend& backend_;
  bool active_ = false;
  bool hidden_ = false;
  bool openAtLogin_ = false;
  std::string badge_, policy_;
  int64_t nextBounce_ = 1;
  std::set<int64_t> bounces_;
  std::set<std::string> schemes_;
  std::optional<platform::PackageInfo> package_;
  std::vector<std::string> languages_;
  platform::Region region_;
  std::optional<std::string> savedLocale_;
  std::shared_ptr<const platform::Menu> dockMenu_;
  platform::JumpList jumpList_;
  std::vector<std::weak_ptr<Window>> hiddenWindows_;  // shown again by Unhide
};

}  // namespace vexo::headless
