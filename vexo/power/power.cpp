/*
 * Passes the application's power events on to a list of listeners for each kind, and asks the back
 * end to watch for them once the first listener is added and the application is ready. Events of
 * other names are dropped.
 */
#include "vexo/power/power.h"

namespace vexo::power {

void PowerModule::Install() {
  hooked_.Add(app_.OnPowerEvent([this](const platform::PowerEventName& name) { event(name); }));
}

PowerModule::Remover PowerModule::add(events::Listeners<void()>& list, std::function<void()> fn) {
  auto remove = list.Add(std::move(fn));
  bool was;
  {
    // Reading and setting the flag under one lock lets a single caller start the watch, even when
    // two threads add listeners at once.
    std::lock_guard lock(mu_);
    was = watching_;
    watching_ = true;
  }
  if (!was) app_.WhenReady([this] { app_.Backend().Power().Watch(); });
  return remove;
}

void PowerModule::event(const platform::PowerEventName& name) {
  using N = platform::PowerEventName;
  if (name == N::Resume) {
    events::Fire(onResume_);
  } else if (name == N::Suspend) {
    events::Fire(onSuspend_);
  } else if (name == N::LockScreen) {
    events::Fire(onLock_);
  } else if (name == N::UnlockScreen) {
    events::Fire(onUnlock_);
  }
}

}  // namespace vexo::power
