// Byte streams for downloads, archives and patches: a pull reader, positioned reads, a writer,
// and the DEFLATE and gzip readers on zlib. Every read is bounded by the caller's buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vexo/base/error.h"

namespace vexo::base {

// A stream that ended before the bytes its format promised.
inline const Error& ErrUnexpectedEOF = NewSentinel("vexo: unexpected end of data");

// A sequential source. Read fills at most buf.size() bytes and returns how many; 0 only at the
// end (or for an empty buf).
class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<size_t> Read(std::span<char> buf) = 0;
};

// Positioned reads. ReadAt returns fewer than buf.size() bytes only at the end.
class ReaderAt {
 public:
  virtual ~ReaderAt() = default;
  virtual Result<size_t> ReadAt(std::span<char> buf, int64_t offset) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of data or fails.
  virtual Result<> Write(std::string_view data) = 0;
};

// Reads exactly buf.size() bytes; an end before that is ErrUnexpectedEOF.
Result<> ReadFull(Reader& r, std::span<char> buf);
// Reads until the end or until limit bytes (no limit when negative) were read.
Result<std::string> ReadAll(Reader& r, int64_t limit = -1);
// Copies until the end of src or until limit bytes (no limit when negative); the bytes copied.
Result<int64_t> Copy(Writer& dst, Reader& src, int64_t limit = -1);

// A reader over bytes it holds.
class StringReader final : public Reader, public ReaderAt {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(std::span<char> buf) override;
  Result<size_t> ReadAt(std::span<char> buf, int64_t offset) override;

 private:
  std::string data_;
  size_t pos_ = 0;
};

// length bytes of a ReaderAt from offset on, read sequentially or by position within it.
class SectionReader final : public Reader, public ReaderAt {
 public:
  SectionReader(ReaderAt& src, int64_t offset, int64_t length)
      : src_(&src), offset_(offset), length_(length) {}
  Result<size_t> Read(std::span<char> buf) override;
  Result<size_t> ReadAt(std::span<char> buf, int64_t offset) override;
  int64_t Size() const { return length_; }

 private:
  ReaderAt* src_;
  int64_t offset_, length_, pos_ = 0;
};

// Collects what is written.
class StringWriter final : public Writer {
 public:
  Result<> Write(std::string_view data) override {
    out.append(data);
    return {};
  }
  std::string out;
};

enum class Compression { RawDeflate, Gzip };

// The error of a stream that does not decompress.
inline const Error& ErrCorruptStream = NewSentinel("vexo: corrupt compressed data");

// Decompresses src, which must outlive the reader. A gzip stream may hold several members;
// bytes after the end of a raw stream are left unread in src's buffer and ignored.
std::unique_ptr<Reader> NewInflateReader(Reader& src, Compression format);

}  // namespace vexo::base
