// The window's side of the platform's window callbacks.
#pragma once

#include <memory>

#include "vexo/internal/platform/backend.h"
#include "vexo/window/window.h"

namespace vexo::window::detail {

// Every method runs on the UI thread; after the window is gone they do nothing.
class windowHandler final : public platform::WindowHandler {
 public:
  explicit windowHandler(std::weak_ptr<Window> w) : w_(std::move(w)) {}

  void AudibleChanged(bool audible) override;
  platform::AuthResponse AuthRequested(const platform::AuthRequest& req) override;
  void Blurred() override;
  void CaptureStateChanged(platform::CaptureKind kind, platform::CaptureState state) override;
  bool CertificateError(const platform::CertificateError& err) override;
  void Closed() override;
  void ClosedByPage() override;
  platform::ContextMenuResponse ContextMenu(platform::ContextMenu* req) override;
  void DownloadFinished(const std::string& url, const std::string& path,
                        std::optional<base::Error> err) override;
  std::string DownloadStarted(const std::string& url, const std::string& suggested) override;
  void EnteredFullScreen() override;
  void Focused() override;
  bool HandlesCertificateErrors() override;
  bool HandlesContextMenu() override;
  void LeftFullScreen() override;
  void LoadFailed(const std::string& url, int64_t code, const std::string& description) override;
  void LoadFinished() override;
  void Maximized() override;
  void MenuItemClicked(int64_t id) override;
  void Message(const std::string& message) override;
  void Minimized() override;
  void Moved() override;
  void NavigationCommitted(const std::string& url) override;
  void NavigationStarted(const std::string& url) override;
  std::shared_ptr<platform::Window> NewWindow(const platform::NewWindowRequest& req) override;
  bool PermissionRequested(const std::vector<std::string>& permissions,
                           const std::string& origin) override;
  void RenderProcessGone(const std::string& reason) override;
  void Resized() override;
  void Restored() override;
  void SchemeDownload(const std::string& url) override;
  void SchemeRequest(platform::SchemeRequest* req) override;
  bool ShouldClose() override;
  bool SurfaceEvent(const platform::SurfaceEvent& ev) override;
  void TitleBarChanged() override;
  void TitleChanged(const std::string& title) override;
  void Unmaximized() override;
  bool WillNavigate(const platform::Navigation& nav) override;

 private:
  std::weak_ptr<Window> w_;
};

// The origin of a URL: lower-case scheme, "://" and host; a blob URL by its inner URL; empty
// when it does not parse.
std::string pageOrigin(std::string_view url);
// The scheme of a URL as written (letters, digits, "+", "-", "." after a first letter) before
// its ":"; empty when it has none.
std::string_view urlScheme(std::string_view url);

}  // namespace vexo::window::detail
