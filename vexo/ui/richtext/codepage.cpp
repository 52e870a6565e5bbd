// Look-ups in the generated code page tables, and the font character sets of RTF.
#include "vexo/ui/richtext/codepage.h"

#include <string_view>
#include <vector>

#include "vexo/base/utf8.h"

namespace vexo::ui::richtext::detail {

namespace {
// Trail bytes 0x40 to 0xFE make 191 entries in a row.
constexpr size_t kRow = kTrailLast - kTrailFirst + 1;
}  // namespace

// A lead byte's position in leads is its row in pairs_. The cast to uint8_t matters, as a plain
// char may be negative for bytes from 0x80 up.
CodePage::CodePage(const CodePageData& d) : number_(d.number), high_(d.high), pairs_(d.pairs) {
  row_.fill(-1);
  std::string_view leads(d.leads);
  for (size_t i = 0; i < leads.size(); i++) row_[static_cast<uint8_t>(leads[i])] = static_cast<int16_t>(i);
}

// Row 2 with trail 0x41 reads entry 2 * 191 + 1 = 383. The checks come first, since a row of -1 or
// a trail outside the range would index outside the row.
char32_t CodePage::Pair(uint8_t lead, uint8_t trail) const {
  int16_t r = row_[lead];
  if (r < 0 || trail < kTrailFirst || trail > kTrailLast) return 0;
  char16_t c = pairs_[static_cast<size_t>(r) * kRow + (trail - kTrailFirst)];
  return c == base::kRuneError ? 0 : c;
}

const CodePage* CodePageNumbered(int64_t number) {
  // Built once, on the first call, and not changed afterwards, so the returned pointers stay valid
  // until the program's static objects are destroyed.
  static const std::vector<CodePage> pages = [] {
    std::vector<CodePage> out;
    for (size_t i = 0; i < kCodePageDataCount; i++) out.emplace_back(kCodePageData[i]);
    return out;
  }();
  for (const CodePage& p : pages) {
    if (p.Number() == number) return &p;
  }
  return nullptr;
}

int64_t CharsetCodePage(int64_t charset) {
  switch (charset) {
    case 128: return 932;   // Shift JIS
    case 129: return 949;   // Hangul
    case 134: return 936;   // GB2312
    case 136: return 950;   // Big5
    case 161: return 1253;  // Greek
    case 162: return 1254;  // Turkish
    case 163: return 1258;  // Vietnamese
    case 177: return 1255;  // Hebrew
    case 178: return 1256;  // Arabic
    case 186: return 1257;  // Baltic
    case 204: return 1251;  // Cyrillic
    case 222: return 874;   // Thai
    case 238: return 1250;  // Central European
    default: return 0;
  }
}

}  // namespace vexo::ui::richtext::detail
