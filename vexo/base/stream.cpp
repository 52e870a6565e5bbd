/*
 * Moves bytes between readers and writers and decompresses DEFLATE and gzip data. The loops here
 * rely on one rule: a Read of a non-empty buffer that returns 0 means the end, and a short count
 * does not. StringReader and SectionReader keep a position for Read that ReadAt leaves alone. The
 * inflating reader pulls compressed input from its source in blocks and keeps what zlib has not
 * yet consumed for the next call.
 */
#include "vexo/base/stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vexo::base {

// An empty buf succeeds without touching r. On failure the bytes read so far are in buf, but their
// count is lost.
Result<> ReadFull(Reader& r, std::span<char> buf) {
  size_t done = 0;
  while (done < buf.size()) {
    size_t n = TRY(r.Read(buf.subspan(done)));
    if (n == 0) return Fail(ErrUnexpectedEOF);
    done += n;
  }
  return {};
}

Result<std::string> ReadAll(Reader& r, int64_t limit) {
  std::string out;
  char buf[32768];
  while (limit < 0 || static_cast<int64_t>(out.size()) < limit) {
    size_t want = sizeof buf;
    // Never asks for more than the limit leaves, so the bytes after it stay in r for the next
    // caller.
    if (limit >= 0) want = static_cast<size_t>(std::min<int64_t>(want, limit - out.size()));
    size_t n = TRY(r.Read({buf, want}));
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

Result<int64_t> Copy(Writer& dst, Reader& src, int64_t limit) {
  std::vector<char> buf(32768);
  int64_t total = 0;
  while (limit < 0 || total < limit) {
    size_t want = buf.size();
    if (limit >= 0) want = static_cast<size_t>(std::min<int64_t>(want, limit - total));
    size_t n = TRY(src.Read({buf.data(), want}));
    if (n == 0) break;
    TRY(dst.Write({buf.data(), n}));
    total += static_cast<int64_t>(n);
  }
  return total;
}

Result<size_t> StringReader::Read(std::span<char> buf) {
  // pos_ never passes the size, so the subtraction cannot wrap; at the end n is 0.
  size_t n = std::min(buf.size(), data_.size() - pos_);
  std::memcpy(buf.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

Result<size_t> StringReader::ReadAt(std::span<char> buf, int64_t offset) {
  if (offset < 0) return Fail(NewError("vexo: negative offset"));
  // Must come before the subtraction below, which would wrap for an offset past the end.
  if (static_cast<uint64_t>(offset) >= data_.size()) return size_t{0};
  size_t n = std::min(buf.size(), data_.size() - static_cast<size_t>(offset));
  std::memcpy(buf.data(), data_.data() + offset, n);
  return n;
}

Result<size_t> SectionReader::Read(std::span<char> buf) {
  size_t n = TRY(ReadAt(buf, pos_));
  pos_ += static_cast<int64_t>(n);
  return n;
}

// offset counts from the start of the section. In a section at 3 of length 4, offset 2 with room
// for 8 bytes reads 2 bytes from source position 5.
Result<size_t> SectionReader::ReadAt(std::span<char> buf, int64_t offset) {
  if (offset < 0) return Fail(NewError("vexo: negative offset"));
  if (offset >= length_) return size_t{0};
  size_t want = static_cast<size_t>(std::min<int64_t>(buf.size(), length_ - offset));
  size_t done = 0;
  while (done < want) {
    size_t n = TRY(src_->ReadAt(buf.subspan(done, want - done), offset_ + offset + done));
    // The source ended before length_ did; the short count tells the caller.
    if (n == 0) break;
    done += n;
  }
  return done;
}

namespace {

class inflateReader final : public Reader {
 public:
  inflateReader(Reader& src, Compression format) : src_(&src), gzip_(format == Compression::Gzip) {
    z_ = {};
    // In zlib, 16 added to the window bits selects the gzip wrapper and a negative value selects
    // raw data. A failure is kept in ok_ for Read to report.
    ok_ = inflateInit2(&z_, gzip_ ? 16 + MAX_WBITS : -MAX_WBITS) == Z_OK;
  }
  ~inflateReader() override {
    if (ok_) inflateEnd(&z_);
  }

  Result<size_t> Read(std::span<char> buf) override {
    if (!ok_) return Fail(NewError("vexo: cannot start decompressing"));
    if (done_ || buf.empty()) return size_t{0};
    auto* start = reinterpret_cast<Bytef*>(buf.data());
    z_.next_out = start;
    // avail_out is narrower than size_t, so a huge buffer is filled only in part.
    z_.avail_out = static_cast<uInt>(std::min<size_t>(buf.size(), 1u << 30));
    // Runs until at least one byte comes out, since headers and trailers use up input without
    // output and a 0 would read as the end.
    while (z_.next_out == start) {
      if (z_.avail_in == 0) {
        size_t n = TRY(src_->Read(in_));
        if (n == 0) {
          // A gzip stream may end between members; anywhere else the data stopped short.
          if (gzip_ && between_) {
            done_ = true;
            return size_t{0};
          }
          return Fail(ErrUnexpectedEOF);
        }
        z_.next_in = reinterpret_cast<Bytef*>(in_);
        z_.avail_in = static_cast<uInt>(n);
      }
      between_ = false;
      int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        if (!gzip_) {
          done_ = true;
          break;
        }
        // Another member may follow.
        inflateReset(&z_);
        // The reset leaves next_in and avail_in alone, so input already read serves the next
        // member. The flag outlives this call if output is returned first.
        between_ = true;
        continue;
      }
      // zlib only lacks input here, which is no damage: go round and refill.
      if (rc == Z_BUF_ERROR && z_.avail_in == 0) continue;
      if (rc != Z_OK) return Fail(ErrCorruptStream);
    }
    return static_cast<size_t>(z_.next_out - reinterpret_cast<Bytef*>(buf.data()));
  }

 private:
  Reader* src_;
  bool gzip_;
  bool ok_ = false, done_ = false, between_ = false;
  z_stream z_;
  // z_.next_in points in here between calls.
  char in_[32768];
};

}  // namespace

std::unique_ptr<Reader> NewInflateReader(Reader& src, Compression format) {
  return std::make_unique<inflateReader>(src, format);
}

}  // namespace vexo::base
