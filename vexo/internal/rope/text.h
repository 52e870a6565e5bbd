// Text: a value holding one rope root. Copying it copies the reference; edits answer a new
// Text and leave this one as it was, so a Text is a snapshot that any thread may read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vexo/base/utf8.h"
#include "vexo/internal/rope/rope.h"

namespace vexo::rope {

class Text {
 public:
  // (line index, byte offset of the line's start, the line without its "\n") → go on?
  using LineFunc = std::function<bool(int64_t, int64_t, std::string_view)>;

  Text() = default;

  const NodePtr& Root() const { return n_; }
  // The identical root, not merely equal contents.
  bool Same(const Text& other) const { return n_ == other.n_; }

  Summary Sum() const { return rope::Sum(n_); }
  int64_t Len() const { return Sum().Bytes; }
  int64_t LineCount() const { return Sum().Lines + 1; }
  int64_t LineStart(int64_t line) const { return rope::LineStart(n_, line); }
  // The offset of the line's "\n"; Len for the last line.
  int64_t LineEnd(int64_t line) const;
  int64_t LineOf(int64_t offset) const { return LinesBefore(n_, offset); }
  // LineOf of each offset of a sorted list, into out.
  void LinesOf(std::span<const int64_t> sorted, std::span<int64_t> out) const {
    LinesBeforeMany(n_, sorted, out);
  }
  // Empty when start ≥ end after clamping.
  std::string Slice(int64_t start, int64_t end) const;
  // Without its "\n"; a carriage return before it stays.
  std::string Line(int64_t line) const { return Slice(LineStart(line), LineEnd(line)); }
  std::string String() const { return Slice(0, Len()); }

  // 0 outside the text.
  unsigned char ByteAt(int64_t offset) const;
  // The rune starting at the offset and its width; {0, 0} outside the text.
  base::DecodedRune RuneAt(int64_t offset) const;
  // The rune ending at the offset; {0, 0} at 0 or before.
  base::DecodedRune RuneBefore(int64_t offset) const;
  int64_t UTF16(int64_t offset) const { return Prefix(n_, offset).Units; }
  int64_t FromUTF16(int64_t units) const { return ByteOfUnit(n_, units); }

  void Chunks(int64_t start, int64_t end, const std::function<bool(std::string_view)>& fn) const {
    rope::Chunks(n_, start, end, fn);
  }
  // Byte offsets.
  Text Replace(int64_t start, int64_t end, std::string_view s) const;
  // Byte ranges of this text, as ReplaceMany takes them; lines and removed as ReplaceMany
  // fills them.
  Text ReplaceMany(std::span<const Splice> edits, std::span<int64_t> lines = {},
                   std::string* removed = nullptr) const;

  // Lines first … end − 1 in order, read in chunks of up to 256 lines and about 64 KiB.
  void EachLine(int64_t first, int64_t end, const LineFunc& fn) const;
  // Lines from … to in reverse order, read in chunks the same way.
  void EachLineBack(int64_t from, int64_t to, const LineFunc& fn) const;

  friend Text TextOf(NodePtr root);

 private:
  NodePtr n_;
};

inline Text TextOf(NodePtr root) {
  Text t;
  t.n_ = std::move(root);
  return t;
}

inline Text BuildText(std::string_view s) { return TextOf(Build(s)); }

}  // namespace vexo::rope
