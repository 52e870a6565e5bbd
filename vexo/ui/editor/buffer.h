// Buffer: the shared text model behind code editors. Sections: positions and changes;
// Snapshot; Buffer (text, versions and the change log; undo in undo.cpp).
//
// Positions are byte offsets into UTF-8 text whose line ends are "\n" only; how each line of
// a text read in ended ("\r\n", "\n" or a lone "\r") is remembered and written out again.
// Every applied change list raises the version by one and is appended to a bounded log, from
// which views, highlighters and diff models catch up; one that fell out of the log diffs its
// old text against the new.
// Texts are immutable ropes: a Snapshot stays valid whatever happens to the Buffer later and
// may be read on any thread without a lock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/internal/rope/text.h"

namespace vexo::editor {

// --- Positions and changes ---------------------------------------------------------------

struct Pos {
  int64_t Line = 0;
  int64_t Col = 0;  // bytes from the start of the line
  bool Less(const Pos& o) const { return Line < o.Line || (Line == o.Line && Col < o.Col); }
  friend bool operator==(const Pos&, const Pos&) = default;
};

// Replaces bytes Start … End − 1 by Text.
struct Edit {
  int64_t Start = 0;
  int64_t End = 0;
  std::string Text;
};

// An applied change in the coordinates before and after its whole change list.
struct Change {
  int64_t OldStart = 0;
  int64_t OldEnd = 0;
  int64_t NewStart = 0;
  int64_t NewEnd = 0;
  friend bool operator==(const Change&, const Change&) = default;
};

// The internal form: the public four and the line index of each offset in its text.
struct change {
  int64_t oldStart = 0, oldEnd = 0, newStart = 0, newEnd = 0;
  int64_t oldLine = 0, oldEndLine = 0, newLine = 0, newEndLine = 0;
  Change Public() const { return {oldStart, oldEnd, newStart, newEnd}; }
  // Old and new exchanged: what undoes the change.
  change inverse() const {
    return {newStart, newEnd, oldStart, oldEnd, newLine, newEndLine, oldLine, oldEndLine};
  }
  friend bool operator==(const change&, const change&) = default;
};

// Sorted by oldStart, old ranges apart, new coordinates absolute in the text after the list:
// applied left to right in one pass. Shared, never changed once made.
using changeList = std::vector<change>;
using changes = std::shared_ptr<const changeList>;

struct packedList;

struct logEntry {
  uint64_t version = 0;  // the Buffer's version after this entry
  // The text after it, for the highlighter, its only reader: kept only while the Buffer has
  // one and it has not passed this entry. Every other reader needs the lists alone, and a
  // text kept for each edit at thousands of carets pins a copy of every leaf per keystroke.
  rope::Text text;
  bool hasText = false;
  changes list;  // what turned the text before into this one
  // Within the log, an entry behind the newest keeps only this form of its list (inverted
  // when inverse) where the undo history has made one; readers get the list back unpacked.
  std::shared_ptr<const packedList> packed;
  bool inverse = false;
  int64_t bytes = 0;  // counted against the log's bound
  int64_t textBytes = 0;  // the part of it that the text pins
};

// The offset moved through one change list: with after, an offset at an insertion point ends
// behind the inserted text and one inside a replaced range at its end; without, in front of it
// and at its start.
int64_t mapOffset(int64_t offset, const changeList& list, bool after);
// mapOffset for offsets that mostly come in rising order, as the ends of sorted selections do:
// the list is walked once instead of searched per offset. Any order gives the same answers.
class offsetMapper {
 public:
  explicit offsetMapper(const changeList& list) : list_(list) {}
  int64_t operator()(int64_t offset, bool after);

