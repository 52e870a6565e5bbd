/*
 * Passes notifications to the system and leads clicks back to them by ID. Show enters the
 * notification in a table guarded by one mutex, asks the back end on the UI thread and waits for
 * its answer. A click finds its notification in that table, where it stays until it is removed,
 * replaced under the same ID, or fails to show.
 */
#include "vexo/modules/notifications.h"

#include "vexo/base/random.h"
#include "vexo/internal/platform/errors.h"
#include "vexo/loop/loop.h"

namespace vexo::modules {

void NotificationModule::Install() {
  app_.SetNotificationService(this);
  hooked_.Add([this] { app_.SetNotificationService(nullptr); });
}

base::Result<> NotificationModule::Show(const std::shared_ptr<Notification>& n) {
  // Written back into the caller's object, so the caller can pass the new ID to Remove.
  if (n->Info.ID.empty()) n->Info.ID = "vexo-" + base::RandomHex(8);
  // Known before it is shown: a click may arrive while this call still waits.
  {
    std::lock_guard lock(mu_);
    shown_[n->Info.ID] = n;
  }
  auto forget = [&] {
    std::lock_guard lock(mu_);
    // Compares the pointer too: another Show with the same ID may have replaced the entry, and
    // that one must stay.
    if (auto it = shown_.find(n->Info.ID); it != shown_.end() && it->second == n) shown_.erase(it);
  };
  auto& loop = app_.Loop();
  // The error, or none.
  auto ch = std::make_shared<loop::ResultChannel<std::optional<base::Error>>>();
  bool asked = false;
  loop.OnMain([&] {
    asked = true;
    auto& backend = app_.Backend();
    if (!backend.NotificationsSupported()) {
      ch->Send(ErrNotificationsNotAllowed);
      return;
    }
    // The callback shares ownership of the channel, so an answer still has a valid place to go
    // whenever the back end calls.
    backend.ShowNotification(n->Info, [ch, &loop](base::Result<> r) {
      loop.Deliver(*ch, r ? std::nullopt : std::optional<base::Error>(r.error()));
    });
  });
  // Still false when the loop has stopped and did not run the step; waiting on the channel would
  // then never end.
  if (!asked) {
    forget();
    return base::Fail(loop::ErrStopped);
  }
  if (auto err = loop.Await(*ch)) {
    forget();
    if (base::Is(*err, platform::ErrUnsupported())) return base::Fail(ErrNotificationsNotAllowed);
    return base::Fail(*err);
  }
  return {};
}

void NotificationModule::Remove(const std::string& id) {
  {
    std::lock_guard lock(mu_);
    shown_.erase(id);
  }
  app_.Loop().OnMain([&] { app_.Backend().RemoveNotification(id); });
}

void NotificationModule::RemoveAll() {
  {
    std::lock_guard lock(mu_);
    shown_.clear();
  }
  app_.Loop().OnMain([&] { app_.Backend().RemoveAllNotifications(); });
}

void NotificationModule::clicked(const std::string& id) {
  std::shared_ptr<Notification> n;
  {
    std::lock_guard lock(mu_);
    auto it = shown_.find(id);
    if (it != shown_.end()) n = it->second;
  }
  // Fired after the lock is released, so a listener may call Show or Remove, which take the same
  // mutex.
  if (n) events::Fire(n->onClick_);
}

}  // namespace vexo::modules
