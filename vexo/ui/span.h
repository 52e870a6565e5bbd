// Rich text: a list of Spans, each a run of text with its own font attributes, colour,
// decorations, background or inline object. The shaping attributes become the text system's
// style runs; the rest only paint, through spanPaint while the text is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/text/text.h"
#include "vexo/ui/color.h"

namespace vexo::ui {

class Painter;
class Element;
class Context;

// Every field is optional: a zero value keeps the base style's attribute.
struct Span {
  std::string Text;
  std::string Font;    // family
  float Size = 0;      // 0 or less: the base size
  int64_t Weight = 0;  // 0 or less: the base weight
  bool Italic = false;
  ui::Color Color;  // alpha 0: the default text colour
  bool Underline = false;
  bool WavyUnderline = false;    // counts as an underline and wins over dotted
  bool DottedUnderline = false;  // counts as an underline
  bool Strikethrough = false;
  ui::Color DecorationColor;  // alpha 0: the default
  float DecorationThickness = 0;
  ui::Color Background;  // alpha 0: none
  float Radius = 0;      // above 0: a glyph-hugging background with rounded corners
  float LetterSpacing = 0;
  std::string Features;
  std::string Lang;
  // A width above 0 makes the run one inline object of that width, height above the baseline
  // and depth below it.
  float ObjectWidth = 0, ObjectHeight = 0, ObjectDescent = 0;
  float BaselineShift = 0;  // up; negative moves the run down
  bool operator==(const Span&) const = default;
};

// A text element whose text is the spans' texts joined, each run in its span's style.
Element RichText(Context& c, std::vector<Span> spans);

namespace detail {

// The text-system style run of a span that ends at rune end of the joined text.
text::Span spanStyle(const Span& s, int64_t end);
// Whether a span draws anything of its own: a colour, a decoration or a background.
bool spanPaints(const Span& s);
// The shaping styles of a span list, ends counted in runes (an invalid byte is one rune).
std::vector<text::Span> spanStyles(const std::vector<Span>& spans);
// The request key of a span list without any cache.
std::string encodeSpans(const std::vector<Span>& spans);
std::string joinSpans(const std::vector<Span>& spans);

// What an element keeps of its span list between frames, so that an unchanged list costs
// neither a join nor an encoding.
struct spanCache {
  std::string text;                // the joined text of the list last seen
  std::vector<text::Span> styles;  // its shaping styles
  std::string key;                 // EncodeSpans of styles; empty until first computed
  bool paints = false;
  std::vector<Span> inlined;  // where a text element's inline children are merged

  // The joined text; the cached string when every span's text matches it.
  const std::string& join(const std::vector<Span>& spans);
  // Brings styles, key and paints up to date; key stays the same string while the shaping
  // styles match.
  void update(const std::vector<Span>& spans);
};

}  // namespace detail

}  // namespace vexo::ui
