// The editor as the input method's client. The input method sees one virtual text: the shown
// text with the composition inserted at the caret, in UTF-16 units; the composition lives in
// the view until it is committed, joined to the undo step that its start opened.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "vexo/base/utf16.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/rope/rope.h"
#include "vexo/ui/richtext/view.h"

namespace vexo::ui::richtext::detail {

namespace {

// Counts the runes that lie wholly before UTF-16 unit u of s. A unit in the middle of a surrogate
// pair rounds down: for "😀" and u = 1 the answer is 0.
int64_t runesBeforeUnit(std::string_view s, int64_t u) {
  return base::RuneCount(s.substr(0, size_t(base::UTF16ByteOffset(s, u))));
}

// The way back from runesBeforeUnit: the UTF-16 length of the first runes of s.
int64_t unitsOfRunes(std::string_view s, int64_t runes) {
  return base::UTF16Len(s.substr(0, size_t(base::RuneByteOffset(s, runes))));
}

// The adapter the element registers; it never keeps the view alive.
class imeClient final : public platform::TextInputClient {
 public:
  // Holding the view weakly means that calls may outlive it: each method locks first, and once the
  // view is gone a query gives an empty answer and a change does nothing.
  explicit imeClient(std::weak_ptr<view> v) : v_(std::move(v)) {}
  Bounds BoundsForRange(platform::TextRange r) override {
    auto v = v_.lock();
    return v ? v->imeBounds(r) : Bounds{};
  }
  std::optional<int64_t> IndexForPoint(double x, double y) override {
    auto v = v_.lock();
    return v ? v->imeIndexForPoint(x, y) : std::nullopt;
  }
  std::optional<platform::TextRange> MarkedRange() override {
    auto v = v_.lock();
    return v ? v->imeMarkedRange() : std::nullopt;
  }
  void ReplaceText(const platform::TextRange* r, std::string_view text) override {
    if (auto v = v_.lock()) v->imeReplaceText(r, text);
  }
  platform::TextSelection Selection() override {
    auto v = v_.lock();
    return v ? v->imeSelection() : platform::TextSelection{};
  }
  void SetMarkedText(const platform::TextRange* r, std::string_view text,
                     platform::TextRange selected) override {
    if (auto v = v_.lock()) v->imeSetMarkedText(r, text, selected);
  }
  TextResult TextForRange(platform::TextRange r) override {
    auto v = v_.lock();
    return v ? v->imeTextForRange(r) : TextResult{};
  }
  void UnmarkText() override {
    if (auto v = v_.lock()) v->imeUnmarkText();
  }

