// Windows code pages for the bytes of RTF text: the single-byte pages 874 and 1250–1258 and the
// double-byte pages 932, 936, 949 and 950 (1252 is html's Windows1252), from tables generated
// from glibc's iconv (codepage_tables.cpp, made by tools/gen_codepages.py).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vexo::ui::richtext::detail {

// One page as the generator writes it.
struct CodePageData {
  int64_t number;
  const char16_t* high;   // the characters of bytes 0x80–0xFF, 128 of them
  const char* leads;      // the lead bytes, ascending; "" for a single-byte page
  const char16_t* pairs;  // per lead byte, the characters of trail bytes 0x40–0xFE
};
extern const CodePageData kCodePageData[];
extern const size_t kCodePageDataCount;

inline constexpr uint8_t kTrailFirst = 0x40, kTrailLast = 0xFE;

// A page ready for look-ups over its generated table; shared and never changed once made.
class CodePage {
 public:
  int64_t Number() const { return number_; }
  // Whether b begins a two-byte character.
  bool Lead(uint8_t b) const { return row_[b] >= 0; }
  // The character of a byte that is no lead byte; U+FFFD where the page assigns none.
  char32_t Byte(uint8_t b) const { return b < 0x80 ? b : high_[b - 0x80]; }
  // The character of a lead byte and a trail byte; 0 where the page assigns none.
  char32_t Pair(uint8_t lead, uint8_t trail) const;

  explicit CodePage(const CodePageData& d);

 private:
  int64_t number_;
  const char16_t* high_;
  std::array<int16_t, 256> row_{};  // a lead byte's row in pairs_, or -1
  const char16_t* pairs_;           // rows of kTrailLast - kTrailFirst + 1
};

// The page of that number; null for any other number (1252 included).
const CodePage* CodePageNumbered(int64_t number);

// The code page that an RTF font character set (\fcharset) stands for; 0 for a character set
// that names none of the pages here (ANSI, default, symbol, Mac, OEM, …).
int64_t CharsetCodePage(int64_t charset);

}  // namespace vexo::ui::richtext::detail
