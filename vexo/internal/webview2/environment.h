// The one browser environment of the process, as the back end's logic without the engine's
// objects: the data folder and browser arguments that the first page fixes, the second attempt
// without language and arguments when the runtime rejects them, the outcome that availability
// reads from any thread, and the work that waits for it. The back end supplies the attempt
// itself; everything but Result runs on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::webview2 {

inline constexpr std::string_view kUnthrottledArguments =
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows";
inline constexpr std::string_view kAutoplayArgument = "--autoplay-policy=no-user-gesture-required";
inline constexpr std::string_view kLateThrottlingWarning =
    "vexo: ThrottlingOff of a page shown after the first one: WebView2's browser already runs "
    "without the arguments that keep hidden pages running; give the option to the first window or "
    "web view that shows a page";
inline constexpr std::string_view kLateAutoplayWarning =
    "vexo: AutoplayAllow of a page shown after the first one: WebView2's browser already runs "
    "without the argument that lets pages play sound without a user gesture; give the option to "
    "the first window or web view that shows a page";

// What a page's window options ask of the browser.
struct PageOptions {
  bool NoBackgroundThrottling = false;
  bool Autoplay = false;
};

// The application name as a folder name: control characters and the characters file names may
// not hold become "_"; an empty name becomes "Vexo".
std::string dataFolderName(std::string_view name);

// The engine's form of a language tag: Chinese by region or script (zh-Hant-HK gives zh-HK,
// zh-Hant zh-TW, zh-Hans and zh-SG zh-CN); other tags unchanged.
std::string chromiumLanguage(std::string_view tag);

// What the loader does with its environment variables, for a program without the loader:
// userData (WEBVIEW2_USER_DATA_FOLDER, relative to exeDir) replaces folder, and extra
// (WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, after the release rule) is appended to arguments.
void loaderVariables(std::string& folder, std::string& arguments, std::string_view userData,
                     std::string_view extra, std::string_view exeDir);

class Environment {
 public:
  // The engine's environment, released by its deleter; shared by every web view.
  using Handle = std::shared_ptr<void>;
  using Done = std::function<void(base::Result<Handle>)>;

  struct Hooks {
    // One creation attempt: its synchronous failure, or done later on the UI thread.
    std::function<base::Result<>(const std::string& folder, const std::string& language,
                                 const std::string& arguments, Done done)>
        Create;
    // Before the first attempt, what the engine's variables change (null with the loader, which
    // reads them itself).
    std::function<void(std::string& folder, std::string& arguments)> Variables;
    std::function<void(const std::string&)> Log;
  };

  struct App {
    std::string Name;
    std::vector<std::string> Languages;  // the first one is the engine's
    std::string LocalAppData;            // the variable's value; empty: TempDir
    std::string TempDir;
  };

  Environment(Hooks hooks, App app) : h_(std::move(hooks)), app_(std::move(app)) {}

  // Starts creation for the first page (options may be null); later pages only warn about
  // options that come too late. A synchronous failure is returned and leaves it not started.
  base::Result<> Start(const PageOptions* options);
  // Runs fn when creation has ended, either way: now if it has.
  void WhenDone(std::function<void()> fn);

  // 0 not yet decided, 1 created, 2 failed. Any thread.
  int32_t Result() const { return result_.load(); }
  bool Started() const { return started_; }
  const Handle& Env() const { return env_; }
  const std::optional<base::Error>& Err() const { return err_; }
  bool Unthrottled() const { return unthrottled_; }
  bool AutoplayOn() const { return autoplay_; }
  // The user-data folder of the first start.
  const std::string& Folder() const { return folder_; }

 private:
  base::Result<> create(std::string folder, std::string language, std::string arguments);
  void done(base::Result<Handle> env, bool argumentsApplied);
  void log(const std::string& line) {
    if (h_.Log) h_.Log(line);
  }

  Hooks h_;
  App app_;
  std::string folder_;
  Handle env_;
  std::optional<base::Error> err_;
  bool started_ = false;
  bool unthrottled_ = false, warned_ = false;
  bool autoplay_ = false, autoplayWarned_ = false;
  std::vector<std::function<void()>> waiters_;
  std::atomic<int32_t> result_{0};
};

#ifdef _WIN32
// One attempt (the back end's Create hook): with the loader (loaderProc), through its export;
// without, from the runtime that Find gives, through its client library's export. done has the
// environment, one reference held, or the failure reported to the handler.
base::Result<> createEnvironmentWith(void* loader, const std::string& folder,
                                     const std::string& language, const std::string& arguments,
                                     Environment::Done done);
#endif

}  // namespace vexo::webview2
