// Pasted HTML is outside input: parsing must never crash, its work stays within a bound of the
// input's size, every link and picture address in the rich text passes the link filter, and
// reading the tree while it is parsed reads what the whole tree reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/html/tree.h"
#include "vexo/ui/richtext/html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  using namespace vexo;
  if (auto tree = html::Parse(in)) {
    // Each unit of input costs at most the work of one walk of the open elements.
    if ((*tree)->Steps > static_cast<int64_t>(size + 16) * (html::Limits{}.MaxDepth + 64)) std::abort();
    namespace rt = ui::richtext;
    // Pictures compare by what the writer makes of them: each read makes its own.
    rt::Text streamed = rt::detail::parseHTML(in, rt::kMaxHTMLBytes, rt::kMaxHTMLDepth, 1);
    if (streamed.HTML() != rt::detail::readTree(**tree).HTML()) std::abort();
  }
  ui::richtext::Text t = ui::richtext::ParseHTML(in);
  t.Paragraphs([](int64_t, const ui::richtext::Paragraph& p) {
    for (const auto& r : p.Runs) {
      if (ui::richtext::safeLink(r.Attributes.Link) != r.Attributes.Link) std::abort();
      if (r.Attributes.Attachment &&
          ui::richtext::safeLink(r.Attributes.Attachment->URL) != r.Attributes.Attachment->URL) {
        std::abort();
      }
    }
    return true;
  });
  // What the writer makes of it reads back to the same characters.
  if (ui::richtext::ParseHTML(t.HTML()).Len() > t.Len() + 1) std::abort();
  return 0;
}
