// Application-scheme addresses from pages and engines: the two URL forms map back and forth
// without loss, request URLs parse or are refused, sniffing never crashes, and a download name
// is always one plain element.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/schemehost/schemehost.h"
#include "vexo/window/internal_scheme.h"

namespace d = vexo::window::detail;
namespace sh = vexo::schemehost;

namespace {
bool apps(std::string_view s) { return s == "vexo" || s == "docs.vexo" || s == "app"; }
void fail(const char* what) {
  std::fprintf(stderr, "scheme_urls_fuzz: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string web = sh::WebURL(text, apps);
  if (web != text) {
    if (!web.starts_with("http://")) fail("web form without http");
    // Scheme and host come back lower-cased; from there the forms map onto each other.
    std::string back = sh::AppURL(web, apps);
    if (back == web || sh::WebURL(back, apps) != web) fail("web form does not round-trip");
  }
  std::string app = sh::AppURL(text, apps);
  if (app != text && sh::WebURL(app, apps).empty()) fail("empty web form");
  (void)sh::AppOrigin(text, apps);
  (void)sh::AppHost(text, apps);
  (void)d::parseSchemeURL(text);
  (void)vexo::window::DetectContentType(text);
  std::string name = d::downloadName(text);
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\:") != std::string::npos) {
    fail("unsafe download name");
  }
  return 0;
}
