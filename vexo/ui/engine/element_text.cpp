// The element API's text style, line limits and text selection setters. Each style setter
// stores its field and marks it, so that the element's text takes it instead of inheriting it.
#include <algorithm>
#include <cmath>

#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/selection_seams.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/text_run_seams.h"
#include "vexo/ui/engine/widget_seams.h"
#include "vexo/ui/local.h"

namespace vexo::ui {

using namespace detail;

namespace {

// The element's own decorations, for painting before the layout passes inherited ones down.
void paintedDecoration(node& n) { setDecorations(*n.ts, n.textDeco); }

// Shared path of the style setters. f writes the field, the bit marks it as set here, and only
// then are the decorations refreshed, because they are worked out from the finished record. A
// setter that skipped the bit would have its value treated as inherited.
template <typename F>
Element style(const Element& el, uint32_t bit, F&& f) {
  return withInputs(el, [&](node& n) {
    textProps& t = n.ts.edit();
    f(t);
    t.set |= bit;
    paintedDecoration(n);
  });
}

// Keeps the sign, so negative letter spacing passes through. A NaN still counts as set, with the
// value 0.
float finiteOr0(float v) { return std::isfinite(v) ? v : 0; }

// Writes all three fields under one bit, so the last call decides the whole look:
// WavyUnderline().Underline() ends up straight. For the same reason a text's own underline does
// not pick up waviness from its parent.
Element underline(const Element& el, bool wavy, bool dotted) {
  return style(el, tsUnderline, [&](textProps& t) {
    t.underline = true;
    t.wavy = wavy;
    t.dotted = dotted;
  });
}

}  // namespace

Element Element::Font(std::string family) const {
  return style(*this, tsFamily, [&](textProps& t) { t.family = std::move(family); });
}
Element Element::FontSize(float size) const {
  return style(*this, tsSize, [&](textProps& t) { t.size = finiteOr0(size); });
}
Element Element::FontWeight(int weight) const {
  return style(*this, tsWeight, [&](textProps& t) { t.weight = weight; });
}
Element Element::Bold() const { return FontWeight(700); }
Element Element::Italic() const {
  return style(*this, tsItalic, [](textProps& t) { t.italic = true; });
}
// Shares its field and bit with FixedLineHeight, and fixedLine tells how to read the number. The
// later call wins and must set that flag either way. As a fixed height, 45 at font size 30 works
// out as a factor of 1.5.
Element Element::LineHeight(float h) const {
  return style(*this, tsLineHeight, [&](textProps& t) {
    t.lineHeight = finiteOr0(h);
    t.fixedLine = false;
  });
}
Element Element::FixedLineHeight(float h) const {
  return style(*this, tsLineHeight, [&](textProps& t) {
    t.lineHeight = finiteOr0(h);
    t.fixedLine = true;
  });
}
Element Element::TextAlign(Align a) const {
  return style(*this, tsAlign, [&](textProps& t) { t.align = a; });
}
Element Element::Underline() const { return underline(*this, false, false); }
Element Element::WavyUnderline() const { return underline(*this, true, false); }
Element Element::DottedUnderline() const { return underline(*this, false, true); }
Element Element::Strikethrough() const {
  return style(*this, tsStrike, [](textProps& t) { t.strike = true; });
}
Element Element::LetterSpacing(float v) const {
  return style(*this, tsSpacing, [&](textProps& t) { t.spacing = finiteOr0(v); });
}
// Replaces earlier features with the tags joined by commas: "tnum" and "liga" give "tnum,liga". An
// empty list still marks the field, so the element then has no features of its own instead of
// inheriting some.
Element Element::fontFeatures(std::initializer_list<std::string_view> tags) const {
  return style(*this, tsFeatures, [&](textProps& t) {
    t.features.clear();
    for (std::string_view tag : tags) {
      if (!t.features.empty()) t.features += ',';
      t.features += tag;
    }
  });
}
Element Element::DecorationColor(Color c) const {
  return style(*this, tsDecoColor, [&](textProps& t) { t.decoColor = c; });
}
Element Element::DecorationThickness(float v) const {
  return style(*this, tsDecoThick, [&](textProps& t) { t.decoThick = finiteOr0(v); });
}
Element Element::TextBackground(Color c) const {
  return style(*this, tsBackground, [&](textProps& t) { t.background = c; });
}
Element Element::SelectionColor(Color c) const {
  return style(*this, tsSelection, [&](textProps& t) { t.selection = c; });
}
// Does not use style() because that would always set the bit, and here it may have to be cleared.
Element Element::Lang(std::string tag) const {
  return withNode(*this, [&](node& n) {
    textProps& t = n.ts.edit();
    t.lang = std::move(tag);
    // An empty tag inherits the language again.
    if (t.lang.empty()) t.set &= ~uint32_t(tsLang);
    else t.set |= tsLang;
  });
}
// Zero stands for no scaling, and NaN, negative values and 1 are all stored as it. The field is
// marked even then, so OpticalScale(1) overrides a scale inherited from an ancestor.
Element Element::OpticalScale(float s) const {
  return style(*this, tsOpticalScale,
               [&](textProps& t) { t.opticalScale = (std::isnan(s) || s <= 0 || s == 1) ? 0 : s; });
}

Element Element::MaxLines(int k) const {
  return withNode(*this, [&](node& n) { n.inl.edit().maxLines = k; });
}
// A later MaxLines changes the limit but leaves the single flag on.
Element Element::SingleLine() const {
  return withNode(*this, [](node& n) {
    n.inl.edit().single = true;
    n.inl.edit().maxLines = 1;
  });
}
Element Element::NoWrap() const {
  return withNode(*this, [](node& n) { n.inl.edit().noWrap = true; });
}
Element Element::Ellipsis(std::string mark) const {
  return withNode(*this, [&](node& n) { n.inl.edit().ellipsis = std::move(mark); });
}

// Does nothing on a text nested in another text, nor on kinds other than box and text. The two
// selection flags exclude each other, so setting one clears the other and the last call wins.
Element Element::Selectable() const {
  return withNode(*this, [](node& n) {
    bool inText = n.parent && n.parent->kind == kindText;
    if (inText || (n.kind != kindBox && n.kind != kindText)) return;
    n.flags = (n.flags | flagSelectable) & ~uint32_t(flagUnselectable);
    askSelectable(*n.c->rt);
  });
}
// Accepts any kind of element except one directly inside a text, and has nothing to request from
// the runtime.
Element Element::Unselectable() const {
  return withNode(*this, [](node& n) {
    if (n.parent && n.parent->kind == kindText) return;
    n.flags = (n.flags | flagUnselectable) & ~uint32_t(flagSelectable);
  });
}
// Stored inverted: InputMethod(false) sets noIME.
Element Element::InputMethod(bool allowed) const {
  return withNode(*this, [&](node& n) { n.behave.edit().noIME = !allowed; });
}
Element Element::TextCaret(Rect r) const {
  return withNode(*this, [&](node& n) {
    n.more.edit().caret = r;
    n.behave.edit().takesText = true;
  });
}

}  // namespace vexo::ui

