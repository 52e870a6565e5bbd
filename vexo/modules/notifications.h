// Notifications shown by the system, with click listeners per notification and for all of
// them (OnNotificationClick of the application).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "vexo/app/app.h"
#include "vexo/base/error.h"
#include "vexo/events/events.h"

namespace vexo::modules {

inline const base::Error& ErrNotificationsNotAllowed =
    base::NewSentinel("vexo: the user does not allow notifications");

class Notification {
 public:
  using Remover = std::function<void()>;
  explicit Notification(platform::Notification info) : Info(std::move(info)) {}
  // An empty ID is given one when the notification is shown.
  platform::Notification Info;
  Remover OnClick(std::function<void()> fn) { return onClick_.Add(std::move(fn)); }

 private:
  friend class NotificationModule;
  events::Listeners<void()> onClick_;
};

class NotificationModule : private app::NotificationService {
 public:
  explicit NotificationModule(app::Application& app) : app_(app) {}
  NotificationModule(const NotificationModule&) = delete;
  NotificationModule& operator=(const NotificationModule&) = delete;

  // Becomes the application's notification service. UI thread, before Run.
  void Install();

  // Shows n and waits until the system took it; ErrNotificationsNotAllowed where the system
  // or the user allows none. Any thread.
  base::Result<> Show(const std::shared_ptr<Notification>& n);
  void Remove(const std::string& id);
  void RemoveAll();

  // A notification was clicked: its own listeners run; the application's follow. UI thread.
  void clicked(const std::string& id);

 private:
  app::Application& app_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Notification>> shown_;
  void NotificationClicked(const std::string& id) override { clicked(id); }
  events::Registrations hooked_;
};

}  // namespace vexo::modules
