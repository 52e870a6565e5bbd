/*
 * Rebuilds a program folder from an old one and a delta file, and holds the binary patch decoder
 * used for changed files. A delta is a magic text, a varint length, a compressed JSON index and
 * then the data blocks in the order of the index. ApplyDelta checks the index as a whole before it
 * creates anything, then walks the entries again and hands files to applyFile, which copies,
 * patches or inflates them through a writer that limits and hashes the output. An error on the way
 * leaves the new folder partly filled.
 */
#include "vexo/internal/update/delta.h"

#include <algorithm>
#include <set>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/format.h"
#include "vexo/base/json.h"
#include "vexo/internal/digest/digest.h"
#include "vexo/internal/update/paths.h"
#include "vexo/internal/update/rooted.h"

namespace vexo::update {

using base::Fail;
using base::Result;
namespace json = base::json;

namespace {

// One entry is a folder (Dir), a link (Link not empty) or else a file; ApplyDelta refuses
// mixtures. Size and SHA256 describe the finished file, not the data in the delta.
struct deltaEntry {
  std::string Path;
  bool Dir = false;
  std::string Link;
  uint32_t Mode = 0;
  int64_t Size = 0;
  std::string SHA256;
  // The old file to start from; empty means the data block holds the full content.
  std::string From;
  // Length of the entry's data block. Blocks carry no offsets, so the position follows from the
  // sum of those before it.
  int64_t Data = 0;
};

struct deltaIndex {
  std::string From, Version;
  std::vector<deltaEntry> Entries;
};

// Unknown keys are skipped, null counts as absent, and a repeated key replaces the earlier value.
// Only types and number ranges are checked here; paths and sizes are left to ApplyDelta, which
// also turns every error from here into ErrDamagedDelta.
Result<deltaIndex> decodeIndex(std::string_view text) {
  json::Value v = TRY(json::Parse(text));
  if (!v.IsObject()) return Fail(ErrDamagedDelta);
  deltaIndex idx;
  for (const json::Member& m : v.Members()) {
    if (m.value.IsNull()) continue;
    if (m.key == "from") {
      idx.From = std::string(TRY(m.value.String()));
    } else if (m.key == "version") {
      idx.Version = std::string(TRY(m.value.String()));
    } else if (m.key == "entries") {
      if (!m.value.IsArray()) return Fail(ErrDamagedDelta);
      idx.Entries.clear();
      for (const json::Value& e : m.value.Elements()) {
        deltaEntry d;
        // A null element becomes an entry with default values. ApplyDelta then refuses it, as a
        // file without From must have data.
        if (!e.IsNull() && !e.IsObject()) return Fail(ErrDamagedDelta);
        if (e.IsObject()) {
          for (const json::Member& f : e.Members()) {
            const json::Value& x = f.value;
            if (x.IsNull()) continue;
            if (f.key == "path") {
              d.Path = std::string(TRY(x.String()));
            } else if (f.key == "dir") {
              d.Dir = TRY(x.Bool());
            } else if (f.key == "link") {
              d.Link = std::string(TRY(x.String()));
            } else if (f.key == "mode") {
              uint64_t mode = TRY(x.Uint64());
              if (mode > UINT32_MAX) return Fail(ErrDamagedDelta);
              d.Mode = static_cast<uint32_t>(mode);
            } else if (f.key == "size") {
              d.Size = TRY(x.Int64());
            } else if (f.key == "sha256") {
              d.SHA256 = std::string(TRY(x.String()));
            } else if (f.key == "from") {
              d.From = std::string(TRY(x.String()));
            } else if (f.key == "data") {
              d.Data = TRY(x.Int64());
            }
          }
        }
        idx.Entries.push_back(std::move(d));
      }
    }
  }
  return idx;
}

// A writer with a byte budget; a write past it writes nothing.
class limitWriter final : public base::Writer {
 public:
  // Hashes what it passes on, so the result can be checked without reading the file back. The
  // budget is the expected size, which stops a stream that inflates to more before the excess is
  // written.
  limitWriter(base::Writer& out, digest::SHA256& hash, int64_t budget) : out_(&out), hash_(&hash), left_(budget) {}
  Result<> Write(std::string_view data) override {
    if (static_cast<int64_t>(data.size()) > left_) return Fail(ErrTooLong);
    left_ -= static_cast<int64_t>(data.size());
    hash_->Write(data);
    return out_->Write(data);
  }
  // Anything but 0 after the last write means the file came out too short.
  int64_t Left() const { return left_; }

