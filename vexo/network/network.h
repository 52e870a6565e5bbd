// Network status: whether the system is online and whether the connection is metered, with
// listeners that hear each change once.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "vexo/app/app.h"
#include "vexo/events/events.h"

namespace vexo::network {

using NetworkStatus = platform::NetworkStatus;

// {"online": bool, "metered": bool}.
std::string WriteNetworkStatus(const NetworkStatus& s);

class NetworkModule {
 public:
  using Remover = std::function<void()>;

  explicit NetworkModule(app::Application& app) : app_(app) {}
  NetworkModule(const NetworkModule&) = delete;
  NetworkModule& operator=(const NetworkModule&) = delete;

  // Listens for the back end's network notice. UI thread, before Run.
  void Install();

  // The system's current status. Any thread.
  NetworkStatus Status();
  // The first listener starts the back end's network watch once the application is ready.
  Remover OnChange(std::function<void(const NetworkStatus&)> fn);

  // The back end reported a status; listeners hear it only when it differs from the last one
  // (at first: the status when the watch started).
  void changed(bool online, bool metered);

 private:
  app::Application& app_;
  std::mutex mu_;
  NetworkStatus last_;
  bool watching_ = false;
  events::Listeners<void(const NetworkStatus&)> onChange_;
  events::Registrations hooked_;
};

}  // namespace vexo::network