// Text fields.

namespace vexo::ui {

using namespace detail;

namespace {

// Null when the node, its state or the editor is absent, so the result of resolve() can be passed
// in unchecked.
editor* editorOf(const node* n) { return n && n->st ? n->st->editor.get() : nullptr; }
// Reads the flags before any null check, so n must not be null here.
bool textField(const node* n) { return (n->flags & flagTextField) && editorOf(n); }

// Applies fn to the editor of a text field (when field is set) or of any element with one.
template <typename F>
Element withEditor(const Element& el, bool field, F&& fn) {
  return withNode(el, [&](node& n) {
    // Both conditions imply a state with an editor, which is what makes the dereference valid. On
    // other elements the setter is silently ignored.
    if (field ? textField(&n) : editorOf(&n) != nullptr) fn(*n.st->editor);
  });
}

}  // namespace

// Falls back to the editor of the element that focus is passed to, so a placeholder can be set on
// a wrapper around the field. With no editor in either place the text is dropped.
Element Element::Placeholder(std::string text) const {
  return withNode(*this, [&](node& n) {
    editor* ed = editorOf(&n);
    if (ed == nullptr) ed = editorOf(n.more->focusTo);
    if (ed) ed->placeholder = std::move(text);
  });
}
Element Element::PlaceholderColor(Color c) const {
  return withEditor(*this, true, [&](editor& ed) {
    ed.placeholderColor = c;
    ed.placeholderColorSet = true;
  });
}
// Ignored on multi-line fields. It only switches the mode on; leaving the call out does not reach
// the editor from here.
Element Element::Password() const {
  return withEditor(*this, true, [](editor& ed) {
    if (!ed.multiline) ed.setPassword(true);
  });
}
Element Element::ReadOnly(bool on) const {
  return withEditor(*this, true, [&](editor& ed) {
    ed.readOnly = on;
    // Text still being composed must not linger in a field that no longer takes input.
    if (on) ed.dropComposition();
  });
}
Element Element::CaretWidth(float w) const {
  return withEditor(*this, true, [&](editor& ed) {
    ed.caretWidth = std::isfinite(w) ? std::max(w, 0.0f) : 0;
  });
}
// Has an effect only on editors marked as area.
Element Element::Lines(int64_t first, int64_t last) const {
  return withEditor(*this, true, [&](editor& ed) {
    if (ed.area) ed.lines = {first, last};
  });
}
Element Element::OnPaste(std::function<bool(const std::string&)> fn) const {
  return withEditor(*this, true, [&](editor& ed) { ed.onPaste = std::move(fn); });
}
Element Element::OnTextKey(std::function<bool(const TextKey&)> fn) const {
  return withEditor(*this, true, [&](editor& ed) { ed.onTextKey = std::move(fn); });
}
// Adds to the ranges already there. Empty and reversed ones are skipped, so {5, 5} and {7, 3} are
// dropped while {2, 6} is kept. The apart mark is cleared only when a range was really added.
Element Element::textRanges(std::initializer_list<TextRange> ranges) const {
  return withEditor(*this, true, [&](editor& ed) {
    for (const TextRange& r : ranges) {
      if (r.Start >= r.End) continue;
      ed.ranges.push_back(r);
      ed.apart = false;
    }
  });
}
std::pair<int64_t, int64_t> Element::TextSelection() const {
  const editor* ed = editorOf(resolve());
  if (ed == nullptr) return {0, 0};
  return ed->selection();
}
// Returns the two ends unsorted, so the caret may come before the anchor. {0, 0} also stands for
// an element without an editor.
std::pair<int64_t, int64_t> Element::TextAnchorCaret() const {
  const editor* ed = editorOf(resolve());
  if (ed == nullptr) return {0, 0};
  return {ed->sel.anchor, ed->sel.caret};
}
// Both ends are clamped to the text but not sorted: with length 5, (-3, 99) becomes 0 and 5, and
// (4, 1) stays a backward selection.
Element Element::SetTextSelection(int64_t anchor, int64_t caret) const {
  return withNode(*this, [&](node& n) {
    editor* ed = editorOf(&n);
    if (ed == nullptr) return;
    int64_t len = ed->len();
    // Starts from a fresh selection so that no other field of the old one survives; the ends are
    // filled in before reveal() runs.
    ed->sel = editorSelection{};
    ed->sel.anchor = std::clamp<int64_t>(anchor, 0, len);
    ed->sel.caret = std::clamp<int64_t>(caret, 0, len);
    ed->hasDesired = false;
    ed->reveal();
    // Outside a frame a new one must be requested for the change to show; during a frame no
    // request is made.
    if (n.c && n.c->rt && !n.c->rt->inFrame) n.c->rt->requestFrame();
  });
}
bool Element::Composing() const {
  const editor* ed = editorOf(resolve());
  return ed && !ed->compose.empty();
}
Element Element::CopyData(
    std::function<transfer::Data(const std::vector<SelectedText>&)> fn) const {
  return withNode(*this, [&](node& n) { n.more.edit().copyData = std::move(fn); });
}

// A closed runtime yields an empty list, as does a handle without a node, so the call can be made
// after the window has gone.
std::vector<SelectedText> Element::SelectedTexts() const {
  node* n = resolve();
  if (n == nullptr || n->c->rt->closed) return {};
  return selectedTexts(*n->c->rt, n->id);
}

Element Element::HandleTextInput(std::shared_ptr<platform::TextInputClient> client) const {
  return withNode(*this, [&](node& n) {
    n.more.edit().textClient = std::move(client);
    // A null client replaces the stored one but stops here: the flags and cursor from an earlier
    // call are not taken back.
    if (!n.more->textClient) return;
    n.flags |= flagFocusable | flagHover;
    n.behave.edit().cursor = 3;  // the text I-beam, stored as its kind plus one
  });
}

Element Element::Vertical() const {
  return withNode(*this, [](node& n) {
    // The null check must come first, since a string_view cannot be built from a null pointer. The
    // view compares the characters, where == on the raw pointers would compare addresses.
    if (n.behave->widget != nullptr && std::string_view(n.behave->widget) == "SliderBase") {
      n.more.edit().vertical = true;
    }
    sliderVertical(n);
  });
}

// Marks the settings only on a Calendar and returns other elements unchanged. A handle without a
// node gives an empty Element.
Element Element::Browse() const {
  node* n = resolve();
  if (n == nullptr) return {};
  if (n->behave->widget != nullptr && std::string_view(n->behave->widget) == "Calendar") {
    if (calendarSettings* s = calendarOf(*n)) s->now = true;
  }
  return wrapElement(n);
}

}  // namespace vexo::ui