 private:
  base::Writer* out_;
  digest::SHA256* hash_;
  int64_t left_;
};

// A byte-at-a-time view of a stream through a buffer, for the control triples.
class byteReader {
 public:
  // Reads ahead by up to 4096 bytes, so nothing else may read from src while this is in use.
  explicit byteReader(base::Reader& src) : src_(&src) {}
  // The next byte, or none at the end.
  Result<std::optional<uint8_t>> Next() {
    if (pos_ == len_) {
      len_ = TRY(src_->Read(buf_));
      pos_ = 0;
      if (len_ == 0) return std::optional<uint8_t>();
    }
    return std::optional<uint8_t>(static_cast<uint8_t>(buf_[pos_++]));
  }

 private:
  base::Reader* src_;
  char buf_[4096];
  size_t pos_ = 0, len_ = 0;
};

// One unsigned varint; none when it ends early, fails or overflows.
std::optional<uint64_t> readUvarint(byteReader& r) {
  uint64_t v = 0;
  for (int i = 0; i < 10; ++i) {
    auto b = r.Next();
    if (!b || !*b) return std::nullopt;
    uint8_t c = **b;
    // Nine bytes carry 63 bits, so the tenth may add just one more; a larger value would not fit
    // in 64 bits. As an example of the format, 0xAC 0x02 gives 44 + (2 << 7) = 300.
    if (i == 9 && c > 1) return std::nullopt;
    v |= static_cast<uint64_t>(c & 0x7f) << (7 * i);
    if (!(c & 0x80)) return v;
  }
  return std::nullopt;
}

// The end of a stream that must deliver n more bytes is a damaged patch; other errors stay.
Result<> readExactly(base::Reader& r, std::span<char> buf) {
  auto got = base::ReadFull(r, buf);
  if (!got) {
    if (base::Is(got.error(), base::ErrUnexpectedEOF) || base::Is(got.error(), base::ErrCorruptStream)) {
      return Fail(ErrDamagedPatch);
    }
    return Fail(got.error());
  }
  return {};
}

// Writes one file and accepts it if length and digest both match the index. On failure the file
// stays in the new folder.
Result<> applyFile(base::SectionReader& block, Rooted& oldRoot, Rooted& newRoot, const deltaEntry& e) {
  auto file = TRY(newRoot.Create(e.Path, (e.Mode & 0777) | 0200));
  digest::SHA256 hash;
  limitWriter out(*file, hash, e.Size);
  // A lambda, so that early returns inside it still reach the Close below.
  auto work = [&]() -> Result<> {
    if (!e.From.empty()) {
      auto old = oldRoot.OpenFile(e.From);
      if (!old) {
        if (base::Is(old.error(), ErrNotRegular)) return Fail(base::Errorf("{} is not a file", e.From));
        return Fail(old.error());
      }
      int64_t oldSize = TRY((*old)->Size());
      // With an old file, data means a patch against it and no data means an unchanged copy.
      if (e.Data > 0) return Patch(out, e.Size, **old, oldSize, block, e.Data);
      base::SectionReader whole(**old, 0, oldSize);
      TRY(base::Copy(out, whole));
      return {};
    }
    auto inflater = base::NewInflateReader(block, base::Compression::RawDeflate);
    TRY(base::Copy(out, *inflater));
    return {};
  };
  auto result = work();
  auto closed = file->Close();
  if (result && !closed) result = Fail(closed.error());
  if (!result) {
    // These two errors say nothing about which file was hit, so the path is added; others, such as
    // I/O errors, pass through as they are.
    if (base::Is(result.error(), ErrDamagedPatch) || base::Is(result.error(), ErrTooLong)) {
      return Fail(base::WrapWhole(result.error(), fmt::format("the delta update made {} wrong", e.Path)));
    }
    return result;
  }
  // The writer has already ruled out too many bytes; this rules out too few, and the digest
  // catches wrong content of the right length.
  if (out.Left() != 0 || digest::Hex(hash.Sum()) != e.SHA256) {
    return Fail(base::Errorf("the delta update made {} wrong", e.Path));
  }
  return {};
}

}  // namespace

// Fills dst in order and returns the number of bytes used, so the caller knows where the data
// after the numbers begins. On a number cut short or too big it returns none, with earlier slots
// already written.
std::optional<size_t> Uvarints(std::span<const uint8_t> bytes, std::span<uint64_t> dst) {
  size_t pos = 0;
  for (uint64_t& out : dst) {
    uint64_t v = 0;
    bool done = false;
    for (int i = 0; i < 10; ++i) {
      if (pos == bytes.size()) return std::nullopt;
      uint8_t c = bytes[pos++];
      if (i == 9 && c > 1) return std::nullopt;
      v |= static_cast<uint64_t>(c & 0x7f) << (7 * i);
      if (!(c & 0x80)) {
        done = true;
        break;
      }
    }
    if (!done) return std::nullopt;
    out = v;
  }
  return pos;
}

Result<> Patch(base::Writer& out, int64_t size, base::ReaderAt& old, int64_t oldSize, base::ReaderAt& patch,
               int64_t patchLen) {
  if (size < 0 || oldSize < 0 || patchLen < 0) return Fail(ErrDamagedPatch);
  // Three varints of at most 10 bytes; a shorter patch is read up to its end.
  char head[30];
  size_t headLen = TRY(patch.ReadAt({head, static_cast<size_t>(std::min<int64_t>(patchLen, 30))}, 0));
  uint64_t h[3];
  auto used = Uvarints({reinterpret_cast<const uint8_t*>(head), headLen}, h);
  if (!used) return Fail(ErrDamagedPatch);
  uint64_t count = h[0], ctrlLen = h[1], diffLen = h[2];
  uint64_t body = static_cast<uint64_t>(patchLen) - *used;
  // The lengths are compared by subtraction, after ctrlLen is known to fit, so huge values cannot
  // wrap around. The bound on count keeps a patch from demanding endless triples that produce
  // nothing.
  if (count > static_cast<uint64_t>(size) + 1 || ctrlLen > body || diffLen > body - ctrlLen) {
    return Fail(ErrDamagedPatch);
  }
  int64_t ctrlAt = static_cast<int64_t>(*used);
  int64_t diffAt = ctrlAt + static_cast<int64_t>(ctrlLen);
  int64_t extraAt = diffAt + static_cast<int64_t>(diffLen);
  base::SectionReader ctrlSec(patch, ctrlAt, static_cast<int64_t>(ctrlLen));
  base::SectionReader diffSec(patch, diffAt, static_cast<int64_t>(diffLen));
  // The header gives no length for this part; it is whatever remains.
  base::SectionReader extraSec(patch, extraAt, patchLen - extraAt);
  auto ctrlStream = base::NewInflateReader(ctrlSec, base::Compression::RawDeflate);
  auto diff = base::NewInflateReader(diffSec, base::Compression::RawDeflate);
  auto extra = base::NewInflateReader(extraSec, base::Compression::RawDeflate);
  byteReader ctrl(*ctrlStream);

  constexpr size_t kChunk = 32768;
  std::vector<char> add(kChunk), oldBytes(kChunk);
  int64_t oldPos = 0;
  uint64_t remaining = static_cast<uint64_t>(size);
  for (uint64_t t = 0; t < count; ++t) {
    auto a = readUvarint(ctrl);
    auto c = readUvarint(ctrl);
    auto s = readUvarint(ctrl);
    // The first test on *a must come before remaining - *a, which would otherwise wrap below zero.
    if (!a || !c || !s || *a > remaining || *c > remaining - *a) return Fail(ErrDamagedPatch);
    for (uint64_t left = *a; left > 0;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
      TRY(readExactly(*diff, {add.data(), n}));
      // Old bytes before the start or past the end count as 0; the overlap is read in one go.
      int64_t from = std::max<int64_t>(oldPos, 0);
      // With oldPos = -3, n = 10 and a large old file, from is 0 and to is 7: old bytes 0 to 6 go
      // onto add[3] to add[9], and add[0] to add[2] stay as they are.
      int64_t to = std::min<int64_t>(oldPos + static_cast<int64_t>(n), oldSize);
      if (from < to) {
        size_t got = TRY(old.ReadAt({oldBytes.data(), static_cast<size_t>(to - from)}, from));
        // A short read here is the old file's doing, so it is not reported as a damaged patch.
        if (got != static_cast<size_t>(to - from)) return Fail(base::ErrUnexpectedEOF);
        // The sum is cut back to a byte, undoing a difference taken modulo 256: 0xFF + 0x02 gives
        // 0x01.
        for (int64_t p = from; p < to; ++p) add[p - oldPos] = static_cast<char>(add[p - oldPos] + oldBytes[p - from]);
      }
      TRY(out.Write({add.data(), n}));
      oldPos += static_cast<int64_t>(n);
      left -= n;
    }
    for (uint64_t left = *c; left > 0;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
      TRY(readExactly(*extra, {add.data(), n}));
      TRY(out.Write({add.data(), n}));
      left -= n;
    }
    remaining -= *a + *c;
    // Applied after both parts of the triple. The copied bytes do not move oldPos, so the seek
    // counts from the end of the added stretch.
    int64_t seek = Unzigzag(*s);
    // Checked before the addition, and the sum again after it, so repeated seeks cannot carry the
    // position out of range.
    if (seek > kMaxSeek || seek < -kMaxSeek) return Fail(ErrDamagedPatch);
    oldPos += seek;
    if (oldPos > kMaxSeek || oldPos < -kMaxSeek) return Fail(ErrDamagedPatch);
  }
  // Too much output was refused in the loop; this refuses too little. For size 10, a triple of add
  // 6 and copy 4 ends at 0.
  if (remaining != 0) return Fail(ErrDamagedPatch);
  return {};
}

Result<> ApplyDelta(base::ReaderAt& delta, int64_t size, std::string_view from, std::string_view version,
                    const std::string& oldFolder, const std::string& newFolder) {
  // The 13 bytes of the magic and a varint of up to 10.
  char head[23];
  size_t headLen = size < 13 ? 0 : TRY(delta.ReadAt({head, static_cast<size_t>(std::min<int64_t>(size, 23))}, 0));
  if (headLen < 13 || std::string_view(head, 13) != kDeltaMagic) return Fail(ErrNotDelta);
  uint64_t indexLen;
  auto used = Uvarints({reinterpret_cast<const uint8_t*>(head) + 13, headLen - 13}, {&indexLen, 1});
  int64_t indexAt = 13 + static_cast<int64_t>(used.value_or(0));
  if (!used || indexLen > static_cast<uint64_t>(size - indexAt)) return Fail(ErrDamagedDelta);

  base::SectionReader indexSec(delta, indexAt, static_cast<int64_t>(indexLen));
  auto inflater = base::NewInflateReader(indexSec, base::Compression::RawDeflate);
  // Asks for one byte more than allowed, so an index that is too long can be told from one of
  // exactly the limit.
  auto text = base::ReadAll(*inflater, kMaxDeltaIndex + 1);
  if (!text || static_cast<int64_t>(text->size()) > kMaxDeltaIndex) return Fail(ErrDamagedDelta);
  auto decoded = decodeIndex(*text);
  if (!decoded) return Fail(ErrDamagedDelta);
  const deltaIndex& idx = *decoded;
  if (idx.From != from || idx.Version != version) {
    return Fail(base::Errorf("the delta updates {} to {}, not {} to {}", idx.From, idx.Version, from, version));
  }

  // Runs along the blocks as the entries are checked. As each Data must fit in size - end, the sum
  // cannot overflow or pass the end of the delta.
  int64_t end = indexAt + static_cast<int64_t>(indexLen);
  std::set<std::string_view> seen;
  for (const deltaEntry& e : idx.Entries) {
    // Order matters: Data is known not to be negative before it is compared with the space left.
    // The set holds views into idx, which outlives it.
    bool ok = ValidRelative(e.Path) && seen.insert(e.Path).second && e.Size >= 0 && e.Data >= 0 &&
              e.Data <= size - end && !(e.Dir && !e.Link.empty());
    if (ok && (e.Dir || !e.Link.empty())) ok = e.Size == 0 && e.Data == 0 && e.From.empty();
    if (ok && !e.From.empty()) ok = ValidRelative(e.From);
    // A file with no old version needs a block even when it is empty, since compressed nothing
    // still takes some bytes.
    if (ok && !e.Dir && e.Link.empty() && e.From.empty()) ok = e.Data > 0;
    if (!ok) return Fail(ErrDamagedDelta);
    if (!e.Link.empty() && !LinkInside(e.Path, e.Link)) {
      return Fail(base::Errorf("delta update link {} points outside the app", base::Quote(e.Path)));
    }
    end += e.Data;
  }
  // The blocks must end exactly where the delta does, so trailing bytes are refused as well.
  if (end != size) return Fail(ErrDamagedDelta);

  TRY(base::Files().Mkdir(newFolder, 0755));
  auto oldRoot = TRY(OpenRooted(oldFolder));
  auto newRoot = TRY(OpenRooted(newFolder));
  // Starts over at the first block. Folders and links were checked to have no data, so moving on
  // for files alone keeps it in step.
  int64_t at = indexAt + static_cast<int64_t>(indexLen);
  for (const deltaEntry& e : idx.Entries) {
    if (size_t slash = e.Path.rfind('/'); slash != std::string::npos) {
      // The index need not list parent folders, nor put them before their contents.
      TRY(newRoot->MkdirAll(e.Path.substr(0, slash), 0755));
    }
    if (e.Dir) {
      TRY(newRoot->MkdirAll(e.Path, 0755));
    } else if (!e.Link.empty()) {
      TRY(newRoot->Symlink(e.Link, e.Path));
    } else {
      base::SectionReader block(delta, at, e.Data);
      TRY(applyFile(block, *oldRoot, *newRoot, e));
      at += e.Data;
    }
  }
  return {};
}

}  // namespace vexo::update
