// The editor's keyboard and pointer input: key bindings and the formatting shortcut table, edit
// commands by name, selection by character, word and paragraph, links, task boxes, the
// scrollbar and the wheel, and word, grapheme, visual and vertical caret motion.
//
//   dispatch ........ input
//   keys ............ shortcut, key, editCommand
//   pointer ......... press, move, release, taskBox, thumbBox, dragThumb
//   motion .......... runeAt, nextWord, prevWord, wordAt, grapheme, visual, vertical
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "vexo/base/utf8.h"
#include "vexo/internal/text/words.h"
#include "vexo/ui/richtext/view.h"
#include "vexo/ui/scrollbar.h"

namespace vexo::ui::richtext::detail {

namespace {

using platform::Key;
// Primary and Ctrl are the same modifier here, so in key a test against either one matches the
// same keys.
constexpr platform::Modifiers kPrimary = platform::ModCtrl;
constexpr platform::Modifiers kShift = platform::ModShift;

// True if the paragraph has list, heading, quote, code or indent styling, which Backspace at its
// start takes off before it joins paragraphs.
bool special(const ParagraphStyle& s) {
  return s.List != ListNone || s.Heading > 0 || s.Quote || s.CodeBlock || s.Indent > 0;
}

}  // namespace

// ---- dispatch ----

bool view::input(const InputEvent& ev) {
  // Every event runs between sync and publish; the cases leave by break, not by return, so that
  // publish is always reached.
  sync();
  bool handled = false;
  switch (ev.Kind) {
    case InputKeyDown:
      handled = key(ev.Key, ev.Mods);
      if (handled) blinkStart = ev.Time;
      break;
    case InputText:
      if (!opts.ReadOnly && !ev.Text.empty()) {
        // A shown composition is dropped: the text event carries what to insert.
        compose.clear();
        composeCaret = 0;
        composing = false;
        insert(ev.Text);
        typed(ev.Text);
        blinkStart = ev.Time;
        handled = true;
      }
      break;
    case InputCommand: handled = editCommand(ev.Text); break;
    case InputPointerDown: handled = press(ev); break;
    case InputPointerUp: handled = release(ev); break;
    case InputPointerMove: handled = move(ev); break;
    case InputScroll: {
      const double content = hs.top(count());
      // When the content is shorter than the view, content - viewH is negative and the outer max
      // keeps the offset at 0.
      const double to = std::max(0.0, std::min(scroll + ev.DY, content - viewH));
      // An offset that does not change leaves the event unhandled, as with a wheel turned up at
      // the top.
      if (to != scroll) {
        setScroll(to);
        handled = true;
      }
      break;
    }
    case InputSetSelection: {
      const int64_t n = shown.Len();
      // Start is the anchor and End the caret, so a Start greater than End selects backwards. Both
      // are clamped to the text.
      selAnchor = std::clamp<int64_t>(ev.Start, 0, n);
      caret = std::clamp<int64_t>(ev.End, 0, n);
      affinity = text::Downstream;
      reveal = true;
      handled = true;
      break;
    }
    default: break;
  }
  publish();
  return handled;
}

// The common way to place the caret: it clamps the target, drops the selection unless extend is
// set, ends the coalescing of edits and asks for the caret to be scrolled into view. Vertical
// motion passes keepDesired so that a run of Up and Down keeps aiming at the same x, even across
// short lines.
void view::moveTo(int64_t target, bool extend, text::Affinity a, bool keepDesired) {
  caret = std::clamp<int64_t>(target, 0, shown.Len());
  affinity = a;
  if (!extend) selAnchor = caret;
  coalesce = false;
  reveal = true;
  if (!keepDesired) hasDesired = false;
}

// ---- keys ----

std::optional<std::string> shortcut(platform::Key k, platform::Modifiers m) {
  // The modifiers are compared exactly, so a key with an additional Shift or Alt does not match a
  // row and goes on to the handling in key.
  const auto letter = [&](char c) { return k == platform::KeyLetter(c); };
  if (m == kPrimary) {
    if (k == Key::LeftBracket) return "outdent";
    if (k == Key::RightBracket) return "indent";
    static constexpr std::pair<char, const char*> rows[] = {
        {'B', "bold"}, {'E', "alignCenter"}, {'I', "italic"},     {'K', "link"},
        {'L', "alignLeft"}, {'R', "alignRight"}, {'U', "underline"}};
    for (const auto& [c, name] : rows)
      if (letter(c)) return name;
  }
  if (m == (kPrimary | kShift)) {
    if (k == platform::KeyDigit(7)) return "numbers";
    if (k == platform::KeyDigit(8)) return "bullets";
    if (letter('E')) return "code";
    if (letter('L')) return "tasks";
    if (letter('X')) return "strikethrough";
  }
  if (m == (kPrimary | platform::ModAlt)) {
    // Yields "heading0" to "heading6"; higher digits fall through to no command.
    for (int d = 0; d <= 6; d++)
      if (k == platform::KeyDigit(d)) return "heading" + std::to_string(d);
  }
  return std::nullopt;
}

// Tries the formatting table first, then motion, selection and clipboard keys, which also work on
// a read-only text, and last the keys that edit. The order matters, because several branches look
// at the same keys. False means that the key was not used here.
bool view::key(platform::Key k, platform::Modifiers m) {
  if (auto name = shortcut(k, m)) return run(*name);
  const bool shift = (m & kShift) != 0;
  // Shift is split off because for most motion it just means extending the selection.
  const platform::Modifiers rest = m & ~kShift;
  const int64_t n = shown.Len();
  const int64_t s = std::min(selAnchor, caret), e = std::max(selAnchor, caret);

  // Has to come before the plain Primary+V case below, which ignores Shift and would paste with
  // styles.
  if (k == platform::KeyLetter('V') && shift && (rest == kPrimary || rest == (kPrimary | platform::ModAlt)))
    return editCommand("pasteAndMatchStyle");
  if (k == Key::Home || k == Key::End) {
    if (rest == platform::ModCtrl) {
      moveTo(k == Key::Home ? 0 : n, shift, text::Downstream, true);
    } else {
      const auto [ls, le] = lineEdges(caret);
      if (k == Key::Home) moveTo(ls, shift, text::Downstream, true);
      else moveTo(le, shift, text::Upstream, true);
    }
    return true;
  }
  if (k == Key::PageUp || k == Key::PageDown) {
    // A page is one line less than fits, and at least one: with a view of 130 and size 10, 130 /
    // 13 - 1 = 9.
    const int64_t lines = std::max<int64_t>(int64_t(viewH / (1.3 * look.size)) - 1, 1);
    vertical(k == Key::PageUp ? -lines : lines, shift);
    return true;
  }
  if (k == Key::Left || k == Key::Right) {
    const bool left = k == Key::Left;
    if (rest == platform::ModAlt) return false;
    if (rest == platform::ModCtrl) {
      moveTo(left ? prevWord(caret) : nextWord(caret), shift);
    } else if (s != e && !shift) {
      // Left or Right without Shift on a selection goes to its edge and moves no further.
      moveTo(left ? s : e, false);
    } else {
      const auto [to, a] = visual(left ? -1 : 1);
      moveTo(to, shift, a);
    }
    return true;
  }
  if (k == Key::Up || k == Key::Down) {
    if (rest == platform::ModCtrl) {
      const auto [ps, pe] = shown.ParagraphRange(caret);
      // At a paragraph's start, ps - 1 is the break that ends the previous paragraph, so its range
      // gives that paragraph's start. In "ab\ncd" with the caret at 3, this asks for the paragraph
      // of 2 and gets 0.
      if (k == Key::Up) moveTo(caret == ps && ps > 0 ? shown.ParagraphRange(ps - 1).first : ps, shift);
      else moveTo(std::min(pe + 1, n), shift);
      return true;
    }
    if (rest != 0) return false;
    vertical(k == Key::Up ? -1 : 1, shift);
    return true;
  }
  if (k == platform::KeyLetter('A') && rest == kPrimary) {
    // Both ends are set without moveTo, so selecting everything does not ask to scroll to the
    // caret.
    selAnchor = 0;
    caret = n;
    return true;
  }
  if (rest == kPrimary) {
    if (k == platform::KeyLetter('C')) return editCommand("copy");
    if (k == platform::KeyLetter('V')) return editCommand("paste");
    if (k == platform::KeyLetter('X')) return editCommand("cut");
    if (k == platform::KeyLetter('Y')) return editCommand("redo");
    if (k == platform::KeyLetter('Z')) return editCommand(shift ? "redo" : "undo");
  }
  // From here on keys change the text. The clipboard and undo commands above pass here unchecked
  // because editCommand looks at ReadOnly itself.
  if (opts.ReadOnly) return false;
  const ParagraphStyle st = shown.ParagraphStyleAt(caret);
  const int64_t p = shown.ParagraphRange(caret).first;
  switch (k) {
    case Key::Enter:
      if (rest != 0) return false;
      enter();
      return true;
    case Key::Backspace:
      if (s != e) {
        // The cases are in order of precedence: a selection, then paragraph styling, then a word,
        // then a single cluster. Were styling tried after the cluster, Backspace at the start of a
        // list item would join it to the paragraph before.
        deleteRange(s, e, false);
      } else if (rest == 0 && caret == p && special(st)) {
        command([p](Document& d) {
          // The selection is set to the paragraph's start so that the formatting reaches this
          // paragraph alone.
          d.SetSelection(p, p);
          d.FormatParagraphs(unstyle);
        });
      } else if (rest == platform::ModCtrl) {
        deleteRange(prevWord(caret), caret, false);
      } else if (caret > 0) {
        deleteRange(grapheme(caret, -1), caret, true);
      }
      return true;
    case Key::Tab:
      // Tab is used up only in a list or, without Shift, in a code block; otherwise it stays
      // unhandled and is free to move the focus.
      if (rest != 0) return false;
      if (st.List != ListNone) return run(shift ? "outdent" : "indent");
      if (st.CodeBlock && !shift) {
        insert("\t");
        return true;
      }
      return false;
    case Key::Delete:
      if (s != e) deleteRange(s, e, false);
      else if (rest == platform::ModCtrl) deleteRange(caret, nextWord(caret), false);
      else if (caret < n) deleteRange(caret, grapheme(caret, 1), false);
      return true;
    default: return false;
  }
}

// Returns true for the names listed here even when there was nothing to do, such as a cut with no
// selection or in a read-only text. Other names are left to run.
bool view::editCommand(std::string_view name) {
  const int64_t s = std::min(selAnchor, caret), e = std::max(selAnchor, caret);
  if (name == "cut") {
    if (s < e && !opts.ReadOnly) {
      // The copy has to come first, since the deletion removes what it reads.
      copySelection();
      deleteRange(s, e, false);
    }
  } else if (name == "copy") {
    if (s < e) copySelection();
  } else if (name == "undo" || name == "redo") {
    if (!opts.ReadOnly) takeBack(name == "redo");
  } else if (name == "paste" || name == "pasteAndMatchStyle") {
    if (!opts.ReadOnly) paste(name == "pasteAndMatchStyle");
  } else if (name == "delete") {
    if (s < e && !opts.ReadOnly) deleteRange(s, e, false);
  } else if (name == "selectAll") {
    selAnchor = 0;
    caret = shown.Len();
  } else {
    return run(name);
  }
  return true;
}

// ---- pointer ----

namespace {
constexpr float kScrollStrip = 10;
}

// The strip exists only while the content is taller than the view.
bool view::overScrollbar(float x) const { return hs.top(count()) > viewH && x >= rect.W - kScrollStrip; }

// Tries the scrollbar first, then a task box, and then starts a selection whose unit is set by the
// click count. move extends that selection, and release ends it and may open a link.
bool view::press(const InputEvent& ev) {
  if (ev.Button != 0) return false;
  pressLink.clear();
  if (overScrollbar(ev.X)) {
    thumb = true;
    const auto [t, h] = thumbBox();
    if (ev.Y >= t && ev.Y < t + h) {
      thumbGrab = ev.Y - t;
    } else {
      // Off the thumb, the thumb's middle is brought to the pointer. thumbGrab must be set before
      // dragThumb, which subtracts it: with a thumb 20 high, a press at 190 asks for a thumb top
      // of 180.
      thumbGrab = h / 2;
      dragThumb(ev.Y);
    }
    return true;
  }
  // Done before the point is turned into an offset, so the offset counts the composed text as part
  // of the document.
  commitCompose();
  const double x = ev.X - padX, y = ev.Y - padY + scroll;
  if (const auto [i, hit] = taskBox(x, y); hit && ev.Clicks == 1 && !opts.ReadOnly) {
    const int64_t at = shown.paraStart(i);
    command([at](Document& d) { d.ToggleChecked(at); });
    return true;
  }
  const auto [off, a] = positionAt(x, y);
  const int64_t n = shown.Len();
  const bool shift = (ev.Mods & kShift) != 0;
  // The link is only noted here; release opens it if the pointer has selected nothing by then.
  if (ev.Clicks <= 1 && !shift && off < n) pressLink = shown.AttributesAt(off).Link;
  dragging = true;
  hasDesired = false;
  // More than three clicks act like three: characters, words, then paragraphs.
  dragUnit = std::clamp<int64_t>(ev.Clicks, 1, 3);
  if (dragUnit == 1) {
    moveTo(off, shift, a);
  } else if (dragUnit == 2) {
    const auto [ws, we] = wordAt(off);
    selAnchor = ws;
    caret = we;
  } else {
    const auto [ps, pe] = shown.ParagraphRange(off);
    selAnchor = ps;
    // A whole paragraph includes its break, which the last paragraph does not have.
    caret = std::min(pe + 1, n);
  }
  // The unit first pressed, which move keeps selected whichever way the drag goes.
  dragStart = {selAnchor, caret};
  coalesce = false;
  return true;
}

bool view::move(const InputEvent& ev) {
  if (thumb) {
    dragThumb(ev.Y);
    return true;
  }
  if (dragging) {
    // Outside the view the text scrolls by the distance the pointer has overshot. This comes
    // before positionAt so that the hit is looked up at the new offset.
    if (ev.Y < padY) setScroll(std::max(0.0, scroll - (padY - ev.Y)));
    else if (ev.Y > padY + viewH) setScroll(scroll + (ev.Y - padY - viewH));
    const auto [d, a] = positionAt(ev.X - padX, ev.Y - padY + scroll);
    const int64_t n = shown.Len();
    if (dragUnit == 1) {
      caret = std::clamp<int64_t>(d, 0, n);
      affinity = a;
    } else {
      const auto [us, ue] = dragUnit == 2 ? wordAt(d) : shown.ParagraphRange(d);
      // Dragging back past the first unit swaps the anchor to that unit's far end. In "foo bar
      // baz\nnext", a triple click on the second paragraph stores 12 and 16; dragging to the first
      // sets the anchor to 16 and the caret to 0.
      if (d < dragStart[0]) {
        selAnchor = dragStart[1];
        caret = us;
      } else {
        selAnchor = dragStart[0];
        caret = dragUnit == 2 ? std::max(ue, dragStart[1]) : std::min(ue + 1, n);
      }
    }
    // Leaving the pressed offset turns the click into a drag, so the noted link is dropped.
    if (d != dragStart[0] || dragUnit != 1) pressLink.clear();
    reveal = true;
    return true;
  }
  // Without a drag a move only picks the pointer's shape: 2 over text, 0 over the scrollbar or a
  // task box, 1 over a link. It is handled only if the shape changed.
  platform::Cursor c = 2;
  const double x = ev.X - padX, y = ev.Y - padY + scroll;
  if (overScrollbar(ev.X) || taskBox(x, y).second) {
    c = 0;
  } else {
    const auto [off, a] = positionAt(x, y);
    if (off < shown.Len() && !shown.AttributesAt(off).Link.empty()) c = 1;
  }
  if (c == cursor) return false;
  cursor = c;
  return true;
}

bool view::release(const InputEvent&) {
  if (thumb) {
    thumb = false;
    return true;
  }
  if (!dragging) return false;
  dragging = false;
  // Taken out of the view before any handler runs, so no link is left over for a later release.
  const std::string l = std::move(pressLink);
  pressLink.clear();
  if (!l.empty() && selAnchor == caret) {
    // A host's OnLink receives the link as the text holds it and must check it itself.
    if (opts.OnLink) opts.OnLink(l);
    else if (SafeToOpen(l)) services.OpenURL(l);
  }
  return true;
}

// Gives the paragraph at y and whether the point is on its box. The box fills the indent to the
// left of the text, less a gap of 2, on the paragraph's first line only: with left 24 and an
// indent of 20, x hits from 4 up to but not including 22.
std::pair<int64_t, bool> view::taskBox(double x, double y) {
  if (count() == 0) return {0, false};
  const int64_t i = std::clamp<int64_t>(hs.at(y), 0, count() - 1);
  const ParagraphStyle& st = para(i).style;
  if (st.List != ListTask) return {i, false};
  const float left = metrics(i).left;
  if (x < left - look.indent || x >= left - 2) return {i, false};
  const caretBox cb = caretAt(shown.paraStart(i), 0, text::Downstream);
  return {i, y >= cb.y && y < cb.y + cb.h};
}

// The thumb's top and height, in that order.
std::pair<float, float> view::thumbBox() const {
  const ui::Scrollbar bar{Rect{0, 0, rect.W, rect.H}, false, viewH, float(hs.top(count())), float(scroll)};
  return bar.Thumb();
}

void view::dragThumb(float y) {
  const ui::Scrollbar bar{Rect{0, 0, rect.W, rect.H}, false, viewH, float(hs.top(count())), float(scroll)};
  // thumbGrab turns the pointer's place into the thumb's top, so the thumb does not jump when it
  // is picked up off its edge.
  setScroll(bar.OffsetAt(y - thumbGrab));
}

// ---- motion ----

char32_t view::runeAt(int64_t p) const {
  // Past the end the slice is empty and the result is 0.
  const std::string s = shown.slice(p, p + 1);
  return s.empty() ? 0 : base::DecodeRune(s).rune;
}

// Skips ahead until a word rune has been passed, then stops at the next boundary. From 0 in "  foo
// bar" it passes the blanks, meets "f" at 2 and stops at 5, after "foo".
int64_t view::nextWord(int64_t p) const {
  const int64_t n = shown.Len();
  bool passed = false;
  for (; p < n; p++) {
    const char32_t r = runeAt(p);
    if (passed && text::WordBoundary(runeAt(p - 1), r)) return p;
    if (text::IsWordRune(r)) passed = true;
  }
  return n;
}

// The mirror of nextWord, reading the rune before p: from the end of "foo bar  " it skips the
// blanks, passes "bar" and stops at 4.
int64_t view::prevWord(int64_t p) const {
  bool passed = false;
  for (; p > 0; p--) {
    const char32_t r = runeAt(p - 1);
    if (passed && text::WordBoundary(r, runeAt(p))) return p;
    if (text::IsWordRune(r)) passed = true;
  }
  return 0;
}

std::pair<int64_t, int64_t> view::wordAt(int64_t p) const {
  const int64_t n = shown.Len();
  if (n == 0) return {0, 0};
  // A point at the end of the text takes the last rune, so that the final word can still be
  // picked.
  p = std::clamp<int64_t>(p, 0, n - 1);
  int64_t s = p, e = p + 1;
  // A paragraph break is no word and gives an empty range; the loops below also stop at breaks, so
  // a word stays inside its paragraph.
  if (runeAt(p) == U'\n') return {p, p};
  while (s > 0 && runeAt(s - 1) != U'\n' && !text::WordBoundary(runeAt(s - 1), runeAt(s))) s--;
  while (e < n && runeAt(e) != U'\n' && !text::WordBoundary(runeAt(e - 1), runeAt(e))) e++;
  return {s, e};
}

// The next offset in direction d that does not split a cluster. At a paragraph's edge it steps
// over the break, which the paragraph's layout knows nothing of.
int64_t view::grapheme(int64_t p, int d) {
  const int64_t i = shown.paraAt(p);
  const auto [s, end] = shown.ParagraphRange(p);
  if (d < 0 && p == s) return std::max<int64_t>(p - 1, 0);
  if (d > 0 && p >= end) return std::min(p + 1, shown.Len());
  paraView& pv = paraLayout(i);
  // The layout counts UTF-16 units, so the offset goes from document rune to paragraph rune to
  // unit, and back afterwards. In "a👍🏽" offset 3 is unit 5, the boundary before it is unit 1, and
  // the result is rune 1.
  const int64_t u = pv.units[size_t(std::clamp<int64_t>(local(i, p), 0, int64_t(pv.units.size()) - 1))];
  const int64_t to = d < 0 ? pv.layout->PreviousBoundary(u) : pv.layout->NextBoundary(u);
  return std::clamp<int64_t>(global(i, pv.runeOfUnit(to)), s, end);
}

// Moves by what is seen, not by text order, by letting the paragraph's layout move the caret with
// its affinity.
std::pair<int64_t, text::Affinity> view::visual(int d) {
  const int64_t i = shown.paraAt(caret);
  const auto [s, e] = shown.ParagraphRange(caret);
  paraView& pv = paraLayout(i);
  const int64_t u = pv.units[size_t(std::clamp<int64_t>(local(i, caret), 0, int64_t(pv.units.size()) - 1))];
  const TextCaretPosition from{u, affinity};
  const TextCaretPosition to = pv.layout->MoveCaret(from, d);
  if (to.Index != from.Index) return {global(i, pv.runeOfUnit(to.Index)), to.Affinity};
  // An index that did not change means the paragraph's edge: going back leads to the previous
  // paragraph's end, going forward to the next one's start, and both are clamped to the text.
  if (d < 0) return {std::max<int64_t>(s - 1, 0), text::Downstream};
  return {std::min(e + 1, shown.Len()), text::Downstream};
}

void view::vertical(int64_t k, bool extend) {
  const caretBox cb = caretAt(caret, 0, affinity);
  if (!hasDesired) {
    // Taken from the first step of a run and kept until a motion clears hasDesired.
    desiredX = float(cb.x);
    hasDesired = true;
  }
  // Aims at the middle of a line k caret heights away. For a caret line at y 20 with height 20 and
  // k = -1, that is 20 + 10 - 20 = 10, the middle of the line above.
  const double t = cb.y + 0.5 * cb.h + double(k) * cb.h;
  if (t < 0) return moveTo(0, extend, text::Downstream, true);
  if (t > hs.top(count())) return moveTo(shown.Len(), extend, text::Downstream, true);
  const auto [off, a] = positionAt(desiredX, t);
  moveTo(off, extend, a, true);
}

}  // namespace vexo::ui::richtext::detail
