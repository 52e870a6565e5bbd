// The credential store: secrets kept by the system per service and account. A secret is never
// logged, shown or put into an error.
#pragma once

#include <string>

#include "vexo/app/app.h"
#include "vexo/base/error.h"

namespace vexo::secrets {

// "vexo: secret not found": nothing is stored for the service and account.
const base::Error& ErrSecretNotFound();

class SecretsModule {
 public:
  explicit SecretsModule(app::Application& app) : app_(app) {}

  // Each runs on the UI thread and waits for it. Any thread. The service name must not be
  // empty or hold "/": the system joins service and account with "/" into one name.
  base::Result<std::string> Secret(const std::string& service, const std::string& account);
  base::Result<> SetSecret(const std::string& service, const std::string& account,
                           const std::string& secret);
  // Deleting what is not stored is no error.
  base::Result<> DeleteSecret(const std::string& service, const std::string& account);

 private:
  app::Application& app_;
};

}  // namespace vexo::secrets
