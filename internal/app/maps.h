// The mind-map state of one window (the App's maps field): the layout cache of the mind-map
// cards, the active map with its selected topic, inline typing, and the buttons built this
// frame. The pad, picture and drag records join it with the Parts that use them.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/doc/types.h"
#include "internal/editor/geometry.h"
#include "internal/ink/cache.h"
#include "internal/mindmap/canvas.h"
#include "internal/mindmap/topic.h"
#include "vexo/ui/element.h"
#include "vexo/ui/focus.h"

namespace plenith::app {

// A topic of a card: the one under the pointer, or a drop target.
struct mapHover {
  doc::ID id;
  mindmap::Path path;
};

// A drag of the grip of a topic's picture or handwriting area: the size and zoom at the press.
struct topicImageResize {
  bool on = false;
  bool ink = false;  // the handwriting grip rather than the picture grip
  doc::ID id;
  mindmap::Path path;
  editor::Vec start;  // screen pixels
  double w = 0, h = 0, zoom = 0;
};

// The full-window preview of a topic's picture: where it grew from, and its closing.
struct topicPreviewMotion {
  vexo::ui::Rect from;
  bool built = false;
  bool closing = false;
  std::chrono::nanoseconds closeAt{};  // the frame time closing began
};

// The handwriting pad of a topic, open or closed. Strokes are in pad units (260 × 140).
struct topicHandwriting {
  bool open = false;
  doc::ID id;
  mindmap::Path path;
  std::string caption;  // the topic's text at opening
  std::vector<mindmap::InkStroke> strokes;
  std::vector<mindmap::InkStroke> redo;  // taken back, the last taken back last
  std::vector<float> stroke;             // the stroke being drawn: x, y pairs
  std::string color;
  double width = 2;
  // The card's text and the topic's strokes at opening: the pad writes back only while its
  // path still reaches the topic it was opened on.
  std::string text;
  std::vector<mindmap::InkStroke> origin;
};

// Where a dragged topic would go: a parent in the drag's copy of the tree, its index among
// that parent's children (the dragged topic not counted) and the side it takes.
struct mapDrop {
  bool ok = false;
  mindmap::Topic* parent = nullptr;
  int64_t index = 0;
  bool left = false;
};

// The drop as the card shows it, card-local canvas units: the dragged branch's root goes with
// its inner edge at (x, y); topics on that side from y = from down move push lower.
struct mapSlot {
  bool ok = false;
  double x = 0, y = 0, w = 0, h = 0;
  int64_t depth = 0;
  bool left = false;
  int64_t parent = -1;  // the drop parent's entry in the cached layout
  double push = 0, from = 0;
  std::shared_ptr<const mindmap::Layout> branch;
};

// A topic drag: armed by a press, moved once the pointer has travelled 4 pixels. The copy of
// the tree is made then, and the text it was made from is kept, so that a drop on a map that
// changed meanwhile is applied to the map as it is then.
struct mapDrag {
  bool on = false;
  mindmap::Path from;
  editor::Vec start, cur;
  bool moved = false;
  std::unique_ptr<mindmap::Topic> base;
  std::unique_ptr<mindmap::Topic> moving;  // detached from base
  std::unordered_map<const mindmap::Topic*, const mindmap::Topic*> in;  // cached tree → base
  mapDrop home, drop;
  mapSlot slot;
};

struct mapState {
  mapDrag drag;
  topicHandwriting hand;
  std::unordered_map<doc::ID, std::shared_ptr<const mindmap::MapLayout>> layouts;
  std::string locale;  // the language the cached layouts were made for
  doc::ID id;          // the active map's card; empty when none
  mindmap::Path sel;   // its selected topic
  bool editing = false;  // the selected topic's text is typed inline
  std::string draft;
  bool fresh = false;  // the typed topic was just made, so cancelling removes it
  bool focus = false;  // the inline field takes the focus when next built
  bool blur = false;   // typing ended: the canvas takes the focus back when next built
  vexo::ui::Handle input;
  vexo::ui::Handle plus;
  bool plusOn = false;
  mapHover hover;
  vexo::ui::Handle hoverPlus;
  bool hoverOn = false;
  // Where the two plus buttons and the topic bar were last laid out, window pixels.
  vexo::ui::Rect plusBox, hoverPlusBox, barBox;
  vexo::ui::Handle bar;
  bool barOn = false;
  bool icons = false;   // the topic bar's icon popover is open
  bool colors = false;  // its colour popover is open
  std::optional<mindmap::Path> span;  // the anchor of a selected run of siblings
  mapHover imageOver;  // the topic a moved picture card would go to; empty when none
  vexo::ui::Handle pictureHandle, inkHandle;  // the grips of the selected topic
  topicPreviewMotion previewMotion;
  topicImageResize resize;
  bool preview = false;
  doc::ID previewAsset;
};

// The size of text shaped in the interface's font at a size and weight, wrapped at a width (0:
// one line).
std::pair<double, double> shapedSize(std::string_view text, double size, int64_t weight,
                                     double wrap);

// The table of topic icons in the order the picker shows them: the name stored in a topic,
// the drawing (an embedded icon; empty for the numbered discs), the label (a catalog key).
struct topicIconEntry {
  std::string_view name, drawing, label;
  vexo::ui::Color color;
};
const std::vector<topicIconEntry>& topicIcons();

// One icon of a topic's icon table at a size in pixels; nothing for a name not in the table.
void topicIcon(vexo::ui::Context& c, std::string_view name, float size);
// The branch colour a laid-out topic would take without its explicit colour: its own branch
// when it has none (or there is no cached tree), else what it would inherit from its parent;
// a first-level topic inherits its place among the root's children.
int64_t automaticTopicColor(const mindmap::Topic* tree, const mindmap::Path& path,
                            const mindmap::Placed& p);
// The shape cache's key of a stored handwriting stroke: its generation number.
ink::inkKey topicInkKey(const mindmap::InkStroke& s);
// The handwriting area of a topic in canvas units: HandwritingWidth clamped to 80…1000 when
// above 0, else 260, and 140/260 of that high.
std::pair<double, double> topicHandwritingSize(const mindmap::Topic& t);

// The size of the fold badge of a hidden count, and its box beside a placed topic.
std::pair<double, double> badgeSize(int64_t hidden);
editor::Box badgeBox(const mindmap::Placed& p);

}  // namespace plenith::app
