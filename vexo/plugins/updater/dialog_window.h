// The toolkit window behind an updater dialog, native or web, as the session drives it.
#pragma once

#include <functional>
#include <memory>

#include "vexo/plugins/updater/frontend/frontend.h"
#include "vexo/plugins/updater/updater.h"
#include "vexo/window/window.h"

namespace vexo::updater {

// Hidden until shown, its content size fixed, without maximising, full screen or an
// application menu; content is native content, none for a page.
std::shared_ptr<window::Window> newDialogWindow(const WindowSpec& spec,
                                                std::shared_ptr<content::Content> content);

class dialogWindow : public frontend::Window {
 public:
  // A page draws itself: its window has nothing to invalidate.
  dialogWindow(std::shared_ptr<window::Window> w, bool drawsItself)
      : w_(std::move(w)), drawsItself_(drawsItself) {}
  void Show() override { w_->Show(); }
  void ShowInactive() override { w_->ShowInactive(); }
  void Focus() override { w_->Focus(); }
  bool IsVisible() override { return w_->IsVisible(); }
  void Close() override { w_->Close(); }
  void Resize(int width, int height) override {
    w_->SetContentSize(width, height);
    w_->Center();
  }
  void OnClosed(std::function<void()> fn) override { (void)w_->OnClosed(std::move(fn)); }
  void Invalidate() override {
    if (!drawsItself_) w_->Invalidate();
  }
  const std::shared_ptr<window::Window>& window() const { return w_; }

 private:
  std::shared_ptr<window::Window> w_;
  bool drawsItself_;
};

}  // namespace vexo::updater
