/*
 * Ties system hotkeys to functions by number. Register draws a number, has the back end claim the
 * keys on the UI thread and stores the function; a press reported by the application looks the
 * number up and runs it. One mutex guards the counter and the table.
 */
#include "vexo/modules/shortcuts.h"

#include "vexo/base/format.h"
#include "vexo/loop/loop.h"

namespace vexo::modules {

void GlobalShortcutModule::Install() {
  hooked_.Add(app_.OnHotkeyPressed([this](int64_t id) { pressed(id); }));
}

base::Result<int64_t> GlobalShortcutModule::Register(const std::string& accelerator,
                                                     std::function<void()> fn) {
  int64_t id;
  {
    std::lock_guard lock(mu_);
    // A number is used up even if registration fails, so it is not handed out again.
    id = ++next_;
  }
  base::Result<> result = base::Fail(loop::ErrStopped);
  app_.Loop().OnMain([&] {
    result = app_.Backend().RegisterHotkey(id, accelerator);
    if (!result) return;
    std::lock_guard lock(mu_);
    // Stored in the same UI thread step as the registration, so a press handled there later finds
    // its function.
    table_[id] = std::move(fn);
  });
  if (!result) {
    return base::Fail(base::Wrap(result.error(), "vexo: cannot register the global shortcut {}",
                                 base::Quote(accelerator)));
  }
  return id;
}

void GlobalShortcutModule::Unregister(int64_t id) {
  {
    std::lock_guard lock(mu_);
    // An unknown or already removed number ends here, without a call to the back end. Erasing
    // first also makes a press that arrives late do nothing.
    if (table_.erase(id) == 0) return;
  }
  app_.Loop().OnMain([&] { app_.Backend().UnregisterHotkey(id); });
}

void GlobalShortcutModule::pressed(int64_t id) {
  std::function<void()> fn;
  {
    std::lock_guard lock(mu_);
    auto it = table_.find(id);
    if (it == table_.end()) return;
    // Copied so that it runs without the lock: the function may register shortcuts or unregister
    // itself.
    fn = it->second;
  }
  fn();
}

}  // namespace vexo::modules
