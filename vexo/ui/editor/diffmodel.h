// The line hunks between an old and a new Buffer, kept up to date as they change: when only
// the new one moved on and its change log reaches back, only a window around the edited lines
// is diffed again. Revert and accept of single hunks, and the queries of painting and
// commands. The gutter diff of an editor against its host's base is one of these.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vexo/internal/diff/diff.h"
#include "vexo/internal/rope/text.h"
#include "vexo/ui/editor/buffer.h"

namespace vexo::editor {

struct diffModel {
  static constexpr uint64_t kNotTaken = std::numeric_limits<uint64_t>::max();
  // Above this many lines a window is not worth it: the whole texts are diffed.
  static constexpr int64_t kMaxWindow = 20'000;

  std::shared_ptr<Buffer> oldBuf, newBuf;
  rope::Text oldText, newText;  // as of the last update; the hunks describe these
  uint64_t oldVer = kNotTaken, newVer = kNotTaken;
  std::vector<diff::Hunk> hunks;
  uint64_t version = 0;  // moves whenever hunks change

  void set(std::shared_ptr<Buffer> o, std::shared_ptr<Buffer> n);
  // Brings the hunks up to date; true when they changed.
  bool update();
  void full(rope::Text o, rope::Text n, uint64_t ov, uint64_t nv);
  // Hunks known from elsewhere (a patch) for the texts at those versions.
  void take(rope::Text o, rope::Text n, uint64_t ov, uint64_t nv, std::vector<diff::Hunk> h);
  // Re-diffs a window around the dirty new lines lo … hi and the dirty hunks.
  void redo(int64_t lo, int64_t hi, std::span<const bool> dirty);
  // The hunk shown on a new line, or −1.
  int64_t hunkAtNew(int64_t line) const;
  // The deletion hunk after the last new line, or −1.
  int64_t pastEnd() const;
  std::vector<int64_t> hunksTouching(int64_t first, int64_t last) const;
  // The new buffer takes the old lines of the hunk; ignored for an index out of range.
  void revert(int64_t i);
  // The old buffer takes the new lines of the hunk.
  void accept(int64_t i);

 private:
  void replace(std::vector<diff::Hunk> h);
};

// Lines first … end − 1 of the text without their "\n"; none for an empty text.
std::vector<std::string> ropeLines(const rope::Text& t, int64_t first, int64_t end);
// Sorted by B0 then A0, empty ones dropped, touching ones joined.
void mergeHunks(std::vector<diff::Hunk>& hunks);
// The edit that gives the target lines t0 … t1 − 1 the source lines s0 … s1 − 1.
Edit hunkEdit(int64_t s0, int64_t s1, int64_t t0, int64_t t1, const rope::Text& source,
              const rope::Text& target);

// The gutter diff of an editor against its base.
struct gitDiff {
  diffModel d;
  // The sign of a new line: 0 unchanged, 1 added, 2 modified, 3 lines deleted here.
  int status(int64_t line) const;
};

}  // namespace vexo::editor
