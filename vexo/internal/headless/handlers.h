// Handlers that record what a back end reports, with the toolkit's usual answers: a base for
// tests that drive the headless back end without the toolkit.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "vexo/internal/platform/backend.h"

namespace vexo::headless {

// Records each callback as its name (with the argument after a blank where there is one).
class RecordingAppHandler : public platform::AppHandler {
 public:
  // Holds the callbacks in the order they came. There is no lock, so a test must read it on the
  // thread that runs the callbacks, or after that thread has been joined.
  std::vector<std::string> Calls;
  // The answer QuitRequested returns. The request is recorded either way, so a refusal can still
  // be checked.
  bool AllowQuit = true;
  // Optional hook that runs after "Dispatch" is recorded, so entries it adds come behind that one.
  // It may call into the back end, for example to signal again.
  std::function<void()> OnDispatch;
  // Optional hook for work that has to start inside the running loop; it runs after "Ready" is
  // recorded.
  std::function<void()> OnReady;

  void Activated(bool visible) override { add("Activated", visible ? "true" : "false"); }
  void DidBecomeActive() override { add("DidBecomeActive"); }
  void DidResignActive() override { add("DidResignActive"); }
  void Dispatch() override {
    add("Dispatch");
    if (OnDispatch) OnDispatch();
  }
  void DisplaysChanged() override { add("DisplaysChanged"); }
  void HotkeyPressed(int64_t id) override { add("HotkeyPressed", std::to_string(id)); }
  void LocaleChanged() override { add("LocaleChanged"); }
  // Records the command as its number, for example "MediaCommand 2" for the value 2. The duration
  // is dropped, so tests cannot check it here.
  void MediaCommand(platform::MediaCommand cmd, std::chrono::nanoseconds) override {
    add("MediaCommand", std::to_string(cmd));
  }
  void MenuItemClicked(int64_t id) override { add("MenuItemClicked", std::to_string(id)); }
  // Keeps only the Online flag; a change in any other part of the status gives the same text.
  void NetworkChanged(platform::NetworkStatus s) override {
    add("NetworkChanged", s.Online ? "online" : "offline");
  }
  void NotificationClicked(const std::string& id) override { add("NotificationClicked", id); }
  // Adds one entry for each path, so two paths give two entries and an empty list leaves no trace.
  void OpenFiles(const std::vector<std::string>& paths) override {
    for (const auto& p : paths) add("OpenFiles", p);
  }
  void OpenURLs(const std::vector<std::string>& urls) override {
    for (const auto& u : urls) add("OpenURLs", u);
  }
  void PowerEvent(const platform::PowerEventName& name) override { add("PowerEvent", name.str()); }
  bool QuitRequested() override {
    add("QuitRequested");
    return AllowQuit;
  }
  void Ready() override {
    add("Ready");
    if (OnReady) OnReady();
  }
  void Terminating() override { add("Terminating"); }
  void ThemeChanged() override { add("ThemeChanged"); }

 private:
  // An empty argument adds no blank, so a notification with an empty id is recorded as plain
  // "NotificationClicked".
  void add(std::string name, const std::string& arg = "") {
    if (!arg.empty()) name += " " + arg;
    Calls.push_back(std::move(name));
  }
};

// Records each callback by name and gives the answers a toolkit without pages gives.
class RecordingWindowHandler : public platform::WindowHandler {
 public:
  std::vector<std::string> Calls;
  // Surface events are copied here and not named in Calls, so the order between the two lists is
  // not kept.
  std::vector<platform::SurfaceEvent> Events;
  // The answer ShouldClose returns after recording the question.
  bool AllowClose = true;
  // Decides what SurfaceEvent returns. While it is empty the answer is false.
  std::function<bool(const platform::SurfaceEvent&)> OnSurfaceEvent;

