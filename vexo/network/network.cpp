#include "vexo/network/network.h"

#include "vexo/base/json_writer.h"

namespace vexo::network {

std::string WriteNetworkStatus(const NetworkStatus& s) {
  base::json::Writer w;
  w.BeginObject();
  w.Key("online");
  w.Bool(s.Online);
  w.Key("metered");
  w.Bool(s.Metered);
  w.EndObject();
  return w.Finish().value_or("");
}

void NetworkModule::Install() {
  hooked_.Add(app_.OnNetworkChanged(
      [this](platform::NetworkStatus s) { changed(s.Online, s.Metered); }));
}

NetworkStatus NetworkModule::Status() {
  return app_.Loop().OnMainValue([this] { return app_.Backend().Network().Status(); });
}

NetworkModule::Remover NetworkModule::OnChange(std::function<void(const NetworkStatus&)> fn) {
  auto remove = onChange_.Add(std::move(fn));
  bool was;
  {
    std::lock_guard lock(mu_);
    was = watching_;
    watching_ = true;
  }
  // Reports cost the system something: they start with the first listener. Changes are
  // measured from the status at that moment, so that a first report of going offline counts.
  if (!was) {
    app_.WhenReady([this] {
      auto now = app_.Backend().Network().Status();
      {
        std::lock_guard lock(mu_);
        last_ = now;
      }
      app_.Backend().Network().Watch();
    });
  }
  return remove;
}

void NetworkModule::changed(bool online, bool metered) {
  NetworkStatus now{.Online = online, .Metered = metered};
  {
    std::lock_guard lock(mu_);
    if (now == last_) return;
    last_ = now;
  }
  events::Fire(onChange_, now);
}

}  // namespace vexo::network
