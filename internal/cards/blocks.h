// The cards of a space built as elements of the canvas surface: stacking order in passes
// (frames, then the other cards, then frame titles when zoomed far out), culling against the
// view, the card box (place, padding, radius, fill, border, shadow, selection ring), and the
// choice between a card's content, its in-place editor and a skeleton.
//
// Stand-ins until their components land, each named where it is built: the Markdown view
// (cards read their Markdown as plain text), the rich-text editor (text labels edit as
// Markdown source in the code editor), the progressive Markdown pass, the full-screen views'
// expand button, the source footer of excerpts, and the bodies of PDFs and notebooks when the
// view gives none (their kind's name).
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/cards/cards.h"
#include "internal/cards/codecard.h"
#include "internal/cards/diagram.h"
#include "internal/cards/gif.h"
#include "internal/cards/label.h"
#include "internal/cards/pictures.h"
#include "internal/cards/mdpreview.h"
#include "internal/cards/skeleton.h"
#include "internal/cards/theme.h"
#include "internal/ink/cache.h"
#include "internal/ink/paint.h"
#include "vexo/ui/element.h"
#include "vexo/ui/focus.h"

namespace vexo::ui::markdown {
struct Options;
}

namespace plenith::cards {

// The text of a sticky note edited in its plain field, kept between frames: the card text
// last exchanged with the field and the field's own value.
struct sourceState {
  std::string text;
  std::string value;
};

// A card's entries in the view's handles and skeletons (lines), kept by the card's place in the
// editor's node list so that a frame reaches them without hashing its ID. The pointers stay
// valid while the maps keep the card: clear the slots whenever an entry is erased.
struct cardSlot {
  doc::ID id;
  vexo::ui::Handle* handle = nullptr;
  std::shared_ptr<const skeleton>* lines = nullptr;
};

// The card's slot at place i of the node list, made or remade when the card there changed.
cardSlot& slotAt(std::vector<cardSlot>& slots, size_t i, const doc::ID& id,
                 std::unordered_map<doc::ID, vexo::ui::Handle>& handles);

// What drawing the cards reads and keeps of the canvas view.
struct BlockView {
  editor::Editor& ed;
  const themeFrame& frame;
  // The handle of each card's outer element, made on first drawing.
  std::unordered_map<doc::ID, vexo::ui::Handle>& handles;
  // Set to whether the card drawn last was hovered.
  bool& hover;
  // The shapes of ink cards and the scratch storage of their painting, owned by the view.
  ink::inkShapeCache& inkShapes;
  ink::inkPaintBuffers& inkPaint;
  std::unordered_map<doc::ID, cardState>& cards;
  skeletonCache& skeletons;
  // The cards' slots by their place in the editor's node list; none: found by ID.
  std::vector<cardSlot>* slots = nullptr;
  std::unordered_map<doc::ID, sourceState>& sources;
  std::unordered_map<doc::ID, codeState>& codes;
  pictureCache& pictures;
  // The opacity of a picture card in its box (a picture card moved over a mind map shows
  // through); none: opaque.
  std::function<float(const doc::Node&, const editor::Box&)> opacity;
  // The caption field of the picture card being edited, and what Enter in it does.
  vexo::ui::Handle* captionInput = nullptr;
  std::function<void(vexo::ui::Context&)> endCaption;
  // Grows with every start of in-place editing.
  int64_t editKey = 0;
  // Set to give the focus back to a label's editor; cleared once given.
  bool* refocus = nullptr;
  // The rich-text documents of labels edited in place; none: labels are edited as source.
  std::unordered_map<doc::ID, labelDoc>* docs = nullptr;
  // Still pictures: a cover preview, or animations switched off.
  bool still = false;
  // The card the full-screen Markdown view shows; it is drawn on the canvas as not edited.
  doc::ID fullMarkdown;
  // The Markdown view's options of a Markdown card, given its theme and width in screen
  // units; none: Markdown reads as plain text.
  std::function<vexo::ui::markdown::Options*(vexo::ui::Context&, const doc::Node&, const markdownTheme&,
                                             double)>
      markdownOptions;
  // The progressive pass over long Markdown cards; none: every card is rendered whole.
  markdownPreviewPass* preview = nullptr;
  // A cover preview is drawn.
  bool cover = false;
  // Whether a card is shown (a frame open full screen shows its members); none: all.
  std::function<bool(const doc::ID&)> shown;
  // The body of a mind-map card, built inside its element; none: the kind's name.
  std::function<void(vexo::ui::Context&, const doc::Node&)> mindMap;
  // The body of a PDF card, built inside its element; none: an empty card.
  std::function<void(vexo::ui::Context&, const doc::Node&)> pdf;
  // The body of a notebook card, built inside its element; none: the kind's name.
  std::function<void(vexo::ui::Context&, const doc::Node&)> notebook;
  // The canvas view builds frames (their body, and their title tab alone far out) and the
  // connection layer; unset ones are left out.
  std::function<void(const doc::Node&)> frameBody, frameTab;
  std::function<void()> connections;
  // The button that opens a Markdown card full screen, built inside the card when it is hovered
  // or selected; none: no button.
  std::function<void(vexo::ui::Context&, const doc::Node&)> expand;
  // The source footer of an excerpt card, built inside it over the 32-unit band the card
  // keeps; none: the band stays empty.
  std::function<void(vexo::ui::Context&, const doc::Node&)> sourceFooter;
  // The laid-out diagrams of diagram cards; none: a diagram shows its kind's name.
  diagramMap* diagrams = nullptr;
};

// The flags card drawing decides by.
struct cardFlags {
  bool edited = false;       // edited in place
  bool bare = false;         // a picture or PDF with its asset, a mind map, a notebook
  bool formulaLike = false;  // a diagram or formula not edited
  bool legible = false;
  bool skeleton = false;
  // A skeleton narrower than 60 pixels: drawn as its element would be, but by one element
  // with its neighbours.
  bool tiny = false;
};
cardFlags blockFlags(const doc::Node& n, double z, double base, bool edited, bool assetExists,
                     bool fitPending);

// The inner padding and corner radius of a card, screen units.
struct cardLook {
  float pad = 0, radius = 0;
};
cardLook blockPadding(const doc::Node& n, const cardFlags& f, double z);

// The margin, screen units, within which a card off the view is still built.
double cullMargin(const doc::Node& n, bool edited, bool fitPending);

// The base size skeletons and legibility count in: 13 for code, else base.
double sizeUnit(const doc::Node& n, double base);

// The card's scroll container, padded and tracking its offsets in the card's state, with the
// content built inside; a pending fit is readied for the next frame's measurement.
void cardScroll(vexo::ui::Context& c, const BlockView& v, const doc::Node& n, double z,
                vexo::ui::FuncRef content);

// Builds the cards of the editor's current space as absolutely placed children of the element
// being built.
void blocks(vexo::ui::Context& c, const BlockView& v);

// Measures a fixed-height Markdown, sticky or code card laid out at zoom z from its content's
// rectangle, and carries out a pending fit; true when another frame is needed.
bool measureCard(editor::Editor& ed, doc::Node& n, cardState* st, vexo::ui::Rect content,
                 double z, double base);

}  // namespace plenith::cards
