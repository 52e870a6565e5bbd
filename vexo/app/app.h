// The application: start-up (Run), readiness (WhenReady), the application menu, the quit
// sequence with its preventable events and forced stop, and the final shutdown. It talks to the
// system only through the back end, which calls back through the application handler on the UI
// thread; other threads reach the UI thread through the main loop.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/events/events.h"
#include "vexo/i18n/region.h"
#include "vexo/internal/platform/backend.h"
#include "vexo/launch/launch.h"
#include "vexo/loop/loop.h"
#include "vexo/paths/paths.h"

namespace vexo::app {

// A menu as the back end shows it. Menus with their own behaviour build on it.
using MenuRef = std::shared_ptr<const platform::Menu>;

struct ActivationPolicy : base::StringType<ActivationPolicy> {
  using StringType::StringType;
  static const ActivationPolicy Regular;
  static const ActivationPolicy Accessory;
  static const ActivationPolicy Prohibited;
};
inline const ActivationPolicy ActivationPolicy::Regular{vexo::base::Listed, "regular"};
inline const ActivationPolicy ActivationPolicy::Accessory{vexo::base::Listed, "accessory"};
inline const ActivationPolicy ActivationPolicy::Prohibited{vexo::base::Listed, "prohibited"};

// How long the loop may take to stop after a quit before the process is ended anyway.
inline constexpr std::chrono::seconds kQuitTimeout{3};
// The exit status of a process ended by the forced stop: it did not end cleanly.
inline constexpr int kForcedStopStatus = 1;

// The result of a native operation that completes later.
struct NativeResult {
  std::vector<platform::Cookie> cookies;
  std::any list;
  std::optional<base::Error> err;
};

// Who answers the application's questions. Each service below is answered by exactly one
// provider, handed in once at the composition root (the toolkit and the services bundle) on the
// UI thread before Run; a second provider is a programming error that stops the program, and
// none means the application goes on as if the service had nothing to do. Providers must
// outlive the application or withdraw (Set…(nullptr)) first. Notifications that any number of
// parts may hear are the On… registrations of Application instead.

class Application;

// The window layer; answered by vexo/window.
class WindowService {
 public:
  virtual ~WindowService() = default;
  // Closes the open windows in order, each through its own preventable close; false at the
  // first window whose close was prevented.
  virtual bool CloseWindows() = 0;
  // Keeps the windows' places for the next run; part of the final shutdown.
  virtual void SaveWindowState() = 0;
  // The application is being destroyed; work still finishing on other threads (a call, a
  // download) must not reach it any more.
  virtual void ApplicationGone(const Application& a) = 0;
};

// The menus, answered by vexo/menu: the default menu bar (may be none) and clicks on
// application-menu items.
class MenuService {
 public:
  virtual ~MenuService() = default;
  virtual MenuRef DefaultMenu() = 0;
  virtual void MenuItemClicked(int64_t id) = 0;
};

// The locale service behind SetLocale, Locale and Region, answered by vexo/locale; it announces
// a new shown language with localeChanged.
class LocaleService {
 public:
  virtual ~LocaleService() = default;
  // Once the back end is up, before the application is ready.
  virtual void StartLocale() = 0;
  // The system's languages or region changed; delivered through the main loop.
  virtual void SystemLocaleChanged() = 0;
  virtual void SetLocale(std::string_view tag) = 0;
  virtual std::string Locale() = 0;
  virtual i18n::Region Region() = 0;
};

// The theme service (vexo/modules): applies the chosen source once the back end is up, and forgets
// what it read of the system's appearance when the system reports a change.
class ThemeService {
 public:
  virtual ~ThemeService() = default;
  virtual void ApplyThemeSource() = 0;
  virtual void SystemThemeChanged() = 0;
};

// The clipboard (vexo/clipboard): keeps its contents beyond the process at quit; marks the service
// closed in the final shutdown.
class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  virtual void FlushClipboard() = 0;
  virtual void CloseClipboard() = 0;
};

// The updater (none in the toolkit; the program's own): removes leftovers of earlier updates at
// Run, and starts the program again at the end of the final shutdown of a relaunch.
class UpdateService {
 public:
  virtual ~UpdateService() = default;
  // Called on the UI thread before the back end starts: hand the work to a background task
  // (base::Go) and return at once.
  virtual void CleanUpdateLeftovers() = 0;
  virtual void RelaunchNow() = 0;
};

