// Pieces shared by the JSON readers of this package; no other package includes this.
#pragma once

namespace vexo::base::json::detail {

// The value of four hexadecimal digits, or -1.
int Hex4(const char* p);

}  // namespace vexo::base::json::detail