 private:
  const changeList& list_;
  size_t next_ = 0;  // the first change that starts after the last offset
  int64_t last_ = 0;
};
// One change list that turns old into new, from a line diff.
changeList changesBetween(const rope::Text& oldText, const rope::Text& newText);
change wholeChange(const rope::Text& oldText, const rope::Text& newText);
Pos posOf(const rope::Text& t, int64_t offset);
int64_t offsetOf(const rope::Text& t, Pos p);
// "\r\n" to "\n"; a lone "\r" stays.
std::string lf(std::string_view s);
// The text with "\r\n" line ends when crlf; stops at the writer's first error.
rope::WriteResult writeText(const rope::Text& t, bool crlf, const rope::Writer& w);

// How the lines of a text read in end outside the Buffer: usual for every line not listed
// (and for lines made since), odd the lines, by index in rising order, that ended otherwise.
// Kept so that saving a file of mixed line ends rewrites only the lines the user changed.
enum class lineEnd : uint8_t { lf, crlf, cr };
struct lineEnds {
  lineEnd usual = lineEnd::lf;
  std::vector<std::pair<int64_t, lineEnd>> odd;
  bool plain() const { return odd.empty() && usual != lineEnd::cr; }
};
// The text with each line's own end; stops at the writer's first error.
rope::WriteResult writeText(const rope::Text& t, const lineEnds& ends, const rope::Writer& w);
// The ends carried through one change list: lines it removed leave the list, the others move
// with the lines around them, and the lines it made take the usual end.
std::shared_ptr<const lineEnds> endsThrough(const std::shared_ptr<const lineEnds>& ends,
                                            const changeList& list);

// --- Snapshot ----------------------------------------------------------------------------

class Snapshot {
 public:
  Snapshot() = default;
  Snapshot(rope::Text t, uint64_t version, bool crlf, std::shared_ptr<const lineEnds> ends = nullptr)
      : t_(std::move(t)), version_(version), crlf_(crlf), ends_(std::move(ends)) {}

  const rope::Text& Text() const { return t_; }
  uint64_t Version() const { return version_; }
  bool CRLF() const { return crlf_; }
  int64_t Len() const { return t_.Len(); }
  int64_t LineCount() const { return t_.LineCount(); }
  std::string String() const { return t_.String(); }
  // Without its "\n"; empty when n is not a line index.
  std::string Line(int64_t n) const;
  // 0 for n ≤ 0, the length past the last line.
  int64_t LineStart(int64_t n) const;
  // The offset of the "\n" ending line n; the length for the last line and beyond; −1 for n < 0.
  int64_t LineEnd(int64_t n) const;
  int64_t LineOf(int64_t offset) const;
  editor::Pos Pos(int64_t offset) const { return posOf(t_, offset); }
  int64_t Offset(editor::Pos p) const { return offsetOf(t_, p); }
  std::string Slice(int64_t start, int64_t end) const { return t_.Slice(start, end); }
  // Consecutive pieces of start … end (clamped) in order until fn answers false.
  void Chunks(int64_t start, int64_t end, const std::function<bool(std::string_view)>& fn) const;
  rope::WriteResult WriteTo(const rope::Writer& w) const {
    return ends_ && !ends_->plain() ? writeText(t_, *ends_, w) : writeText(t_, crlf_, w);
  }

