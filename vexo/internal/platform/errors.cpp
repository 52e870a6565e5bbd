/*
 * Creates the shared errors on first call and returns the same objects afterwards, so callers may
 * keep the references and no start-up order between source files matters.
 */
#include "vexo/internal/platform/errors.h"

namespace vexo::platform {

const base::Error& ErrUnsupported() {
  static const base::Error& err = base::NewSentinel("unsupported operation");
  return err;
}

const base::Error& NotSupported() {
  // Never destroyed, as sentinels are not.
  static const base::Error& err =
      *new base::Error(base::WrapWhole(ErrUnsupported(), "not supported on this platform"));
  return err;
}

const base::Error& ErrSecretNotFound() {
  static const base::Error& err = base::NewSentinel("vexo: secret not found");
  return err;
}

}  // namespace vexo::platform
