// Delta updates ("vexo delta 1"): a compressed JSON index of the new program folder's entries,
// then one data block per entry (a binary patch, or a new file's DEFLATE stream). The whole
// index is validated before anything is written; every path stays inside its folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vexo/base/error.h"
#include "vexo/base/stream.h"

namespace vexo::update {

inline constexpr std::string_view kDeltaMagic = "vexo delta 1\n";
inline constexpr int64_t kMaxDeltaIndex = int64_t{16} << 20;
inline constexpr int64_t kMaxSeek = int64_t{1} << 40;

inline const base::Error& ErrNotDelta = base::NewSentinel("not a delta update");
inline const base::Error& ErrDamagedDelta = base::NewSentinel("damaged delta update");
inline const base::Error& ErrDamagedPatch = base::NewSentinel("damaged patch");
inline const base::Error& ErrTooLong = base::NewSentinel("too long");

// Builds newFolder (which must not exist) from oldFolder and the delta file of size bytes.
base::Result<> ApplyDelta(base::ReaderAt& delta, int64_t size, std::string_view from, std::string_view version,
                          const std::string& oldFolder, const std::string& newFolder);

// Writes the size bytes that patch (patchLen bytes) makes of old (oldSize bytes).
base::Result<> Patch(base::Writer& out, int64_t size, base::ReaderAt& old, int64_t oldSize, base::ReaderAt& patch,
                     int64_t patchLen);

// Reads consecutive unsigned LEB128 varints into dst; the bytes consumed, or none when one is
// incomplete or overflows 64 bits.
std::optional<size_t> Uvarints(std::span<const uint8_t> bytes, std::span<uint64_t> dst);

// Zigzag: 0, -1, 1, -2, ...
inline int64_t Unzigzag(uint64_t u) { return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1); }

}  // namespace vexo::update
