/*
 * Turns an operation name and an HRESULT into one readable error.
 */
#include "vexo/internal/webview2/hresult.h"

#include <fmt/format.h>

namespace vexo::webview2 {

base::Error hresultError(std::string_view op, uint32_t hr) {
  return base::NewError(fmt::format("vexo: {} failed (HRESULT {:#08x})", op, hr));
}

}  // namespace vexo::webview2
