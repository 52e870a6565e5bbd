// Document: locking, the selection, edits and their undo steps, the change log.
//
// Index: changes and positions · typing attributes · Edit · Document
#include "vexo/ui/richtext/document.h"

#include <algorithm>

namespace vexo::ui::richtext {

using detail::change;
using detail::selection;
using detail::undoStep;

// ---- changes and positions ----

namespace detail {

// Merges two successive changes into one from the text before x to the text after y. x.newEnd is
// carried forward through y, and y.oldEnd back through x. Example: x inserts 3 at 2, {2, 2, 5},
// then y deletes [4, 7), {4, 7, 4}. Carried becomes 4 and back becomes 7 + 2 - 5 = 4, so the old
// [2, 4) became the new [2, 4).
change composeChanges(const change& x, const change& y) {
  change c;
  c.version = y.version;
  c.start = std::min(x.start, y.start);
  int64_t carried = x.newEnd;
  if (x.newEnd >= y.oldEnd) {
    carried = x.newEnd + y.newEnd - y.oldEnd;
  } else if (y.start < x.newEnd) {
    carried = y.newEnd;
  }
  c.newEnd = std::max(carried, y.newEnd);
  int64_t back = y.oldEnd;
  if (y.oldEnd >= x.newEnd) {
    back = y.oldEnd + x.oldEnd - x.newEnd;
  } else if (x.start < y.oldEnd) {
    back = x.oldEnd;
  }
  c.oldEnd = std::max(back, x.oldEnd);
  return c;
}

int64_t mapPosition(int64_t p, int64_t o, const change& c) {
  if (p < c.start) return p;
  // An insertion exactly at p pushes a collapsed caret or a selection's start behind it, while a
  // selection's end stays. Text inserted at either edge of [2, 5) thus remains outside the
  // selection.
  if (c.start == c.oldEnd && p == c.start) return o >= p ? p + c.newEnd - c.start : p;
  // Inside replaced text, the selection's later end goes to the end of the replacement; its start,
  // or a collapsed caret, goes to the beginning.
  if (p < c.oldEnd) return o < p ? c.newEnd : c.start;
  return p + c.newEnd - c.oldEnd;
}

// ---- typing attributes ----

Attributes typingAttributes(const Text& t, int64_t lo, int64_t hi) {
  if (lo < hi) {
    Attributes a = t.AttributesAt(lo);
    a.Attachment = nullptr;
    return a;
  }
  auto [ps, pe] = t.ParagraphRange(lo);
  // At a paragraph start the character before belongs to another paragraph, so the one at lo
  // decides.
  if (lo <= ps) return t.AttributesAt(lo).extending();
  Attributes before = t.AttributesAt(lo - 1);
  // At the paragraph's end nothing follows, so a link that stops there is not continued into typed
  // text. Link, code and tag carry on where both neighbours agree.
  Attributes after = lo >= pe ? Attributes{} : t.AttributesAt(lo);
  Attributes a = before.extending();
  if (before.Link == after.Link) a.Link = before.Link;
  if (before.Code && after.Code) a.Code = true;
  if (before.Tag == after.Tag) a.Tag = before.Tag;
  return a;
}

}  // namespace detail

// ---- Edit ----

const Text& Edit::Text() const { return d_->text; }

selection Edit::Selection() const { return {d_->anchor, d_->caret}; }

void Edit::Select(int64_t anchor, int64_t caret) { d_->setSelection(anchor, caret); }

namespace {

// Accepts the ends in either order and clamps them to the text: (9, 2) in a text of length 5 gives
// {2, 5}.
std::pair<int64_t, int64_t> ordered(const Text& t, int64_t start, int64_t end) {
  int64_t n = t.Len();
  return {std::clamp<int64_t>(std::min(start, end), 0, n),
          std::clamp<int64_t>(std::max(start, end), 0, n)};
}

}  // namespace

void Edit::Replace(int64_t start, int64_t end, const richtext::Text& t) {
  auto [lo, hi] = ordered(d_->text, start, end);
  d_->apply(step_, lo, hi - lo, t.Len(), d_->text.Replace(lo, hi, t));
}

void Edit::Replace(int64_t start, int64_t end, richtext::Text&& t) {
  auto [lo, hi] = ordered(d_->text, start, end);
  // The length is read first because function arguments are evaluated in no fixed order, and t may
  // already be moved from.
  const int64_t n = t.Len();
  d_->apply(step_, lo, hi - lo, n, d_->text.Replace(lo, hi, std::move(t)));
}

void Edit::ReplaceString(int64_t start, int64_t end, std::string_view s, const Attributes& a) {
  auto [lo, hi] = ordered(d_->text, start, end);
  richtext::Text next = d_->text.ReplaceString(lo, hi, s, a);
  int64_t removed = hi - lo;
  // The inserted length is derived from the totals, since s is measured in bytes and offsets are
  // not. If 3 of 10 characters go and the result has 12, then 12 - (10 - 3) = 5 were inserted.
  d_->apply(step_, lo, removed, next.Len() - (d_->text.Len() - removed), next);
}

void Edit::Format(int64_t start, int64_t end, const std::function<void(Attributes*)>& f) {
  auto [lo, hi] = ordered(d_->text, start, end);
  richtext::Text next = d_->text.Format(lo, hi, f);
  // Skipping apply when nothing differs leaves a new step unrecorded, and edit then drops it.
  if (!next.Same(d_->text)) d_->apply(step_, lo, hi - lo, hi - lo, next);
}

void Edit::FormatParagraphs(int64_t start, int64_t end,
                            const std::function<void(ParagraphStyle*)>& f) {
  const richtext::Text& t = d_->text;
  richtext::Text next = t.FormatParagraphs(start, end, f);
  if (next.Same(t)) return;
  // The reported range is widened to whole paragraphs, as a paragraph style affects all of their
  // text. It is computed before apply, which overwrites the text that t refers to.
  auto [first, last] = t.paragraphSpan(start, end);
  int64_t from = t.paraStart(first);
  int64_t to = t.ParagraphRange(t.paraStart(last)).second;
  d_->apply(step_, from, to - from, to - from, next);
}

// ---- Document ----

Document::Document(richtext::Text t, const base::Clock& c) : clock(&c), text(std::move(t)) {
  anchor = caret = text.Len();
  version = 1;
}

std::unique_ptr<Document> NewDocument(richtext::Text t, const base::Clock& clock) {
  return std::make_unique<Document>(std::move(t), clock);
}

std::unique_lock<std::mutex> Document::lock() {
  std::unique_lock<std::mutex> l(mu);
  if (version == 0) version = 1;
  return l;
}

richtext::Text Document::Text() {
  auto l = lock();
  return text;
}

uint64_t Document::Version() {
  auto l = lock();
  return version;
}

selection Document::Selection() {
  auto l = lock();
  return {anchor, caret};
}

void Document::SetSelection(int64_t a, int64_t c) {
  auto l = lock();
  setSelection(a, c);
}

selection Document::span() const { return {std::min(anchor, caret), std::max(anchor, caret)}; }

void Document::setSelection(int64_t a, int64_t c) {
  int64_t n = text.Len();
  anchor = std::clamp<int64_t>(a, 0, n);
  caret = std::clamp<int64_t>(c, 0, n);
  // Even setting the same selection again drops the pinned attributes and ends the typing run, so
  // the next edit starts a new undo step.
  typing.reset();
  coalesce = false;
  selVersion++;
}

Attributes Document::TypingAttributes() {
  auto l = lock();
  return typingAttributes();
}

Attributes Document::typingAttributes() const {
  if (typing) return *typing;
  auto [lo, hi] = span();
  return detail::typingAttributes(text, lo, hi);
}

void Document::SetTypingAttributes(const Attributes& a) {
  auto l = lock();
  typing = a;
  typing->Attachment = nullptr;
}

void Document::changed(int64_t start, int64_t oldEnd, int64_t newEnd) {
  version++;
  log.push_back({version, start, oldEnd, newEnd});
  // The 257th entry triggers the cut and leaves the newest 128, so trimming is not repeated at
  // each edit.
  if (log.size() > kLogMost) log.erase(log.begin(), log.end() - kLogKeep);
}

std::pair<change, bool> Document::since(uint64_t v) const {
  if (v == version) return {change{v, 0, 0, 0}, true};
  change acc;
  bool found = false;
  for (const change& c : log) {
    if (c.version <= v) continue;
    if (!found) {
      // Versions rise by one per entry. If the first newer entry is not v + 1, the log has been
      // cut past v and the caller cannot rely on a range.
      if (c.version != v + 1) return {change{}, false};
      acc = c;
      found = true;
    } else {
      acc = detail::composeChanges(acc, c);
    }
  }
  return {acc, found && acc.version == version};
}

void Document::SetText(const richtext::Text& t) {
  auto l = lock();
  int64_t oldLen = text.Len();
  text = identify(t, 0, t.ParagraphCount() - 1);
  undo.clear();
  redo.clear();
  coalesce = false;
  changed(0, oldLen, text.Len());
  // Comes after the assignment because it clamps against the current text.
  setSelection(text.Len(), text.Len());
}

richtext::Text Document::identify(const richtext::Text& t, int64_t i, int64_t j) {
  if (!newID) return t;
  return t.formatParas(i, j, [&](ParagraphStyle* s) {
    // The source runs while the mutex is held, so it must not call the document's locking methods.
    // Existing IDs are kept.
    if (s->ID.empty()) s->ID = newID();
  });
}

void Document::IdentifyParagraphs(std::function<std::string()> source) {
  auto l = lock();
  newID = std::move(source);
  richtext::Text next = identify(text, 0, text.ParagraphCount() - 1);
  if (next.Same(text)) return;
  text = next;
  // The new IDs get a version covering the whole text, but no undo step.
  changed(0, text.Len(), text.Len());
}

void Document::Edit(const std::function<void(richtext::Edit&)>& fn) {
  auto l = lock();
  edit(false, fn);
}

void Document::edit(bool coalescing, const std::function<void(richtext::Edit&)>& fn) {
  base::Clock::Time now = clock->Now();
  // The window runs from the previous edit, not from the start of the step: coalescing edits at 0,
  // 0.9 and 1.8 s all share one step, while a gap of exactly 1 s starts another.
  bool merge = coalescing && coalesce && now - lastEdit < kCoalesceWindow && !undo.empty();
  if (!merge) {
    undo.push_back(undoStep{text, text, {anchor, caret}, {0, 0}, -1, 0, 0});
  }
  undoStep& step = undo.back();
  richtext::Edit e(this, &step);
  fn(e);
  // Nothing was recorded, so the placeholder goes and the redo stack survives. The size limit is
  // applied after this check, so an edit without effect never costs the oldest step.
  if (step.start == -1) {
    undo.pop_back();
    return;
  }
  if (undo.size() > kUndoSteps) undo.pop_front();
  undo.back().selAfter = {anchor, caret};
  redo.clear();
  coalesce = coalescing;
  lastEdit = now;
}

// The step keeps its selBefore and first snapshot, so one Undo takes back the original edit and
// the extension together.
void Document::extendLast(const std::function<void(richtext::Edit&)>& fn) {
  undoStep& step = undo.back();
  richtext::Edit e(this, &step);
  fn(e);
  step.selAfter = {anchor, caret};
  redo.clear();
}

void Document::apply(undoStep* step, int64_t start, int64_t removed, int64_t inserted,
                     const richtext::Text& t) {
  richtext::Text next = identify(t, t.paraAt(start), t.paraAt(start + inserted));
  // Compared before text is overwritten. A change of formatting alone returns early below and
  // keeps the selection and the pinned attributes.
  bool sameChars = next.chars() == text.chars();
  text = next;
  change c{0, start, start + removed, start + inserted};
  if (step) {
    if (step->start == -1) {
      step->start = c.start;
      step->oldEnd = c.oldEnd;
      step->newEnd = c.newEnd;
    } else {
      // The new range counts in the text after the step's earlier changes, so it is composed to
      // keep the step's range relative to its before text.
      change composed = detail::composeChanges({0, step->start, step->oldEnd, step->newEnd}, c);
      step->start = composed.start;
      step->oldEnd = composed.oldEnd;
      step->newEnd = composed.newEnd;
    }
    step->after = text;
  }
  changed(c.start, c.oldEnd, c.newEnd);
  if (sameChars) return;
  typing.reset();
  // Both old ends are saved because mapping the caret needs the anchor from before the change.
  int64_t a = anchor, k = caret;
  anchor = detail::mapPosition(a, k, c);
  caret = detail::mapPosition(k, a, c);
}

bool Document::CanUndo() {
  auto l = lock();
  return !undo.empty();
}

bool Document::CanRedo() {
  auto l = lock();
  return !redo.empty();
}

void Document::Undo() {
  auto l = lock();
  takeBack(false);
}

void Document::Redo() {
  auto l = lock();
  takeBack(true);
}

// Restores a whole snapshot instead of replaying edits. The version still moves forward, and undo
// logs the step's range with old and new ends swapped, so views following the log see an ordinary
// change. An empty stack returns before anything changes.
void Document::takeBack(bool isRedo) {
  undoStep step;
  if (isRedo) {
    if (redo.empty()) return;
    step = std::move(redo.back());
    redo.pop_back();
    text = step.after;
    changed(step.start, step.oldEnd, step.newEnd);
    anchor = step.selAfter.first;
    caret = step.selAfter.second;
  } else {
    if (undo.empty()) return;
    step = std::move(undo.back());
    undo.pop_back();
    text = step.before;
    changed(step.start, step.newEnd, step.oldEnd);
    anchor = step.selBefore.first;
    caret = step.selBefore.second;
  }
  // The ends are already assigned; this call also drops the pinned attributes and stops later
  // typing from merging into an older step.
  setSelection(anchor, caret);
  if (isRedo) {
    undo.push_back(std::move(step));
  } else {
    redo.push_back(std::move(step));
  }
}

void Document::BreakUndoCoalescing() {
  auto l = lock();
  // The next coalescing edit opens its own step, and later ones may merge into that.
  coalesce = false;
}

}  // namespace vexo::ui::richtext
