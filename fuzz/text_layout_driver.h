// The text layout fuzzers' one driver: arbitrary text and style-run bytes through layout and
// the caret queries of a system: lines must cover the text in order and every query must stay
// inside the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexo/internal/segment/segment.h"
#include "vexo/internal/text/system.h"

namespace textfuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

// The first four bytes choose the options and the rest is cut into text and style-run bytes;
// shorter input returns before any layout.
inline int layOut(vexo::text::System& sys, const uint8_t* data, size_t size) {
  using namespace vexo;

  if (size < 4) return 0;
  const uint8_t flags = data[0], width = data[1], split = data[2], lines = data[3];
  data += 4;
  size -= 4;
  // The modulus size + 1 keeps the cut within 0 to size, both ends included: with 10 bytes left
  // and split 25, 25 % 11 = 3 gives 3 bytes of text and 7 of spans.
  const size_t cut = size == 0 ? 0 : split % (size + 1);
  text::Params p;
  p.Text.assign(reinterpret_cast<const char*>(data), cut);
  p.Spans.assign(reinterpret_cast<const char*>(data) + cut, size - cut);
  p.Style.Size = 10;
  p.Width = static_cast<float>(width);
  p.MaxLines = lines % 5;
  p.NoWrap = flags & 1;
  p.RTL = flags & 2;
  p.KeepSpaces = flags & 4;
  p.NoBreakWords = flags & 8;
  p.Justify = flags & 16;
  // The top three bits give 0 to 7 and the modulus folds 6 and 7 to 0 and 1; bit 7 also sets the
  // indent.
  p.Align = static_cast<text::Align>((flags >> 5) % 6);
  p.Indent = (flags & 0x80) ? 13 : 0;

  auto l = sys.Shape(p);
  const auto n = static_cast<int64_t>(l->Runes.size());
  check(!l->Lines.empty());
  int64_t prev = 0;
  for (const text::Line& ln : l->Lines) {
    check(ln.Start >= prev && ln.Start <= ln.End && ln.End <= n);
    prev = ln.Start;
  }
  // Runs from one before the text to one past it, so that out-of-range carets are queried too; the
  // cap of 80 bounds the work on long text.
  for (int64_t i = -1; i <= n + 1 && i < 80; i++) {
    l->Caret(i);
    for (uint8_t a = 0; a < 2; a++) {
      text::CaretPosition c{i, a};
      l->CaretAt(c);
      auto m = l->MoveCaret(c, 1);
      check(m.Index >= -1 && m.Index <= n + 1);
      m = l->MoveCaret(c, -1);
      check(m.Index >= -1 && m.Index <= n + 1);
    }
    const int64_t at = l->IndexAt(static_cast<float>(i * 7), static_cast<float>(i * 3));
    check(at >= 0 && at <= n);
  }
  for (const text::Range& r : l->SelectionRanges({0, 0}, {n, 1})) check(r.Start <= r.End);
  l->SelectionOn(1, n, true);

  std::vector<int> g;
  vexo::segment::Graphemes(l->Runes, g);
  check(g.front() == 0 && g.back() == n);
  vexo::segment::Words(l->Runes, g);
  check(g.back() == n);
  std::vector<vexo::segment::Break> b;
  vexo::segment::LineBreaks(l->Runes, b);
  // Empty text skips the look at the last break, since back() needs a non-empty list.
  check(n == 0 || b.back().Pos == n);
  return 0;
}

}  // namespace textfuzz
