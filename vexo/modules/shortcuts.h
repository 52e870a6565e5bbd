// Global shortcuts: key combinations that reach the application while another program has the
// focus. Each registration gets an ID; the back end reports presses by it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "vexo/app/app.h"
#include "vexo/events/events.h"
#include "vexo/base/error.h"

namespace vexo::modules {

class GlobalShortcutModule {
 public:
  explicit GlobalShortcutModule(app::Application& app) : app_(app) {}
  GlobalShortcutModule(const GlobalShortcutModule&) = delete;
  GlobalShortcutModule& operator=(const GlobalShortcutModule&) = delete;

  // Listens for the back end's hotkey notice. UI thread, before Run.
  void Install();

  // Registers an accelerator ("CmdOrCtrl+Shift+K"); fn runs on the UI thread at each press.
  // Any thread.
  base::Result<int64_t> Register(const std::string& accelerator, std::function<void()> fn);
  // Any thread; an unknown ID is ignored.
  void Unregister(int64_t id);

  // A registered shortcut was pressed. UI thread.
  void pressed(int64_t id);

 private:
  app::Application& app_;
  std::mutex mu_;
  int64_t next_ = 0;
  std::map<int64_t, std::function<void()>> table_;
  events::Registrations hooked_;
};

}  // namespace vexo::modules
