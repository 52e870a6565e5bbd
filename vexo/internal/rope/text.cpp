/*
 * Maps byte offsets and line indexes to bytes, runes and lines by walking an immutable tree; an
 * edit wraps the new root in another Text. Line bounds come from the tree's newline counts, and
 * Slice clamps its range before copying bytes out. The two line walkers copy one chunk of lines at
 * a time and cut it at its newlines, so the view handed to a callback lasts only for that call.
 */
#include "vexo/internal/rope/text.h"

#include <algorithm>
#include <vector>

namespace vexo::rope {

namespace {

// A chunk of lines read at once holds at most this many lines and, unless one line is
// longer, at most this many bytes.
constexpr int64_t kChunkLines = 256;
constexpr int64_t kChunkBytes = 65536;

}  // namespace

int64_t Text::LineEnd(int64_t line) const {
  if (line + 1 < LineCount()) return LineStart(line + 1) - 1;
  return Len();
}

std::string Text::Slice(int64_t start, int64_t end) const {
  int64_t len = Len();
  start = std::clamp<int64_t>(start, 0, len);
  end = std::clamp<int64_t>(end, 0, len);
  std::string out;
  if (start >= end) return out;
  out.reserve(static_cast<size_t>(end - start));
  Read(n_, start, end, out);
  return out;
}

// The range check comes first because a default Text has no node to walk. On the way down the
// offset stays relative to the current subtree: with 5 bytes on the left, offset 7 becomes 2 in
// the right child.
unsigned char Text::ByteAt(int64_t offset) const {
  if (offset < 0 || offset >= Len()) return 0;
  const Node* n = n_.get();
  while (!n->Leaf()) {
    int64_t l = n->leftSum.Bytes;
    if (offset < l) {
      n = n->left.get();
    } else {
      offset -= l;
      n = n->right.get();
    }
  }
  return static_cast<unsigned char>(n->Text()[static_cast<size_t>(offset)]);
}

base::DecodedRune Text::RuneAt(int64_t offset) const {
  if (offset < 0 || offset >= Len()) return {0, 0};
  unsigned char b = ByteAt(offset);
  if (b < 0x80) return {b, 1};
  // Four bytes hold the longest UTF-8 sequence, and Slice shortens the range near the end of the
  // text.
  return base::DecodeRune(Slice(offset, offset + 4));
}

base::DecodedRune Text::RuneBefore(int64_t offset) const {
  offset = std::min(offset, Len());
  if (offset <= 0) return {0, 0};
  unsigned char b = ByteAt(offset - 1);
  if (b < 0x80) return {b, 1};
  return base::DecodeLastRune(Slice(std::max<int64_t>(offset - 4, 0), offset));
}

Text Text::Replace(int64_t start, int64_t end, std::string_view s) const {
  return TextOf(ReplaceBytes(n_, start, end, s));
}

Text Text::ReplaceMany(std::span<const Splice> edits, std::span<int64_t> lines, std::string* removed) const {
  return TextOf(rope::ReplaceMany(n_, edits, lines, removed));
}

void Text::EachLine(int64_t first, int64_t end, const LineFunc& fn) const {
  end = std::min(end, LineCount());
  int64_t i = std::max<int64_t>(first, 0);
  while (i < end) {
    int64_t b = LineStart(i);
    // One past the last line whose "\n" lies within the chunk's byte budget.
    int64_t c = LinesBefore(n_, b + kChunkBytes);
    c = std::min(std::max(c, i + 1), std::min(end, i + kChunkLines));
    std::string chunk = Slice(b, LineEnd(c - 1));
    std::string_view rest = chunk;
    while (true) {
      size_t nl = rest.find('\n');
      std::string_view piece = rest.substr(0, nl);
      if (!fn(i, b, piece)) return;
      ++i;
      b += static_cast<int64_t>(piece.size()) + 1;
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
  }
}

// Passing a from beyond the text starts at the last line, whose index equals the newline count.
void Text::EachLineBack(int64_t from, int64_t to, const LineFunc& fn) const {
  to = std::max<int64_t>(to, 0);
  int64_t i = std::min(from, Sum().Lines);
  std::vector<size_t> starts;
  while (i >= to) {
    int64_t c = LineEnd(i);
    int64_t d = std::max(i - (kChunkLines - 1), to);
    if (c >= kChunkBytes + 1) {
      int64_t e = std::min(LinesBefore(n_, c - kChunkBytes) + 1, i);
      d = std::max(d, e);
    }
    int64_t base = LineStart(d);
    std::string chunk = Slice(base, c);
    starts.clear();
    starts.push_back(0);
    // For "ab\nc" starts becomes {0, 3}, so the first line ends at 3 - 1 = 2 and the last at the
    // chunk's size.
    for (size_t p = 0; (p = chunk.find('\n', p)) != std::string::npos; ++p) starts.push_back(p + 1);
    for (int64_t k = i; k >= d; --k) {
      size_t idx = static_cast<size_t>(k - d);
      size_t s = starts[idx];
      size_t e = idx + 1 < starts.size() ? starts[idx + 1] - 1 : chunk.size();
      if (!fn(k, base + static_cast<int64_t>(s), std::string_view(chunk).substr(s, e - s))) return;
    }
    i = d - 1;
  }
}

}  // namespace vexo::rope
