// The "not supported" error that back ends return for operations their platform lacks.
#pragma once

#include "vexo/base/error.h"

namespace vexo::platform {

// The generic unsupported-operation error; NotSupported() matches it with Is.
const base::Error& ErrUnsupported();

// "not supported on this platform". Callers test for it with Is, never by text.
const base::Error& NotSupported();

// "vexo: secret not found": what every back end's Secrets gives for a credential it does not
// hold, so that callers can tell it from a failing store.
const base::Error& ErrSecretNotFound();

// NotSupported() as a failed Result, for operations that return one.
inline std::unexpected<base::Error> Unsupported() { return base::Fail(NotSupported()); }

}  // namespace vexo::platform
