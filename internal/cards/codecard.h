// Cards whose content is source text, in the code editor: one editor state per card, set up
// for the card's kind every frame, with the text moved between card and buffer both ways; the
// code card's body (read-only in its scroll container until edited in place); and the fenced
// code blocks of a card's Markdown with their copy buttons.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "internal/doc/canvas.h"
#include "internal/editor/editor.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/element.h"
#include "vexo/ui/focus.h"
#include "vexo/ui/markdown/code.h"
#include "vexo/ui/markdown/theme.h"

namespace plenith::cards {

struct BlockView;

// The code editor of one card, kept for the window's life (pruned with the card).
struct codeState {
  vexo::editor::State ed;
  std::string text;      // the card text last exchanged with the buffer
  uint64_t version = 0;  // the buffer's version at that exchange
  double zoom = 0;       // the zoom the code card's scroll offsets were recorded at; 0: none
  // The theme handed to the editor, made again only when the wanted one differs.
  std::shared_ptr<const vexo::editor::Theme> theme;
};

// The card's editor state configured for this frame: its buffer caught up with the card's
// text, read-only unless edited in place, its language, labels, font and theme.
vexo::editor::State& codeEditor(vexo::ui::Context& c, const BlockView& v, const doc::Node& n,
                                double z, bool edited);

// Buffer to card: the buffer's changes become the card's text (reported as typing is; the
// undo step comes when editing stops).
void syncCode(editor::Editor& ed, const doc::Node& n, codeState& st);

// The body of a code card, and the in-place source editor of a Markdown, diagram, formula or
// text card.
void code(vexo::ui::Context& c, const BlockView& v, const doc::Node& n, double z, bool edited);

// Covers the caret marks an in-place editor's scrollbar paints while hovered or pressed,
// painting the vertical bar again over them so that its thumb stays whole.
void hideInlineScrollbarCarets(vexo::ui::Element e, vexo::editor::State& st,
                               vexo::ui::Color canvas);

// The copy buttons of the code blocks drawn in a frame: a pool of handles of which the first
// n are in use. Handles keep their place while the pool grows.
struct copyButtons {
  std::deque<vexo::ui::Handle> h;
  size_t n = 0;

  // Called at the start of every frame.
  void reset() { n = 0; }
  // The handle for the next code block drawn, growing the pool when all are taken.
  vexo::ui::Handle& next();
  // Whether a window point lies on a copy button drawn in this frame, edges included.
  bool over(vexo::ui::Context& c, double x, double y) const;
};

// One fenced code block of a card's Markdown: its language and copy button (bound to copy)
// over the highlighted body, clear of the card's expand button at the top right.
vexo::ui::Element codeBlock(vexo::ui::Context& c, const vexo::ui::markdown::Theme& th,
                            const vexo::ui::markdown::CodeBlockView& b, vexo::ui::Handle& copy);

}  // namespace plenith::cards