 private:
  rope::Text t_;
  uint64_t version_ = 0;
  bool crlf_ = false;
  std::shared_ptr<const lineEnds> ends_;  // absent: every line ends as crlf_ says
};

// --- Buffer ------------------------------------------------------------------------------

// A Language of the highlighting layer; the Buffer only keeps it.
struct Language;
class Highlighter;

// How an applied change list may join the undo step before it.
enum : uint8_t {
  editUngrouped = 0,
  editTyping = 1,
  editDeletion = 2,
  editComposition = 3,
};

// The bytes that one change list replaced and the bytes it inserted, each change's back to
// back in list order: strings when short, else ropes that share the leaves of the texts they
// came from (replacing a large text copies none of it).
struct listBytes {
  std::string removed, inserted;
  rope::Text removedRope, insertedRope;
  bool ropes = false;
};

// A change list as the undo history keeps it: each record as its gap from the one before,
// its lengths and its lines, 20 bytes instead of 64, when every record fits and the list's new
// coordinates run beside its old ones (as an edit's do); otherwise the records themselves.
// With thousands of carets the full records of every kept step were most of the memory that
// each keystroke newly touched.
struct packedList {
  struct record {
    uint32_t gap = 0, oldLen = 0, newLen = 0, lineGap = 0;
    uint16_t oldLines = 0, newLines = 0;
  };
  std::vector<record> narrow;
  changeList full;
  size_t count = 0;
  int64_t bytes() const {
    return static_cast<int64_t>(narrow.capacity() * sizeof(record) + full.capacity() * sizeof(change));
  }
};
void packChanges(const changeList& list, packedList& out);
// The records back, each inverted (old and new exchanged) when inverse; out is replaced.
void unpackChanges(const packedList& p, bool inverse, changeList& out);

// One undo step. It keeps what its lists removed and inserted rather than the texts between
// them, so that a step holds its own bytes only and not the leaves that each edit copied.
struct transaction {
  std::vector<std::shared_ptr<const packedList>> lists;  // in the order they were applied
  std::vector<std::shared_ptr<const listBytes>> contents;  // one per list
  const void* owner = nullptr;  // the editor that made the first edit; null for the host
  std::shared_ptr<const void> selBefore;
  std::shared_ptr<const void> selAfter;
  int64_t afterBytes = 0;  // what selAfter holds, counted in bytes
  uint8_t kind = editUngrouped;
  int64_t bytes = 0;  // what the step alone may keep alive (see Buffer::historyBytes)
  // The generation of the saved text when the text before (or after) the step was it, else
  // 0: undo (or redo) then ends on the saved rope itself, and Modified needs no comparison.
  uint64_t savedBefore = 0, savedAfter = 0;
};

struct entries {
  std::vector<logEntry> list;
  uint64_t version = 0;
  bool ok = false;
};

struct changesFrom {
  std::vector<changes> lists;
  uint64_t version = 0;
  rope::Text text;  // the text those lists lead to
  bool ok = false;
};

class Buffer;
// "\r\n" and a lone "\r" read as line ends, each line's kept for writing; the clock times
// the grouping of undo steps.
std::shared_ptr<Buffer> NewBuffer(std::string_view text,
                                  base::Clock& clock = base::SystemClock());

// For readers whose Buffer may be absent: an empty text at version 0 then.
Snapshot snapshotOf(const Buffer* b);

class Buffer {
 public:
  // The log holds at most this many entries and is then trimmed to the newest kLogKeep.
  static constexpr size_t kLogMax = 256;
  static constexpr size_t kLogKeep = 128;
  static constexpr size_t kUndoMax = 10000;
  static constexpr size_t kWakeMax = 8;
  // Edits of kinds 1 and 2 this close together join one undo step.
  static constexpr std::chrono::nanoseconds kGroupGap{300'000'000};
  // Default bound on the bytes that only the undo history, and likewise only the log, keeps
  // alive: cards sync through Set, and whole-text replacements would otherwise pin every text.
  static constexpr int64_t kHistoryBytes = int64_t{256} << 20;

  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Text, version and line-end flag read together.
  editor::Snapshot Snapshot() const;
  std::string String() const { return Snapshot().String(); }
  int64_t Len() const { return Snapshot().Len(); }
  int64_t LineCount() const { return Snapshot().LineCount(); }
  std::string Line(int64_t n) const { return Snapshot().Line(n); }
  std::string Slice(int64_t start, int64_t end) const { return Snapshot().Slice(start, end); }
  editor::Pos Pos(int64_t offset) const { return Snapshot().Pos(offset); }
  int64_t Offset(editor::Pos p) const { return Snapshot().Offset(p); }
  uint64_t Version() const;
  rope::WriteResult WriteTo(const rope::Writer& w) const { return Snapshot().WriteTo(w); }

  // The end of lines that are not known to end otherwise, and of new ones.
  std::string LineEnding() const;
  // Exactly "\r\n" or "\r" selects it; anything else "\n"; every line takes it. The version
  // stays.
  void SetLineEnding(std::string_view s);
  std::shared_ptr<const editor::Language> Language() const;
  // Compared by identity; a new language drops the syntax state.
  void SetLanguage(std::shared_ptr<const editor::Language> l);

  // Whether the text differs from the saved one, byte for byte; cached per version.
  bool Modified() const;
  void MarkSaved();
  // Replaces the text outside undo: undo and redo emptied, one change list recorded even
  // when the text is equal.
  void Reset(std::string_view text);
  // Replaces the whole text as one undoable edit; an equal text changes nothing.
  void Set(std::string_view text);
  // All edits apply atomically as one change list.
  void Edit(std::span<const editor::Edit> edits);
  void Edit(std::initializer_list<editor::Edit> edits) {
    Edit(std::span<const editor::Edit>(edits));
  }

  // Runs fn as one undo step; fn runs without the lock and may edit this Buffer. Edits of
  // other threads while it runs join the step too.
  void Transact(const std::function<void()>& fn);
  bool CanUndo() const;
  bool CanRedo() const;
  bool Undo();
  bool Redo();

