// Power events: the system suspends or resumes, the screen locks or unlocks. The back end's
// power watch starts with the first listener, once per process.
#pragma once

#include <functional>
#include <mutex>

#include "vexo/app/app.h"
#include "vexo/events/events.h"

namespace vexo::power {

class PowerModule {
 public:
  using Remover = std::function<void()>;

  explicit PowerModule(app::Application& app) : app_(app) {}
  PowerModule(const PowerModule&) = delete;
  PowerModule& operator=(const PowerModule&) = delete;

  // Listens for the back end's power notice. UI thread, before Run.
  void Install();

  Remover OnSuspend(std::function<void()> fn) { return add(onSuspend_, std::move(fn)); }
  Remover OnResume(std::function<void()> fn) { return add(onResume_, std::move(fn)); }
  Remover OnLockScreen(std::function<void()> fn) { return add(onLock_, std::move(fn)); }
  Remover OnUnlockScreen(std::function<void()> fn) { return add(onUnlock_, std::move(fn)); }

  // "suspend", "resume", "lock-screen" or "unlock-screen"; other names are ignored. UI thread.
  void event(const platform::PowerEventName& name);

 private:
  Remover add(events::Listeners<void()>& list, std::function<void()> fn);

  app::Application& app_;
  std::mutex mu_;
  bool watching_ = false;
  events::Listeners<void()> onSuspend_, onResume_, onLock_, onUnlock_;
  events::Registrations hooked_;
};

}  // namespace vexo::power