  void AudibleChanged(bool) override { add("AudibleChanged"); }
  // Leaves the decision to the default and keeps no detail of the request.
  platform::AuthResponse AuthRequested(const platform::AuthRequest&) override {
    add("AuthRequested");
    return {.Default = true};
  }
  void Blurred() override { add("Blurred"); }
  void CaptureStateChanged(platform::CaptureKind, platform::CaptureState) override {
    add("CaptureStateChanged");
  }
  // Records the error and declines it, whatever the certificate.
  bool CertificateError(const platform::CertificateError&) override {
    add("CertificateError");
    return false;
  }
  void Closed() override { add("Closed"); }
  void ClosedByPage() override { add("ClosedByPage"); }
  platform::ContextMenuResponse ContextMenu(platform::ContextMenu*) override {
    add("ContextMenu");
    return {.Default = true};
  }
  // The error is not recorded, so a failed download and a finished one look the same in Calls.
  void DownloadFinished(const std::string&, const std::string&,
                        std::optional<base::Error>) override {
    add("DownloadFinished");
  }
  // Returns an empty path, so this handler picks no destination.
  std::string DownloadStarted(const std::string&, const std::string&) override {
    add("DownloadStarted");
    return "";
  }
  void EnteredFullScreen() override { add("EnteredFullScreen"); }
  void Focused() override { add("Focused"); }
  // These two queries answer false without an entry, so a back end may ask them at any time
  // without disturbing an expected list.
  bool HandlesCertificateErrors() override { return false; }
  bool HandlesContextMenu() override { return false; }
  void LeftFullScreen() override { add("LeftFullScreen"); }
  void LoadFailed(const std::string&, int64_t, const std::string&) override { add("LoadFailed"); }
  void LoadFinished() override { add("LoadFinished"); }
  void Maximized() override { add("Maximized"); }
  // The argument is joined here because this class's add takes the finished text. Unlike the app
  // handler, an empty argument leaves the blank: an empty message is recorded as "Message ".
  void MenuItemClicked(int64_t id) override { add("MenuItemClicked " + std::to_string(id)); }
  void Message(const std::string& m) override { add("Message " + m); }
  void Minimized() override { add("Minimized"); }
  void Moved() override { add("Moved"); }
  void NavigationCommitted(const std::string& url) override { add("NavigationCommitted " + url); }
  void NavigationStarted(const std::string& url) override { add("NavigationStarted " + url); }
  // Refuses the window by returning null; callers have to cope with that.
  std::shared_ptr<platform::Window> NewWindow(const platform::NewWindowRequest&) override {
    add("NewWindow");
    return nullptr;
  }
  bool PermissionRequested(const std::vector<std::string>&, const std::string&) override {
    add("PermissionRequested");
    return false;
  }
  void RenderProcessGone(const std::string&) override { add("RenderProcessGone"); }
  void Resized() override { add("Resized"); }
  void Restored() override { add("Restored"); }
  void SchemeDownload(const std::string&) override { add("SchemeDownload"); }
  // Only notes the request. The pointer is neither stored nor answered.
  void SchemeRequest(platform::SchemeRequest*) override { add("SchemeRequest"); }
  bool ShouldClose() override {
    add("ShouldClose");
    return AllowClose;
  }
  // The copy is stored before the hook runs, so the hook can already find its event at the end of
  // Events.
  bool SurfaceEvent(const platform::SurfaceEvent& ev) override {
    Events.push_back(ev);
    return OnSurfaceEvent ? OnSurfaceEvent(ev) : false;
  }
  void TitleBarChanged() override { add("TitleBarChanged"); }
  void TitleChanged(const std::string& t) override { add("TitleChanged " + t); }
  void Unmaximized() override { add("Unmaximized"); }
  // Lets the navigation go on, and records no URL; NavigationStarted does that.
  bool WillNavigate(const platform::Navigation&) override {
    add("WillNavigate");
    return true;
  }

 private:
  void add(std::string name) { Calls.push_back(std::move(name)); }
};

}  // namespace vexo::headless
