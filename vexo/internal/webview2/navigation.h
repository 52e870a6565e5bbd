// The page half of one web view, as the back end's logic without the engine's objects: how a
// navigation is put to the handler, the documents that LoadHTML serves from memory and the
// request filters that route them, what a navigation's end reports, the user agent, and the
// audio muting that the program's choice wins. The back end supplies the engine calls as hooks;
// everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/internal/platform/window.h"

namespace vexo::webview2 {

inline constexpr int64_t kWebErrorCanceled = 14;

// The report of an engine process failure: "browser-exited", "crashed" or "unresponsive"; none
// for other processes (utility, GPU, ...).
std::optional<std::string> processGoneReason(int32_t kind);

class PageLoads {
 public:
  struct Hooks {
    std::function<bool(const platform::Navigation&)> WillNavigate;
    std::function<void(const std::string& url)> NavigationStarted;
    std::function<void(const std::string& url)> NavigationCommitted;
    std::function<void()> LoadFinished;
    std::function<void(const std::string& url, int64_t code, const std::string& text)> LoadFailed;
    std::function<std::string()> CurrentURL;  // the page's address in application form
    std::function<void(const std::string& webURL)> Navigate;
    std::function<void(const std::string& html)> NavigateToString;
    std::function<void()> Reload;
    std::function<void(const std::string& pattern)> AddFilter;
    std::function<void(const std::string& pattern)> RemoveFilter;
  };

  explicit PageLoads(Hooks hooks) : h_(std::move(hooks)) {}

  void LoadURL(const std::string& webURL);
  // appScheme: the base is an application-scheme URL, which the window filters already.
  void LoadHTML(const std::string& html, const std::string& baseWebURL, bool appScheme);

  // NavigationStarting: false when the handler refused (the back end cancels it). kind is the
  // engine's navigation kind, none without the interface that tells it.
  bool Starting(uint64_t id, const std::string& url, bool userInitiated,
                std::optional<int32_t> kind);
  // ContentLoading.
  void Committed(uint64_t id);
  // NavigationCompleted.
  void Completed(uint64_t id, bool success, int64_t webErrorStatus);

  // The document LoadHTML gave for a document request of webURL, if any.
  std::optional<std::string> Document(const std::string& webURL, bool isDocument) const;
  bool Loading() const { return loading_; }
  void AdoptReload() { reloadAdopted_ = true; }

 private:
  void dropFilter(uint64_t id);

  Hooks h_;
  bool programmatic_ = false;
  bool htmlNext_ = false;
  bool loading_ = false;
  bool reloadAdopted_ = false;
  std::map<std::string, std::string> htmlFor_;
  std::optional<std::string> newFilter_;        // added by LoadHTML, its navigation not started
  std::map<uint64_t, std::string> filterOf_;  // navigation id -> its LoadHTML filter
};

// The agent set-up puts, when the options give an agent or a suffix: with a suffix, an empty
// agent becomes the engine's, and then " " and the suffix are appended. None when empty.
std::optional<std::string> setUpUserAgent(const std::string& agent, const std::string& suffix,
                                          const std::function<std::string()>& engineAgent);
// What SetUserAgent puts, in order: a non-empty agent with the suffix; an empty agent as it is
// and then, with a suffix, the engine's default agent with it unless it already ends so.
std::vector<std::string> userAgentPuts(const std::string& agent, const std::string& suffix,
                                       const std::function<std::string()>& engineAgent);

// The muting the program asks for, sent to the engine at most once a second until the engine
// confirms, and sent again when the engine changes it otherwise.
class Muting {
 public:
  struct Hooks {
    std::function<std::optional<bool>()> IsMuted;  // none when the read fails
    std::function<void(bool)> PutMuted;
  };
  Muting(Hooks hooks, base::Clock& clock) : h_(std::move(hooks)), clock_(clock) {}

  // SetAudioMuted; ready: the web view is set up (before that the choice is only stored).
  void Set(bool muted, bool ready);
  // At set-up: a stored true is sent.
  void SetUp();
  // The engine's IsMutedChanged.
  void Changed();
  bool Asked() const { return muted_; }

 private:
  void put();

  Hooks h_;
  base::Clock& clock_;
  bool muted_ = false;
  std::optional<base::Clock::Time> putAt_;
};

}  // namespace vexo::webview2
