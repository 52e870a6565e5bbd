// The view side of a text field: the display text (composition and password mask), styled
// ranges turned into shaping and paint spans, the single-line layout with its sideways
// scroll, the field's height, and the caret's blink.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "vexo/ui/field_model.h"
#include "vexo/ui/painter.h"

namespace vexo::ui::detail {

// Buffer text with the composition at the caret; one "•" per rune for a password field.
std::string displayText(const editor& ed);

// Sorts the styled ranges and splits overlaps: where ranges overlap the one given last wins,
// separately for colour and for weight.
void sortRanges(std::vector<TextRange>& ranges);

// The paint spans of the styled ranges over [a, b): a span's End is relative to a.
struct rangePaint {
  std::vector<text::Span> styles;
  std::vector<Color> colors;
};
std::optional<rangePaint> rangeSpans(editor& ed, int64_t a, int64_t b);

// The single-line layout for the parameters, shaped again only when they or the text system's
// generation changed.
std::shared_ptr<const text::Layout> shapeInput(editor& ed, const text::Params& p);
// The field's shaping of p; when memory runs out, an empty layout that answers for p and
// says so on the field, so that the text stays and the frame goes on.
std::shared_ptr<const text::Layout> shapeField(editor& ed, const text::Params& p);

// Single-line layout: p is the element's text parameters; origin is the content box's offset.
// Places the text, scrolls it sideways so that a focused field's caret shows.
struct inputBox {
  float w = 0, h = 0;           // content box
  float originX = 0, originY = 0;
  bool focused = false, rtl = false;
  Align align = AlignAuto;
};
void layoutInput(editor& ed, const text::Params& p, const inputBox& box);
// The shaping parameters of a single-line field.
text::Params inputParams(editor& ed, text::Params p);
// The content height a single-line field asks for.
float inputHeight(editor& ed, const text::Params& p);

// The caret's blink t after its restart: whether it shows, and when the next phase change is
// due (none once the blink has stopped, from which moment the caret stays shown).
struct blink {
  bool shown = true;
  std::optional<std::chrono::nanoseconds> next;
};
inline constexpr auto blinkPhase = std::chrono::milliseconds(530);
inline constexpr auto blinkFor = std::chrono::seconds(30);
blink caretBlink(std::chrono::nanoseconds t);

// Whether the caret is drawn at all: focused, editable, a positive width.
inline bool caretDrawn(const editor& ed, bool focused) {
  return focused && !ed.readOnly && ed.caretWidth > 0;
}

// What painting a field needs from its element, resolved by the caller: the boxes in window
// layout units, the focus and blink clock, and the colours of text, selection, placeholder and
// caret.
struct fieldPaint {
  Rect box;       // the element's border box
  Rect padBox;    // the padding box: the clip
  float contentX = 0;  // left border + left padding, from box.X
  bool focused = false;
  std::chrono::nanoseconds sinceBlink{0};
  Color text, selection, placeholder, caret;
  textStyle style;
  // The placeholder's layout (the shared cache's), when one shows.
  std::shared_ptr<const text::Layout> placeholderLayout;
};

// Whether the placeholder shows: nothing typed and nothing being composed.
inline bool placeholderShown(const editor& ed) {
  return ed.len() == 0 && ed.compose.empty() && !ed.placeholder.empty();
}

// Paints the field: placeholder, styled backgrounds, selection, text, composition underline
// and caret. Asks for the frame of the caret's next blink phase through the painter.
void paintInput(Painter& p, editor& ed, const fieldPaint& in);

}  // namespace vexo::ui::detail
