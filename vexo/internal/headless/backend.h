// A back end without a display: a real main loop (a mutex-protected queue with a condition
// variable), windows and surfaces that keep what is presented and take injected input, and
// in-memory services. Tests and the native build drive the whole toolkit through it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vexo/internal/accelerator/accelerator.h"
#include "vexo/internal/headless/services.h"
#include "vexo/internal/headless/window.h"
#include "vexo/internal/platform/backend.h"

namespace vexo::headless {

struct Options {
  // Every "now" of the back end: idle time and click timing.
  std::function<std::chrono::steady_clock::time_point()> Now;
  // How long Step waits for a message when none is queued.
  std::chrono::milliseconds StepWait{500};
  std::vector<platform::Display> Displays = {{.ID = 1,
                                              .Label = "Headless",
                                              .Bounds = {0, 0, 1920, 1080},
                                              .WorkArea = {0, 0, 1920, 1040},
                                              .ScaleFactor = 1,
                                              .Internal = true,
                                              .Primary = true}};
  double RefreshRate = 60;
  platform::DoubleClick DoubleClick;
  bool Dark = false;  // the system's app setting
  platform::Preferences Preferences;
  std::vector<std::string> Languages = {"en-US"};
  platform::Region Region = {"en-US", 0, 0};
  std::optional<platform::PackageInfo> Package;
  platform::NetworkStatus Network = {.Online = true, .Metered = false};
  bool Notifications = true;
};

class Backend final : public platform::Backend {
 public:
  // The calling thread becomes the UI thread.
  explicit Backend(Options options = {});
  ~Backend() override;

  platform::AppController& App() override { return app_; }
  base::Result<std::vector<platform::Application>> Applications() override {
    return std::vector<platform::Application>{};
  }
  platform::Clipboard& Clipboard() override { return clipboard_; }
  platform::Dialogs& Dialogs() override { return dialogs_; }
  base::Result<> Init(std::shared_ptr<platform::AppHandler> handler,
                      const platform::AppOptions& options) override;
  bool IsMainThread() override { return std::this_thread::get_id() == mainThread_; }
  std::string Name() override { return "headless"; }
  platform::Network& Network() override { return network_; }
  base::Result<std::shared_ptr<platform::FileWatch>> NewFileWatch(
      std::function<void(const platform::FileWatchNotice&)> notify) override;
  base::Result<std::shared_ptr<platform::Tray>> NewTray(
      std::shared_ptr<platform::TrayHandler> handler) override;
  base::Result<std::shared_ptr<platform::Window>> NewWindow(
      const platform::WindowOptions* options,
      std::shared_ptr<platform::WindowHandler> handler) override;
  bool NotificationsSupported() override { return options_.Notifications; }
  platform::NowPlaying& NowPlaying() override { return nowPlaying_; }
  void PopupMenu(std::shared_ptr<const platform::Menu> menu, std::shared_ptr<platform::Window> owner,
                 const platform::Point* at) override;
  platform::Power& Power() override { return power_; }
  void Quit() override;
  base::Result<> RegisterHotkey(int64_t id, const std::string& accelerator) override;
  void RemoveAllNotifications() override { notifications_.clear(); }
  void RemoveNotification(const std::string& id) override { notifications_.erase(id); }
  base::Result<> ReplaceFile(const std::string& target, const std::string& replacement) override;
  base::Result<> Run() override;
  platform::Screen& Screen() override { return screen_; }
  platform::Secrets& Secrets() override { return secrets_; }
  void SetApplicationMenu(std::shared_ptr<const platform::Menu> menu) override {
    appMenu_ = std::move(menu);
  }
  platform::Shell& Shell() override { return shell_; }
  void ShowNotification(const platform::Notification& n, platform::ErrorCompletion done) override;
  void Signal() override;
  void Step() override;
  platform::Theme& Theme() override { return theme_; }
  void UnregisterHotkey(int64_t id) override { hotkeys_.erase(id); }
  void UpdateMenuItem(const platform::MenuItem& item) override;
  void Wake() override;
  bool WebViewAvailable() override { return false; }

  // The system's side, for tests. Unless noted, call these on the UI thread.

