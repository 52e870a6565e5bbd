// Texts from outside the program read by the service modules: the saved locale and the
// platform's locale strings, theme preferences sent by pages, and addresses to open.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vexo/i18n/i18n.h"
#include "vexo/locale/rules.h"
#include "vexo/modules/shell.h"
#include "vexo/modules/theme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  (void)vexo::locale::regionLocale(text);
  (void)vexo::locale::regionOf({.Locale = text, .FirstWeekday = 9, .HourCycle = 0}, {text});
  (void)vexo::locale::resolveLocale(vexo::i18n::Normalize(text), {text}, {"en", "de"});
  if (auto p = vexo::modules::ReadThemePreferences(text)) {
    (void)vexo::modules::WriteThemePreferences(*p);
  }
  (void)vexo::modules::checkExternalURL(text);
  return 0;
}
