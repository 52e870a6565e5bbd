/*
 * Reads a tar archive as a forward-only stream of 512-byte blocks. Next skips what remains of the
 * current entry, then decodes headers until it meets a real entry, applying the extension records
 * found on the way to its name, link target or size. Read hands out that entry's data and counts
 * left_ down; left_ and padding_ together tell the following Next how far away the next header is.
 * A malformed header gives ErrHeader, and a stream that stops early gives ErrTruncated.
 */
#include "vexo/internal/tar/tar.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vexo::tar {

using base::Fail;
using base::Result;

namespace {

constexpr int kBlock = 512;

// A name may fill its field with no NUL at the end, so the scan is bounded by the field's length.
std::string field(const char* block, int offset, int length) {
  const char* p = block + offset;
  return std::string(p, strnlen(p, length));
}

// An octal number (spaces and NULs around it), or GNU's base-256 form for large values.
Result<int64_t> number(const char* block, int offset, int length) {
  const auto* p = reinterpret_cast<const unsigned char*>(block + offset);
  if (p[0] & 0x80) {
    if (p[0] != 0x80) return Fail(ErrHeader);  // negative or beyond 63 bits
    uint64_t v = 0;
    for (int i = 1; i < length; ++i) {
      // v must be below 2^55 before the shift, so that eight more bits keep it below 2^63.
      if (v >> 55) return Fail(ErrHeader);
      v = v << 8 | p[i];
    }
    if (v > static_cast<uint64_t>(INT64_MAX)) return Fail(ErrHeader);
    return static_cast<int64_t>(v);
  }
  int i = 0;
  while (i < length && (p[i] == ' ' || p[i] == 0)) ++i;
  uint64_t v = 0;
  bool any = false;
  for (; i < length && p[i] >= '0' && p[i] <= '7'; ++i) {
    // The same bound for octal: below 2^60, three more bits still fit in an int64_t.
    if (v >> 60) return Fail(ErrHeader);
    v = v * 8 + (p[i] - '0');
    any = true;
  }
  for (; i < length; ++i) {
    if (p[i] != ' ' && p[i] != 0) return Fail(ErrHeader);
  }
  // A field of only spaces and NULs counts as zero.
  if (!any) return int64_t{0};
  return static_cast<int64_t>(v);
}

bool checksumOK(const char* block) {
  auto stored = number(block, 148, 8);
  if (!stored) return false;
  int64_t unsignedSum = 0, signedSum = 0;
  for (int i = 0; i < kBlock; ++i) {
    bool inField = i >= 148 && i < 156;
    // The checksum field itself is summed as eight spaces. Signed and unsigned sums differ only
    // when a byte exceeds 127, and either is accepted.
    unsignedSum += inField ? ' ' : static_cast<unsigned char>(block[i]);
    signedSum += inField ? ' ' : static_cast<signed char>(block[i]);
  }
  return *stored == unsignedSum || *stored == signedSum;
}

bool allZero(const char* block) {
  return std::all_of(block, block + kBlock, [](char c) { return c == 0; });
}

struct Overrides {
  std::optional<std::string> name, linkName;
  std::optional<int64_t> size;
};

// "length key=value\n" records.
Result<> parsePax(std::string_view text, Overrides& o) {
  while (!text.empty()) {
    size_t space = text.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 20) return Fail(ErrHeader);
    uint64_t len = 0;
    for (char c : text.substr(0, space)) {
      if (c < '0' || c > '9') return Fail(ErrHeader);
      len = len * 10 + (c - '0');
    }
    // The length counts the whole record, its own digits and the newline included. "12 path=abc\n"
    // has 12 bytes and its space at 2, so the text taken is 12 - 2 - 2 = 8 bytes, "path=abc".
    if (len <= space + 1 || len > text.size() || text[len - 1] != '\n') return Fail(ErrHeader);
    std::string_view rec = text.substr(space + 1, len - space - 2);
    size_t eq = rec.find('=');
    if (eq == std::string_view::npos) return Fail(ErrHeader);
    std::string_view key = rec.substr(0, eq), value = rec.substr(eq + 1);
    if (key == "path") {
      o.name = std::string(value);
    } else if (key == "linkpath") {
      o.linkName = std::string(value);
    } else if (key == "size") {
      int64_t v = 0;
      // Eighteen decimal digits always fit in an int64_t, so the loop needs no overflow test.
      if (value.empty() || value.size() > 18) return Fail(ErrHeader);
      for (char c : value) {
        if (c < '0' || c > '9') return Fail(ErrHeader);
        v = v * 10 + (c - '0');
      }
      o.size = v;
    }
    text.remove_prefix(len);
  }
  return {};
}

}  // namespace