  // --- For the editor package: the caller holds mutex() where a name ends in Locked. It is
  // recursive so that an editor may hold it across a whole input (see editor::retry).
  std::recursive_mutex& mutex() const { return mu_; }
  // Applies a list and records undo; the applied list, empty when nothing changed. selBytes:
  // what the selections kept with a new step hold, counted against the history's bound.
  changes editLocked(std::span<const editor::Edit> edits, uint8_t kind, const void* owner,
                     std::shared_ptr<const void> sel, int64_t selBytes = 0);
  std::pair<transaction, bool> undoStepLocked();
  std::pair<transaction, bool> redoStepLocked();
  void endGroup();
  uint64_t versionLocked() const { return version_; }
  void setSelectionsAfter(const void* owner, std::shared_ptr<const void> sel, int64_t selBytes = 0);
  entries entriesSince(uint64_t v) const;
  entries entriesSinceLocked(uint64_t v) const;
  // The lists since v with the text they lead to, read together.
  changesFrom changesTo(uint64_t v) const;
  // Registers a window to wake when the language's own highlighter reports progress: one
  // entry per window (its identity, such as its engine), the newest 8 kept.
  void watch(const void* window, std::function<void()> wake);
  // Wakes every registered window, outside the lock; any thread may call it.
  void invalidate();
  // The syntax state of the highlighting layer, made on demand and dropped with the language.
  std::shared_ptr<void>& syntaxLocked() { return syntax_; }
  // The language's highlighter brought up to date with the text (highlighter.cpp); none
  // without a language that colours. UI thread only; rebuilt when the log no longer reaches
  // back to what it saw.
  std::shared_ptr<Highlighter> highlighter();

  // For tests: lowers the bound on what only the history keeps alive.
  void setHistoryBytes(int64_t bytes);
  // What only the undo history keeps alive, as counted against the bound.
  int64_t historyBytes() const;

 private:
  friend std::shared_ptr<Buffer> NewBuffer(std::string_view text, base::Clock& clock);
  explicit Buffer(base::Clock& clock) : clock_(clock) {}

  // packed: the list as the undo history keeps it (inverted when inverse), if it does.
  void record(changes list, std::shared_ptr<const packedList> packed = nullptr, bool inverse = false);
  // Undoes or redoes a step of several lists in one pass; false when it cannot.
  bool replayComposed(const transaction& x, bool undo);
  // Lets an entry's text go, and its share of the log's bytes.
  void dropText(logEntry& e);
  // edits: the list's splices, one per change (old ranges, new texts); removed: the bytes they
  // replaced back to back, when the edit read them.
  void recordUndo(const changes& list, std::shared_ptr<const packedList> packed,
                  std::span<const rope::Splice> edits, const rope::Text& before, uint8_t kind,
                  const void* owner, std::shared_ptr<const void> sel, int64_t selBytes,
                  std::string* removed);
  void trimHistory();

  mutable std::recursive_mutex mu_;
  base::Clock& clock_;
  rope::Text text_;
  // The working lists of editLocked and of undo and redo, kept between edits: with thousands of carets, fresh ones
  // cost a page fault every few dozen carets.
  std::vector<rope::Splice> spliceScratch_;
  std::vector<int64_t> lineScratch_;
  uint64_t version_ = 0;
  std::deque<logEntry> log_;
  int64_t logBytes_ = 0;
  std::shared_ptr<const editor::Language> language_;
  rope::Text saved_;
  uint64_t savedGen_ = 1;  // raised whenever saved_ changes
  std::deque<transaction> undo_;
  std::vector<transaction> redo_;
  int64_t undoBytes_ = 0;
  int open_ = 0;
  bool openTx_ = false;  // the top of undo_ is the step that edits inside Transact extend
  bool lastEditSet_ = false;
  base::Clock::Time lastEdit_{};
  bool crlf_ = false;  // the usual end is "\r\n"
  // Each line's end as read, carried through edits; the saved text's, which undo back to it
  // brings back.
  std::shared_ptr<const lineEnds> ends_, savedEnds_;
  std::shared_ptr<void> syntax_;
  struct waker {
    const void* window;
    std::function<void()> wake;
  };
  std::vector<waker> wake_;
  int64_t historyLimit_ = kHistoryBytes;
  // Modified's answer for one version and saved text.
  mutable bool modifiedKnown_ = false;
  mutable uint64_t modifiedVersion_ = 0;
  mutable bool modified_ = false;
};

}  // namespace vexo::editor
