// Locale strings and plural operands come from catalogs, the environment and the system: any
// bytes must give a value or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vexo/i18n/cldr.h"
#include "vexo/i18n/i18n.h"
#include "vexo/i18n/parent.h"
#include "vexo/i18n/plural.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace vexo::i18n;
  (void)Normalize(text);
  (void)Direction(text);
  (void)chain(text);
  (void)Match({std::string(text)}, {"en", "de", "zh-Hant"});
  if (auto o = parseOperands(text)) (void)PluralCategory(text, *o);
  if (size < 64) (void)HourCycle(text);  // keys are kept per distinct string
  return 0;
}
