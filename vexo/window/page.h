// The web page of a window: its handle on the page's events. Every window has one, made with
// it; a window with native content hands none out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vexo/window/window.h"

namespace vexo::window {

class Page {
 public:
  explicit Page(std::weak_ptr<Window> w) : w_(std::move(w)) {}

  // The window of this page; none once it is gone.
  std::shared_ptr<Window> GetWindow() const { return w_.lock(); }

  Remover OnPageTitleUpdated(std::function<void(TitleEvent&)> fn);
  Remover OnWillNavigate(std::function<void(NavigateEvent&)> fn);
  Remover OnDidNavigate(std::function<void(const std::string& url)> fn);
  Remover OnDOMReady(std::function<void()> fn);
  Remover OnDidFinishLoad(std::function<void()> fn);
  Remover OnDidFailLoad(std::function<void(const LoadError&)> fn);
  Remover OnRenderProcessGone(std::function<void(const std::string& reason)> fn);

 private:
  std::weak_ptr<Window> w_;
};

}  // namespace vexo::window
