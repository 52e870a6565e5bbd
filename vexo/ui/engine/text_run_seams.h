// Private to the package: the seams of rich and inline text runs in the engine's passes (span
// requests, inline runs and their decorations) for the build, layout, commit and paint.
#pragma once

#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/text_records.h"

namespace vexo::ui::detail {

// A text element's span request key for this pass (empty without spans), and its span paint
// data, false when no span colours, decorates or backs its run (spans_text.cpp).
const std::string& textSpans(const node* n);
// Inline runs (inline_text.cpp): the children's texts appended to a text element's own when
// they close, and their boxes from the laid-out paragraph at commit.
void inlineText(node* t);
std::vector<Span> inlineSpans(const node* t);
void placeInline(node* t);
bool paintSpans(const node* n, spanPaint& out);

// The decorations an element sets itself, over those it was given.
inline void setDecorations(const textProps& t, textStyle& d) {
  if (t.set & tsUnderline) d.underline = t.underline, d.wavy = t.wavy, d.dotted = t.dotted;
  if (t.set & tsStrike) d.strike = t.strike;
  if (t.set & tsDecoColor) d.decoColor = t.decoColor;
  if (t.set & tsDecoThick) d.decoThick = t.decoThick;
  if (t.set & tsBackground) d.background = t.background;
  if (t.set & tsSelection) d.selection = t.selection;
}

}  // namespace vexo::ui::detail
