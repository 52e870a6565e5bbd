#include <fmt/format.h>

#include "internal/syncfolder/s3.h"
#include "vexo/internal/http/http.h"

namespace plenith::syncfolder {

using vexo::base::Result;

namespace {

class httpTransport final : public Transport {
 public:
  explicit httpTransport(std::shared_ptr<vexo::http::Client> c) : client_(std::move(c)) {}

  Result<s3Answer> Send(std::stop_token stop, const s3Outgoing& r) override {
    vexo::http::Request req;
    req.url = r.URL;
    req.method = r.Method;
    for (const auto& [name, value] : r.Headers) {
      // The client names the host from the address, as it was signed.
      if (name == "Host" || name == "host") continue;
      req.headers.emplace_back(name, value);
    }
    req.body = r.Body;
    req.bodySize = r.Body ? r.Size : 0;
    req.followRedirects = false;
    req.timeout = r.Timeout;
    vexo::http::Response a = TRY(client_->Send(std::move(stop), req));
    return s3Answer{a.status, a.Header("ETag"), std::move(a.body)};
  }

 private:
  std::shared_ptr<vexo::http::Client> client_;
};

}  // namespace

Result<std::shared_ptr<Transport>> NewHTTPTransport() {
  // TLS checks stay on and plain http goes only to this machine (the client's default check).
  auto client = TRY(vexo::http::NewClient({}));
  return std::shared_ptr<Transport>(std::make_shared<httpTransport>(std::move(client)));
}

}  // namespace plenith::syncfolder
