// Addresses that pages commit and report go through the trust rule, origins and reference
// resolution: none may crash, a resolved address always has a scheme, and a content-size report
// always gives a size in 1..65536 or is refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "vexo/window/handler.h"
#include "vexo/window/internal_page.h"

namespace d = vexo::window::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> origins = {"https://example.com/", "*"};
  for (bool listed : {false, true}) {
    std::vector<std::string> none;
    (void)d::trustRule({.url = text, .trustedOrigins = listed ? &origins : &none});
  }
  (void)d::pageOrigin(text);
  (void)d::sameAddress(text, "about:blank");
  if (auto r = d::resolveURL(text); r && r->find(':') == std::string::npos) {
    std::fprintf(stderr, "page_urls_fuzz: resolved address without a scheme\n");
    std::abort();
  }
  if (size >= 5 * sizeof(double)) {
    double v[5];
    std::memcpy(v, data, sizeof v);
    d::fitContent fit;
    auto r = fit.fit(0, v[0], v[1], v[2], v[3], v[4]);
    if (r.ok && (r.width < 1 || r.width > 65536 || r.height < 1 || r.height > 65536)) {
      std::fprintf(stderr, "page_urls_fuzz: fitted size out of range\n");
      std::abort();
    }
  }
  return 0;
}
