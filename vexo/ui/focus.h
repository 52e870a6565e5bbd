// Handles: names for elements that outlive the build pass that made them. The view binds a
// handle to an element in every build; code anywhere on the UI thread asks through it for
// focus, reads focus and the element's last box, or gives the element a shortcut. Focus
// requests wait until the window's next pass has built the element enabled.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

#include "vexo/ui/element.h"

namespace vexo::ui {

namespace detail {
struct handleState;
}

class Handle {
 public:
  // Asks for focus in the one window the handle is bound in, or in the window given; before
  // any binding the request waits for the first window that binds the handle.
  template <typename... C>
  void Focus(const C&... windows) {
    focus({static_cast<const Context*>(&windows)...});
  }
  template <typename... C>
  void RequestFocus(const C&... windows) {
    focus({static_cast<const Context*>(&windows)...});
  }
  // Drops waiting requests (of the window given, else of every window); focus already given
  // stays.
  template <typename... C>
  void CancelFocus(const C&... windows) const {
    cancel({static_cast<const Context*>(&windows)...});
  }
  // The element is the window's focused element while the window has keyboard focus.
  bool Focused(const Context& window) const;
  // The window's focused element is the element or inside it, window focus aside.
  bool FocusWithin(const Context& window) const;
  // The element's last laid-out box in that window; the zero rectangle when there is none.
  Rect Bounds(const Context& window) const;
  // A shortcut action for the element, during a build pass of that window.
  void OnShortcut(const Context& window, platform::Modifiers mods, platform::Key key,
                  std::function<void()> fn) const;

  std::shared_ptr<detail::handleState> state;

 private:
  void focus(std::initializer_list<const Context*> windows);
  void cancel(std::initializer_list<const Context*> windows) const;
};

}  // namespace vexo::ui