// Gathers short reads into a full block. False means the stream ended exactly between blocks; an
// end inside one is an error.
Result<bool> Reader::readBlock(char* block) {
  size_t done = 0;
  while (done < kBlock) {
    size_t n = TRY(src_->Read({block + done, kBlock - done}));
    if (n == 0) {
      if (done == 0) return false;
      return Fail(ErrTruncated);
    }
    done += n;
  }
  return true;
}

Result<> Reader::skip(int64_t n) {
  char buf[8192];
  while (n > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(n, sizeof buf));
    size_t got = TRY(src_->Read({buf, want}));
    if (got == 0) return Fail(ErrTruncated);
    n -= static_cast<int64_t>(got);
  }
  return {};
}

Result<std::string> Reader::readRecord(int64_t size) {
  // Checked before the allocation, so a huge size field cannot request that much memory.
  if (size > kMaxRecord) return Fail(ErrHeader);
  std::string out(static_cast<size_t>(size), '\0');
  if (auto r = base::ReadFull(*src_, out); !r) {
    if (base::Is(r.error(), base::ErrUnexpectedEOF)) return Fail(ErrTruncated);
    return Fail(r.error());
  }
  TRY(skip((kBlock - size % kBlock) % kBlock));
  // A GNU long name ends with a NUL.
  if (auto nul = out.find('\0'); nul != std::string::npos) out.resize(nul);
  return out;
}

Result<std::optional<Header>> Reader::Next() {
  if (end_) return std::optional<Header>();
  TRY(skip(left_ + padding_));
  left_ = padding_ = 0;
  // Lives for one call, so extension records affect only the next real entry.
  Overrides o;
  char block[kBlock];
  for (;;) {
    if (!TRY(readBlock(block))) return Fail(ErrTruncated);  // no end-of-archive block
    if (allZero(block)) {
      // The end: a second zero block should follow; a stream that stops here is accepted.
      end_ = true;
      return std::optional<Header>();
    }
    if (!checksumOK(block)) return Fail(ErrHeader);
    int64_t size = TRY(number(block, 124, 12));
    char type = block[156];
    // Extension entries carry data about other entries. A 'g' record is read just to move past it,
    // and its contents are dropped.
    if (type == 'x' || type == 'g' || type == 'L' || type == 'K') {
      std::string rec = TRY(readRecord(size));
      if (type == 'x') {
        TRY(parsePax(rec, o));
      } else if (type == 'L') {
        o.name = rec;
      } else if (type == 'K') {
        o.linkName = rec;
      }
      continue;
    }
    Header h;
    h.name = field(block, 0, 100);
    // The literal is split because "\000" would be read as a single octal escape. Only this magic
    // makes the bytes at 345 a name prefix.
    if (std::memcmp(block + 257, "ustar\0" "00", 8) == 0) {
      std::string prefix = field(block, 345, 155);
      if (!prefix.empty()) h.name = prefix + "/" + h.name;
    }
    h.linkName = field(block, 157, 100);
    h.type = (type == 0 || type == kContiguous) ? kRegular : type;
    h.mode = static_cast<uint32_t>(TRY(number(block, 100, 8)) & 07777777);
    h.size = size;
    // Applied after the header's own fields so that they win, and before the size is cleared for
    // types without data.
    if (o.name) h.name = *o.name;
    if (o.linkName) h.linkName = *o.linkName;
    if (o.size) h.size = *o.size;
    // Links, devices, folders and pipes carry no data whatever their size field says.
    if (h.type == kHardLink || h.type == kSymlink || h.type == kCharDevice ||
        h.type == kBlockDevice || h.type == kDirectory || h.type == kFifo) {
      h.size = 0;
    }
    left_ = h.size;
    // Data is padded to a full block: 700 bytes leave 188 in the last one, so 324 follow. The
    // outer remainder turns 512 into 0 for exact multiples.
    padding_ = (kBlock - h.size % kBlock) % kBlock;
    return std::optional<Header>(std::move(h));
  }
}

// Zero means the entry's data is finished, or that buf is empty. The request is capped at left_ so
// a read cannot run into the padding.
Result<size_t> Reader::Read(std::span<char> buf) {
  if (left_ == 0 || buf.empty()) return size_t{0};
  size_t want = static_cast<size_t>(std::min<int64_t>(buf.size(), left_));
  size_t n = TRY(src_->Read(buf.first(want)));
  if (n == 0) return Fail(ErrTruncated);
  left_ -= static_cast<int64_t>(n);
  return n;
}

}  // namespace vexo::tar
