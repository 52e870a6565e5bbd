// Pasted RTF is outside input: reading must never crash and never let invalid UTF-8 into the
// text, and every link passes the link filter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/base/utf8.h"
#include "vexo/ui/richtext/html.h"
#include "vexo/ui/richtext/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  using namespace vexo;
  ui::richtext::Text t = ui::richtext::ParseRTF(in);
  if (!base::ValidUTF8(t.String())) std::abort();
  t.Paragraphs([](int64_t, const ui::richtext::Paragraph& p) {
    for (const auto& r : p.Runs) {
      if (ui::richtext::safeLink(r.Attributes.Link) != r.Attributes.Link) std::abort();
    }
    return true;
  });
  return 0;
}
