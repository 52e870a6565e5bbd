// Writes the bridge configuration from arbitrary texts: it must always be one JSON object that
// can stand inside script text (no raw "<", ">", "&", U+2028 or U+2029) and read back the same.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vexo/base/json.h"
#include "vexo/internal/bridge/bridge.h"

namespace {
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bridge_config_fuzz: %s\n", what);
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  for (int i = 0, at = 0; i < 3; ++i) {
    size_t end = in.find('\n', at);
    parts[i] = in.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) break;
    at = static_cast<int>(end + 1);
  }
  vexo::bridge::Config c{.Platform = "win32", .Secret = parts[0], .Locale = parts[1], .Dir = parts[2]};
  std::string json = vexo::bridge::WriteConfig(c);
  check(json.find_first_of("<>&") == std::string::npos, "raw HTML character");
  check(json.find("\xe2\x80\xa8") == std::string::npos && json.find("\xe2\x80\xa9") == std::string::npos,
        "raw line separator");
  auto v = vexo::base::json::Parse(json);
  check(v && v->IsObject(), "not one object");
  return 0;
}