  // Queues a message for the UI thread; any thread.
  void Post(std::function<void()> message);
  // Handles every queued message now without waiting, then delivers the frames requested so
  // far (one each), then handles what those queued; returns how many messages and frames ran.
  int64_t Drain();
  // Whether Run's loop is running.
  bool Running() const { return running_; }
  std::chrono::steady_clock::time_point Now() const { return options_.Now(); }
  const Options& Config() const { return options_; }
  std::shared_ptr<platform::AppHandler> Handler() const { return handler_; }
  platform::AppOptions AppOptions() const { return appOptions_; }

  // The open windows in creation order, and the focused one.
  std::vector<std::shared_ptr<Window>> Windows() const;
  std::shared_ptr<Window> FocusedWindow() const;
  std::vector<std::shared_ptr<Tray>> Trays() const;
  std::vector<std::shared_ptr<FileWatch>> FileWatches() const;

  headless::Clipboard& HeadlessClipboard() { return clipboard_; }
  headless::Dialogs& HeadlessDialogs() { return dialogs_; }
  headless::Shell& HeadlessShell() { return shell_; }
  headless::Theme& HeadlessTheme() { return theme_; }
  headless::Screen& HeadlessScreen() { return screen_; }
  headless::Power& HeadlessPower() { return power_; }
  headless::Network& HeadlessNetwork() { return network_; }
  headless::NowPlaying& HeadlessNowPlaying() { return nowPlaying_; }
  headless::AppController& HeadlessApp() { return app_; }

  std::shared_ptr<const platform::Menu> ApplicationMenu() const { return appMenu_; }
  // The user chooses an item of the application menu.
  void ClickMenuItem(int64_t id);
  // The next popup menus choose these items (none: dismissed), in order.
  void ChoosePopupItem(std::optional<int64_t> id) { popupChoices_.push_back(id); }
  // The menus shown with PopupMenu.
  std::vector<std::shared_ptr<const platform::Menu>> Popups;

  // The user presses a registered hotkey; false when none has this id.
  bool PressHotkey(int64_t id);
  std::optional<accelerator::Accelerator> Hotkey(int64_t id) const;
  std::map<std::string, platform::Notification> Notifications() const { return notifications_; }
  // The user clicks a notification.
  void ClickNotification(const std::string& id);
  // The system asks whether the program may end: the handler decides, and a yes quits.
  void RequestQuit();
  // The user's session ends: the handler hears Terminating.
  void EndSession();
  // The system hands the program files or addresses of its schemes.
  void Open(std::vector<std::string> files, std::vector<std::string> urls);

 private:
  friend class Window;
  friend class Surface;
  friend class Tray;
  void requireMain(const char* op);
  bool runOne(std::unique_lock<std::mutex>& lock);
  int64_t runQueued(std::unique_lock<std::mutex>& lock);
  int64_t deliverFrames(std::unique_lock<std::mutex>& lock);
  void frameRequested(std::weak_ptr<Surface> surface);
  void windowClosed(Window* w);
  void setFocus(Window* w);

  Options options_;
  std::thread::id mainThread_;

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::weak_ptr<Surface>> frames_;  // surfaces with a requested frame
  bool woken_ = false;
  bool quit_ = false;
  std::atomic<bool> signalled_ = false;
  std::atomic<bool> initialized_ = false;
  std::atomic<bool> running_ = false;

  std::shared_ptr<platform::AppHandler> handler_;
  platform::AppOptions appOptions_;
  std::vector<std::shared_ptr<Window>> windows_;
  Window* focused_ = nullptr;
  platform::NativeHandle nextHandle_ = 0x1000;
  std::vector<std::shared_ptr<Tray>> trays_;
  std::vector<std::weak_ptr<FileWatch>> watches_;
  std::shared_ptr<const platform::Menu> appMenu_;
  std::deque<std::optional<int64_t>> popupChoices_;
  std::map<int64_t, accelerator::Accelerator> hotkeys_;
  std::map<std::string, platform::Notification> notifications_;

  headless::Clipboard clipboard_;
  headless::Dialogs dialogs_{*this};
  headless::Shell shell_;
  headless::Theme theme_{*this};
  headless::Screen screen_{*this};
  headless::Secrets secrets_;
  headless::Power power_{*this};
  headless::Network network_{*this};
  headless::NowPlaying nowPlaying_;
  headless::AppController app_{*this};
};

// A new headless back end; the calling thread is its UI thread.
std::shared_ptr<Backend> New(Options options = {});

}  // namespace vexo::headless