// The notifications (vexo/modules): a click reaches the clicked notification's own listeners
// (before OnNotificationClick).
class NotificationService {
 public:
  virtual ~NotificationService() = default;
  virtual void NotificationClicked(const std::string& id) = 0;
};

// The recent documents (vexo/document): the remembered documents, newest first, and the
// system's list that mirrors them.
class RecentService {
 public:
  virtual ~RecentService() = default;
  virtual base::Result<> AddRecentDocument(const std::string& path) = 0;
  virtual base::Result<> ClearRecentDocuments() = 0;
  // Only the files that still exist.
  virtual std::vector<std::string> RecentDocuments() = 0;
};

// Web pages (none in the toolkit yet): writes the script client when VEXO_GENERATE is set (Run does
// nothing else).
using ClientWriter = std::function<base::Result<>(const std::string& path)>;

struct Options {
  // None: the process's back end and main loop. Otherwise a main loop of its own over this one.
  std::shared_ptr<platform::Backend> Backend;
  base::Clock* Clock = nullptr;      // none: the system clock
  std::function<void(int)> Exit;     // ends the process; none: at once, without clean-up
  std::optional<launch::Process> Launch;  // none: the process's own
  std::optional<launch::BuildSettings> Build;
  std::optional<paths::System> System;
};

struct Dock {
  MenuRef Menu() const {
    std::lock_guard lock(mu);
    return menu;
  }
  void SetMenu(MenuRef m) {
    std::lock_guard lock(mu);
    menu = std::move(m);
  }
  mutable std::mutex mu;
  MenuRef menu;
};

struct JumpList {
  // Nothing in this system sets tasks; they are only kept.
  void SetTasks(std::vector<platform::JumpListTask> t) {
    std::lock_guard lock(mu);
    tasks = std::move(t);
  }
  std::vector<platform::JumpListTask> Tasks() const {
    std::lock_guard lock(mu);
    return tasks;
  }
  mutable std::mutex mu;
  std::vector<platform::JumpListTask> tasks;
};

class Application {
 public:
  using Remover = std::function<void()>;

  explicit Application(Options options = {});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Starts the application on the calling thread, which must be the UI thread, and returns
  // when the native loop has ended and the final shutdown has run.
  base::Result<> Run();
  // Runs fn on the UI thread once the application is ready; never inside the caller.
  void WhenReady(std::function<void()> fn);
  bool IsReady() const;
  // Blocks until the application is ready. Off the UI thread only.
  void waitReady();
  // Asks the application to quit; returns at once.
  void Quit();
  // Whether a quit has passed its before-quit listeners and is closing the windows. UI thread.
  bool Quitting() const { return quitting_; }
  // Quits and starts the program again; a prevented quit cancels it. Any thread.
  void Relaunch();

  std::string Name();
  std::string Version();
  std::string ActivationPolicy();
  // The embedding program's identity; before Run.
  void SetName(std::string name);
  void SetVersion(std::string version);
  void SetActivationPolicy(std::string policy);

  void SetMenu(MenuRef menu);
  MenuRef Menu() const;
  void Focus();
  bool IsActive();

  // Chooses the interface language; a blank tag follows the system again. Any thread.
  void SetLocale(std::string_view tag);
  // The shown language and the user's region (empty until a locale service is installed).
  // Any thread.
  std::string Locale();
  i18n::Region Region();
  Remover OnLocaleChanged(std::function<void(const std::string&)> fn) {
    return onLocaleChanged_.Add(std::move(fn));
  }
  // The locale service's announcement of a new shown language, for the listeners above.
  void localeChanged(const std::string& tag) { events::Fire(onLocaleChanged_, tag); }

  // The recent documents, through the recent-documents service; without one nothing is
  // remembered. Any thread; ClearRecentDocuments on the UI thread only once running.
  base::Result<> AddRecentDocument(const std::string& path);
  base::Result<> ClearRecentDocuments();
  std::vector<std::string> RecentDocuments();

  // The folder of a well-known location (any thread).
  base::Result<std::string> Path(const paths::PathName& name);
  // Runs fn once the launch arguments have been announced.
  void WhenLaunched(std::function<void()> fn);

