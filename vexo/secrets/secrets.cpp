/*
 * Passes reads, writes and deletions of credentials on to the back end's secret store. Each method
 * checks the service name on the calling thread, then hands the store call to the loop's OnMain
 * and returns what the closure left in result. The closures capture locals by reference, which
 * works because OnMain waits for them.
 */
#include "vexo/secrets/secrets.h"

#include "vexo/base/format.h"
#include "vexo/internal/platform/errors.h"
#include "vexo/loop/loop.h"

namespace vexo::secrets {

const base::Error& ErrSecretNotFound() { return platform::ErrSecretNotFound(); }

namespace {

// Only the service is checked: with no "/" in it, the first "/" of the joined name is where the
// account begins, even for an account like "b/c".
base::Result<> checkService(const std::string& service) {
  // "a/b" with "c" and "a" with "b/c" would be the same credential.
  if (service.empty() || service.find('/') != std::string::npos) {
    return base::Fail(base::Errorf("vexo: secret service name {} must not be empty or hold \"/\"",
                                   base::Quote(service)));
  }
  return {};
}

}  // namespace

base::Result<std::string> SecretsModule::Secret(const std::string& service,
                                                const std::string& account) {
  TRY(checkService(service));
  // This error is what the caller gets when the loop has stopped and the closure never runs.
  base::Result<std::string> result = base::Fail(loop::ErrStopped);
  app_.Loop().OnMain([&] { result = app_.Backend().Secrets().Secret(service, account); });
  return result;
}

base::Result<> SecretsModule::SetSecret(const std::string& service, const std::string& account,
                                        const std::string& secret) {
  TRY(checkService(service));
  base::Result<> result = base::Fail(loop::ErrStopped);
  app_.Loop().OnMain([&] { result = app_.Backend().Secrets().SetSecret(service, account, secret); });
  return result;
}

base::Result<> SecretsModule::DeleteSecret(const std::string& service, const std::string& account) {
  TRY(checkService(service));
  base::Result<> result = base::Fail(loop::ErrStopped);
  app_.Loop().OnMain([&] { result = app_.Backend().Secrets().DeleteSecret(service, account); });
  // Back ends differ here; for the caller the secret is gone either way.
  if (!result && base::Is(result.error(), ErrSecretNotFound())) return {};
  return result;
}

}  // namespace vexo::secrets
