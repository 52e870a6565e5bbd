// Message texts come from catalog files that translators and plug-ins write: any bytes must
// parse into a message or give an error, and a parsed message must format without a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "vexo/i18n/catalog.h"
#include "vexo/i18n/message.h"

namespace {

void formatAll(const vexo::i18n::Message& m) {
  using vexo::i18n::Args;
  (void)m.Cases("n");
  Args args;
  for (const auto& a : m.Args()) {
    switch (a.Name.size() % 4) {
      case 0: args[a.Name] = int64_t{-1234567}; break;
      case 1: args[a.Name] = 1.5; break;
      case 2: args[a.Name] = std::string("1.50"); break;
      default: args[a.Name] = std::string("other"); break;
    }
  }
  for (std::string_view locale : {"en", "fr", "ar", "ja", "en-XA", "ar-XB", ""}) {
    (void)m.Format(locale, args);
    (void)m.Format(locale, {});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto m = vexo::i18n::parseMessage(text)) formatAll(*m);

  // The same bytes as a whole catalog file.
  auto fs = std::make_shared<vexo::i18n::MapFS>(std::map<std::string, std::string>{
      {"en.json", "{}"}, {"de.json", std::string(text)}});
  if (auto c = vexo::i18n::NewCatalog(fs, "en")) {
    (void)(*c)->Format("de", "k");
    (void)(*c)->Format("de", "k", {{"n", 2}});
  }
  return 0;
}
