#include "vexo/ui/field_model.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "vexo/base/strings.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/text_area.h"

namespace vexo::ui::detail {

namespace {

// Every "\r\n" as "\n".
std::string unixLines(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

// The byte length of the longest start of text that holds at most room runes and ends on a
// grapheme boundary.
size_t lineCut(std::string_view text, int64_t room) {
  size_t b = 0;
  for (int64_t n = 0; n < room && b < text.size(); n++) b += base::DecodeRune(text.substr(b)).size;
  return graphemeCut(text, b);
}

}  // namespace

editor::editor() : now([] { return base::SystemClock().Now(); }) {}
editor::~editor() {
  if (password || buf.secret) {
    buf.wipe();
    std::fill(compose.begin(), compose.end(), '\0');
  }
}

std::pair<int64_t, int64_t> editor::selection() const {
  if (sel.visualSelection) {
    if (sel.selected.empty()) return {sel.caret, sel.caret};
    return {sel.selected.front().Start, sel.selected.back().End};
  }
  return {std::min(sel.caret, sel.anchor), std::max(sel.caret, sel.anchor)};
}

std::vector<text::Range> editor::selectedRanges() const {
  if (sel.visualSelection) return sel.selected;
  if (sel.caret == sel.anchor) return {};
  return {text::Range{std::min(sel.caret, sel.anchor), std::max(sel.caret, sel.anchor)}};
}

std::string editor::selectedText() const {
  std::string out;
  for (const text::Range& r : selectedRanges()) out += buf.slice(r.Start, r.End);
  return out;
}

void editor::selectAll() {
  sel = editorSelection{};
  sel.caret = len();
}

void editor::reveal() {
  if (area) area->reveal = true;
}

void editor::move(int64_t pos, bool extend) {
  sel.caret = pos;
  sel.caretAffinity = text::Downstream;
  sel.visualSelection = false;
  sel.selected.clear();
  if (!extend) {
    sel.anchor = pos;
    sel.anchorAffinity = text::Downstream;
  }
  coalesce = false;
  reveal();
}

void editor::edit(int64_t a, int64_t b, std::string_view text) {
  // The first edit since the bound string was in sync is kept for writing it back; a later one
  // needs the string as it was, while it still is.
  const bool first = synced && buf.version == syncedVersion && !password && !buf.indexed();
  if (!first && nativeByEdit) {
    nativeValue = *value;
    nativeByEdit = false;
  }
  oneEdit.ok = false;
  if (first) {
    const int64_t lo = std::clamp<int64_t>(std::min(a, b), 0, len()), hi = std::clamp<int64_t>(std::max(a, b), 0, len());
    oneEdit.removed = buf.bytes(buf.byteOf(lo), buf.byteOf(hi));
  }
  replaced r = buf.replace(a, b, text);
  if (first) {
    oneEdit.ok = true;
    oneEdit.atByte = r.atByte;
    oneEdit.insertedBytes = r.insertedBytes;
  }
  try {
    if (area) area->edited(*this, r);
  } catch (const std::bad_alloc&) {
    // The area's paragraph index stays behind the buffer's version: its next layout redoes it.
  }
  if (password && len() == 0) buf.wipe();
}

void editor::syncedNow() {
  synced = true;
  syncedVersion = buf.version;
  oneEdit.ok = false;
  // A long deletion's bytes are not kept for the field's life.
  if (oneEdit.removed.capacity() > 4096) std::string().swap(oneEdit.removed);
  else oneEdit.removed.clear();
}

bool editor::beforeLastEdit(const std::string& s) const {
  if (!synced || !oneEdit.ok || buf.version != syncedVersion + 1 || buf.indexed()) return false;
  const std::string_view now = buf.plain(), gone = oneEdit.removed;
  const auto at = static_cast<size_t>(oneEdit.atByte), in = static_cast<size_t>(oneEdit.insertedBytes);
  if (s.size() + in != now.size() + gone.size() || s.size() < at + gone.size()) return false;
  return std::string_view(s).substr(0, at) == now.substr(0, at) && std::string_view(s).substr(at, gone.size()) == gone &&
         std::string_view(s).substr(at + gone.size()) == now.substr(at + in);
}

void editor::writeValue(std::string& s, bool known) {
  // Room to spare: the next keystroke would copy the whole text again.
  const auto n = static_cast<size_t>(buf.byteLen());
  if (n > s.capacity()) s.reserve(n + std::clamp<size_t>(n / 2, 64, size_t{1} << 20));
  if (known || beforeLastEdit(s)) {
    s.replace(static_cast<size_t>(oneEdit.atByte), oneEdit.removed.size(),
              buf.plain().substr(static_cast<size_t>(oneEdit.atByte), static_cast<size_t>(oneEdit.insertedBytes)));
  } else if (!buf.indexed()) {
    s.assign(buf.plain());
  } else {
    s = String();
  }
  syncedNow();
}

void editor::replace(int64_t a, int64_t b, std::string_view text) {
  std::string single;
  if (!multiline) {
    single.assign(text);
    std::replace(single.begin(), single.end(), '\n', ' ');
    std::replace(single.begin(), single.end(), '\r', ' ');
    text = single;
  }
  // Everything the undo step needs is allocated before the text changes, so that running out
  // of memory leaves text and history as they were.
  change* grown = nullptr;
  std::optional<change> fresh;
  if (!undo.empty()) {
    undoStep& step = undo.back();
    std::string removed = buf.slice(a, b);
    change* last = step.changes.empty() ? nullptr : &step.changes.back();
    int64_t runes = base::RuneCount(text);
    if (last != nullptr && removed.empty() && !last->app && a == last->at + last->insertedRunes) {
      last->inserted.reserve(last->inserted.size() + text.size());
      grown = last;
    } else {
      step.changes.reserve(step.changes.size() + 1);
      fresh = change{a, std::move(removed), std::string(text), false, runes};
    }
  }
  edit(a, b, text);
  if (grown) {
    grown->inserted += text;
    grown->insertedRunes += base::RuneCount(text);
  } else if (fresh) {
    undo.back().changes.push_back(std::move(*fresh));
  }
  sel.caret = sel.anchor = a + base::RuneCount(text);
  sel.caretAffinity = sel.anchorAffinity = text::Downstream;
  sel.visualSelection = false;
  sel.selected.clear();
  if (!undo.empty()) {
    undoStep& step = undo.back();
    step.caretAfter = sel.caret;
    step.anchorAfter = sel.anchor;
    step.selectionAfter = sel;
  }
}

void editor::insert(std::string_view input) {
  if (readOnly) return;
  insertClean(unixLines(input));
}

void editor::insertClean(const std::string& text) {
  auto [s, e] = selection();
  record(s == e && text.size() <= 4 && base::RuneCount(text) == 1);
  std::vector<text::Range> rs = selectedRanges();
  if (rs.empty()) {
    replace(sel.caret, sel.caret, text);
  } else {
    for (size_t i = rs.size(); i-- > 0;) replace(rs[i].Start, rs[i].End, i == 0 ? text : "");
  }
  hasDesired = false;
}

void editor::paste(std::string text) {
  if (readOnly) return;
  try {
    // A lone CR of another program's text ends a line as CR LF does. In place: a long paste
    // is not copied for it.
    if (text.find('\r') != std::string::npos) {
      size_t w = 0;
      for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\r') {
          text[w++] = text[i];
          continue;
        }
        text[w++] = '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') i++;
      }
      text.resize(w);
    }
    int64_t kept = -1;
    if (!multiline) {
      int64_t selected = 0;
      for (const text::Range& r : selectedRanges()) selected += r.End - r.Start;
      int64_t room = std::max<int64_t>(maxLineRunes - (len() - selected), 0);
      size_t cut = lineCut(text, room);
      if (cut < text.size()) {
        text.resize(cut);
        kept = base::RuneCount(text);
      }
    }
    if (!text.empty()) insertClean(text);
    if (kept >= 0) note(fieldNotice::pasteCut, kept);
  } catch (const std::bad_alloc&) {
    refused();
  } catch (const std::length_error&) {
    refused();
  }
}