 private:
  std::weak_ptr<view> v_;
};

}  // namespace

std::shared_ptr<platform::TextInputClient> newIMEClient(const std::shared_ptr<view>& v) {
  return std::make_shared<imeClient>(v);
}

// ---- offsets ----

int64_t view::units(int64_t r) const {
  // Clamping first lets callers pass rune offsets from outside the text; the unit count is then
  // read from the rope's prefix sums instead of by scanning the text.
  r = std::clamp<int64_t>(r, 0, shown.Len());
  const rope::NodePtr& n = shown.chars();
  return rope::Prefix(n, rope::ByteOfRune(n, r)).Units;
}

// Turns a UTF-16 unit of the virtual text into a rune index of the same virtual text. Units up to
// the caret and units past the composition are looked up in the shown text, the latter with the
// composition's length taken off and its runes added back. With "ab" before the caret and "漢字"
// composed, unit 3 gives 2 + 1 = 3. Negative units count as 0.
int64_t view::virtualRune(int64_t u) const {
  const int64_t b = units(caret), w = base::UTF16Len(compose), n = base::RuneCount(compose);
  if (u > b && !compose.empty()) {
    if (u > b + w) return rope::RuneOfUnit(shown.chars(), std::max<int64_t>(u - w, 0)) + n;
    return caret + runesBeforeUnit(compose, u - b);
  }
  return rope::RuneOfUnit(shown.chars(), std::max<int64_t>(u, 0));
}

// The inverse of virtualRune. An offset exactly at the composition's end takes the last line,
// which then adds the units of the whole composition to those before the caret.
int64_t view::virtualUnits(int64_t v) const {
  const int64_t n = base::RuneCount(compose);
  if (compose.empty() || v <= caret) return units(v);
  if (v > caret + n) return units(v - n) + base::UTF16Len(compose);
  return units(caret) + unitsOfRunes(compose, v - caret);
}

// ---- queries ----

platform::TextInputClient::TextResult view::imeTextForRange(platform::TextRange r) {
  sync();
  // The ends may come in either order.
  const int64_t a = virtualRune(std::min(r.Start, r.End)), b = virtualRune(std::max(r.Start, r.End));
  platform::TextInputClient::TextResult out;
  // Reports the range really answered, which differs from the one asked for when an end split a
  // surrogate pair or lay past the text.
  out.Actual = {virtualUnits(a), virtualUnits(b)};
  if (compose.empty()) {
    out.Text = shown.slice(a, b);
    return out;
  }
  const int64_t c = caret, n = base::RuneCount(compose);
  // The answer is joined from up to three pieces: shown text before the caret, part of the
  // composition, shown text after it. For "ab漢字" and units 1 to 3, a = 1, b = 3 and c = 2: this
  // gives "b", the next piece gives "漢", and the last adds nothing.
  if (a < c) out.Text += shown.slice(a, std::min(c, b));
  if (a < c + n && c < b) {
    const int64_t from = std::max<int64_t>(a - c, 0), to = std::min(b - c, n);
    const size_t bf = size_t(base::RuneByteOffset(compose, from)), bt = size_t(base::RuneByteOffset(compose, to));
    out.Text += compose.substr(bf, bt - bf);
  }
  // Offsets behind the composition lose its n runes to become offsets of the shown text; the max
  // keeps this piece from starting before the caret when the range began earlier.
  if (c + n < b) out.Text += shown.slice(std::max(a - n, c), b - n);
  return out;
}

platform::TextSelection view::imeSelection() {
  sync();
  if (!compose.empty()) {
    const int64_t b = units(caret);
    // While composing, the selection is the one inside the composition, moved by the units before
    // the caret.
    return {{b + composeSelected.Start, b + composeSelected.End}, false};
  }
  const int64_t s = std::min(selAnchor, caret), e = std::max(selAnchor, caret);
  // The flag is true when the caret stands at the start of a selection that is not empty.
  return {{units(s), units(e)}, caret == s && s != e};
}

std::optional<platform::TextRange> view::imeMarkedRange() const {
  if (compose.empty()) return std::nullopt;
  const int64_t b = units(caret);
  return platform::TextRange{b, b + base::UTF16Len(compose)};
}

// Measures the first character of the range, not the whole of it, and narrows Actual to match. An
// empty range gives a bar 1 wide.
platform::TextInputClient::Bounds view::imeBounds(platform::TextRange r) {
  sync();
  if (paras.empty() || width <= 0) return {};
  const int64_t a = virtualRune(std::min(r.Start, r.End));
  const int64_t c = caret, n = base::RuneCount(compose);
  // The layout is asked with two numbers: pos is a rune of the shown text and in counts runes into
  // the composition, so a virtual offset must be split between them.
  int64_t pos = a, in = 0;
  if (!compose.empty() && a > c) {
    if (a > c + n) pos = a - n;
    else pos = c, in = a - c;
  }
  const caretBox cb = caretAt(pos, in, affinity);
  platform::TextInputClient::Bounds out;
  out.Actual = {virtualUnits(a), virtualUnits(a)};
  double w = 1;
  if (r.Start != r.End) {
    const caretBox next = caretAt(pos, in + 1, affinity);
    // The next stop may be on another line or to the left, as in right-to-left text; then the
    // width stays 1 and Actual stays empty.
    if (next.x > cb.x && next.y == cb.y) {
      out.Actual.End = virtualUnits(a + 1);
      w = next.x - cb.x;
    }
  }
  const double top = padY + cb.y - scroll;
  out.Rect = {padX + cb.x, top, w, double(cb.h)};
  // Found means that some of the line's height falls within the element.
  out.Found = top + cb.h > 0 && top < rect.H;
  return out;
}

std::optional<int64_t> view::imeIndexForPoint(double x, double y) {
  sync();
  if (width <= 0) return std::nullopt;
  const double cy = y - padY + scroll;
  // Below the last line is the end, whatever the column.
  const layoutHit h = cy < hs.top(count()) ? layoutPositionAt(x - padX, cy) : layoutHit{};
  const int64_t n = base::RuneCount(compose);
  int64_t v = shown.Len() + n;
  if (h.para >= 0) {
    v = shown.paraStart(h.para) + h.rune;
    // Paragraph starts count shown text alone, so paragraphs after the caret's need the
    // composition's runes added. In the caret's own paragraph the hit already counts them.
    if (n > 0 && h.para > shown.paraAt(caret)) v += n;
  }
  return virtualUnits(v);
}

// ---- changes ----

void view::imeSetMarkedText(const platform::TextRange* r, std::string_view text, platform::TextRange selected) {
  sync();
  if (opts.ReadOnly) return;
  // A composition starts here, or moves to an explicit range. A plain update of a running one
  // skips this block and just swaps the composed string below, leaving the document alone.
  if (compose.empty() || r != nullptr) {
    int64_t a = std::min(selAnchor, caret), b = std::max(selAnchor, caret);
    if (r != nullptr) {
      // Must be converted before commitCompose, while the composition still counts as virtual
      // text.
      const int64_t x = virtualRune(r->Start), y = virtualRune(r->End);
      a = std::min(x, y);
      b = std::max(x, y);
      // The range counted the composition that commitCompose is about to insert.
    }
    // Read before commitCompose changes the state. After imeUnmarkText composing may still be set
    // but compose is empty, so a new composition gets its own undo step.
    const bool joined = composing && !compose.empty();
    commitCompose();
    if (!joined) {
      mode = 0;
      coalesce = false;
    } else if (mode != 0) {
      mode = 2;
    }
    composing = true;
    // The replaced text is deleted at once, within the step that the commit later joins, so one
    // undo brings it back.
    if (a < b) replace(a, b, "");
  }
  const int64_t w = base::UTF16Len(text);
  const int64_t s = std::clamp<int64_t>(std::min(selected.Start, selected.End), 0, w);
  const int64_t e = std::clamp<int64_t>(std::max(selected.Start, selected.End), 0, w);
  const std::string_view t = text;
  // Going to bytes and back moves an end that splits a surrogate pair down to the pair's start.
  // composeSelected stays in units, while composeCaret below is in runes.
  composeSelected = {base::UTF16Len(t.substr(0, size_t(base::UTF16ByteOffset(t, s)))),
                     base::UTF16Len(t.substr(0, size_t(base::UTF16ByteOffset(t, e))))};
  compose = std::string(text);
  composeCaret = runesBeforeUnit(compose, composeSelected.End);
  reveal = true;
  publish();
}

// Handles three cases: the commit of a running composition, plain text with none running, and the
// replacement of an explicit range.
void view::imeReplaceText(const platform::TextRange* r, std::string_view text) {
  sync();
  if (opts.ReadOnly) return;
  if (r == nullptr && !compose.empty()) {
    // Cleared before the edit, so the composed text is not inserted as well as the committed one.
    compose.clear();
    if (mode != 0) mode = 2;
    replace(caret, caret, text);
  } else if (r == nullptr) {
    insert(text);
    typed(text);
  } else {
    const int64_t a = virtualRune(r->Start), b = virtualRune(r->End);
    // Unlike imeSetMarkedText this does not ask for a composition that still shows, so a
    // correction sent right after imeUnmarkText joins the same undo step.
    const bool joined = composing;
    commitCompose();
    if (!joined) {
      mode = 0;
      coalesce = false;
    } else if (mode != 0) {
      mode = 2;
    }
    replace(std::min(a, b), std::max(a, b), text);
  }
  compose.clear();
  composing = false;
  composeCaret = 0;
  composeSelected = {};
  reveal = true;
  publish();
}

void view::imeUnmarkText() {
  // Kept across commitCompose so that imeReplaceText can still tell that it follows a composition.
  const bool was = composing;
  commitCompose();
  composing = was;
  publish();
}

}  // namespace vexo::ui::richtext::detail
