// The editing rules of the controller: the one gate through which every change reaches the
// Buffer, typing with auto-pairs and re-indentation, Enter and Backspace, deletions driven by
// a motion, the clipboard and Buffer undo with the selections put back.
#include <algorithm>

#include "vexo/base/strings.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/edit_internal.h"
#include "vexo/ui/editor/languages.h"

namespace vexo::editor {

// --- Helpers ------------------------------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view leadingBlanks(std::string_view s) {
  // The view points into s, so it lasts only as long as the string behind s; a caller that keeps
  // the indent copies it into a std::string.
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) i++;
  return s.substr(0, i);
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool blankLine(std::string_view s) {
  // An empty line has no rune to fail the test and counts as blank. Decoding steps over whole
  // runes, so multi-byte characters are judged as one.
  for (base::DecodedRune r; !s.empty(); s.remove_prefix(r.size)) {
    r = base::DecodeRune(s);
    if (!base::IsSpace(r.rune)) return false;
  }
  return true;
}


std::vector<Edit> mergeEdits(std::vector<Edit> edits) {
  // Only pure deletions are fused: an edit that carries text stays on its own even where it
  // touches its neighbour, because its text needs its own place.
  auto byStart = [](const Edit& a, const Edit& b) { return a.Start < b.Start; };
  if (!std::is_sorted(edits.begin(), edits.end(), byStart)) {
    std::sort(edits.begin(), edits.end(), byStart);
  }
  // Merged in place: one caret's deletion into the one before it when they touch.
  size_t kept = 0;
  for (size_t i = 0; i < edits.size(); i++) {
    Edit& e = edits[i];
    // Touching counts as well as overlapping: deletions 3..5 and 5..8 become one, 3..8.
    if (kept > 0 && edits[kept - 1].Text.empty() && e.Text.empty() && edits[kept - 1].End >= e.Start) {
      // The later deletion may lie inside the earlier one: 2..9 followed by 4..6 must still end at
      // 9.
      edits[kept - 1].End = std::max(edits[kept - 1].End, e.End);
      continue;
    }
    // Skipped while nothing has been fused yet, because moving an edit onto itself could lose its
    // text.
    if (kept != i) edits[kept] = std::move(e);
    kept++;
  }
  edits.resize(kept);
  return edits;
}

std::string outdentOnce(std::string_view indent, int64_t tabSize) {
  if (!indent.empty() && indent.back() == '\t') return std::string(indent.substr(0, indent.size() - 1));
  int64_t n = 0;
  while (n < static_cast<int64_t>(indent.size()) && indent[indent.size() - 1 - n] == ' ') n++;
  if (n == 0) return std::string(indent);
  // Goes back to the previous tab stop, counted over the trailing spaces. With a tab size of 4,
  // six spaces lose 5 % 4 + 1 = 2 and eight lose 7 % 4 + 1 = 4, so both leave four.
  int64_t drop = std::clamp<int64_t>((n - 1) % std::max<int64_t>(tabSize, 1) + 1, 1, n);
  return std::string(indent.substr(0, indent.size() - drop));
}

// Columns a string's leading blanks reach: a tab goes to the next tab stop.
int64_t visualWidth(std::string_view s, int64_t tabSize) {
  int64_t w = 0;
  for (char c : s) {
    if (c == ' ') {
      w++;
    } else if (c == '\t') {
      // With a tab size of 4, a tab at column 5 reaches 8 and one at column 4 also reaches 8.
      // tabSize divides here, so it must not be zero.
      w = (w / tabSize + 1) * tabSize;
    } else {
      break;
    }
  }
  return w;
}

void clampMerge(std::vector<sel>& list, int64_t len) {
  for (sel& s : list) {
    s.anchor = std::clamp<int64_t>(s.anchor, 0, len);
    s.head = std::clamp<int64_t>(s.head, 0, len);
  }
  // Clamping can push several selections onto the end of the text, where they would coincide, so
  // the list is merged afterwards.
  mergeSels(list);
}

// --- The gate -----------------------------------------------------------------------------

namespace {

// What a step's selections hold, for the undo history's bound.
int64_t snapshotBytes(const packedSels& s) {
  // Counts capacity, not size, since that is the memory a stored step really holds.
  return static_cast<int64_t>(sizeof(packedSels) + s.narrow.capacity() * sizeof(packedSels::record) +
                              s.full.capacity() * sizeof(sel));
}

// The inverse of the arithmetic in packSels: prev must be the selection unpacked just before, or a
// default sel for the first record.
sel unpackSel(const packedSels::record& r, const sel& prev) {
  sel s;
  s.anchor = prev.anchor + r.gap;
  s.head = s.anchor + r.head;
  s.id = prev.id + r.id;
  s.goal = r.goal;
  return s;
}

}  // namespace