  Remover OnReady(std::function<void()> fn) { return onReady_.Add(std::move(fn)); }
  // Having a listener keeps the application running when the last window closes.
  Remover OnWindowAllClosed(std::function<void()> fn) {
    return onWindowAllClosed_.Add(std::move(fn));
  }
  Remover OnBeforeQuit(std::function<void(events::QuitEvent&)> fn) {
    return onBeforeQuit_.Add(std::move(fn));
  }
  Remover OnWillQuit(std::function<void(events::QuitEvent&)> fn) {
    return onWillQuit_.Add(std::move(fn));
  }
  Remover OnQuit(std::function<void()> fn) { return onQuit_.Add(std::move(fn)); }
  Remover OnActivate(std::function<void(bool)> fn) { return onActivate_.Add(std::move(fn)); }
  Remover OnDidBecomeActive(std::function<void()> fn) {
    return onDidBecomeActive_.Add(std::move(fn));
  }
  Remover OnDidResignActive(std::function<void()> fn) {
    return onDidResignActive_.Add(std::move(fn));
  }
  Remover OnOpenURL(std::function<void(const std::string&)> fn) {
    return onOpenURL_.Add(std::move(fn));
  }
  Remover OnOpenFile(std::function<void(const std::string&)> fn) {
    return onOpenFile_.Add(std::move(fn));
  }
  // Fires the open-file event, as when the system hands the application a file.
  void OpenFileEvent(const std::string& path) { events::Fire(onOpenFile_, path); }
  Remover OnNotificationClick(std::function<void(const std::string&)> fn) {
    return onNotificationClick_.Add(std::move(fn));
  }
  // Screens were added, removed or rearranged.
  Remover OnDisplaysChanged(std::function<void()> fn) {
    return onDisplaysChanged_.Add(std::move(fn));
  }

  // Notifications that any number of parts may hear, on the UI thread. Today's listeners are
  // named after each; any other part may listen beside them.
  // A global shortcut was pressed (the shortcut module).
  Remover OnHotkeyPressed(std::function<void(int64_t id)> fn) {
    return onHotkeyPressed_.Add(std::move(fn));
  }
  // The media keys (the now-playing module).
  Remover OnMediaCommand(std::function<void(platform::MediaCommand, std::chrono::nanoseconds)> fn) {
    return onMediaCommand_.Add(std::move(fn));
  }
  // The network module.
  Remover OnNetworkChanged(std::function<void(platform::NetworkStatus)> fn) {
    return onNetworkChanged_.Add(std::move(fn));
  }
  // The power module.
  Remover OnPowerEvent(std::function<void(const platform::PowerEventName&)> fn) {
    return onPowerEvent_.Add(std::move(fn));
  }
  // The system's languages or region changed; heard after the locale service has settled the
  // new ones, whatever was set up first (the menus relabel).
  Remover OnSystemLocaleChanged(std::function<void()> fn) {
    return onSystemLocaleChanged_.Add(std::move(fn));
  }
  // The appearance changed (the system's theme, or the chosen theme source through
  // appearanceChanged): redraw window backgrounds and native content (the windows).
  Remover OnAppearanceChanged(std::function<void()> fn) {
    return onAppearanceChanged_.Add(std::move(fn));
  }
  void appearanceChanged() { events::Fire(onAppearanceChanged_); }
  // The system's appearance preferences changed; heard after the theme service forgot its
  // cached ones (the windows send them to their pages).
  Remover OnPreferencesChanged(std::function<void()> fn) {
    return onPreferencesChanged_.Add(std::move(fn));
  }
  // At the final shutdown, off the UI thread while the main loop keeps running: stop file
  // watches and wait for them (the document layer).
  Remover OnStopFileWatches(std::function<void()> fn) {
    return onStopFileWatches_.Add(std::move(fn));
  }

  // The providers (see the services above); UI thread, before Run.
  void SetWindowService(WindowService* s) { provide(windows_, s, "window"); }
  void SetMenuService(MenuService* s) { provide(menus_, s, "menu"); }
  void SetLocaleService(LocaleService* s) { provide(locale_, s, "locale"); }
  void SetThemeService(ThemeService* s) { provide(theme_, s, "theme"); }
  void SetClipboardService(ClipboardService* s) { provide(clipboard_, s, "clipboard"); }
  void SetUpdateService(UpdateService* s) { provide(updates_, s, "update"); }
  void SetNotificationService(NotificationService* s) {
    provide(notifications_, s, "notification");
  }
  void SetRecentService(RecentService* s) { provide(recent_, s, "recent documents"); }
  void SetClientWriter(ClientWriter w);

