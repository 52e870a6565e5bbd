// Pushed locations as a page or a link gives them: arbitrary bytes, split at the first line
// break into the current location and the reference pushed. A reference that parses must write
// back as it was read; a location that resolves must be a clean, decoded path of valid UTF-8
// without NUL, and resolve to itself again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vexo/base/utf8.h"
#include "vexo/ui/router.h"

namespace ui = vexo::ui;

namespace {

void fail(const char* why) {
  std::fprintf(stderr, "router_fuzz: %s\n", why);
  std::abort();
}

bool clean(std::string_view p) {
  if (p == "/") return true;
  if (!p.starts_with('/') || p.ends_with('/')) return false;
  for (size_t at = 0; at != std::string_view::npos;) {
    size_t next = p.find('/', at + 1);
    std::string_view seg = p.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    if (seg.empty() || seg == "." || seg == "..") return false;
    at = next;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t nl = in.find('\n');
  std::string_view base = nl == std::string_view::npos ? std::string_view("/") : in.substr(0, nl);
  std::string_view ref = nl == std::string_view::npos ? in : in.substr(nl + 1);
  for (std::string_view s : {base, ref}) {
    auto r = ui::detail::parseURIRef(s);
    if (r && r->str() != s) fail("a reference writes back changed");
  }
  auto res = ui::detail::resolveLocation(base, ref);
  if (!res) return 0;
  const auto& [loc, path] = *res;
  if (!clean(path)) fail("a resolved path is not clean");
  if (path.find('\0') != std::string::npos || !vexo::base::ValidUTF8(path)) {
    fail("a resolved path holds NUL or bytes that are not UTF-8");
  }
  if (!ui::detail::isPath(loc)) fail("a location is not a path");
  auto again = ui::detail::resolveLocation("/", loc);
  if (!again || *again != *res) fail("a location does not resolve to itself");
  return 0;
}