std::shared_ptr<const packedSels> packSels(const std::vector<sel>& list) {
  auto out = std::make_shared<packedSels>();
  // Each selection is stored as its distance from the one before: anchor from anchor, id from id,
  // and the head from its own anchor. Selections 100..110 and 250..250 give the second record a
  // gap of 150 and a head of 0. A default sel stands before the first, here and when unpacking.
  out->count = list.size();
  out->narrow.reserve(list.size());
  auto in32 = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  sel prev;
  for (const sel& s : list) {
    int64_t gap = s.anchor - prev.anchor, head = s.head - s.anchor, id = s.id - prev.id;
    // One difference that does not fit, or an anchor that lies before the previous one, switches
    // the whole list to the full form, so nothing is ever rounded or cut off.
    if (gap < 0 || gap > UINT32_MAX || !in32(head) || !in32(id)) {
      out->narrow = {};
      out->full = list;
      return out;
    }
    out->narrow.push_back({static_cast<uint32_t>(gap), static_cast<int32_t>(head),
                           static_cast<int32_t>(id), s.goal});
    prev = s;
  }
  return out;
}

void unpackSels(const packedSels& p, std::vector<sel>& out) {
  // A count that differs from the narrow records marks the full form. An empty list has zero of
  // both and takes the narrow path, which yields an empty result.
  if (p.narrow.size() != p.count) {
    out.assign(p.full.begin(), p.full.end());
    return;
  }
  out.clear();
  out.reserve(p.count);
  sel prev;
  for (const packedSels::record& r : p.narrow) prev = out.emplace_back(unpackSel(r, prev));
}

bool sameSels(const packedSels& p, const std::vector<sel>& list) {
  if (p.count != list.size()) return false;
  if (p.narrow.size() != p.count) return p.full == list;
  // Unpacks one record at a time and stops at the first difference, so no second list is built for
  // the comparison.
  sel prev;
  for (size_t i = 0; i < list.size(); i++) {
    prev = unpackSel(p.narrow[i], prev);
    if (!(prev == list[i])) return false;
  }
  return true;
}

bool editor::apply(std::vector<Edit> edits, uint8_t kind, const afterFn& after) {
  // Returns true when the text changed or after placed the selections, and false when nothing was
  // done. A caller that reads the new positions from sels must check the result first.
  if (!view.buf || o.readOnly || edits.empty()) return false;
  // The snapshot left by the previous step is shared as this step's starting point while the
  // selections are unchanged; it is packed anew only when they have moved since.
  if (!selStored || !sameSels(*selStored, sels)) selStored = packSels(sels);
  std::shared_ptr<const packedSels> before = selStored;
  changes applied;
  uint64_t version = 0;
  {
    std::lock_guard lock(view.buf->mutex());
    // The edits hold offsets into the text at view.version, and in any other version they would
    // hit the wrong bytes. Check and edit share one lock, so no other writer can get in between.
    if (view.buf->versionLocked() != view.version) {
      stale = true;
      return false;
    }
    applied = view.buf->editLocked(edits, kind, this, before, snapshotBytes(*before));
    // The version this edit leads to is worked out here, not read later, because once the lock is
    // released the buffer may already have moved on.
    version = view.version + (applied && !applied->empty() ? 1 : 0);
  }
  edits.clear();
  // The emptied vector keeps its capacity and goes back to editSpare, from which replaceEach,
  // backspace and deleteMove take theirs.
  editSpare = std::move(edits);
  if (!applied || applied->empty()) {
    if (!after) return false;
    // The edits changed nothing, so every offset maps to itself, but the selections may still have
    // to move, for instance when a selection is replaced by the same text and becomes a caret.
    auto placed = after([](int64_t off, bool) { return off; });
    if (!placed) return false;
    setSels(std::move(*placed), revealKeep);
    blinkStart = frameNow;
    return true;
  }
  withdrawSuggestion();
  std::optional<std::vector<sel>> placed;
  if (after) {
    const changeList& list = *applied;
    // Called before sync, while sels still holds the positions the edits were planned from. The
    // function it receives maps an old offset through this edit's changes alone.
    placed = after([&list](int64_t off, bool a) { return mapOffset(off, list, a); });
  }
  sync();
  if (placed) {
    if (view.version > version) {
      // Another writer came in between: its changes move what we placed.
      entries later = view.buf->entriesSince(version);
      for (const logEntry& e : later.list) {
        // More entries may have been logged since sync. view.text does not contain them yet, so
        // the selections must not be moved by them either.
        if (e.version > view.version) break;
        mapSels(*placed, *e.list);
      }
    }
    mergeSels(*placed);
    // The old list becomes the spare that replaceEach and undo fill next time, which saves an
    // allocation per keystroke.
    selSpare = std::move(sels);
    sels = std::move(*placed);
  }
  selStored = packSels(sels);
  // Completes the step with its selections after the edit; undo reads them back as selAfter when
  // it redoes.
  view.buf->setSelectionsAfter(this, selStored, snapshotBytes(*selStored));
  // Taking the maximum never weakens a stronger reveal that was already requested.
  reveal = std::max(reveal, revealKeep);
  blinkStart = frameNow;
  return true;
}

