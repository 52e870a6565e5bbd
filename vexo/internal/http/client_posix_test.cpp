/*
 * Runs the shared client cases with blocked reads expected to cancel.
 */
#include "vexo/internal/http/loopback_server_test.h"

namespace vexo::http::testing {
bool blockedReadsCancel() { return true; }
}  // namespace vexo::http::testing

#include "vexo/internal/http/client_cases_test.h"