void editor::refused() {
  // The undo step the paste began holds nothing when the text stayed as it was.
  if (!undo.empty() && undo.back().changes.empty()) undo.pop_back();
  note(fieldNotice::pasteNoMemory);
}

fieldNotice editor::noticeShown() const {
  return notice.version == buf.version ? notice.kind : fieldNotice::none;
}

void editor::note(fieldNotice kind, int64_t kept) {
  notice = {kind, kept, buf.version, false};
}

void editor::deleteRange(int64_t a, int64_t b) {
  if (a == b || readOnly) return;
  record(false);
  replace(std::min(a, b), std::max(a, b), "");
  hasDesired = false;
}

void editor::commitCompose() {
  if (!compose.empty()) {
    std::string taken = std::move(compose);
    compose.clear();
    replace(sel.caret, sel.caret, taken);
    publish();
  }
  composeCaret = 0;
  composeSelected = {};
  compositionActive = false;
}

void editor::dropComposition() {
  if (password) std::fill(compose.begin(), compose.end(), '\0');
  compose.clear();
  composeCaret = 0;
  composeSelected = {};
  compositionActive = false;
}

void editor::process(editorEnv& env) {
  std::vector<editEvent> events;
  events.swap(queue);
  for (editEvent& ev : events) {
    if (ev.replace) {
      sel.anchor = std::min(std::max<int64_t>(ev.from, 0), len());
      sel.caret = std::min(std::max<int64_t>(ev.to, 0), len());
      // The range the platform named is what its text replaces, not an older visual selection.
      sel.visualSelection = false;
      sel.selected.clear();
    }
    switch (ev.kind) {
      case editText:
        compose.clear();
        insert(ev.text);
        break;
      case editKey:
        commitCompose();
        key(env, ev.mods, ev.key);
        break;
      case editCompose: {
        if (readOnly) break;
        reveal();
        compose = ev.text;
        composeCaret = std::clamp<int64_t>(ev.caret, 0, base::RuneCount(compose));
        auto [s, e] = selection();
        if (!compose.empty() && s != e) deleteRange(s, e);
        break;
      }
      case editCommand:
        commitCompose();
        command(env, ev.text);
        break;
    }
  }
  if (queue.empty()) {
    events.clear();
    queue.swap(events);
  }
  if (dragging && env.pressed) drag(env.pointerX, env.pointerY);
  publish();
}