bool editor::replaceEach(uint8_t kind, bool selectResult,
                         const std::function<std::string(size_t, const sel&)>& textFor) {
  std::vector<Edit> edits = std::move(editSpare);
  edits.clear();
  edits.reserve(sels.size());
  // The lengths are kept apart because the edits and their texts are handed over to apply before
  // the callback needs them.
  std::vector<int64_t>& lens = lenSpare;
  lens.clear();
  lens.reserve(sels.size());
  for (size_t i = 0; i < sels.size(); i++) {
    edits.push_back({sels[i].start(), sels[i].end(), textFor(i, sels[i])});
    lens.push_back(static_cast<int64_t>(edits.back().Text.size()));
  }
  // apply calls back before it changes the selections: they are still the ones edited here.
  return apply(std::move(edits), kind, [&](const mapFn&) -> std::optional<std::vector<sel>> {
    std::vector<sel> out = std::move(selSpare);
    out.assign(sels.begin(), sels.end());
    // d is the shift caused by the edits further left, so sels must be in text order. Typing "ab"
    // at carets 3 and 7 puts the first at 5; d is then 2, and the second lands at 7 + 2 + 2 = 11.
    int64_t d = 0;
    for (size_t i = 0; i < out.size(); i++) {
      int64_t s = out[i].start(), e = out[i].end(), n = lens[i];
      out[i].head = s + d + n;
      out[i].anchor = selectResult ? s + d : s + d + n;
      out[i].goal = -1;
      d += n - (e - s);
    }
    return out;
  });
}

// --- Typing -------------------------------------------------------------------------------

void editor::insert(std::string_view typed) {
  if (o.readOnly) return;
  auto first = base::DecodeRune(typed);
  // Only a single rune can pair. When autoPair returns true it has dealt with the selections
  // itself, so the plain insertion below must not run as well.
  if (o.autoClose && first.size > 0 && static_cast<size_t>(first.size) == typed.size() &&
      autoPair(typed)) {
    return;
  }
  bool spaced = typed.find_first_of(" \n\t") != std::string_view::npos;
  std::string text(typed);
  // Outdenting comes second because it looks for the typed text in the line, just before each
  // caret.
  if (replaceEach(spaced ? editUngrouped : editTyping, false,
                  [&](size_t, const sel&) { return text; })) {
    outdentTyped(typed);
  }
  afterTyping(typed);
}

