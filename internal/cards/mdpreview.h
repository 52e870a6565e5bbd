// Progressive rendering of long Markdown cards: a long card the user is not working with first
// shows its first top-level blocks and grows by a few blocks a frame until its text fills the
// card's visible height. The work is shared by a budget of units per frame over all cards, and
// growth waits while the camera moves. A card whose turn has not come shows its skeleton.
#pragma once

#include <cstdint>
#include <functional>

#include "internal/cards/cards.h"
#include "internal/cards/theme.h"
#include "internal/doc/canvas.h"
#include "vexo/base/clock.h"
#include "vexo/ui/element.h"
#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/theme.h"

namespace plenith::cards {

inline constexpr int64_t kPreviewUnits = 12;       // units of Markdown work per frame
inline constexpr size_t kPreviewLongBytes = 768;   // a longer text is limited
inline constexpr int64_t kPreviewFirstBlocks = 4;  // top-level blocks of a new card
inline constexpr int64_t kPreviewGrowBlocks = 3;   // more blocks per unit
inline constexpr vexo::base::Clock::Duration kPreviewQuiet = std::chrono::milliseconds(60);
inline constexpr vexo::base::Clock::Duration kPreviewWake = std::chrono::milliseconds(16);

// The pass over one frame's cards.
struct markdownPreviewPass {
  doc::Camera camera;                 // seen at the last begin
  vexo::base::Clock::Time quietAt{};  // growth waits until then
  int64_t left = 0;                   // units left in this frame

  // At the start of a frame, with the camera of the space being shown.
  void begin(vexo::base::Clock::Time now, double x, double y, double zoom);
};

// What limiting a card reads of the view besides its card state.
struct previewScene {
  vexo::base::Clock::Time now{};
  bool cover = false;    // a cover preview: never limited
  bool hovered = false;  // the pointer is over the card
  bool selected = false;
  // Asks for a frame after a delay.
  std::function<void(vexo::base::Clock::Duration)> wake;
};

// The Markdown view's theme of a card's Markdown look.
vexo::ui::markdown::Theme markdownViewTheme(const markdownTheme& m);

// Whether the card may be rendered limited now.
bool canLimitMarkdownCard(const doc::Node& n, const cardState* st, const previewScene& s);
// Whether the card shows its skeleton this frame: a long card not yet started when the frame's
// units are used up. Takes a unit from the pass when the card starts.
bool deferMarkdownCard(markdownPreviewPass& pass, const doc::Node& n, const cardState* st,
                       const previewScene& s);

// The Markdown view's block hook: true takes a block over (it is not rendered).
using markdownBlockHook =
    std::function<bool(vexo::ui::Context&, vexo::ui::markdown::parser::Document&, int64_t)>;
// The hook that renders only the card's first blocks, growing them while they do not fill the
// card; none for a card rendered whole. end and content are the end marker's and the card
// content's bounds of the last frame.
markdownBlockHook limitMarkdownCard(markdownPreviewPass& pass, const doc::Node& n, cardState* st,
                                    const previewScene& s, vexo::ui::Rect end,
                                    vexo::ui::Rect content);

}  // namespace plenith::cards
