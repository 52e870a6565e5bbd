/*
 * Answers the platform's text input queries and applies its edits to an editor while a composition
 * may be pending. The composition stays in ed.compose, outside the buffer, so offsets exchanged
 * with the platform count UTF-16 units in a virtual text: the buffer with the composition spliced
 * in at the caret. virtualRune and virtualUnits convert between those units and runes. Each
 * platform-facing method first calls prepare(), which drains queued input so the answer reflects
 * it, and the editing methods end in publish(). Password fields expose only the composition, with
 * offsets counted from its start.
 */
#include "vexo/ui/ime.h"

#include <algorithm>

#include "vexo/base/scope.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/text_area.h"
#include "vexo/ui/fields/text_field_paint.h"

namespace vexo::ui::detail {

namespace {

// The text's runes [i, j).
std::string runes(std::string_view s, int64_t i, int64_t j) {
  // One pass finds both byte offsets: a is where rune i starts, k is where the scan stopped.
  size_t a = 0, k = 0;
  int64_t n = 0;
  for (; k < s.size() && n < j; n++) {
    if (n == i) a = k;
    k += static_cast<size_t>(base::DecodeRune(s.substr(k)).size);
  }
  // Covers an empty range and an i past the end, where a would still be 0 and the slice would
  // wrongly start at the beginning.
  if (i >= n) return {};
  return std::string(s.substr(a, k - a));
}

// The units of s up to the rune start at or before unit u.
int64_t snapUnits(std::string_view s, int64_t u) {
  return platform::UTF16Len(s.substr(0, platform::UTF16ByteOffset(s, u)));
}

}  // namespace

// Maps virtual units to a virtual rune. With buffer "abcd", caret 2 and a composition of one rune
// that takes two units, u = 5 lies past 2 + 2, so it becomes buffer unit 3, rune 3, plus 1
// composed rune: 4.
int64_t widgetTextInput::virtualRune(int64_t u) const {
  const editor& ed = *ed_;
  int64_t c = ed.sel.caret, b = ed.buf.utf16At(c);
  if (!ed.compose.empty() && u > b) {
    int64_t m = platform::UTF16Len(ed.compose), k = ed.composeRunes();
    if (u > b + m) return ed.buf.runeAtUTF16(u - m) + k;
    size_t byte = platform::UTF16ByteOffset(ed.compose, u - b);
    return c + base::RuneCount(std::string_view(ed.compose).substr(0, byte));
  }
  return ed.buf.runeAtUTF16(u);
}

// Inverse of virtualRune, exact at rune starts. In the same example v = 4 is beyond 2 + 1, so it
// gives buffer rune 3, unit 3, plus the composition's 2 units: 5.
int64_t widgetTextInput::virtualUnits(int64_t v) const {
  const editor& ed = *ed_;
  int64_t c = ed.sel.caret, k = ed.composeRunes();
  if (ed.compose.empty() || v <= c) return ed.buf.utf16At(v);
  if (v > c + k) return ed.buf.utf16At(v - k) + platform::UTF16Len(ed.compose);
  return ed.buf.utf16At(c) + platform::UTF16Len(runes(ed.compose, 0, v - c));
}

void widgetTextInput::prepare() {
  if (ed_->document) ed_->syncBuffer();
  // processing_ stops a callback made during process() or publish() from draining the queue again;
  // the scope exit clears it on the way out.
  if (processing_ || ed_->queue.empty() || !live()) return;
  processing_ = true;
  base::ScopeExit done([this] { processing_ = false; });
  editorEnv env = link_.env ? link_.env() : editorEnv{};
  ed_->process(env);
  publish();
}

void widgetTextInput::publish() {
  editor& ed = *ed_;
  ed.publish();
  if (ed.value && !ed.buf.holds(*ed.value)) {
    // Only the first divergence from the bound value is captured. While nativeDirty stays set,
    // later edits leave nativeByEdit and nativeValue alone.
    if (!ed.nativeDirty) {
      ed.nativeByEdit = ed.beforeLastEdit(*ed.value);
      if (!ed.nativeByEdit) ed.nativeValue = *ed.value;
    }
    ed.nativeDirty = true;
  }
  if (link_.restartBlink) link_.restartBlink();
}

std::pair<int64_t, int64_t> widgetTextInput::selectionBounds() const { return ed_->selection(); }

platform::TextInputClient::TextResult widgetTextInput::TextForRange(platform::TextRange r) {
  prepare();
  platform::TextRange n = platform::NormalizeTextRange(r);
  const editor& ed = *ed_;
  TextResult out;
  if (ed.password) {
    size_t a = platform::UTF16ByteOffset(ed.compose, n.Start);
    size_t b = platform::UTF16ByteOffset(ed.compose, n.End);
    out.Text = ed.compose.substr(a, b - a);
    out.Actual = {platform::UTF16Len(std::string_view(ed.compose).substr(0, a)),
                  platform::UTF16Len(std::string_view(ed.compose).substr(0, b))};
    return out;
  }
  // Converting to runes and back makes Actual describe whole runes, which can differ from the
  // range requested.
  int64_t b = virtualRune(n.Start), e = virtualRune(n.End);
  out.Actual = {virtualUnits(b), virtualUnits(e)};
  int64_t c = ed.sel.caret, k = ed.composeRunes();
  if (ed.compose.empty()) {
    out.Text = ed.buf.slice(b, e);
  } else {
    // Joins up to three pieces: buffer before the caret, composition, buffer after it. For "abcd"
    // with caret 2, composition "xy" and runes 1 to 5, they are "b", "xy" and "c"; the last
    // subtracts k to return to buffer positions.
    if (b < c) out.Text += ed.buf.slice(b, std::min(c, e));
    if (b < c + k && c < e) out.Text += runes(ed.compose, std::max<int64_t>(b - c, 0), std::min(e - c, k));
    if (c + k < e) out.Text += ed.buf.slice(std::max(b - k, c), e - k);
  }
  if (!base::ValidUTF8(out.Text)) out.Text = base::ToValidUTF8(out.Text);
  return out;
}

platform::TextSelection widgetTextInput::Selection() {
  prepare();
  const editor& ed = *ed_;
  if (!ed.compose.empty()) {
    int64_t at = ed.password ? 0 : ed.buf.utf16At(ed.sel.caret);
    return {{ed.composeSelected.Start + at, ed.composeSelected.End + at}, false};
  }
  if (ed.password) return {};
  auto [lo, hi] = selectionBounds();
  // The platform takes a single range, so with several visual ranges the one touching the caret is
  // reported, or an empty one at the caret if none does.
  if (ed.sel.visualSelection && ed.sel.selected.size() > 1) {
    lo = hi = ed.sel.caret;
    for (const text::Range& r : ed.sel.selected) {
      if (r.Start <= ed.sel.caret && ed.sel.caret <= r.End) {
        lo = r.Start;
        hi = r.End;
        break;
      }
    }
  }
  platform::TextSelection s{{ed.buf.utf16At(lo), ed.buf.utf16At(hi)}, false};
  s.Reversed = lo == ed.sel.caret && lo != hi;
  return s;
}

std::optional<platform::TextRange> widgetTextInput::MarkedRange() {
  prepare();
  const editor& ed = *ed_;
  if (ed.compose.empty()) return std::nullopt;
  int64_t at = ed.password ? 0 : ed.buf.utf16At(ed.sel.caret);
  return platform::TextRange{at, at + platform::UTF16Len(ed.compose)};
}

void widgetTextInput::ReplaceText(const platform::TextRange* r, std::string_view text) {
  prepare();
  editor& ed = *ed_;
  if (ed.readOnly) return;
  // A password field ignores r, since its offsets do not refer to the buffer.
  if (r == nullptr || ed.password) {
    if (!ed.compose.empty()) {
      // The text takes the composition's place, in the step the composition opened.
      ed.compose.clear();
      std::string t(text);
      for (size_t at; (at = t.find("\r\n")) != std::string::npos;) t.erase(at, 1);
      ed.replace(ed.sel.caret, ed.sel.caret, t);
    } else {
      ed.insert(text);
    }
  } else {
    platform::TextRange n = platform::NormalizeTextRange(*r);
    // Both ends must be resolved before commitCompose(), while the composition still counts as
    // virtual text; afterwards they are used directly as buffer positions.
    int64_t a = virtualRune(n.Start), b = virtualRune(n.End);
    bool open = ed.compositionActive;
    ed.commitCompose();
    // An open composition already has its undo step, so a new one is recorded only when none was
    // active.
    if (!open) ed.record(false);
    ed.replace(a, b, text);
  }
  ed.compose.clear();
  ed.compositionActive = false;
  ed.composeCaret = 0;
  ed.composeSelected = {};
  ed.hasDesired = false;
  ed.reveal();
  publish();
}

void widgetTextInput::SetMarkedText(const platform::TextRange* r, std::string_view text,
                                    platform::TextRange selected) {
  prepare();
  editor& ed = *ed_;
  if (ed.readOnly) return;
  // Starts a composition, or moves it to r. A plain update of a pending composition skips this
  // block and touches only the compose fields, leaving the buffer unchanged.
  if (ed.compose.empty() || r != nullptr) {
    auto [a, b] = selectionBounds();
    if (r != nullptr && !ed.password) {
      platform::TextRange n = platform::NormalizeTextRange(*r);
      a = virtualRune(n.Start);
      b = virtualRune(n.End);
    }
    std::vector<text::Range> ranges = ed.selectedRanges();
    bool open = ed.compositionActive && !ed.compose.empty();
    ed.commitCompose();
    if (!open) ed.record(false);
    ed.compositionActive = true;
    if (r != nullptr || ranges.size() < 2) {
      if (a != b) ed.replace(a, b, "");
    } else {
      // Deletes from last to first so that the offsets of ranges still to be removed stay valid.
      for (size_t i = ranges.size(); i-- > 0;) ed.replace(ranges[i].Start, ranges[i].End, "");
    }
  }
  int64_t u = platform::UTF16Len(text);
  // The selection is relative to text, may arrive reversed or out of range, and must not split a
  // surrogate pair: offset 1 inside a two-unit rune snaps to 0.
  int64_t lo = std::clamp<int64_t>(std::min(selected.Start, selected.End), 0, u);
  int64_t hi = std::clamp<int64_t>(std::max(selected.Start, selected.End), 0, u);
  lo = snapUnits(text, lo);
  hi = snapUnits(text, hi);
  ed.composeSelected = {lo, hi};
  ed.composeCaret = base::RuneCount(text.substr(0, platform::UTF16ByteOffset(text, hi)));
  ed.compose.assign(text);
  if (text.empty()) {
    // A cancelled composition that changed nothing leaves no empty step for undo to take.
    if (!ed.undo.empty() && ed.undo.back().changes.empty()) ed.undo.pop_back();
    ed.compositionActive = false;
  }
  ed.reveal();
  publish();
}

void widgetTextInput::UnmarkText() {
  prepare();
  bool open = ed_->compositionActive;
  ed_->commitCompose();
  // Keeps the flag as it was before the commit, so a ranged ReplaceText that follows joins the
  // same undo step instead of recording another.
  ed_->compositionActive = open;
  publish();
}

platform::TextInputClient::Bounds widgetTextInput::BoundsForRange(platform::TextRange r) {
  prepare();
  editor& ed = *ed_;
  if (!live()) return {};
  platform::TextRange n = platform::NormalizeTextRange(r);
  int64_t c = ed.sel.caret, k = ed.composeRunes();
  int64_t b = ed.password ? c + ed.composeCaret : virtualRune(n.Start);
  std::shared_ptr<const text::Layout> l;
  int64_t index = b;
  double d = 0;
  if (ed.area) {
    if (ed.area->line <= 0) return {};
    textArea& a = *ed.area;
    // Buffer offset used to find the block; positions inside the composition collapse to the
    // caret. With c = 2 and k = 3, b = 4 gives 2 and b = 6 gives 3.
    int64_t off = b <= c ? b : (b - k > c ? b - k : c);
    int64_t blk = off == c ? a.caretBlock(ed) : a.blockAt(ed, off, text::Downstream);
    l = a.blockLayout(ed, blk);
    index = b - a.blockStart(ed, blk);
    // The composition is laid out in the caret's block, so a later block's index must not count
    // its runes.
    if (!ed.compose.empty() && a.caretBlock(ed) < blk) index -= k;
    d = a.hs.top(blk) - a.scroll;
  } else {
    if (!ed.layout) return {};
    // The layout may predate the latest edit or composition change, and measuring with it would
    // give stale positions.
    if (ed.layoutVersion != ed.buf.version || ed.layoutCompose != ed.compose ||
        ed.layoutPassword != ed.password)
      shapeInput(ed, inputParams(ed, ed.layout->Params));
    l = ed.layout;
  }
  int64_t count = static_cast<int64_t>(l->Runes.size());
  index = std::clamp<int64_t>(index, 0, count);
  // At a line wrap one index can have two places; the caret's own affinity applies only when the
  // position is the caret.
  text::Affinity aff = b == c + ed.composeCaret ? ed.sel.caretAffinity : text::Downstream;
  text::CaretBox cb = l->CaretAt({index, aff});
  Bounds out;
  float shiftX = ed.originX - (ed.area ? 0 : ed.scrollX);
  out.Rect = {cb.X + shiftX, ed.originY + d + cb.Top, 1, cb.Height};
  out.Actual = {virtualUnits(b), virtualUnits(b)};
  // A non-empty range gets the box of at most its first grapheme, and Actual says how far that
  // reaches. With boundaries 0, 1, 3, 4, index 1 and an end at 4, g and o are both 3.
  if (n.Start < n.End && index < count) {
    const std::vector<int>& bounds = l->graphemeBoundaries();
    auto it = std::upper_bound(bounds.begin(), bounds.end(), index);
    int64_t g = it == bounds.end() ? count : *it;
    int64_t o = std::min(index + virtualRune(n.End) - b, g);
    std::vector<Rect> rs;
    l->AppendSelection(rs, index, o, false);
    if (!rs.empty()) {
      out.Rect = {rs[0].X + shiftX, rs[0].Y + ed.originY + d, rs[0].W, rs[0].H};
      out.Actual.End = virtualUnits(b + o - index);
    }
  }
  auto [w, h] = link_.size ? link_.size() : std::pair<float, float>{0, 0};
  out.Found = out.Rect.Y + out.Rect.H > 0 && out.Rect.Y < h && out.Rect.X + out.Rect.W > 0 &&
              out.Rect.X < w;
  // Replaces the virtual offsets with ones counted from the composition's start, matching
  // TextForRange.
  if (ed.password) {
    int64_t u = platform::UTF16Len(ed.compose);
    out.Actual = {std::min(n.Start, u), std::min(n.End, u)};
  }
  return out;
}

std::optional<int64_t> widgetTextInput::IndexForPoint(double x, double y) {
  prepare();
  editor& ed = *ed_;
  if (ed.password || !ed.laidOut()) return std::nullopt;
  int64_t v = 0;
  if (ed.area) {
    // Adding the scroll back turns the point into content coordinates. The hit index counts
    // composed runes too, hence virtualUnits below.
    v = ed.area->hitPosition(ed, true, static_cast<float>(x - ed.originX),
                             y - ed.originY + ed.area->scroll).Index;
  } else {
    v = ed.layout->PositionAt(static_cast<float>(x - ed.originX + ed.scrollX),
                              static_cast<float>(y - ed.originY)).Index;
  }
  return virtualUnits(v);
}

}  // namespace vexo::ui::detail