bool editor::autoPair(std::string_view typed) {
  // Tries three things in turn: stepping over a recorded closer, wrapping the selections, and
  // inserting both halves. Each applies to all selections or to none, and false makes insert type
  // the text plainly.
  const Language* lang = language();
  if (!lang) return false;
  // Type over a closer this editor inserted.
  bool over = false;
  for (const autoclose& a : autoclosed) over = over || a.close == typed;
  if (over) {
    bool all = true;
    for (const sel& s : sels) {
      bool at = std::any_of(autoclosed.begin(), autoclosed.end(), [&](const autoclose& a) {
        return a.close == typed && a.at == s.head;
      });
      // The record alone is not enough: the closer must also still stand in the text right after
      // the caret. One caret that fails is enough to stop stepping over for all of them.
      if (!s.empty() || !at ||
          view.text.Slice(s.head, s.head + static_cast<int64_t>(typed.size())) != typed) {
        all = false;
        break;
      }
    }
    if (all) {
      for (sel& s : sels) {
        s.anchor = s.head = s.head + static_cast<int64_t>(typed.size());
        s.goal = -1;
      }
      std::erase_if(autoclosed, [&](const autoclose& a) { return a.close == typed; });
      reveal = std::max(reveal, revealKeep);
      return true;
    }
  }
  const BracketPair* pair = nullptr;
  for (const BracketPair& p : lang->AutoClose) {
    if (p.Open == typed) {
      pair = &p;
      break;
    }
  }
  if (!pair) return false;
  bool anyFull = false, anyEmpty = false;
  for (const sel& s : sels) (s.empty() ? anyEmpty : anyFull) = true;
  if (anyFull) {
    // Wrapping some selections while inserting pairs at bare carets would mix two behaviours in
    // one keystroke, so a mixed set gets plain typing.
    if (anyEmpty) return false;
    std::vector<Edit> edits;
    for (const sel& s : sels) {
      edits.push_back({s.start(), s.start(), pair->Open});
      edits.push_back({s.end(), s.end(), pair->Close});
    }
    std::vector<sel> old = sels;
    return apply(std::move(edits), editUngrouped, [&](const mapFn& m) {
      std::vector<sel> out = old;
      for (sel& s : out) {
        // The start maps to behind the opener and the end to before the closer, so the same text
        // stays selected. Wrapping 4..7 in parentheses selects 5..8, and a selection made
        // backwards keeps its direction.
        int64_t lo = m(s.start(), true), hi = m(s.end(), false);
        bool forward = s.anchor <= s.head;
        s.anchor = forward ? lo : hi;
        s.head = forward ? hi : lo;
      }
      return std::optional(out);
    });
  }
  for (const sel& s : sels) {
    base::DecodedRune at = view.text.RuneAt(s.head);
    bool end = s.head >= view.text.Len();
    // A closer is added only at the end of the text, before white space or before one of these
    // characters. In front of a word, the opener is probably meant to enclose what follows.
    if (!end && at.rune != '\n' && !base::IsSpace(at.rune) &&
        std::string_view(")]}>,;:").find(static_cast<char>(at.rune)) == std::string_view::npos) {
      return false;
    }
    // The cast to char above keeps only the low byte, so U+0129 would pass for ")", which is 0x29.
    // This test turns such runes away.
    if (!end && at.rune > 0x7f && !base::IsSpace(at.rune)) return false;
    // When both halves are the same, as with quotes, one typed after a word character is more
    // likely an apostrophe or a closing quote, as in don't.
    if (pair->Open == pair->Close && s.head > 0 && isWordRune(view.text.RuneBefore(s.head).rune)) {
      return false;
    }
    if (!pair->NotIn.empty()) {
      TokenKind k = tokenAt(s.head);
      if (std::find(pair->NotIn.begin(), pair->NotIn.end(), k) != pair->NotIn.end()) return false;
    }
  }
  std::string both = pair->Open + pair->Close;
  std::string close = pair->Close;
  if (!replaceEach(editTyping, false, [&](size_t, const sel&) { return both; })) return false;
  // replaceEach leaves each caret behind both halves. With "()" typed at 10 the caret is at 12,
  // steps back to 11, and the closer is recorded at 11, where stepping over and backspace look for
  // it.
  for (sel& s : sels) {
    s.anchor = s.head = s.head - static_cast<int64_t>(close.size());
    s.goal = -1;
    autoclosed.push_back({s.id, s.head, close});
  }
  afterTyping(typed);
  return true;
}

TokenKind editor::tokenAt(int64_t offset) {
  int64_t n = view.text.LineOf(std::clamp<int64_t>(offset, 0, view.text.Len()));
  const lineLayout& l = view.line(n);
  // Asks for the token of the byte before the offset, since token ends are exclusive. In a line
  // starting at 100, offset 105 gives c = 4: a token ending at 4 is passed over and one ending at
  // 5 is taken. At the line's start it is the first token.
  int64_t c = std::max<int64_t>(offset - l.start - 1, 0);
  for (const lineToken& t : l.toks) {
    if (t.end > c) return t.kind;
  }
  return 0;
}

void editor::afterTyping(std::string_view typed) {
  if (!o.onCompletion) return;
  base::DecodedRune first = base::DecodeRune(typed);
  bool word = first.size > 0 && classOf(first.rune, wordChars()) == classWord;
  // Besides word characters, only text containing one of these three asks for completions;
  // anything else typed closes the list.
  if (word || typed.find_first_of(".:>") != std::string_view::npos) {
    requestCompletions(false);
  } else {
    complete.close();
  }
}

std::string editor::indentUnit() const {
  return hardTabs() ? "\t" : std::string(static_cast<size_t>(tabSize()), ' ');
}

