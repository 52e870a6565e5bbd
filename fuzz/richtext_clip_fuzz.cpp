// Pasted rich-text JSON is outside input: reading must never crash, and what it gives is a
// valid text: UTF-8 throughout, normalized paragraph styles, every link and picture address
// through the link filter, and a written form that reads back as the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/base/utf8.h"
#include "vexo/ui/richtext/clipboard.h"
#include "vexo/ui/richtext/html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexo::ui::richtext;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto t = detail::decodeClip(in);
  if (!t) return 0;
  const std::string s = t->String();
  if (!vexo::base::ValidUTF8(s) || vexo::base::RuneCount(s) != t->Len()) std::abort();
  t->Paragraphs([](int64_t, const Paragraph& p) {
    if (!(normalized(p.Style) == p.Style)) std::abort();
    for (const auto& r : p.Runs) {
      if (safeLink(r.Attributes.Link) != r.Attributes.Link) std::abort();
      if (r.Attributes.Attachment && safeLink(r.Attributes.Attachment->URL) != r.Attributes.Attachment->URL)
        std::abort();
    }
    return true;
  });
  // Pictures come back as new attachments, so the written forms are compared.
  const auto json = t->MarshalJSON();
  auto again = detail::decodeClip(*json);
  if (!again || *again->MarshalJSON() != *json) std::abort();
  return 0;
}
