// The back end's form of a failed engine call: "vexo: <operation> failed (HRESULT 0x...)".
#pragma once

#include <cstdint>
#include <string_view>

#include "vexo/base/error.h"

namespace vexo::webview2 {

base::Error hresultError(std::string_view op, uint32_t hr);

inline constexpr uint32_t kEFail = 0x80004005;

}  // namespace vexo::webview2