void editor::outdentTyped(std::string_view typed) {
  const Language* lang = language();
  if (!lang || typed.find('\n') != std::string_view::npos) return;
  // As closedIndent decides: without a closer typed or a pattern to match no line outdents,
  // and ten thousand carets need not have their lines read.
  bool closer = false;
  // "<" is left out because ">" is also a comparison or part of an arrow, and typing it should not
  // move the line.
  for (const BracketPair& p : lang->Brackets) closer = closer || (p.Open != "<" && typed == p.Close);
  if (!closer && !lang->DecreaseIndent) return;
  std::vector<Edit> edits;
  int64_t lastLine = -1;
  const int64_t tlen = static_cast<int64_t>(typed.size());
  // The carets' lines from one walk of the text when they are in order.
  std::vector<int64_t> heads, lines;
  heads.reserve(sels.size());
  for (const sel& s : sels) {
    if (s.empty()) heads.push_back(s.head);
  }
  bool batch = std::is_sorted(heads.begin(), heads.end());
  if (batch) {
    lines.resize(heads.size());
    view.text.LinesOf(heads, lines);
  }
  size_t k = 0;
  for (const sel& s : sels) {
    if (!s.empty()) continue;
    // k must advance for every caret, even one skipped just below, or the remaining carets would
    // be paired with the wrong lines.
    int64_t line = batch ? lines[k++] : view.text.LineOf(s.head);
    // Several carets on one line give at most one edit for its indent, which keeps the edits from
    // overlapping.
    if (line == lastLine) continue;
    lastLine = line;
    // Typed at the line's start: no indent before it to take away.
    int64_t from = s.head - tlen;
    if (from <= 0 || view.text.ByteAt(from - 1) == '\n') continue;
    int64_t start = view.text.LineStart(line);
    // Only an indented line can lose indent: a long one without is not read whole.
    if (!isBlank(static_cast<char>(view.text.ByteAt(start)))) continue;
    std::string text = view.text.Line(line);
    std::string_view indent = leadingBlanks(text);
    int64_t col = s.head - start, ilen = static_cast<int64_t>(indent.size());
    // The typed text must lie wholly behind the indent and really stand before the caret; a typed
    // blank that only extends the indent is ignored here.
    if (col < ilen + tlen || std::string_view(text).substr(col - tlen, tlen) != typed) continue;
    auto [want, ok] = closedIndent(line, start + ilen, text, col, typed);
    // Compares columns, not bytes: with a tab size of 4, a tab and four spaces are equal and give
    // no edit. The line can only move left, never right.
    if (ok && visualWidth(want, tabSize()) < visualWidth(indent, tabSize())) {
      edits.push_back({start, start + ilen, want});
    }
  }
  if (!edits.empty()) apply(std::move(edits), editTyping);
}

std::pair<std::string, bool> editor::closedIndent(int64_t line, int64_t first,
                                                  std::string_view lineText, int64_t col,
                                                  std::string_view typed) {
  const Language* lang = language();
  if (!lang) return {"", false};
  int64_t lineStart = view.text.LineStart(line);
  // From the first non-blank character up to the caret. It must equal the closer exactly, so a
  // bracket typed after other text on the line moves nothing.
  std::string_view upto = lineText.substr(first - lineStart, col - (first - lineStart));
  for (const BracketPair& p : lang->Brackets) {
    if (p.Open == "<" || upto != p.Close || typed != p.Close) continue;
    // The closer just typed starts at first: the pair must end with it.
    BracketMatcher::Pair b = bracketsAround(first, first + static_cast<int64_t>(typed.size()));
    if (!b.Found || b.Close.Start != first) return {"", false};
    // Takes the indent of the line holding the opener rather than one level less: a closer typed
    // at column 12 whose opener's line is indented by 4 goes straight to 4.
    return {std::string(leadingBlanks(view.text.Line(view.text.LineOf(b.Open.Start)))), true};
  }
  if (!lang->DecreaseIndent || !lang->DecreaseIndent->Matches(lineText)) return {"", false};
  int64_t tlen = static_cast<int64_t>(typed.size());
  // The pattern must match because of what was just typed. If the line already matched without it,
  // each further character would take away another level.
  std::string without = std::string(lineText.substr(0, col - tlen)) + std::string(lineText.substr(col));
  if (lang->DecreaseIndent->Matches(without)) return {"", false};
  for (int64_t up = line - 1; up >= 0; up--) {
    std::string above = view.text.Line(up);
    if (blankLine(above)) continue;
    std::string indent(leadingBlanks(above));
    // The nearest line above that is not blank decides. If it opens a block, this line closes that
    // block and takes the same indent; otherwise it stands inside one and goes one level less.
    if (increasesIndent(above)) return {indent, true};
    return {outdentOnce(indent, tabSize()), true};
  }
  return {"", false};
}

bool editor::increasesIndent(std::string_view line) const {
  const Language* lang = language();
  if (!lang) return false;
  // A language's own pattern replaces the bracket test below entirely.
  if (lang->IncreaseIndent) return lang->IncreaseIndent->Matches(line);
  line = trimRight(line);
  if (!lang->LineComment.empty()) {
    size_t at = line.find(lang->LineComment);
    if (at != std::string_view::npos && line.substr(0, at).find_first_of("\"'`") == std::string_view::npos) {
      line = trimRight(line.substr(0, at));
    }
  }
  for (const BracketPair& p : lang->Brackets) {
    if (p.Open != "<" && line.ends_with(p.Open)) return true;
  }
  return false;
}

