// Content-defined chunking of file versions ("fastcdc-64k-256k-1m-v1"): FastCDC with normalised
// chunking at level 2, chunks of 64 KiB to 1 MiB around 256 KiB, and the whole-stream pass that
// names each chunk by its SHA-256. The gear table comes from tools/gen-gear-table.py. The hash
// is the gear rolling hash fp = (fp << 1) + gear[byte]; its bit k depends on the last k + 1
// bytes only, so both masks take the hash's most significant bits: 20 of them before the
// normal size (harder to cut), 16 after it (easier), which centres sizes on 256 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "vexo/base/error.h"

namespace plenith::syncfolder {

inline constexpr std::string_view kChunkAlgorithm = "fastcdc-64k-256k-1m-v1";
inline constexpr int64_t kMinChunk = 65536;
inline constexpr int64_t kAvgChunk = 262144;
inline constexpr int64_t kMaxChunk = 1048576;
inline constexpr int64_t kChunkReadBuffer = 2097152;
inline constexpr uint64_t kMaskHard = 0xfffff00000000000u;  // 20 bits: before the normal size
inline constexpr uint64_t kMaskEasy = 0xffff000000000000u;  // 16 bits: after it

// The 64 lower-case hexadecimal digits of SHA-256 of the bytes.
std::string digest(std::string_view bytes);

// The length of the first chunk of data, which holds at least kMaxChunk bytes unless it is
// the rest of the stream. Never more than kMaxChunk; at most kMinChunk only when data is.
int64_t cutPoint(std::span<const std::byte> data);

// Reads into the buffer and returns the byte count; 0 at the end of the stream.
using Reader = std::function<vexo::base::Result<size_t>(std::span<std::byte>)>;
// One chunk: its digest, its size and its bytes, which are valid only during the call.
using ChunkFunc = std::function<vexo::base::Result<>(const std::string& digest, int64_t size,
                                                     std::span<const std::byte> bytes)>;

struct WalkResult {
  std::string Digest;  // of the whole stream
  int64_t Size = 0;
};

// Cuts the stream into chunks and hands each to fn in order. Holds the process-wide chunking
// gate for the whole pass (one pass at a time in the process), waiting for it until stop ends.
// Reading stops with ErrCancelled once stop is requested.
vexo::base::Result<WalkResult> walkChunks(std::stop_token stop, const Reader& read, const ChunkFunc& fn);

}  // namespace plenith::syncfolder
