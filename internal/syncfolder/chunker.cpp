/*
 * Splits a byte stream where its content says so and hashes both the pieces and the whole.
 * walkChunks takes the gate, fills one buffer from the reader, asks cutPoint for the next boundary
 * and hands the piece to the callback before it moves on. An error from the reader or the callback
 * ends the pass, and the gate is given back however a pass that took it ends.
 */
#include "internal/syncfolder/chunker.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "internal/syncfolder/records.h"
#include "vexo/base/scope.h"
#include "vexo/internal/digest/digest.h"

namespace plenith::syncfolder {

using vexo::base::Fail;
using vexo::base::Result;

namespace {

constexpr std::array<uint64_t, 256> kGear = {
#include "internal/syncfolder/gear_table.inc"
};

std::string hex(const vexo::digest::Digest256& d) { return vexo::digest::Hex(d); }

// A queue of capacity one: at most one chunking pass in the process.
class gate {
 public:
  bool take(std::stop_token stop) {
    std::unique_lock lock(mu_);
    // The wait returns the predicate's value, so a stop request yields false only while the gate
    // is busy. A free gate is taken even then, and walkChunks notices the stop before its next
    // read.
    if (!cv_.wait(lock, stop, [&] { return !busy_; })) return false;
    busy_ = true;
    return true;
  }
  void give() {
    {
      std::lock_guard lock(mu_);
      busy_ = false;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  bool busy_ = false;
};

gate& chunkingGate() {
  static gate g;
  return g;
}

}  // namespace

std::string digest(std::string_view bytes) { return hex(vexo::digest::Sum256(bytes)); }

int64_t cutPoint(std::span<const std::byte> data) {
  int64_t n = static_cast<int64_t>(data.size());
  if (n <= kMinChunk) return n;
  if (n > kMaxChunk) n = kMaxChunk;
  int64_t normal = std::min(kAvgChunk, n);
  uint64_t fp = 0;
  // Bytes before kMinChunk are not hashed. The byte at i starts the next chunk, so the earliest
  // cut gives exactly 65536 bytes.
  int64_t i = kMinChunk;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  for (; i < normal; ++i) {
    fp = (fp << 1) + kGear[p[i]];
    if ((fp & kMaskHard) == 0) return i;
  }
  for (; i < n; ++i) {
    fp = (fp << 1) + kGear[p[i]];
    if ((fp & kMaskEasy) == 0) return i;
  }
  return n;
}

Result<WalkResult> walkChunks(std::stop_token stop, const Reader& read, const ChunkFunc& fn) {
  if (!chunkingGate().take(stop)) return Fail(ErrCancelled);
  vexo::base::ScopeExit release([] { chunkingGate().give(); });

  std::vector<std::byte> buf(static_cast<size_t>(kChunkReadBuffer));
  size_t start = 0, end = 0;
  bool eof = false;
  vexo::digest::SHA256 whole;
  int64_t count = 0;
  for (;;) {
    // Keep at least one maximum chunk ahead of the cut, unless the stream has ended.
    while (!eof && end - start < static_cast<size_t>(kMaxChunk)) {
      // The unread tail is under 1 MiB in a 2 MiB buffer, so moving it to the front leaves room;
      // an empty span could return 0 and pass for the end.
      if (start > 0) {
        std::memmove(buf.data(), buf.data() + start, end - start);
        end -= start;
        start = 0;
      }
      if (stop.stop_requested()) return Fail(ErrCancelled);
      size_t got = TRY(read(std::span(buf).subspan(end)));
      if (got == 0) eof = true;
      end += got;
    }
    // An empty stream gets here without a single callback and returns size 0 with the digest of no
    // bytes.
    if (start == end) break;
    auto window = std::span<const std::byte>(buf).subspan(start, end - start);
    int64_t cut = cutPoint(window);
    auto chunk = window.first(static_cast<size_t>(cut));
    std::string_view text(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    whole.Write(text);
    count += cut;
    TRY(fn(digest(text), cut, chunk));
    start += static_cast<size_t>(cut);
  }
  return WalkResult{hex(whole.Sum()), count};
}

}  // namespace plenith::syncfolder
