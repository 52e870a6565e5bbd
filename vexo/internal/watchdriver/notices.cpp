/*
 * Walks a chain of variable-length records in a byte buffer and turns each into a notice for the
 * given target. Lengths, name, action and offset are each checked before they are used, and the
 * first bad record fails the whole call, so notices already gathered from that buffer are dropped
 * with it.
 */
#include "vexo/internal/watchdriver/notices.h"

#include <cstring>

#include "vexo/base/utf16.h"

namespace vexo::watchdriver {

namespace {

constexpr size_t kHead = 12;  // NextEntryOffset, Action, FileNameLength

uint32_t u32At(std::span<const uint8_t> b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);  // records need not be aligned in a hostile buffer
  return v;
}

int64_t kindOf(uint32_t action) {
  switch (action) {
    case 1: return 2;  // added
    case 2: return 3;  // removed
    case 3: return 1;  // modified
    case 4: return 4;  // renamed from
    case 5: return 5;  // renamed to
    default: return 0;
  }
}

}  // namespace

base::Result<std::vector<platform::FileWatchNotice>> ParseDirectoryChanges(
    std::span<const uint8_t> bytes, uint64_t target) {
  std::vector<platform::FileWatchNotice> out;
  size_t off = 0;
  for (;;) {
    // Cannot wrap: the offset check at the end of the loop leaves at least kHead bytes after every
    // step. An empty buffer gives 0 and fails as truncated.
    const size_t left = bytes.size() - off;
    if (left < kHead) return base::Fail(base::NewError("truncated directory notification"));
    const uint32_t next = u32At(bytes, off), action = u32At(bytes, off + 4),
                   nameBytes = u32At(bytes, off + 8);
    // The length counts bytes, not UTF-16 units: "a.txt" is 10.
    if (nameBytes == 0 || nameBytes % 2 != 0 || nameBytes > left - kHead) {
      return base::Fail(base::NewError("invalid directory notification name length"));
    }
    std::u16string name(nameBytes / 2, u'\0');
    std::memcpy(name.data(), bytes.data() + off + kHead, nameBytes);
    for (size_t i = 0; i < name.size(); ++i) {
      const char16_t c = name[i];
      if (c == 0) return base::Fail(base::NewError("NUL in directory notification"));
      const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
      // The end of the name is tested before name[i + 1] is read.
      if (low || (high && (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF))) {
        return base::Fail(base::NewError("invalid UTF-16 directory notification"));
      }
      // Steps over the low half of a pair, which would otherwise be refused as a lone surrogate.
      if (high) ++i;
    }
    const int64_t kind = kindOf(action);
    if (kind == 0) return base::Fail(base::NewError("invalid directory notification action"));
    platform::FileWatchNotice n;
    n.Target = target;
    n.Kind = kind;
    n.Name = base::FromUTF16(name);
    for (char& c : n.Name) {
      if (c == '\\') c = '/';
    }
    out.push_back(std::move(n));
    // Bytes after the last record's name, such as padding, are not looked at.
    if (next == 0) return out;
    // Windows pads records to four bytes, Wine does not: alignment is not asked for, since the
    // fields are copied out, not read in place.
    if (next < kHead + nameBytes || next > left - kHead) {
      return base::Fail(base::NewError("invalid directory notification offset"));
    }
    // For a one-letter name next is at least 14, so the loop always moves forward and ends.
    off += next;
  }
}

}  // namespace vexo::watchdriver
