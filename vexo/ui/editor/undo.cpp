// The undo half of Buffer: grouping applied change lists into steps, Transact, undo and redo.
// Undo and redo put back the bytes that each stored list removed or inserted and replay the
// lists through the change log, so every reader sees them as ordinary changes; they never
// recompute a diff.
#include <algorithm>
#include <array>
#include <optional>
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

// The splices of list (inverted when undoing) whose old ranges take what the stored list
// removed (undoing) or inserted (redoing); false when that side is a rope too long to read out.
// The splices' texts point into the side's bytes or into readOut.
bool splicesOf(const changeList& list, const listBytes& b, bool undo, std::string& readOut,
               std::vector<rope::Splice>& splices) {
  const rope::Text& side = undo ? b.removedRope : b.insertedRope;
  if (b.ropes && side.Len() > kReadOutBytes) return false;
  if (b.ropes) readOut = side.String();
  std::string_view bytes = b.ropes ? readOut : undo ? b.removed : b.inserted;
  splices.clear();
  splices.reserve(list.size());
  size_t at = 0;
  for (const change& c : list) {
    auto n = static_cast<size_t>(c.newEnd - c.newStart);
    splices.push_back({c.oldStart, c.oldEnd, bytes.substr(at, n)});
    at += n;
  }
  return true;
}

// The text with each change of list (inverted when undoing) applied: its old range holding
// what the stored list removed (undoing) or inserted (redoing).
rope::Text replay(const rope::Text& t, const changeList& list, const listBytes& b, bool undo,
                  std::vector<rope::Splice>& splices) {
  auto range = [](const change& c) { return std::pair{c.oldStart, c.oldEnd}; };
  auto size = [](const change& c) { return c.newEnd - c.newStart; };
  std::string readOut;
  if (splicesOf(list, b, undo, readOut, splices)) return t.ReplaceMany(splices);
  const rope::NodePtr& bytes = (undo ? b.removedRope : b.insertedRope).Root();
  int64_t at = rope::Sum(bytes).Bytes;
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

// A step of several lists as one: its text and list after undoing (the lists inverted, the
// last first) or redoing it, the text given as saved when it ends on the saved text. None
// when a list's bytes are too long to read out or the lists together change nothing.
struct composedStep {
  rope::Text text;
  changes list;
};
std::optional<composedStep> composeStep(const rope::Text& t, const transaction& x, bool undo,
                                        const rope::Text* saved) {
  const size_t n = x.lists.size();
  std::vector<std::string> readOut(n);
  std::vector<std::vector<rope::Splice>> splices(n);
  std::vector<std::span<const rope::Splice>> order;
  order.reserve(n);
  changeList list;
  for (size_t k = 0; k < n; ++k) {
    size_t i = undo ? n - 1 - k : k;
    unpackChanges(*x.lists[i], undo, list);
    if (!splicesOf(list, *x.contents[i], undo, readOut[i], splices[i])) return std::nullopt;
    order.push_back(splices[i]);
  }
  std::string bytes;
  std::vector<rope::Splice> one;
  detail::composeSplices(order, bytes, one);
  if (one.empty()) return std::nullopt;
  std::vector<int64_t> lines(2 * one.size());
  composedStep r;
  if (saved != nullptr) {
    std::vector<int64_t> at;
    at.reserve(lines.size());
    for (const rope::Splice& e : one) {
      at.push_back(e.Start);
      at.push_back(e.End);
    }
    t.LinesOf(at, lines);
    r.text = *saved;
  } else {
    r.text = t.ReplaceMany(one, lines);
  }
  r.list = detail::changesOf(one, lines);
  return r;
}

}  // namespace

