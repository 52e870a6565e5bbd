// TextBuffer: a text document that any thread may read and change, shown by text fields.
// Every read is answered from a TextSnapshot (a root and the version it had) taken under a
// read lock, so a reader holds the lock only to copy two words. Positions are runes; UTF-16
// units serve the input-method boundary. The buffer notifies nobody of changes.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "vexo/base/shared_mutex.h"
#include "vexo/internal/rope/text.h"

namespace vexo::rope {

// A range in UTF-16 code units, in either order: the shape of the platform's text-input
// range, kept here so that the rope needs nothing above the base library.
struct UnitRange {
  int64_t Start = 0;
  int64_t End = 0;
  friend bool operator==(const UnitRange&, const UnitRange&) = default;
};

// An immutable state of a buffer. Two snapshots describe the same state when their roots are
// the identical node and their versions are equal.
class TextSnapshot {
 public:
  TextSnapshot() = default;
  TextSnapshot(rope::Text text, uint64_t version) : text_(std::move(text)), version_(version) {}

  const NodePtr& Root() const { return text_.Root(); }
  const rope::Text& Text() const { return text_; }
  uint64_t Version() const { return version_; }
  friend bool operator==(const TextSnapshot& a, const TextSnapshot& b) {
    return a.text_.Same(b.text_) && a.version_ == b.version_;
  }

  int64_t Len() const { return text_.Sum().Runes; }
  int64_t ByteLen() const { return text_.Len(); }
  int64_t UTF16Len() const { return text_.Sum().Units; }
  int64_t LineCount() const { return text_.LineCount(); }
  std::string String() const { return text_.String(); }
  // Runes, put in order and clamped.
  std::string Slice(int64_t start, int64_t end) const;
  // The units before the rune.
  int64_t UTF16Offset(int64_t rune) const;
  // A unit inside a surrogate pair gives the rune before that code point.
  int64_t RuneOffset(int64_t unit) const;
  // The text of the range snapped to whole code points, invalid bytes as U+FFFD, and the
  // range actually covered.
  std::pair<std::string, UnitRange> TextForRange(UnitRange r) const;
  WriteResult WriteTo(const Writer& w) const { return rope::WriteTo(text_.Root(), w); }

  // The line's runes without its "\n"; the line is clamped.
  std::pair<int64_t, int64_t> LineRange(int64_t line) const;
  std::string Line(int64_t line) const;
  // The line holding the rune.
  int64_t LineAt(int64_t rune) const;

 private:
  rope::Text text_;
  uint64_t version_ = 0;
};

class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  TextSnapshot Snapshot() const;
  int64_t Len() const { return Snapshot().Len(); }
  int64_t ByteLen() const { return Snapshot().ByteLen(); }
  int64_t UTF16Len() const { return Snapshot().UTF16Len(); }
  int64_t LineCount() const { return Snapshot().LineCount(); }
  uint64_t Version() const { return Snapshot().Version(); }
  std::string String() const { return Snapshot().String(); }
  std::string Slice(int64_t start, int64_t end) const { return Snapshot().Slice(start, end); }
  int64_t UTF16Offset(int64_t rune) const { return Snapshot().UTF16Offset(rune); }
  int64_t RuneOffset(int64_t unit) const { return Snapshot().RuneOffset(unit); }
  std::pair<std::string, UnitRange> TextForRange(UnitRange r) const {
    return Snapshot().TextForRange(r);
  }
  WriteResult WriteTo(const Writer& w) const { return Snapshot().WriteTo(w); }

  // Every change raises the version by one, even when the text stays equal.
  void Set(std::string_view s);
  // Brings back the snapshot's text under a new version.
  void Restore(const TextSnapshot& s);
  // Runes, put in order and clamped.
  void Replace(int64_t start, int64_t end, std::string_view s);
  // Answers the unit range covered after snapping to code points, in units of the text before
  // the change.
  UnitRange ReplaceUTF16(UnitRange r, std::string_view s);

  // For text fields only: stores root when the buffer is still in the expected state and
  // answers the new snapshot and true; otherwise changes nothing and answers the current
  // snapshot and false.
  std::pair<TextSnapshot, bool> compareRestore(const TextSnapshot& expected, NodePtr root);

 private:
  mutable base::SharedMutex mu_;
  NodePtr root_;
  uint64_t version_ = 0;
};

}  // namespace vexo::rope