void editor::setPassword(bool on) {
  // Storage is wiped once, when the field turns secret; a field that stays a password from
  // build to build keeps what it has.
  if (on && !buf.secret) {
    dropHistory();
    // Storage of the plain-text days may hold older copies beyond the text: start afresh.
    buf.secret = true;
    if (!buf.indexed()) {
      std::string text = buf.string();
      buf.set(text);
      std::fill(text.begin(), text.end(), '\0');
    }
  }
  password = on;
  buf.secret = on;
}

// ============================================================================================
// Bound TextBuffer
// ============================================================================================

void editor::loadBuffer(const rope::TextSnapshot& snap) {
  dropHistory();
  queue.clear();
  compose.clear();
  composeCaret = 0;
  composeSelected = {};
  compositionActive = false;
  buf.setSnapshot(snap);
  published = snap;
  sel.caret = std::min(sel.caret, len());
  sel.anchor = std::min(sel.anchor, len());
  sel.visualSelection = false;
  sel.selected.clear();
  coalesce = false;
  reveal();
}

void editor::syncBuffer() {
  if (!document) return;
  rope::TextSnapshot cur = document->Snapshot();
  if (cur.Root() != published.Root() || cur.Version() != published.Version()) loadBuffer(cur);
}

bool editor::publish() {
  if (!document || !buf.indexed() || buf.root() == published.Root()) return true;
  if (!bufferDirty) nativeBufferBefore = published;
  auto [snap, ok] = document->compareRestore(published, buf.root());
  if (ok) {
    published = snap;
    bufferDirty = true;
    return true;
  }
  loadBuffer(snap);
  return false;
}

}  // namespace vexo::ui::detail
