// The element API's text style, line limits and text selection setters. Each style setter
// stores its field and marks it, so that the element's text takes it instead of inheriting it.
#include <cmath>

#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

// Runs f on the node's own text style, then ors in the bit, so marks from earlier setters survive:
// FontSize followed by Italic leaves both tsSize and tsItalic set.
template <typename F>
Element style(const Element& el, uint32_t bit, F&& f) {
  return withNode(el, [&](node& n) {
    f(n.ts);
    n.ts.set |= bit;
  });
}

// Replaces NaN and both infinities by 0; negative numbers pass unchanged, as letter spacing may
// need them.
float finiteOr0(float v) { return std::isfinite(v) ? v : 0; }

// The three underline setters share one bit and write both variant flags each time, so the last
// call wins: WavyUnderline then Underline leaves a plain line, not a wavy one.
Element underline(const Element& el, bool wavy, bool dotted) {
  return style(el, tsUnderline, [&](textStyle& t) {
    t.underline = true;
    t.wavy = wavy;
    t.dotted = dotted;
  });
}

}  // namespace

Element Element::Font(std::string family) const {
  return style(*this, tsFamily, [&](textStyle& t) { t.family = std::move(family); });
}
Element Element::FontSize(float size) const {
  return style(*this, tsSize, [&](textStyle& t) { t.size = finiteOr0(size); });
}
Element Element::FontWeight(int weight) const {
  return style(*this, tsWeight, [&](textStyle& t) { t.weight = weight; });
}
// Shares the weight field and its bit with FontWeight, so the later of the two calls decides.
Element Element::Bold() const { return FontWeight(700); }
Element Element::Italic() const {
  return style(*this, tsItalic, [](textStyle& t) { t.italic = true; });
}
// LineHeight and FixedLineHeight share one value and one bit, and fixedLine tells which kind it
// is. Each must write the flag, or a height set one way would be read the other way after a second
// call.
Element Element::LineHeight(float h) const {
  return style(*this, tsLineHeight, [&](textStyle& t) {
    t.lineHeight = finiteOr0(h);
    t.fixedLine = false;
  });
}
Element Element::FixedLineHeight(float h) const {
  return style(*this, tsLineHeight, [&](textStyle& t) {
    t.lineHeight = finiteOr0(h);
    t.fixedLine = true;
  });
}
Element Element::TextAlign(Align a) const {
  return style(*this, tsAlign, [&](textStyle& t) { t.align = a; });
}
Element Element::Underline() const { return underline(*this, false, false); }
Element Element::WavyUnderline() const { return underline(*this, true, false); }
Element Element::DottedUnderline() const { return underline(*this, false, true); }
Element Element::Strikethrough() const {
  return style(*this, tsStrike, [](textStyle& t) { t.strike = true; });
}
Element Element::LetterSpacing(float v) const {
  return style(*this, tsSpacing, [&](textStyle& t) { t.spacing = finiteOr0(v); });
}
Element Element::fontFeatures(std::initializer_list<std::string_view> tags) const {
  return style(*this, tsFeatures, [&](textStyle& t) {
    // Each call replaces the earlier list. The tags "tnum" and "ss01" are stored as "tnum,ss01".
    // No tags at all store an empty string but still mark the field, so the element does not go
    // back to inheriting.
    t.features.clear();
    for (std::string_view tag : tags) {
      if (!t.features.empty()) t.features += ',';
      t.features += tag;
    }
  });
}
Element Element::DecorationColor(Color c) const {
  return style(*this, tsDecoColor, [&](textStyle& t) { t.decoColor = c; });
}
Element Element::DecorationThickness(float v) const {
  return style(*this, tsDecoThick, [&](textStyle& t) { t.decoThick = finiteOr0(v); });
}
Element Element::TextBackground(Color c) const {
  return style(*this, tsBackground, [&](textStyle& t) { t.background = c; });
}
Element Element::SelectionColor(Color c) const {
  return style(*this, tsSelection, [&](textStyle& t) { t.selection = c; });
}
Element Element::Lang(std::string tag) const {
  // Uses withNode directly because style can only set a bit, and this one may have to be cleared.
  // Emptiness is tested on the stored string, since tag has been moved from by then.
  return withNode(*this, [&](node& n) {
    n.ts.lang = std::move(tag);
    // An empty tag inherits the language again.
    if (n.ts.lang.empty()) n.ts.set &= ~uint32_t(tsLang);
    else n.ts.set |= tsLang;
  });
}
Element Element::OpticalScale(float s) const {
  return style(*this, tsOpticalScale, [&](textStyle& t) {
    // NaN, zero, negative scales and exactly 1 are all stored as 0, while 1.2 is kept. The bit is
    // marked in either case, so OpticalScale(1) overrides an inherited scale instead of letting it
    // through.
    t.opticalScale = (std::isnan(s) || s <= 0 || s == 1) ? 0 : s;
  });
}

Element Element::MaxLines(int k) const {
  // Kept on the node, outside the text style, so no bit is marked; k is stored without a range
  // check.
  return withNode(*this, [&](node& n) { n.maxLines = k; });
}
// A later MaxLines changes the count but leaves single set.
Element Element::SingleLine() const {
  return withNode(*this, [](node& n) {
    n.single = true;
    n.maxLines = 1;
  });
}
Element Element::NoWrap() const {
  return withNode(*this, [](node& n) { n.noWrap = true; });
}
Element Element::Ellipsis(std::string mark) const {
  return withNode(*this, [&](node& n) { n.ellipsis = std::move(mark); });
}

Element Element::Selectable() const {
  return withNode(*this, [](node& n) {
    // A node inside a text is left as it is, so selection is chosen on the outer text; kinds other
    // than box and text are ignored too.
    bool inText = n.parent && n.parent->kind == kindText;
    if (inText || (n.kind != kindBox && n.kind != kindText)) return;
    // Setting one flag clears the other, so the two are never both left on and the last call wins.
    // With neither set, the element has made no choice of its own.
    n.flags = (n.flags | flagSelectable) & ~uint32_t(flagUnselectable);
  });
}
Element Element::Unselectable() const {
  return withNode(*this, [](node& n) {
    // Only nodes inside a text are skipped; unlike Selectable, this applies to every other kind.
    if (n.parent && n.parent->kind == kindText) return;
    n.flags = (n.flags | flagUnselectable) & ~uint32_t(flagSelectable);
  });
}
Element Element::InputMethod(bool allowed) const {
  // Stored inverted: InputMethod(false) sets noIME, and InputMethod(true) clears it again.
  return withNode(*this, [&](node& n) { n.noIME = !allowed; });
}
Element Element::TextCaret(Rect r) const {
  // Giving a caret also marks the element as taking text, even when r is empty.
  return withNode(*this, [&](node& n) {
    n.caret = r;
    n.takesText = true;
  });
}

}  // namespace vexo::ui
