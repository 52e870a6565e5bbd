/*
 * Gives an input method a window of text around the caret and maps its answers back to the
 * document. ClientTextContext reads the client and cuts the live composition out of the text;
 * TextContext::Range later puts the cut length back. InputComposition carries the range of an
 * ended composition over to the next replacement.
 */
#include "vexo/internal/platform/textinput.h"

#include <algorithm>

#include "vexo/base/utf16.h"
#include "vexo/base/utf8.h"

namespace vexo::platform {

TextRange NormalizeTextRange(TextRange r) {
  int64_t lo = std::max<int64_t>(0, std::min(r.Start, r.End));
  int64_t hi = std::max<int64_t>(0, std::max(r.Start, r.End));
  return {lo, hi};
}

int64_t UTF16Len(std::string_view text) { return base::UTF16Len(text); }

size_t UTF16ByteOffset(std::string_view text, int64_t pos) {
  return static_cast<size_t>(base::UTF16ByteOffset(text, pos));
}

TextContext ClientTextContext(TextInputClient& client, int64_t before, int64_t after) {
  TextSelection sel = client.Selection();
  auto marked = client.MarkedRange();
  int64_t lo = 0, hi = 0;
  if (marked) {
    lo = std::max<int64_t>(0, std::min(marked->Start, marked->End));
    hi = std::max<int64_t>(0, std::max(marked->Start, marked->End));
  }
  int64_t anchor = marked ? lo : std::max<int64_t>(0, sel.Caret());
  TextRange want{std::max<int64_t>(0, anchor - before), anchor + after};
  // Widens the window to the whole composition, since only a mark that lies fully inside the text
  // can be cut out.
  if (marked) want = {std::min(lo, want.Start), std::max(hi, want.End)};
  auto got = client.TextForRange(want);

  TextContext ctx;
  ctx.Text = std::move(got.Text);
  ctx.Offset = std::max<int64_t>(0, got.Actual.Start);
  ctx.MarkStart = lo;
  ctx.MarkEnd = hi;
  if (marked && lo >= ctx.Offset && hi - ctx.Offset <= UTF16Len(ctx.Text)) {
    // Both byte offsets are taken before the erase, which would shift the second. For "abcXYdef"
    // with 3 to 5 marked and a window of 1 to 7, "bcXYde" becomes "bcde".
    size_t b0 = UTF16ByteOffset(ctx.Text, lo - ctx.Offset);
    size_t b1 = UTF16ByteOffset(ctx.Text, hi - ctx.Offset);
    ctx.Text.erase(b0, b1 - b0);
    ctx.MarkRemoved = true;
  }
  // Measured after the cut, so selection and caret are clamped to the text that remains.
  int64_t n = UTF16Len(ctx.Text);
  auto rel = [&](int64_t p) { return std::clamp<int64_t>(p - ctx.Offset, 0, n); };
  if (marked) {
    ctx.SelStart = ctx.SelEnd = ctx.Caret = rel(lo);
  } else {
    ctx.SelStart = rel(std::min(sel.Range.Start, sel.Range.End));
    ctx.SelEnd = rel(std::max(sel.Range.Start, sel.Range.End));
    ctx.Caret = rel(sel.Caret());
  }
  return ctx;
}

TextContext::DocRange TextContext::Range(int64_t from, int64_t to) const {
  int64_t n = UTF16Len(Text);
  int64_t start = Offset + std::min(n, std::max<int64_t>(0, std::min(from, to)));
  int64_t end = Offset + std::min(n, std::max<int64_t>(0, std::max(from, to)));
  if (MarkRemoved) {
    // A position right at the cut stays ahead of the composition; later ones move past it. In the
    // example above, Range(1, 3) gives 2 and 4, and then 4 becomes 6.
    if (start > MarkStart) start += MarkEnd - MarkStart;
    if (end > MarkStart) end += MarkEnd - MarkStart;
  }
  return {start, end};
}

void InputComposition::End(TextInputClient& client) {
  // Must be read before UnmarkText, which ends the composition.
  if (auto marked = client.MarkedRange()) pending_ = *marked;
  client.UnmarkText();
}

void InputComposition::Replace(TextInputClient& client, const TextRange* r, std::string_view text) {
  std::optional<TextRange> use;
  if (r != nullptr) {
    use = *r;
  } else if (pending_) {
    use = pending_;
  }
  // Dropped even when the caller gave a range, so a remembered range serves one replacement at
  // most.
  pending_.reset();
  client.ReplaceText(use ? &*use : nullptr, text);
}

}  // namespace vexo::platform