bool editor::closesBefore(std::string_view before, std::string_view after) const {
  const Language* lang = language();
  if (!lang) return false;
  before = trimRight(before);
  after.remove_prefix(leadingBlanks(after).size());
  for (const BracketPair& p : lang->Brackets) {
    // Both brackets must belong to the same pair: "(" before and "}" after does not count.
    if (p.Open != "<" && before.ends_with(p.Open) && after.starts_with(p.Close)) return true;
  }
  return false;
}

int64_t editor::indentAfter(int64_t, std::string_view before) {
  return increasesIndent(before) ? 1 : 0;
}

// --- Enter --------------------------------------------------------------------------------

bool editor::newline() {
  const Language* lang = language();
  struct planned {
    Edit e;
    int64_t caret;
  };
  std::vector<planned> plan;
  plan.reserve(sels.size());
  for (const sel& sl : sels) {
    int64_t s = sl.start(), e = sl.end();
    int64_t line = view.text.LineOf(s), start = view.text.LineStart(line);
    std::string lineText = view.text.Line(line);
    std::string before = lineText.substr(0, s - start);
    int64_t eLine = view.text.LineOf(e);
    std::string after = view.text.Slice(e, view.text.LineEnd(eLine));
    std::string_view indent = leadingBlanks(lineText);
    // Only the indent left of the caret is repeated. With eight blanks and the caret after two,
    // the new line gets two and the other six move down with the rest of the line.
    std::string base(indent.substr(0, std::min(before.size(), indent.size())));
    int64_t k = indentAfter(s, before);
    std::string next = base;
    for (int64_t i = 0; i < k; i++) next += indentUnit();
    for (int64_t i = 0; i < -k && !next.empty(); i++) next = outdentOnce(next, tabSize());
    std::string_view lead = std::string_view(before).substr(leadingBlanks(before).size());
    // Enter in a line that starts with a comment continues it, but only if the marker stands whole
    // before the caret.
    if (lang && !lang->LineComment.empty() && lead.starts_with(lang->LineComment)) {
      next = base + lang->LineComment + " ";
    }
    std::string text = "\n" + next;
    int64_t caret = static_cast<int64_t>(text.size());
    // Between an opener and its closer, the closer gets a line of its own. With no indent and a
    // unit of four spaces the text is a newline, four spaces and a newline: six bytes, with the
    // caret after the fifth.
    if (closesBefore(before, after)) text += "\n" + base;
    // At the end of a line holding nothing but blanks the edit starts at the line's start, so no
    // trailing blanks stay behind. The new line still gets the indent, which was taken above.
    bool emptied = s > start && blankLine(before) && view.text.LineEnd(line) == s;
    plan.push_back({{emptied ? start : s, e, std::move(text)}, caret});
  }
  std::vector<Edit> edits;
  edits.reserve(plan.size());
  for (const planned& p : plan) edits.push_back(p.e);
  std::vector<sel> old = sels;
  return apply(std::move(edits), editUngrouped, [&](const mapFn&) {
    std::vector<sel> out = old;
    int64_t d = 0;
    for (size_t i = 0; i < out.size(); i++) {
      const Edit& e = plan[i].e;
      // Counts from the edit's start, not the selection's, because the two differ when blanks were
      // removed from an emptied line.
      out[i].anchor = out[i].head = e.Start + d + plan[i].caret;
      out[i].goal = -1;
      d += static_cast<int64_t>(e.Text.size()) - (e.End - e.Start);
    }
    return std::optional(out);
  });
}

bool editor::newlineAround(bool above) {
  std::vector<Edit> edits;
  std::vector<int64_t> carets;
  for (const sel& s : sels) {
    auto [first, last] = lineSpanOf(s);
    if (above) {
      std::string indent(leadingBlanks(view.text.Line(first)));
      // The caret goes to the end of the new line's indent. Above, the newline follows the indent
      // and is not counted; below, it comes first and adds one.
      carets.push_back(static_cast<int64_t>(indent.size()));
      edits.push_back({view.text.LineStart(first), view.text.LineStart(first), indent + "\n"});
    } else {
      std::string text = view.text.Line(last);
      std::string indent(leadingBlanks(text));
      if (increasesIndent(text)) indent += indentUnit();
      carets.push_back(static_cast<int64_t>(indent.size()) + 1);
      edits.push_back({view.text.LineEnd(last), view.text.LineEnd(last), "\n" + indent});
    }
  }
  std::vector<sel> old = sels;
  // apply takes the edits over, while the callback still needs their starts and lengths.
  std::vector<Edit> kept = edits;
  return apply(std::move(edits), editUngrouped, [&](const mapFn&) {
    std::vector<sel> out = old;
    int64_t d = 0;
    for (size_t i = 0; i < out.size(); i++) {
      out[i].anchor = out[i].head = kept[i].Start + d + carets[i];
      out[i].goal = -1;
      d += static_cast<int64_t>(kept[i].Text.size());
    }
    return std::optional(out);
  });
}

