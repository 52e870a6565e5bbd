// The updater as a plug-in of the application: registered once, it checks the feed on a
// schedule (or when the user asks), remembers the user's choices and the last check in
// "updater.json", and runs update sessions whose screens a front end draws.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/internal/update/install.h"
#include "vexo/plugin/plugin.h"
#include "vexo/plugins/updater/frontend/frontend.h"
#include "vexo/plugins/updater/strings.h"

namespace vexo::app {
class Application;
}
namespace vexo::modules {
class UpdaterModule;
}

namespace vexo::updater {

struct Options {
  std::chrono::nanoseconds Interval{};  // 0 or negative: 24 hours
  bool DisableAutomaticChecks = false;  // the default while the user has not chosen
  std::string Icon;                     // PNG bytes; empty: "icon.png" among the resources
  std::string Language;                 // empty: the application's locale
  HostStrings Strings;
};

// The state file's contents.
struct state {
  std::optional<bool> AutomaticChecks;  // "automaticChecks"
  bool AutomaticDownloads = false;      // "automaticDownloads"
  std::string SkippedVersion;           // "skippedVersion"
  std::chrono::system_clock::time_point LastCheck{};  // "lastCheck", RFC 3339

  bool operator==(const state&) const = default;
};
std::string writeState(const state& s);
base::Result<state> readState(std::string_view json);
inline constexpr std::string_view kStateFile = "updater.json";
inline constexpr int64_t kMaxStateFile = 1 << 20;

// What a session works on.
struct release {
  std::string version, notes;
  std::function<base::Result<>(std::stop_token, const update::Progress&)> install;
};

using Time = std::chrono::system_clock::time_point;
inline constexpr std::chrono::nanoseconds kDefaultInterval = std::chrono::hours(24);
inline constexpr std::chrono::nanoseconds kLaunchDelay = std::chrono::seconds(10);
inline constexpr std::chrono::nanoseconds kMaxRetry = std::chrono::hours(1);

// When the next automatic check is due; a zero failure is none.
Time nextCheck(Time lastCheck, Time failed, std::chrono::nanoseconds interval, Time now);

// The dialog window a session asks for.
struct WindowSpec {
  std::string Title;
  int Width = 0, Height = 0;  // content size
  std::string Background = "light-dark(#fff, #1e1e1e)";
};

// What the updater takes from the process; the tests give their own.
struct Host {
  base::Clock* Clock = nullptr;  // timers and the time of checks; the system clock when null
  std::function<base::Result<std::string>()> UserData;        // the folder of the state file
  std::function<std::string()> Locale;
  std::function<std::optional<std::string>()> ResourceIcon;   // the bytes of "icon.png"
  std::string AppName, Version;
  bool Development = false;
  std::function<bool()> Enabled;
  std::function<base::Result<std::optional<release>>(std::stop_token)> Check;
  std::function<void(std::function<void()>)> Go;         // a background task
  std::function<void(std::function<void()>)> RunOnMain;  // runs on the UI thread and waits
  std::function<void(std::function<void()>)> PostMain;   // posts to the UI thread
  std::function<void()> Relaunch;
  // Subscribes to resume from sleep; returns the removal.
  std::function<std::function<void()>(std::function<void()>)> OnResume;
  std::function<void(std::function<void()>)> WhenReady;
  std::function<bool()> AppActive;
  // Opens a link in the system's browser (may block: called on a background task).
  std::function<base::Result<>(const std::string& url)> OpenExternal;
  // Makes the dialog window, hidden; none when windows cannot be made.
  std::function<std::shared_ptr<frontend::Window>(const WindowSpec&, frontend::Content)> NewWindow;
  // Tests: every view a session sets, in order, after it is set.
  std::function<void(frontend::Session&, const frontend::View&)> ViewSet;
};

// The process's host: the application, an updater module and the power module.
Host processHost(app::Application& a, modules::UpdaterModule& m);
// The module's check, as the releases a session works on.
std::function<base::Result<std::optional<release>>(std::stop_token)> releaseChecker(modules::UpdaterModule& m);
// processHost of the application with a module of the plug-in's own.
Host defaultHost();

class session;
// A front end's open function: called once a session has something to show.
using OpenFn = std::function<void(std::shared_ptr<frontend::Session>)>;

class Updater {
 public:
  Updater(Options options, OpenFn open, Host host);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // After the application is ready, on a background task.
  void start();
  // A check the user asked for, on a background task.
  void CheckForUpdates();
  // Runs after every change of the state or of the available version, on the UI thread.
  std::function<void()> onChange(std::function<void()> fn);

  // The flow's steps (see session.cpp).
  void begin(bool user);
  void end(const std::shared_ptr<session>& s);
  void checked(const base::Error* err, const std::string& version, bool user);
  void update(const std::function<void(state&, std::string& available)>& change);
  std::shared_ptr<const text> texts();
  std::optional<std::string> icon();
  base::Result<std::optional<release>> checkRelease(std::stop_token stop);

  const Host& host() const { return host_; }
  const OpenFn& opener() const { return open_; }
  state current();
  std::string available();
  std::optional<release> installedRelease();
  // The session that runs, or null.
  std::shared_ptr<session> openSession();
  void markInstalled(const release& r);
  // Whether the timer is armed, and for how long from when it was armed.
  std::optional<std::chrono::nanoseconds> armed();
  void load();

 private:
  void save();  // under mu_
  void schedule();
  Time now() const;
  base::Clock& clock() const;

  Options options_;
  OpenFn open_;
  Host host_;
  std::mutex textMu_;
  std::shared_ptr<const text> text_;
  std::string textLang_;
  std::once_flag loaded_;
  std::mutex mu_;
  std::string path_;
  state state_;
  std::vector<std::pair<int, std::function<void()>>> callbacks_;
  int nextCallback_ = 0;
  bool running_ = false;
  std::optional<base::Timer> timer_;
  std::optional<std::chrono::nanoseconds> delay_;
  Time failed_{};
  bool launchChecked_ = false;
  std::shared_ptr<session> session_;
  std::optional<release> installed_;
  std::string available_;
  std::function<void()> unsubscribeResume_;
};

// The plug-in "updater": its set-up checks the custom texts, claims the process's one updater
// and starts it once the application is ready; its service is the web page's (web.h), which
// answers only a session's own window. With no host given, the process's.
plugin::Plugin NewPlugin(Options options, OpenFn open, std::function<Host()> host = {});

// Starts a user-requested check; without a registered updater the program stops.
void CheckForUpdates();
// The process's updater, or null.
Updater* processUpdater();

}  // namespace vexo::updater
