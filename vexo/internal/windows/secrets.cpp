// Secrets per service and account in the Credential Manager, as generic credentials named
// "service/account". Error texts carry the operation and the system's error, never the bytes.
#include <wincred.h>

#include "vexo/base/file_sys.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

// Write, read and delete all build the name here, so they address the same credential.
std::wstring targetName(const std::string& service, const std::string& account) {
  return u16(service + "/" + account);
}

// A missing credential becomes the shared not-found error, which callers can recognise with
// base::Is; other codes are wrapped with the name of the operation.
base::Error credErr(std::string_view op, DWORD code) {
  if (code == ERROR_NOT_FOUND) return platform::ErrSecretNotFound();
  return base::Wrap(base::detail::sysError(static_cast<int64_t>(code)), "credential manager: {}",
                    op);
}

}  // namespace

platform::Secrets& Backend::Secrets() {
  static SecretsService secrets;
  return secrets;
}

base::Result<> SecretsService::SetSecret(const std::string& service, const std::string& account,
                                         const std::string& secret) {
  // The system would refuse it with a bare "invalid parameter"; the size tells the caller why.
  if (secret.size() > maxSecret)
    return base::Fail(base::Errorf(
        "credential manager: write: a secret of {} bytes is more than the {} the system takes",
        secret.size(), maxSecret));
  // Both strings must stay alive until CredWriteW returns, because the structure holds bare
  // pointers into them.
  std::wstring target = targetName(service, account);
  std::wstring user = u16(account);
  CREDENTIALW c{};
  c.Type = CRED_TYPE_GENERIC;
  c.TargetName = target.data();
  c.CredentialBlobSize = static_cast<DWORD>(secret.size());
  // An empty secret is written as a null blob of size 0. The cast drops const just because the
  // field's type lacks it; the write does not modify the bytes.
  c.CredentialBlob =
      secret.empty() ? nullptr : reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()));
  c.Persist = CRED_PERSIST_ENTERPRISE;
  c.UserName = user.data();
  if (!CredWriteW(&c, 0)) return base::Fail(credErr("write", GetLastError()));
  return {};
}

base::Result<std::string> SecretsService::Secret(const std::string& service,
                                                 const std::string& account) {
  PCREDENTIALW c = nullptr;
  if (!CredReadW(targetName(service, account).c_str(), CRED_TYPE_GENERIC, 0, &c))
    return base::Fail(credErr("read", GetLastError()));
  std::string out;
  // Copying by length keeps NUL bytes inside the secret. An empty blob yields "" as a success,
  // which differs from the not-found error.
  if (c->CredentialBlob && c->CredentialBlobSize > 0)
    out.assign(reinterpret_cast<const char*>(c->CredentialBlob), c->CredentialBlobSize);
  // The system allocated the structure, so it is freed here, after the bytes have been copied out.
  CredFree(c);
  return out;
}

base::Result<> SecretsService::DeleteSecret(const std::string& service,
                                            const std::string& account) {
  if (!CredDeleteW(targetName(service, account).c_str(), CRED_TYPE_GENERIC, 0)) {
    DWORD code = GetLastError();
    // An absent credential already is the state asked for, so deleting twice succeeds.
    if (code != ERROR_NOT_FOUND) return base::Fail(credErr("delete", code));
  }
  return {};
}

}  // namespace vexo::windows::detail
