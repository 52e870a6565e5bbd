#include "vexo/internal/platform/errors.h"

namespace vexo::platform {

const base::Error& ErrUnsupported() {
  static const base::Error err = base::NewError("unsupported operation");
  return err;
}

const base::Error& NotSupported() {
  static const base::Error err = base::WrapWhole(ErrUnsupported(), "not supported on this platform");
  return err;
}

const base::Error& ErrSecretNotFound() {
  static const base::Error err = base::NewError("vexo: secret not found");
  return err;
}

}  // namespace vexo::platform
