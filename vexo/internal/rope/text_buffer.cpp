/*
 * Translates rune and UTF-16 positions into the byte offsets the rope slices by, and guards a
 * changing root with a lock. Snapshots convert without locking because their root never changes.
 * Each writer replaces the root and raises the version under one exclusive lock, so a reader gets
 * a matching pair.
 */
#include "vexo/internal/rope/text_buffer.h"

#include <algorithm>
#include <mutex>

#include "vexo/base/utf8.h"

namespace vexo::rope {

std::string TextSnapshot::Slice(int64_t start, int64_t end) const {
  int64_t n = Len();
  int64_t lo = std::clamp<int64_t>(std::min(start, end), 0, n);
  int64_t hi = std::clamp<int64_t>(std::max(start, end), 0, n);
  return text_.Slice(ByteOfRune(Root(), lo), ByteOfRune(Root(), hi));
}

int64_t TextSnapshot::UTF16Offset(int64_t rune) const {
  rune = std::clamp<int64_t>(rune, 0, Len());
  return Prefix(Root(), ByteOfRune(Root(), rune)).Units;
}

int64_t TextSnapshot::RuneOffset(int64_t unit) const {
  return RuneOfUnit(Root(), std::clamp<int64_t>(unit, 0, UTF16Len()));
}

// The range is worked out again from the snapped runes, so it can be wider than the request: in
// "a", U+1F600, "b", units {2, 3} start inside the pair and come back as {1, 3}. Invalid bytes are
// replaced only in the returned copy.
std::pair<std::string, UnitRange> TextSnapshot::TextForRange(UnitRange r) const {
  int64_t lo = RuneOffset(std::min(r.Start, r.End));
  int64_t hi = RuneOffset(std::max(r.Start, r.End));
  std::string s = Slice(lo, hi);
  if (!base::ValidUTF8(s)) s = base::ToValidUTF8(s);
  return {std::move(s), UnitRange{UTF16Offset(lo), UTF16Offset(hi)}};
}

std::pair<int64_t, int64_t> TextSnapshot::LineRange(int64_t line) const {
  line = std::clamp<int64_t>(line, 0, LineCount() - 1);
  int64_t start = Prefix(Root(), text_.LineStart(line)).Runes;
  if (line + 1 == LineCount()) return {start, Len()};
  return {start, Prefix(Root(), text_.LineStart(line + 1)).Runes - 1};
}

std::string TextSnapshot::Line(int64_t line) const {
  auto [start, end] = LineRange(line);
  return Slice(start, end);
}

int64_t TextSnapshot::LineAt(int64_t rune) const {
  rune = std::clamp<int64_t>(rune, 0, Len());
  return LinesBefore(Root(), ByteOfRune(Root(), rune));
}

TextSnapshot TextBuffer::Snapshot() const {
  std::shared_lock lock(mu_);
  return TextSnapshot(TextOf(root_), version_);
}

void TextBuffer::Set(std::string_view s) {
  // Built outside the lock: only the store needs it.
  NodePtr root = Build(s);
  std::unique_lock lock(mu_);
  root_ = std::move(root);
  ++version_;
}

// The snapshot's own version is not reused, so a compareRestore that expects the old snapshot
// still fails afterwards.
void TextBuffer::Restore(const TextSnapshot& s) {
  std::unique_lock lock(mu_);
  root_ = s.Root();
  ++version_;
}

void TextBuffer::Replace(int64_t start, int64_t end, std::string_view s) {
  std::unique_lock lock(mu_);
  root_ = rope::Replace(root_, start, end, s);
  ++version_;
}

UnitRange TextBuffer::ReplaceUTF16(UnitRange r, std::string_view s) {
  std::unique_lock lock(mu_);
  // Built from the members directly, because Snapshot() would lock mu_ again while this thread
  // holds it. Conversion and edit share one lock, so the offsets belong to the root being changed.
  TextSnapshot cur(TextOf(root_), version_);
  int64_t lo = cur.RuneOffset(std::min(r.Start, r.End));
  int64_t hi = cur.RuneOffset(std::max(r.Start, r.End));
  UnitRange covered{cur.UTF16Offset(lo), cur.UTF16Offset(hi)};
  root_ = rope::Replace(root_, lo, hi, s);
  ++version_;
  return covered;
}

std::pair<TextSnapshot, bool> TextBuffer::compareRestore(const TextSnapshot& expected,
                                                         NodePtr root) {
  std::unique_lock lock(mu_);
  // The root alone is not enough: Restore can bring the same node back under a newer version.
  if (root_ != expected.Root() || version_ != expected.Version()) {
    return {TextSnapshot(TextOf(root_), version_), false};
  }
  root_ = std::move(root);
  ++version_;
  return {TextSnapshot(TextOf(root_), version_), true};
}

}  // namespace vexo::rope
