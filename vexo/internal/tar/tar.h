// A streaming tar reader: ustar headers with the POSIX extended (pax) and GNU long-name records,
// bounded in what it holds (one 512-byte block, and names and records of at most 1 MiB). It
// reports entries as they are; what an extractor accepts is its own rule.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vexo/base/error.h"
#include "vexo/base/stream.h"

namespace vexo::tar {

// Type flags, as stored.
inline constexpr char kRegular = '0';
inline constexpr char kHardLink = '1';
inline constexpr char kSymlink = '2';
inline constexpr char kCharDevice = '3';
inline constexpr char kBlockDevice = '4';
inline constexpr char kDirectory = '5';
inline constexpr char kFifo = '6';
inline constexpr char kContiguous = '7';

// The longest name or extended record accepted.
inline constexpr int64_t kMaxRecord = 1 << 20;

inline const base::Error& ErrHeader = base::NewSentinel("tar: invalid header");
inline const base::Error& ErrTruncated = base::NewSentinel("tar: unexpected end of archive");

struct Header {
  std::string name;      // as stored (pax or GNU long names applied)
  std::string linkName;  // target of a link
  char type = kRegular;  // an old-style NUL flag and kContiguous read as kRegular
  int64_t size = 0;      // bytes of data that follow
  uint32_t mode = 0;     // permission bits and more, as stored
};

class Reader final : public base::Reader {
 public:
  // src must outlive the reader.
  explicit Reader(base::Reader& src) : src_(&src) {}

  // The next entry, skipping what is left of the current one; none at the end of the archive.
  base::Result<std::optional<Header>> Next();
  // The current entry's data; 0 at its end.
  base::Result<size_t> Read(std::span<char> buf) override;

 private:
  base::Result<bool> readBlock(char* block);  // false at a clean end of the stream
  base::Result<> skip(int64_t n);
  base::Result<std::string> readRecord(int64_t size);

  base::Reader* src_;
  int64_t left_ = 0;     // data of the current entry not yet read
  int64_t padding_ = 0;  // after it, to the next block
  bool end_ = false;
};

}  // namespace vexo::tar