// --- Deleting -----------------------------------------------------------------------------

bool editor::backspace() {
  const Language* lang = language();
  std::vector<Edit> edits = std::move(editSpare);
  edits.clear();
  edits.reserve(sels.size());
  int64_t ts = tabSize();
  bool spaces = !hardTabs();
  // The two bytes before every caret, read in one walk over the text: with thousands of
  // carets a descent each costs more than the edit. The selections are sorted and apart, so
  // the ranges are too once each starts no earlier than the selection before it ends.
  std::string& behind = byteSpare;
  std::vector<rope::Splice>& ranges = rangeSpare;
  behind.clear();
  ranges.clear();
  int64_t from = 0, len = view.text.Len();
  // Both loops ask this same question, so the ranges collected in the first are used up one for
  // one, in the same order, by the second.
  auto reads = [&](const sel& s) { return s.empty() && s.head > 0 && s.head <= len; };
  for (const sel& s : sels) {
    // With carets at 5 and 6 the ranges are 3..5 and 5..6: the second is cut to one byte so that
    // it does not overlap the first.
    if (reads(s)) ranges.push_back({std::min(std::max(s.head - 2, from), s.head), s.head, {}});
    from = std::max(from, s.end());
  }
  rope::ReadMany(view.text.Root(), ranges, behind);
  size_t next = 0, at = 0;
  for (const sel& s : sels) {
    if (!s.empty()) {
      edits.push_back({s.start(), s.end(), ""});
      continue;
    }
    int64_t c = s.head;
    std::string_view two;
    if (reads(s)) {
      auto n = static_cast<size_t>(ranges[next].End - ranges[next].Start);
      two = std::string_view(behind).substr(at, n);
      at += n;
      next++;
    }
    // Only a space before the caret can start an indentation of spaces: the line is read
    // then, not for every caret.
    if (spaces && !two.empty() && two.back() == ' ') {
      int64_t start = view.text.LineStart(view.text.LineOf(c));
      std::string before = view.text.Slice(start, c);
      if (before.find_first_not_of(' ') == std::string::npos) {
        int64_t n = static_cast<int64_t>(before.size());
        // Back to the previous tab stop: with a tab size of 4, six spaces go back to four, and so
        // do eight.
        edits.push_back({start + (n - 1) / ts * ts, c, ""});
        continue;
      }
    }
    // An ASCII byte after another (or at the start) is a grapheme of its own unless it ends a
    // line, which may follow a "\r".
    auto ascii = [](char ch) { return static_cast<unsigned char>(ch) < 0x80; };
    // With only one byte read, and the caret not at offset 1, the byte before is unknown, and
    // graphemeLeft decides instead.
    bool alone = !two.empty() && ascii(two.back()) && two.back() != '\n' &&
                 (c == 1 || (two.size() == 2 && ascii(two[0])));
    int64_t b = alone ? c - 1 : graphemeLeft(view.text, c), end = c;
    if (lang && o.autoClose) {
      std::string gone = view.text.Slice(b, c);
      for (const BracketPair& p : lang->AutoClose) {
        int64_t cl = static_cast<int64_t>(p.Close.size());
        if (gone != p.Open || view.text.Slice(c, c + cl) != p.Close) continue;
        // The closer goes with its opener only if it was inserted automatically and is recorded at
        // this caret; one typed by hand stays.
        bool recorded = std::any_of(autoclosed.begin(), autoclosed.end(), [&](const autoclose& a) {
          return a.at == c && a.close == p.Close;
        });
        if (!recorded) continue;
        end = c + cl;
        break;
      }
    }
    edits.push_back({b, end, ""});
  }
  // Neighbouring carets can delete touching ranges. In a line of blanks with a tab size of 4,
  // carets at columns 4 and 7 remove 0..4 and 4..7, which must reach the buffer as 0..7.
  return apply(mergeEdits(std::move(edits)), editDeletion);
}

bool editor::deleteMove(const target& motion) {
  std::vector<Edit> edits = std::move(editSpare);
  edits.clear();
  edits.reserve(sels.size());
  for (const sel& s : sels) {
    if (!s.empty()) {
      edits.push_back({s.start(), s.end(), ""});
      continue;
    }
    int64_t t = motion(s);
    // The motion may lead either way, so the ends are put in order. A selection that is not empty
    // is deleted as it is, without asking the motion.
    edits.push_back({std::min(s.head, t), std::max(s.head, t), ""});
  }
  return apply(mergeEdits(std::move(edits)), editDeletion);
}

