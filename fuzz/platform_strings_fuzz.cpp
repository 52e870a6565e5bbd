// Short texts from outside: colours from pages and theme files, authentication challenges from
// servers, accelerators from settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vexo/internal/accelerator/accelerator.h"
#include "vexo/internal/platform/color.h"
#include "vexo/internal/platform/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  (void)vexo::platform::ParseColor(text);
  (void)vexo::platform::ParseBackground(text);
  (void)vexo::platform::ParseAuthChallenge(text);
  (void)vexo::accelerator::Parse(text, "windows");
  return 0;
}
