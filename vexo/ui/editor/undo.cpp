// The undo half of Buffer: grouping applied change lists into steps, Transact, undo and redo.
// Undo and redo put back the bytes that each stored list removed or inserted and replay the
// lists through the change log, so every reader sees them as ordinary changes; they never
// recompute a diff.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/scope.h"
#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/internal.h"

namespace vexo::editor {

namespace {

// In a list kept as ropes, ranges shorter than this are copied rather than shared.
constexpr int64_t kSharedRange = 4 * rope::kLeafBytes;
// A side of a list kept as ropes up to this size is read out whole when the list is replayed,
// so that a list of many changes goes into the text in one pass, as its edit did.
constexpr int64_t kReadOutBytes = int64_t{4} << 20;

// Bytes start … end of t, sharing its leaves.
rope::NodePtr ropeSlice(const rope::NodePtr& t, int64_t start, int64_t end) {
  return rope::Split(rope::Split(t, start).second, end - start).first;
}

// One side of a list's changes back to back as one rope: long ranges share the text's leaves,
// runs of short ones are copied into leaves of their own. The list's splices give the old
// ranges (read in one walk per run) and the new texts (copied as they are).
rope::Text ropeOfRanges(const rope::Text& t, const changeList& list, std::span<const rope::Splice> edits,
                        bool old) {
  rope::NodePtr out;
  std::string pending;
  size_t run = 0;  // the first change of the run of short ones not yet read
  auto flush = [&](size_t end) {
    if (old) rope::ReadMany(t.Root(), edits.subspan(run, end - run), pending);
    if (!pending.empty()) out = rope::Join(out, rope::Build(pending));
    pending.clear();
  };
  for (size_t i = 0; i < list.size(); i++) {
    const change& c = list[i];
    int64_t start = old ? c.oldStart : c.newStart, end = old ? c.oldEnd : c.newEnd;
    if (end - start < kSharedRange) {
      if (!old) pending.append(edits[i].Text);
      continue;
    }
    flush(i);
    out = rope::Join(out, ropeSlice(t.Root(), start, end));
    run = i + 1;
  }
  flush(list.size());
  return rope::TextOf(std::move(out));
}

// The removed bytes come from the edit's walk, or are read from the text before in one; the
// inserted ones are the splices' own texts, so the text after is read only for long ranges
// that it shares.
std::shared_ptr<const listBytes> bytesOf(const changeList& list, std::span<const rope::Splice> edits,
                                         const rope::Text& before, const rope::Text& after,
                                         std::string* removedBytes) {
  auto b = std::make_shared<listBytes>();
  int64_t removed = 0, inserted = 0;
  for (const change& c : list) {
    removed += c.oldEnd - c.oldStart;
    inserted += c.newEnd - c.newStart;
  }
  b->ropes = removed + inserted > detail::kShortListBytes;
  if (b->ropes) {
    b->removedRope = ropeOfRanges(before, list, edits, true);
    b->insertedRope = ropeOfRanges(after, list, edits, false);
    return b;
  }
  if (removedBytes != nullptr) {
    b->removed = std::move(*removedBytes);
  } else {
    b->removed.reserve(static_cast<size_t>(removed));
    rope::ReadMany(before.Root(), edits, b->removed);
  }
  b->inserted.reserve(static_cast<size_t>(inserted));
  for (const rope::Splice& e : edits) b->inserted.append(e.Text);
  return b;
}

// What a list's bytes and its packed records hold. A rope counts every block that it points
// into whole, as a short range of a large text keeps the blocks at its ends alive.
int64_t heldBytes(const packedList& list, const listBytes& b) {
  int64_t n = static_cast<int64_t>(sizeof(listBytes) + sizeof(packedList)) + list.bytes();
  if (b.ropes) return n + rope::HeldBytes(std::array{b.removedRope.Root(), b.insertedRope.Root()});
  return n + static_cast<int64_t>(b.removed.capacity() + b.inserted.capacity());
}

// The text with each change of list (inverted when undoing) applied: its old range holding
// what the stored list removed (undoing) or inserted (redoing).
rope::Text replay(const rope::Text& t, const changeList& list, const listBytes& b, bool undo,
                  std::vector<rope::Splice>& splices) {
  auto range = [](const change& c) { return std::pair{c.oldStart, c.oldEnd}; };
  auto size = [](const change& c) { return c.newEnd - c.newStart; };
  const rope::Text& side = undo ? b.removedRope : b.insertedRope;
  std::string readOut;
  if (b.ropes && side.Len() <= kReadOutBytes) readOut = side.String();
  if (!b.ropes || side.Len() <= kReadOutBytes) {
    std::string_view bytes = b.ropes ? readOut : undo ? b.removed : b.inserted;
    splices.clear();
    splices.reserve(list.size());
    size_t at = 0;
    for (const change& c : list) {
      auto [s, e] = range(c);
      auto n = static_cast<size_t>(size(c));
      splices.push_back({s, e, bytes.substr(at, n)});
      at += n;
    }
    return t.ReplaceMany(splices);
  }
  const rope::NodePtr& bytes = side.Root();
  int64_t at = side.Len();
  rope::NodePtr n = t.Root();
  // From the last change back, so that the ranges in front stay where they are.
  for (size_t i = list.size(); i-- > 0;) {
    auto [s, e] = range(list[i]);
    at -= size(list[i]);
    auto [head, rest] = rope::Split(n, s);
    n = rope::Join(rope::Join(head, ropeSlice(bytes, at, at + size(list[i]))),
                   rope::Split(rest, e - s).second);
  }
  return rope::TextOf(std::move(n));
}

}  // namespace

void packChanges(const changeList& list, packedList& out) {
  out.count = list.size();
  out.narrow.clear();
  out.narrow.reserve(list.size());
  change prev;
  auto fits = [](int64_t v, int64_t max) { return v >= 0 && v <= max; };
  for (const change& c : list) {
    int64_t gap = c.oldStart - prev.oldEnd, lineGap = c.oldLine - prev.oldEndLine;
    int64_t oldLen = c.oldEnd - c.oldStart, newLen = c.newEnd - c.newStart;
    int64_t oldLines = c.oldEndLine - c.oldLine, newLines = c.newEndLine - c.newLine;
    if (!fits(gap, UINT32_MAX) || !fits(lineGap, UINT32_MAX) || !fits(oldLen, UINT32_MAX) ||
        !fits(newLen, UINT32_MAX) || !fits(oldLines, UINT16_MAX) || !fits(newLines, UINT16_MAX) ||
        c.newStart - prev.newEnd != gap || c.newLine - prev.newEndLine != lineGap) {
      out.narrow = {};
      out.full = list;
      return;
    }
    out.narrow.push_back({static_cast<uint32_t>(gap), static_cast<uint32_t>(oldLen),
                          static_cast<uint32_t>(newLen), static_cast<uint32_t>(lineGap),
                          static_cast<uint16_t>(oldLines), static_cast<uint16_t>(newLines)});
    prev = c;
  }
}

void unpackChanges(const packedList& p, bool inverse, changeList& out) {
  out.clear();
  out.reserve(p.count);
  if (p.narrow.size() != p.count) {
    for (const change& c : p.full) out.push_back(inverse ? c.inverse() : c);
    return;
  }
  change prev;
  for (const packedList::record& r : p.narrow) {
    change c;
    c.oldStart = prev.oldEnd + r.gap;
    c.oldEnd = c.oldStart + r.oldLen;
    c.newStart = prev.newEnd + r.gap;
    c.newEnd = c.newStart + r.newLen;
    c.oldLine = prev.oldEndLine + r.lineGap;
    c.oldEndLine = c.oldLine + r.oldLines;
    c.newLine = prev.newEndLine + r.lineGap;
    c.newEndLine = c.newLine + r.newLines;
    prev = c;
    out.push_back(inverse ? c.inverse() : c);
  }
}

void Buffer::recordUndo(const changes& list, std::shared_ptr<const packedList> packed,
                        std::span<const rope::Splice> edits, const rope::Text& before, uint8_t kind,
                        const void* owner, std::shared_ptr<const void> sel, int64_t selBytes,
                        std::string* removed) {
  redo_.clear();
  base::Clock::Time now = clock_.Now();
  auto contents = bytesOf(*list, edits, before, text_, removed);
  int64_t bytes = heldBytes(*packed, *contents);
  auto extend = [&](transaction& t) {
    t.lists.push_back(packed);
    t.contents.push_back(contents);
    t.bytes += bytes;
    t.savedAfter = 0;
    undoBytes_ += bytes;
  };
  if (openTx_) {
    extend(undo_.back());
  } else if (open_ == 0 && kind != editUngrouped && !undo_.empty() &&
             undo_.back().kind == kind && undo_.back().owner == owner && lastEditSet_ &&
             (now - lastEdit_ < kGroupGap || kind == editComposition)) {
    extend(undo_.back());
  } else {
    undo_.push_back({{std::move(packed)}, {contents}, owner, std::move(sel), nullptr, 0, kind, bytes + selBytes,
                     before.Same(saved_) ? savedGen_ : 0});
    undoBytes_ += bytes + selBytes;
    while (undo_.size() > kUndoMax) {
      undoBytes_ -= undo_.front().bytes;
      undo_.pop_front();
    }
    if (open_ > 0) openTx_ = true;
  }
  lastEdit_ = now;
  lastEditSet_ = true;
  trimHistory();
}

// Oldest steps first, the newest always kept: its undo is the one a user expects to work.
void Buffer::trimHistory() {
  while (undoBytes_ > historyLimit_ && undo_.size() > 1) {
    undoBytes_ -= undo_.front().bytes;
    undo_.pop_front();
  }
}

void Buffer::Transact(const std::function<void()>& fn) {
  {
    std::lock_guard lock(mu_);
    ++open_;
  }
  // The step closes however fn ends, an exception included.
  base::ScopeExit close([this] {
    std::lock_guard lock(mu_);
    if (--open_ == 0) openTx_ = false;
  });
  fn();
}

bool Buffer::CanUndo() const {
  std::lock_guard lock(mu_);
  return !undo_.empty();
}

bool Buffer::CanRedo() const {
  std::lock_guard lock(mu_);
  return !redo_.empty();
}

bool Buffer::Undo() {
  std::lock_guard lock(mu_);
  return undoStepLocked().second;
}

bool Buffer::Redo() {
  std::lock_guard lock(mu_);
  return redoStepLocked().second;
}

std::pair<transaction, bool> Buffer::undoStepLocked() {
  if (undo_.empty()) return {transaction{}, false};
  transaction x = std::move(undo_.back());
  undo_.pop_back();
  undoBytes_ -= x.bytes;
  openTx_ = false;
  lastEditSet_ = false;
  for (size_t i = x.lists.size(); i-- > 0;) {
    bool saved = i == 0 && x.savedBefore == savedGen_;
    auto inverse = std::make_shared<changeList>();
    unpackChanges(*x.lists[i], true, *inverse);
    text_ = saved ? saved_ : replay(text_, *inverse, *x.contents[i], true, spliceScratch_);
    record(std::move(inverse), x.lists[i], true);
  }
  redo_.push_back(x);
  return {std::move(x), true};
}

std::pair<transaction, bool> Buffer::redoStepLocked() {
  if (redo_.empty()) return {transaction{}, false};
  transaction x = std::move(redo_.back());
  redo_.pop_back();
  openTx_ = false;
  lastEditSet_ = false;
  for (size_t i = 0; i < x.lists.size(); ++i) {
    bool saved = i + 1 == x.lists.size() && x.savedAfter == savedGen_;
    auto list = std::make_shared<changeList>();
    unpackChanges(*x.lists[i], false, *list);
    text_ = saved ? saved_ : replay(text_, *list, *x.contents[i], false, spliceScratch_);
    record(std::move(list), x.lists[i]);
  }
  undo_.push_back(x);
  undoBytes_ += x.bytes;
  return {std::move(x), true};
}

void Buffer::endGroup() {
  std::lock_guard lock(mu_);
  lastEditSet_ = false;
}

void Buffer::setSelectionsAfter(const void* owner, std::shared_ptr<const void> sel, int64_t selBytes) {
  std::lock_guard lock(mu_);
  if (undo_.empty() || undo_.back().owner != owner) return;
  transaction& t = undo_.back();
  t.selAfter = std::move(sel);
  t.bytes += selBytes - t.afterBytes;
  undoBytes_ += selBytes - t.afterBytes;
  t.afterBytes = selBytes;
  trimHistory();
}

void Buffer::setHistoryBytes(int64_t bytes) {
  std::lock_guard lock(mu_);
  historyLimit_ = bytes;
  trimHistory();
}

int64_t Buffer::historyBytes() const {
  std::lock_guard lock(mu_);
  return undoBytes_;
}

}  // namespace vexo::editor
