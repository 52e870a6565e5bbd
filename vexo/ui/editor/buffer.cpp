#include "vexo/ui/editor/buffer.h"

#include <algorithm>

#include "vexo/base/strings.h"
#include "vexo/internal/diff/diff.h"
#include "vexo/ui/editor/internal.h"

// Sections: helpers on texts and change lists; Snapshot; Buffer.

namespace vexo::editor {

// --- Helpers on texts and change lists ---------------------------------------------------

namespace {

// Texts are built in pieces of about this many bytes, normalised one piece at a time, so that
// opening a large text never holds a second full copy of it. A piece is the block that its
// leaves point into: the size of the rope's own blocks.
constexpr size_t kBuildPiece = size_t{64} << 10;

// Whether bytes start … start + s.size() of t are s, without copying them.
bool equalAt(const rope::Text& t, int64_t start, std::string_view s) {
  if (start + static_cast<int64_t>(s.size()) > t.Len()) return false;
  if (s.empty()) return true;
  bool equal = true;
  t.Chunks(start, start + static_cast<int64_t>(s.size()), [&](std::string_view p) {
    equal = s.substr(0, p.size()) == p;
    s.remove_prefix(p.size());
    return equal;
  });
  return equal;
}

// Whether a and b hold the same bytes in [from, to); stops at the first chunk that differs.
bool sameRange(const rope::Text& a, const rope::Text& b, int64_t from, int64_t to) {
  bool same = true;
  int64_t at = from;
  a.Chunks(from, to, [&](std::string_view p) {
    same = equalAt(b, at, p);
    at += static_cast<int64_t>(p.size());
    return same;
  });
  return same;
}

}  // namespace

std::string lf(std::string_view s) {
  std::string out;
  size_t at = s.find("\r\n");
  if (at == std::string_view::npos) return std::string(s);
  out.reserve(s.size());
  while (at != std::string_view::npos) {
    out.append(s.substr(0, at));
    s.remove_prefix(at + 1);  // the "\n" stays in front
    at = s.find("\r\n");
  }
  out.append(s);
  return out;
}

namespace {

// Each line's end, the most common one as the usual (ties: "\r\n", then "\n").
lineEnds endsOf(std::string_view s) {
  std::vector<lineEnd> kinds;
  int64_t counts[3] = {};
  for (size_t i = 0; (i = s.find_first_of("\r\n", i)) != std::string_view::npos; i++) {
    lineEnd k = lineEnd::lf;
    if (s[i] == '\r') {
      k = i + 1 < s.size() && s[i + 1] == '\n' ? lineEnd::crlf : lineEnd::cr;
      if (k == lineEnd::crlf) i++;
    }
    kinds.push_back(k);
    counts[static_cast<int>(k)]++;
  }
  lineEnds e;
  e.usual = counts[1] >= counts[0] && counts[1] >= counts[2] ? lineEnd::crlf
            : counts[0] >= counts[2]                          ? lineEnd::lf
                                                              : lineEnd::cr;
  for (size_t n = 0; n < kinds.size(); n++) {
    if (kinds[n] != e.usual) e.odd.push_back({static_cast<int64_t>(n), kinds[n]});
  }
  return e;
}

}  // namespace

rope::Text detail::buildLF(std::string_view s, lineEnds& ends) {
  ends = {};
  if (s.find('\r') == std::string_view::npos) return rope::BuildText(s);
  ends = endsOf(s);
  rope::NodePtr root;
  while (!s.empty()) {
    // A piece ends after a "\n" where there is one near its size, else before a byte that
    // starts a code point, and never between "\r" and "\n".
    size_t end = s.size();
    if (end > kBuildPiece) {
      size_t nl = s.find('\n', kBuildPiece);
      if (nl != std::string_view::npos && nl < 2 * kBuildPiece) {
        end = nl + 1;
      } else {
        end = kBuildPiece;
        while (end > 1 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
        if (s[end - 1] == '\r' && s[end] == '\n') --end;
      }
    }
    // The normalised piece is the bytes that its leaves point into: no second copy.
    root = rope::Join(root, rope::Adopt(base::UnixLineEnds(s.substr(0, end))));
    s.remove_prefix(end);
  }
  return rope::TextOf(std::move(root));
}

Pos posOf(const rope::Text& t, int64_t offset) {
  offset = std::clamp<int64_t>(offset, 0, t.Len());
  int64_t line = t.LineOf(offset);
  return {line, offset - t.LineStart(line)};
}

int64_t offsetOf(const rope::Text& t, Pos p) {
  if (p.Line < 0) return 0;
  if (p.Line >= t.LineCount()) return t.Len();
  int64_t start = t.LineStart(p.Line);
  return start + std::clamp<int64_t>(p.Col, 0, t.LineEnd(p.Line) - start);
}

change wholeChange(const rope::Text& oldText, const rope::Text& newText) {
  return {0, oldText.Len(), 0, newText.Len(), 0, oldText.Sum().Lines, 0, newText.Sum().Lines};
}

namespace {

// mapOffset once the first change starting after offset is known (next).
int64_t mapFromNext(int64_t offset, const changeList& list, size_t next, bool after) {
  if (next == 0) return offset;
  const change* c = &list[next - 1];
  if (!after && c->oldStart == offset) {
    c = &*std::lower_bound(list.begin(), list.begin() + static_cast<ptrdiff_t>(next), offset,
                           [](const change& ch, int64_t o) { return ch.oldStart < o; });
  }
  if (offset > c->oldEnd || (offset == c->oldEnd && c->oldStart < c->oldEnd)) {
    return offset + (c->newEnd - c->oldEnd);
  }
  return after ? c->newEnd : c->newStart;
}

size_t firstChangeAfter(const changeList& list, size_t from, int64_t offset) {
  auto byStart = [](int64_t o, const change& c) { return o < c.oldStart; };
  return static_cast<size_t>(
      std::upper_bound(list.begin() + static_cast<ptrdiff_t>(from), list.end(), offset, byStart) -
      list.begin());
}

}  // namespace

int64_t mapOffset(int64_t offset, const changeList& list, bool after) {
  return mapFromNext(offset, list, firstChangeAfter(list, 0, offset), after);
}

int64_t offsetMapper::operator()(int64_t offset, bool after) {
  if (offset < last_) {
    next_ = firstChangeAfter(list_, 0, offset);
  } else {
    // A few steps cover the next caret; a long way is searched.
    size_t steps = 0;
    while (next_ < list_.size() && list_[next_].oldStart <= offset && ++steps <= 8) next_++;
    if (steps > 8) next_ = firstChangeAfter(list_, next_, offset);
  }
  last_ = offset;
  return mapFromNext(offset, list_, next_, after);
}

changeList changesBetween(const rope::Text& oldText, const rope::Text& newText) {
  changeList out;
  if (oldText.Same(newText)) return out;
  std::string a = oldText.String(), b = newText.String();
  auto la = diff::SplitLines(a), lb = diff::SplitLines(b);
  int64_t na = static_cast<int64_t>(la.size()), nb = static_cast<int64_t>(lb.size());
  for (const diff::Hunk& h : diff::Lines(la, lb)) {
    change c;
    c.oldStart = oldText.LineStart(h.A0);
    c.oldEnd = oldText.LineStart(h.A1);
    c.newStart = newText.LineStart(h.B0);
    c.newEnd = newText.LineStart(h.B1);
    // Lines added after an old last line that had no "\n" take that "\n" with them (and lines
    // removed after a new last line likewise); otherwise the new coordinates would run ahead
    // of the old ones by one byte.
    if (h.A0 == na) c.newStart -= 1;
    if (h.B0 == nb) c.oldStart -= 1;
    c.oldLine = oldText.LineOf(c.oldStart);
    c.oldEndLine = oldText.LineOf(c.oldEnd);
    c.newLine = newText.LineOf(c.newStart);
    c.newEndLine = newText.LineOf(c.newEnd);
    out.push_back(c);
  }
  return out;
}

rope::WriteResult writeText(const rope::Text& t, bool crlf, const rope::Writer& w) {
  if (!crlf) return rope::WriteTo(t.Root(), w);
  return writeText(t, lineEnds{.usual = lineEnd::crlf}, w);
}

rope::WriteResult writeText(const rope::Text& t, const lineEnds& ends, const rope::Writer& w) {
  int64_t written = 0, line = 0;
  size_t next = 0;
  std::string out;
  auto endOf = [&](int64_t n) {
    while (next < ends.odd.size() && ends.odd[next].first < n) ++next;
    lineEnd k = next < ends.odd.size() && ends.odd[next].first == n ? ends.odd[next].second : ends.usual;
    return k == lineEnd::crlf ? std::string_view("\r\n") : k == lineEnd::cr ? "\r" : "\n";
  };
  // The count is of the bytes written, line ends too; a short write answers less than the piece
  // so that the rope reports it.
  auto withEnds = [&](std::string_view piece) -> base::Result<int64_t> {
    int64_t size = static_cast<int64_t>(piece.size());
    out.clear();
    for (size_t nl; (nl = piece.find('\n')) != std::string_view::npos;) {
      out.append(piece.substr(0, nl)).append(endOf(line++));
      piece.remove_prefix(nl + 1);
    }
    out.append(piece);
    base::Result<int64_t> wrote = w(out);
    if (!wrote) return wrote;
    written += *wrote;
    return *wrote < static_cast<int64_t>(out.size()) ? 0 : size;
  };
  rope::WriteResult res = rope::WriteTo(t.Root(), withEnds);
  res.Written = written;
  return res;
}

std::shared_ptr<const lineEnds> endsThrough(const std::shared_ptr<const lineEnds>& ends,
                                            const changeList& list) {
  if (!ends || ends->odd.empty() || list.empty()) return ends;
  auto out = std::make_shared<lineEnds>();
  out->usual = ends->usual;
  out->odd.reserve(ends->odd.size());
  // Line n's end lies past every change whose old range ends on a line before or at n, and
  // such a change moves it by its line delta; a change from a line at or before n to one past
  // it removed it.
  size_t c = 0;
  int64_t delta = 0;
  for (auto [n, k] : ends->odd) {
    while (c < list.size() && list[c].oldEndLine <= n) {
      delta = list[c].newEndLine - list[c].oldEndLine;
      ++c;
    }
    if (c < list.size() && list[c].oldLine <= n) continue;
    out->odd.push_back({n + delta, k});
  }
  return out;
}

int64_t detail::pinnedBytes(const changeList& list) {
  // The records, then a copied leaf and the path of nodes above it: about 6 KB held per kept
  // one-byte edit of a 9 MB text, measured; two leaves are counted. Edits within a leaf's
  // length of the last one counted share its copy (many carets copy each leaf once).
  int64_t n = static_cast<int64_t>(list.size() * sizeof(change)), shared = -1;
  for (const change& c : list) {
    n += (c.oldEnd - c.oldStart) + (c.newEnd - c.newStart);
    if (c.newStart >= shared) {
      n += 2 * rope::kLeafBytes;
      shared = c.newEnd + rope::kLeafBytes;
    }
  }
  return n;
}

// --- Snapshot ----------------------------------------------------------------------------

std::string Snapshot::Line(int64_t n) const {
  if (n < 0 || n >= t_.LineCount()) return "";
  return t_.Line(n);
}

int64_t Snapshot::LineStart(int64_t n) const { return t_.LineStart(n); }

int64_t Snapshot::LineEnd(int64_t n) const {
  if (n < 0) return -1;
  return t_.LineEnd(n);
}

int64_t Snapshot::LineOf(int64_t offset) const {
  return t_.LineOf(std::clamp<int64_t>(offset, 0, t_.Len()));
}

void Snapshot::Chunks(int64_t start, int64_t end,
                      const std::function<bool(std::string_view)>& fn) const {
  start = std::clamp<int64_t>(start, 0, t_.Len());
  end = std::clamp<int64_t>(end, 0, t_.Len());
  if (start < end) t_.Chunks(start, end, fn);
}

// --- Buffer ------------------------------------------------------------------------------

std::shared_ptr<Buffer> NewBuffer(std::string_view text, base::Clock& clock) {
  std::shared_ptr<Buffer> b(new Buffer(clock));
  lineEnds ends;
  b->text_ = detail::buildLF(text, ends);
  b->crlf_ = ends.usual == lineEnd::crlf;
  if (!ends.plain()) b->ends_ = b->savedEnds_ = std::make_shared<const lineEnds>(std::move(ends));
  b->saved_ = b->text_;
  return b;
}

Snapshot snapshotOf(const Buffer* b) { return b ? b->Snapshot() : Snapshot{}; }

Snapshot Buffer::Snapshot() const {
  std::lock_guard lock(mu_);
  return {text_, version_, crlf_, ends_};
}

uint64_t Buffer::Version() const {
  std::lock_guard lock(mu_);
  return version_;
}

std::string Buffer::LineEnding() const {
  std::lock_guard lock(mu_);
  if (ends_ && ends_->usual == lineEnd::cr) return "\r";
  return crlf_ ? "\r\n" : "\n";
}

void Buffer::SetLineEnding(std::string_view s) {
  std::lock_guard lock(mu_);
  crlf_ = s == "\r\n";
  ends_ = savedEnds_ = nullptr;
  if (s == "\r") ends_ = savedEnds_ = std::make_shared<const lineEnds>(lineEnds{lineEnd::cr, {}});
}

std::shared_ptr<const Language> Buffer::Language() const {
  std::lock_guard lock(mu_);
  return language_;
}

void Buffer::SetLanguage(std::shared_ptr<const ::vexo::editor::Language> l) {
  std::lock_guard lock(mu_);
  if (l == language_) return;
  language_ = std::move(l);
  syntax_.reset();
}

bool Buffer::Modified() const {
  rope::Text text, saved;
  uint64_t version = 0;
  {
    std::lock_guard lock(mu_);
    if (text_.Same(saved_)) return false;
    if (text_.Len() != saved_.Len()) return true;
    if (modifiedKnown_ && modifiedVersion_ == version_) return modified_;
    text = text_, saved = saved_, version = version_;
  }
  // Byte for byte outside the lock: the texts are immutable.
  std::vector<std::string_view> pieces;
  saved.Chunks(0, saved.Len(), [&](std::string_view p) {
    pieces.push_back(p);
    return true;
  });
  bool differ = false;
  size_t k = 0, at = 0;
  text.Chunks(0, text.Len(), [&](std::string_view p) {
    while (!p.empty()) {
      std::string_view q = pieces[k].substr(at);
      size_t n = std::min(p.size(), q.size());
      if (p.substr(0, n) != q.substr(0, n)) {
        differ = true;
        return false;
      }
      p.remove_prefix(n);
      at += n;
      if (at == pieces[k].size()) ++k, at = 0;
    }
    return true;
  });
  std::lock_guard lock(mu_);
  if (version_ == version && saved_.Same(saved)) {
    modifiedKnown_ = true;
    modifiedVersion_ = version;
    modified_ = differ;
  }
  return differ;
}

void Buffer::MarkSaved() {
  std::lock_guard lock(mu_);
  saved_ = text_;
  savedEnds_ = ends_;
  ++savedGen_;
  if (!undo_.empty()) undo_.back().savedAfter = savedGen_;
  if (!redo_.empty()) redo_.back().savedBefore = savedGen_;
  modifiedKnown_ = false;
}

void Buffer::Reset(std::string_view text) {
  lineEnds ends;
  rope::Text t = detail::buildLF(text, ends);
  std::lock_guard lock(mu_);
  auto list = std::make_shared<changeList>(changeList{wholeChange(text_, t)});
  crlf_ = ends.usual == lineEnd::crlf;
  ends_ = savedEnds_ = ends.plain() ? nullptr : std::make_shared<const lineEnds>(std::move(ends));
  text_ = t;
  saved_ = t;
  ++savedGen_;
  modifiedKnown_ = false;
  undo_.clear();
  redo_.clear();
  undoBytes_ = 0;
  openTx_ = false;
  record(std::move(list));
}

void Buffer::Set(std::string_view text) {
  // The edit normalises once and drops a replacement by equal bytes.
  const ::vexo::editor::Edit e{0, INT64_MAX, std::string(text)};
  std::lock_guard lock(mu_);
  editLocked(std::span<const ::vexo::editor::Edit>(&e, 1), editUngrouped, nullptr, nullptr);
}

void Buffer::Edit(std::span<const ::vexo::editor::Edit> edits) {
  std::lock_guard lock(mu_);
  editLocked(edits, editUngrouped, nullptr, nullptr);
}

changes Buffer::editLocked(std::span<const ::vexo::editor::Edit> edits, uint8_t kind, const void* owner,
                           std::shared_ptr<const void> sel, int64_t selBytes) {
  if (edits.empty()) return nullptr;
  // Copied only when out of order or when an inserted text has "\r\n".
  std::vector<::vexo::editor::Edit> copy;
  bool sorted = std::is_sorted(edits.begin(), edits.end(),
                               [](const auto& a, const auto& b) { return a.Start < b.Start; });
  bool crlf = std::any_of(edits.begin(), edits.end(), [](const auto& e) {
    return e.Text.find("\r\n") != std::string::npos;
  });
  if (!sorted || crlf) {
    copy.reserve(edits.size());
    for (const auto& e : edits) copy.push_back({e.Start, e.End, crlf ? lf(e.Text) : e.Text});
    if (!sorted) {
      std::stable_sort(copy.begin(), copy.end(),
                       [](const auto& a, const auto& b) { return a.Start < b.Start; });
    }
    edits = copy;
  }

  const rope::Text before = text_;
  int64_t len = before.Len(), prevEnd = 0;
  // All edits go into the rope at once, and their lines are found in one walk: with many
  // carets a leaf is read and copied once, not once per caret.
  std::vector<rope::Splice>& splices = spliceScratch_;
  splices.clear();
  int64_t grown = 0, gone = 0, replaced = 0;
  for (const auto& e : edits) {
    int64_t s = std::max(std::min(e.Start, len), prevEnd);
    int64_t end = std::max(std::min(e.End, len), s);
    prevEnd = end;
    int64_t size = static_cast<int64_t>(e.Text.size());
    if (s == end && size == 0) continue;
    if (end - s == size && equalAt(before, s, e.Text)) continue;
    splices.push_back({s, end, e.Text});
    grown += size - (end - s);
    gone += end - s;
    replaced += (end - s) + size;
  }
  if (splices.empty()) return nullptr;
  // Their lines, and the bytes that a short list's undo step keeps, come from the same walk
  // over the text.
  std::vector<int64_t>& lines = lineScratch_;
  lines.resize(2 * splices.size());
  std::string removed;
  bool keep = replaced <= detail::kShortListBytes;
  if (keep) removed.reserve(static_cast<size_t>(gone));
  rope::Text after = before.ReplaceMany(splices, lines, keep ? &removed : nullptr);
  // Edits that undo each other (a byte taken here and put back there) change nothing either:
  // no version, no undo step. Ordinary edits differ within their first splice.
  if (grown == 0 && splices.size() > 1 &&
      sameRange(after, before, splices.front().Start, splices.back().End)) {
    return nullptr;
  }
  text_ = std::move(after);
  changes done = detail::changesOf(splices, lines);
  auto packed = std::make_shared<packedList>();
  packChanges(*done, *packed);
  record(done, packed);
  recordUndo(done, std::move(packed), splices, before, kind, owner, std::move(sel), selBytes,
             keep ? &removed : nullptr);
  return done;
}

void Buffer::record(changes list, std::shared_ptr<const packedList> packed, bool inverse) {
  ++version_;
  // Back on the saved text (undo, redo), its lines end as they did.
  ends_ = text_.Same(saved_) ? savedEnds_ : endsThrough(ends_, *list);
  // The entry before is read now only by readers that fell behind: its full records go, so
  // that each keystroke at many carets reuses the memory of the last one's.
  if (!log_.empty() && log_.back().packed && log_.back().list) {
    logEntry& last = log_.back();
    // One without a text stays counted at its full records: a reader that falls behind
    // unpacks every entry it reads to them.
    if (last.hasText) {
      int64_t kept = last.packed->bytes() - static_cast<int64_t>(last.list->size() * sizeof(change));
      last.bytes += kept;
      logBytes_ += kept;
    }
    last.list.reset();
  }
  // Without a text an entry pins its records alone: counted as a copied leaf per change, a
  // keystroke at 10,000 carets filled the bound in three entries, and the view fell out.
  const bool keepText = syntax_ != nullptr;
  const int64_t records = static_cast<int64_t>(list->size() * sizeof(change));
  const int64_t bytes = keepText ? std::max(records, detail::pinnedBytes(*list)) : records;
  logBytes_ += bytes;
  log_.push_back({version_, keepText ? text_ : rope::Text{}, keepText, std::move(list), std::move(packed), inverse,
                  bytes, bytes - records});
  auto drop = [&] {
    logBytes_ -= log_.front().bytes;
    log_.pop_front();
  };
  if (log_.size() > kLogMax) {
    while (log_.size() > kLogKeep) drop();
  }
  // Whole-text replacements would otherwise keep up to 256 texts alive. The texts go first,
  // oldest first, as only the highlighter reads them (it starts again without one); then
  // entries, and readers that fall out resynchronise, as they do after the count limit.
  for (size_t i = 0; logBytes_ > historyLimit_ && i + 1 < log_.size(); ++i) dropText(log_[i]);
  while (logBytes_ > historyLimit_ && log_.size() > 1) drop();
}

void Buffer::dropText(logEntry& e) {
  if (!e.hasText) return;
  e.text = {};
  e.hasText = false;
  e.bytes -= e.textBytes;
  logBytes_ -= e.textBytes;
  e.textBytes = 0;
}

void Buffer::watch(const void* window, std::function<void()> wake) {
  std::lock_guard lock(mu_);
  for (const waker& w : wake_) {
    if (w.window == window) return;
  }
  wake_.push_back({window, std::move(wake)});
  if (wake_.size() > kWakeMax) wake_.erase(wake_.begin());
}

void Buffer::invalidate() {
  std::vector<waker> copy;
  {
    std::lock_guard lock(mu_);
    copy = wake_;
  }
  for (const waker& w : copy) w.wake();
}

entries Buffer::entriesSince(uint64_t v) const {
  std::lock_guard lock(mu_);
  return entriesSinceLocked(v);
}

entries Buffer::entriesSinceLocked(uint64_t v) const {
  entries out;
  out.version = version_;
  if (v == version_) {
    out.ok = true;
    return out;
  }
  if (log_.empty() || log_.front().version > v + 1 || v > version_) return out;
  out.list.assign(log_.begin() + static_cast<ptrdiff_t>(v + 1 - log_.front().version),
                  log_.end());
  for (logEntry& e : out.list) {
    if (e.list) continue;
    auto list = std::make_shared<changeList>();
    unpackChanges(*e.packed, e.inverse, *list);
    e.list = std::move(list);
  }
  out.ok = true;
  return out;
}

changesFrom Buffer::changesTo(uint64_t v) const {
  std::lock_guard lock(mu_);
  entries e = entriesSinceLocked(v);
  changesFrom out;
  out.version = e.version;
  out.ok = e.ok;
  out.text = text_;
  for (auto& entry : e.list) out.lists.push_back(std::move(entry.list));
  return out;
}

}  // namespace vexo::editor
