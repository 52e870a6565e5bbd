// What a canvas keeps of its mind-map cards: the look of topics by depth, the branch and root
// colours, how big a topic is (text through an injected measurer, icon, picture, handwriting),
// and a cache of one parsed and laid-out tree per card, rebuilt only when what it was built
// from changed. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "internal/doc/canvas.h"
#include "internal/mindmap/layout.h"
#include "internal/mindmap/topic.h"
#include "vexo/ui/color.h"
#include "vexo/ui/theme.h"

namespace plenith::mindmap {

// The look of a topic at a depth: font size and weight, insets and the extra room of pills.
struct TopicStyle {
  double Size = 14;
  int64_t Weight = 400;
  double PadX = 4, PadY = 4;
  double Extra = 0;
};
TopicStyle StyleAt(int64_t depth);

// The root's fill and border in a theme.
std::pair<vexo::ui::Color, vexo::ui::Color> RootColor(const vexo::ui::Theme& t);
// One of seven branch colours: index modulo 7, a negative index the first.
vexo::ui::Color BranchColor(int64_t i);

// The icon's side at a font size: 1.15 × size, halves away from zero.
double IconSize(double fontSize);

// The size of a topic's picture at zoom 1 (fit into 200 × 200, or the chosen width clamped to
// 40 … 800); (0, 0) without a picture of known size in the canvas.
Size TopicImage(const doc::Canvas& c, const Topic& t);

// The size of text shaped at a font size and weight, wrapped at a width.
using TextMeasure =
    std::function<std::pair<double, double>(std::string_view text, double size, int64_t weight,
                                            double wrap)>;

// What measuring a topic needs besides the topic.
struct MeasureContext {
  const doc::Canvas* Canvas = nullptr;
  std::string_view Locale;  // placeholders are translated into it
  const Topic* Typing = nullptr;  // the topic being typed into, measured with room to grow
  TextMeasure Text;
};
Size MeasureTopic(const MeasureContext& m, const Topic& t, int64_t depth);

// The text a blank topic shows at a depth, in a language.
std::string Placeholder(std::string_view locale, int64_t depth);

// One cached map: what it was built from, the tree and its layout (which points into it).
struct MapLayout {
  std::string text;   // the card's text
  std::string extra;  // the draft being typed and the open handwriting pad, as a key
  std::string locale;
  std::unique_ptr<Topic> root;
  Layout l;
};

// What of a window's mind-map state the cache is keyed by.
struct MapInputs {
  doc::ID active;  // the active map's card
  bool editing = false;
  std::string_view draft;
  const Path* sel = nullptr;
  doc::ID handID;  // the card the handwriting pad is open on; empty when closed
  const Path* handPath = nullptr;
};

// Refreshes the cache for the mind-map cards among nodes: a card's tree is parsed and laid out
// again only when its text, the draft, the pad or the language changed; every card's laid-out
// box is written into its node; entries of cards not listed are dropped.
void LayMaps(std::unordered_map<doc::ID, std::shared_ptr<const MapLayout>>& layouts,
             std::span<const std::shared_ptr<doc::Node>> nodes, std::string_view locale,
             const MapInputs& in, MeasureContext m);

}  // namespace plenith::mindmap