namespace detail {

std::shared_ptr<changeList> changesOf(std::span<const rope::Splice> splices,
                                      std::span<const int64_t> lines) {
  auto out = std::make_shared<changeList>();
  out->reserve(splices.size());
  int64_t delta = 0, lineDelta = 0;
  for (size_t i = 0; i < splices.size(); ++i) {
    const rope::Splice& e = splices[i];
    auto size = static_cast<int64_t>(e.Text.size());
    change c;
    c.oldStart = e.Start;
    c.oldEnd = e.End;
    c.oldLine = lines[2 * i];
    c.oldEndLine = lines[2 * i + 1];
    c.newStart = e.Start + delta;
    c.newEnd = c.newStart + size;
    c.newLine = c.oldLine + lineDelta;
    c.newEndLine = c.newLine + std::count(e.Text.begin(), e.Text.end(), '\n');
    delta += size - (e.End - e.Start);
    lineDelta += (c.newEndLine - c.newLine) - (c.oldEndLine - c.oldLine);
    out->push_back(c);
  }
  return out;
}

void composeSplices(std::span<const std::span<const rope::Splice>> lists, std::string& bytes,
                    std::vector<rope::Splice>& out) {
  // The text so far as pieces: runs of the first text (at >= 0) and of the lists' own texts.
  // The last piece runs on past any end, so that every position falls in a piece.
  struct piece {
    int64_t len = 0;
    int64_t at = -1;
    std::string_view text;
    piece sub(int64_t off, int64_t n) const {
      if (at >= 0) return {n, at + off, {}};
      return {n, -1, text.substr(static_cast<size_t>(off), static_cast<size_t>(n))};
    }
  };
  constexpr int64_t kEndless = INT64_MAX / 4;
  std::vector<piece> cur{{kEndless, 0, {}}}, next;
  auto push = [&](const piece& p) {
    if (p.len == 0) return;
    piece* last = next.empty() ? nullptr : &next.back();
    if (last != nullptr && p.at >= 0 && last->at >= 0 && last->at + last->len == p.at) {
      last->len += p.len;
      return;
    }
    next.push_back(p);
  };
  for (std::span<const rope::Splice> list : lists) {
    next.clear();
    size_t i = 0;
    int64_t off = 0, pos = 0;  // pos: where cur[i] + off is in the text before list
    auto walk = [&](int64_t to, bool keep) {
      while (pos < to) {
        const piece& p = cur[i];
        int64_t n = std::min(p.len - off, to - pos);
        if (keep) push(p.sub(off, n));
        pos += n;
        off += n;
        if (off == p.len) {
          ++i;
          off = 0;
        }
      }
    };
    for (const rope::Splice& e : list) {
      walk(e.Start, true);
      walk(e.End, false);
      push({static_cast<int64_t>(e.Text.size()), -1, e.Text});
    }
    if (off > 0) {
      push(cur[i].sub(off, cur[i].len - off));
      ++i;
    }
    for (; i < cur.size(); ++i) push(cur[i]);
    std::swap(cur, next);
  }
  // The gaps between the first text's runs are the changes; their texts are the pieces between.
  bytes.clear();
  struct span {
    int64_t start, end;
    size_t from, to;
  };
  std::vector<span> spans;
  int64_t at = 0;
  size_t from = 0;
  for (const piece& p : cur) {
    if (p.at < 0) {
      bytes.append(p.text);
      continue;
    }
    if (p.at != at || bytes.size() != from) spans.push_back({at, p.at, from, bytes.size()});
    at = p.at + p.len;
    from = bytes.size();
  }
  out.clear();
  out.reserve(spans.size());
  std::string_view all = bytes;
  for (const span& s : spans) out.push_back({s.start, s.end, all.substr(s.from, s.to - s.from)});
}

}  // namespace detail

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

// A step of several lists goes into the text in one pass, which readers get as one list:
// at thousands of carets a pass over a large text costs the same for one keystroke or eight.
bool Buffer::replayComposed(const transaction& x, bool undo) {
  if (x.lists.size() < 2) return false;
  bool saved = (undo ? x.savedBefore : x.savedAfter) == savedGen_;
  auto step = composeStep(text_, x, undo, saved ? &saved_ : nullptr);
  if (!step) return false;
  text_ = std::move(step->text);
  auto packed = std::make_shared<packedList>();
  packChanges(*step->list, *packed);
  record(std::move(step->list), std::move(packed));
  return true;
}

std::pair<transaction, bool> Buffer::undoStepLocked() {
  if (undo_.empty()) return {transaction{}, false};
  transaction x = std::move(undo_.back());
  undo_.pop_back();
  undoBytes_ -= x.bytes;
  openTx_ = false;
  lastEditSet_ = false;
  if (replayComposed(x, true)) {
    redo_.push_back(x);
    return {std::move(x), true};
  }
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
  if (replayComposed(x, false)) {
    undo_.push_back(x);
    undoBytes_ += x.bytes;
    return {std::move(x), true};
  }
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