  loop::MainLoop& Loop() { return *loop_; }
  // The clock every timer of the application takes its time from.
  base::Clock& Clock() { return *clock_; }
  platform::Backend& Backend() { return loop_->Backend(); }
  struct Dock Dock;
  struct JumpList JumpList;

  // Steps of the sequences, for the window layer and the handler. UI thread.
  bool prepareQuit();
  void stopLoop();
  void loopStopping();
  void forceStop();
  void finish();
  void lastWindowClosed();
  void handleReady();
  // Stops the program when an operation that needs the running application is called on the
  // UI thread before Run.
  void needsApp(std::string_view op);

  // Native operations that complete later register their result callback here; at quit and at
  // the final shutdown each still pending one hears "the event loop has stopped". Any thread.
  // Nothing when the calls have stopped: then fn has already been called with that error.
  std::optional<uint64_t> addNativeCall(std::function<void(NativeResult)> fn);
  std::function<void(NativeResult)> takeNativeCall(uint64_t id);

 private:
  class handler;
  std::optional<platform::PackageInfo> packageInfo();
  void stopNativeCalls();
  void launchArgs();
  void deliverArgs(const std::vector<std::string>& args, const std::string& folder);
  template <typename T>
  void provide(T*& slot, T* s, std::string_view what) {
    if (slot && s && slot != s) secondProvider(what);
    slot = s;
  }
  [[noreturn]] static void secondProvider(std::string_view what);

  Options options_;
  std::unique_ptr<loop::MainLoop> ownLoop_;
  loop::MainLoop* loop_;
  base::Clock* clock_;
  launch::Process launch_;
  launch::BuildSettings build_;
  paths::System system_;

  WindowService* windows_ = nullptr;
  MenuService* menus_ = nullptr;
  LocaleService* locale_ = nullptr;
  ThemeService* theme_ = nullptr;
  ClipboardService* clipboard_ = nullptr;
  UpdateService* updates_ = nullptr;
  NotificationService* notifications_ = nullptr;
  RecentService* recent_ = nullptr;
  ClientWriter clientWriter_;

  mutable std::mutex mu_;
  std::string name_, version_, policy_;
  bool running_ = false;
  bool ready_ = false;
  std::vector<std::function<void()>> whenReady_;
  MenuRef menu_;
  bool menuSet_ = false;
  std::map<paths::PathName, std::string> paths_;
  std::condition_variable readyCv_;  // the ready signal, with ready_

  // UI thread only.
  std::atomic<bool> finished_ = false;
  bool quitting_ = false;
  bool stopping_ = false;
  bool ended_ = false;
  bool relaunch_ = false;
  bool initialized_ = false;
  base::Timer forceTimer_;

  std::once_flag packageOnce_;
  std::optional<platform::PackageInfo> package_;

  std::mutex nativeMu_;
  bool nativeStopped_ = false;
  uint64_t nextNative_ = 0;
  std::map<uint64_t, std::function<void(NativeResult)>> native_;

  std::mutex launchMu_;
  bool launched_ = false;
  std::vector<std::function<void()>> whenLaunched_;

  events::Listeners<void()> onReady_, onWindowAllClosed_, onQuit_, onDidBecomeActive_, onDisplaysChanged_,
      onDidResignActive_;
  events::Listeners<void(events::QuitEvent&)> onBeforeQuit_, onWillQuit_;
  events::Listeners<void(bool)> onActivate_;
  events::Listeners<void()> onSystemLocaleChanged_, onAppearanceChanged_, onPreferencesChanged_,
      onStopFileWatches_;
  events::Listeners<void(int64_t)> onHotkeyPressed_;
  events::Listeners<void(platform::MediaCommand, std::chrono::nanoseconds)> onMediaCommand_;
  events::Listeners<void(platform::NetworkStatus)> onNetworkChanged_;
  events::Listeners<void(const platform::PowerEventName&)> onPowerEvent_;
  events::Listeners<void(const std::string&)> onOpenURL_, onOpenFile_, onNotificationClick_,
      onLocaleChanged_;
};

// The process's application.
Application& App();

}  // namespace vexo::app
