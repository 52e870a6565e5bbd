// What lies on a canvas drawn without the canvas view-controller: the colours of the canvas
// and its cards, and the card geometry that drawing and culling share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/editor/editor.h"
#include "vexo/ui/color.h"
#include "vexo/ui/focus.h"
#include "vexo/ui/scroll.h"
#include "vexo/ui/theme.h"

namespace plenith::cards {

// The canvas under the cards: the theme's Background in a dark theme, else its Surface.
vexo::ui::Color canvasColor(const vexo::ui::Theme& t);
// The text colour of sticky notes, dark on their light fill in both themes.
inline constexpr vexo::ui::Color cardColor = vexo::ui::RGB(32, 34, 40);
// The fill of an ordinary card: the theme's Surface in a dark theme, its Background otherwise.
vexo::ui::Color cardFill(const vexo::ui::Theme& t);
// The fill of a sticky note by its colour name; any name not listed is yellow.
vexo::ui::Color stickyColor(std::string_view name);
// The fill of a frame's body: its sticky colour faded, or a trace of the text colour.
vexo::ui::Color frameFill(const vexo::ui::Theme& t, std::string_view name);

// The stored height of a card as drawing takes it: a code card without one is 240 high, which
// is not written into the card.
double storedHeight(const doc::Node& n);
// The card's inner width in canvas units.
double cardRoom(const doc::Node& n);
// Whether the card's text is legible at zoom z with the base text size.
bool readableAt(const doc::Node& n, double z, double base);
// Whether a box in canvas units, under the camera, overlaps the view of vw × vh screen units
// grown by margin on every side.
bool inViewport(const editor::Box& b, const doc::Camera& cam, double vw, double vh,
                double margin);

// The view state of a text-like card (Markdown, sticky, code) kept by a canvas view.
struct cardState {
  vexo::ui::Handle content;      // the content inside the card's scroll container
  vexo::ui::ScrollState scroll;  // that container's offsets and their maxima
  bool fit = false;              // fitting the stored height to the content was asked
  bool fitReady = false;         // the content was built in the container since
  double scrollZoom = 0;         // the zoom scroll was recorded at
  std::string mdText;            // the Markdown text of the last measurement
  double mdWidth = 0;            // the card width W then
  double mdHeight = 0;           // the content height measured then, canvas units; 0: none
  // Progressive rendering of a long Markdown card.
  struct markdownCardPreview {
    vexo::ui::Handle end;  // the marker after the last rendered block
    int64_t blocks = 0;    // top-level blocks to render; 0: not started
    bool limited = false;  // rendered limited in the last frame
  } preview;
  // A long sticky note's text in pieces ending at line feeds, built only near what its
  // container shows: each piece's measured height at the width measured at (negative while
  // unmeasured), and the pieces built out of the flow in the last frame to be measured.
  struct longNote {
    std::string text;
    float width = 0;
    std::vector<size_t> ends;  // each piece's end in text; the next starts after its line feed
    std::vector<float> heights;
    std::vector<size_t> measuring;
  } note;
};

}  // namespace plenith::cards
