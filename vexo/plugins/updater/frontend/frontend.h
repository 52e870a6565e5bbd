// What passes between an update session and a dialog front end: the screen (View), its buttons,
// the texts a front end needs beyond the screen, and the session's side of the seam. A front end
// draws views and answers each prompt at most once; the session decides everything else.
#pragma once

#include <any>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vexo/plugins/updater/markdown/markdown.h"

namespace vexo::updater::frontend {

// An answer; front ends pass it through unread.
using Action = std::string;

struct Button {
  frontend::Action Action;
  std::string Label;
  bool Default = false;   // primary, pressed by Enter
  bool Cancel = false;    // pressed by Escape
  bool Aside = false;     // in the group at the leading edge
  bool Disabled = false;

  bool operator==(const Button&) const = default;
};

struct View {
  int Prompt = 0;  // raised whenever the buttons change
  bool Release = false;
  std::string Title, Message, Detail;
  std::vector<markdown::Block> Notes;
  bool Bar = false;
  double Progress = 0;  // 0 to 1; negative: unknown
  bool Checkbox = false;
  bool Checked = false;
  std::vector<Button> Buttons;

  bool operator==(const View&) const = default;
};

struct Texts {
  std::string Title, ReleaseNotes, AutomaticDownloads, Lang;
  bool RTL = false;
};

// Closed (Wait returns) once; a new signal stands in for each later change.
class Signal {
 public:
  void Close();
  bool Closed() const;
  // Blocks until closed.
  void Wait() const;

 private:
  friend bool WaitEither(const std::shared_ptr<Signal>&, const std::shared_ptr<Signal>&);
  bool closed_ = false;  // under the signals' one lock
};
using SignalRef = std::shared_ptr<Signal>;

// Blocks until a or b is closed; true for a.
bool WaitEither(const SignalRef& a, const SignalRef& b);

// The dialog window as Show needs it.
class Window {
 public:
  virtual ~Window() = default;
  virtual void Show() = 0;
  virtual void ShowInactive() = 0;
  virtual void Focus() = 0;
  virtual bool IsVisible() = 0;
  virtual void Close() = 0;
  // Content size in layout units; keeps the window centred on its screen.
  virtual void Resize(int width, int height) = 0;
  virtual void OnClosed(std::function<void()> fn) = 0;
  // Asks for a new frame.
  virtual void Invalidate() = 0;
};

// What a front end hands NewWindow: its native content, read only by the window maker.
using Content = std::any;

class Session {
 public:
  virtual ~Session() = default;
  virtual std::pair<View, SignalRef> Current() = 0;
  virtual SignalRef Done() = 0;
  virtual void Fit(int width, int height) = 0;
  virtual std::optional<std::string> Icon() = 0;
  virtual std::shared_ptr<Window> NewWindow(std::optional<Content> content) = 0;
  virtual void Respond(int prompt, const Action& action, bool automaticDownloads) = 0;
  virtual frontend::Texts Texts() = 0;
  virtual bool User() = 0;
};

// Shows the dialog: activated for a user check or while the application is in front, else
// without taking the focus.
void Show(Window& w, bool user, bool appActive);

}  // namespace vexo::updater::frontend