// --- Clipboard and undo -------------------------------------------------------------------

clipboard& lastCopy() {
  // One object for the whole process, so a copy made in one editor keeps its pieces when pasted in
  // another.
  static clipboard c;
  return c;
}

void editor::copy(bool cut) {
  clipboard c;
  std::vector<Edit> ranges;
  for (const sel& s : sels) {
    if (s.empty()) {
      int64_t line = view.text.LineOf(s.head);
      int64_t start = view.text.LineStart(line);
      // Includes the line's newline; the minimum covers the last line, which may have none.
      int64_t end = std::min(view.text.LineEnd(line) + 1, view.text.Len());
      std::string piece = view.text.Slice(start, end);
      // A last line without a newline gets one, so that pasting it as a whole line does not run
      // into the line that follows.
      if (piece.empty() || piece.back() != '\n') piece += '\n';
      c.pieces.push_back(std::move(piece));
      c.lines.push_back(true);
      ranges.push_back({start, end, ""});
    } else {
      c.pieces.push_back(view.text.Slice(s.start(), s.end()));
      c.lines.push_back(false);
      ranges.push_back({s.start(), s.end(), ""});
    }
  }
  for (size_t i = 0; i < c.pieces.size(); i++) {
    c.text += c.pieces[i];
    // Whole lines already end in a newline; only selected pieces need one between them. "a" and
    // "b" become "a\nb".
    if (!c.lines[i] && i + 1 < c.pieces.size()) c.text += '\n';
  }
  services.WriteClipboard(c.text);
  // Stays after the clipboard write, which still reads c.text before c is moved away.
  lastCopy() = std::move(c);
  // The ranges are merged because two carets in one line copy it twice but may delete it only
  // once.
  if (cut && !o.readOnly) apply(mergeEdits(std::move(ranges)), editUngrouped);
}

bool editor::paste(std::string_view raw) {
  if (o.readOnly || raw.empty()) return false;
  // Other programs' line ends, a lone CR too, become the Buffer's LF.
  std::string text = base::UnixLineEnds(raw);
  const clipboard& last = lastCopy();
  // Equal text is taken to be the last copy itself, whose pieces and whole-line marks then apply;
  // any other text is pasted as it is into every selection.
  bool same = text == last.text;
  bool perSel = same && last.pieces.size() == sels.size();
  bool allLines = same && std::all_of(last.lines.begin(), last.lines.end(), [](bool b) { return b; });
  std::vector<Edit> edits;
  edits.reserve(sels.size());
  for (size_t i = 0; i < sels.size(); i++) {
    const sel& s = sels[i];
    const std::string& piece = perSel ? last.pieces[i] : text;
    bool line = perSel ? last.lines[i] : (same && allLines);
    if (line && s.empty()) {
      // A whole line is inserted above the caret's line instead of splitting it, and the caret
      // keeps its column in its own text.
      int64_t start = view.text.LineStart(view.text.LineOf(s.head));
      edits.push_back({start, start, piece});
    } else {
      edits.push_back({s.start(), s.end(), piece});
    }
  }
  std::vector<sel> old = sels;
  return apply(std::move(edits), editUngrouped, [&](const mapFn& m) {
    std::vector<sel> out = old;
    for (sel& s : out) {
      // The caret lands behind the text inserted at its position, so pasting again continues from
      // there.
      s.anchor = s.head = m(s.end(), true);
      s.goal = -1;
    }
    return std::optional(out);
  });
}

bool editor::undo(bool redo) {
  if (!view.buf || o.readOnly) return false;
  std::pair<transaction, bool> step;
  {
    std::lock_guard lock(view.buf->mutex());
    step = redo ? view.buf->redoStepLocked() : view.buf->undoStepLocked();
  }
  if (!step.second) return false;
  // The view must be brought up to date first, because the restored selections are clamped to the
  // length of view.text.
  sync();
  const transaction& x = step.first;
  auto stored = std::static_pointer_cast<const packedSels>(redo ? x.selAfter : x.selBefore);
  // Only the editor that made the step gets its selections back; another one showing the same
  // buffer must not have its carets moved to places it never had.
  if (x.owner == this && stored) {
    std::vector<sel> list = std::move(selSpare);
    unpackSels(*stored, list);
    clampMerge(list, view.text.Len());
    selSpare = std::move(sels);
    sels = std::move(list);
    // The stored snapshot is reused only if clamping and merging left the list exactly as it was.
    if (sameSels(*stored, sels)) selStored = stored;
  }
  reveal = revealKeep;
  complete.close();
  return true;
}

void editor::endGroup() {
  if (view.buf) view.buf->endGroup();
  complete.close();
}

}  // namespace vexo::editor
