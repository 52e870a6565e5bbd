#include "vexo/netproxy/netproxy.h"

namespace vexo::netproxy::detail {

// Outside Windows only the environment names a proxy.
std::optional<std::string> platformSystem(const http::URL&) { return std::nullopt; }

}  // namespace vexo::netproxy::detail
