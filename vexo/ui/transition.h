// Transitions of whole elements: layout boxes that glide to their new place and size, entering
// elements, colour cross-fades, poses worn on top of the layout, and content (text, pictures)
// that blends from the old to the new.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexo/internal/scene/affine.h"
#include "vexo/ui/color.h"
#include "vexo/ui/element_key.h"
#include "vexo/ui/motion.h"

namespace vexo::text {
class Layout;
}
namespace vexo::scene {
class Image;
}

namespace vexo::ui {

// How an element comes in or leaves: the far end of the motion, relative to its layout.
struct Motion {
  float X = 0, Y = 0;
  float Opacity = 0;  // clamped to 0..1: 0 comes from (goes to) fully transparent
  bool Collapse = false;  // the extent along the parent's main axis is 0 at the far end
  float Scale = 0;        // 0 means unchanged
  float Rotate = 0;       // degrees
};

// Layout transitions an element declares while it is built. With none of Position, Size and
// Colors set, all three animate.
struct ElementTransition {
  std::chrono::nanoseconds Duration{};  // 0 or less: 200 ms
  Easing Ease;                          // empty: EaseOut
  std::optional<ui::Animation> Animation;  // drives every channel when given
  bool Position = false, Size = false, Colors = false;
  std::optional<ui::Motion> Enter, Exit;
  // A new element whose key another element held in the last frame morphs from that one's box.
  std::optional<ElementKey> Match;
};

// A visual offset, scale, rotation and fade on top of the layout.
struct Pose {
  float X = 0, Y = 0;
  float Scale = 0;  // 0 means 1
  float Rotate = 0;  // degrees
  float Fade = 0;    // 0 visible .. 1 invisible
};

// Changes of a text, icon or picture blend instead of jumping.
struct ContentTransition {
  bool Numeric = false;  // roll the changed characters of single-line text
  bool Down = false;     // roll downwards
  std::optional<ui::Animation> Animation;  // none: a 350 ms spring without bounce
};

class Painter;
class SVG;

namespace detail {

struct node;
class engine;

// The seven animated values of a box: x, y, w, h, alpha, scale, rot (degrees).
struct tbox {
  std::array<float, 7> v{0, 0, 0, 0, 1, 1, 0};
  static tbox of(float x, float y, float w, float h) { return {{x, y, w, h, 1, 1, 0}}; }
  bool turns() const { return v[5] != 1 || v[6] != 0; }
};

// Channel groups: position, size, alpha, scale and rotation.
inline constexpr uint8_t groupPos = 1, groupSize = 2, groupAlpha = 4, groupTurn = 8,
                         groupAll = 15;
inline constexpr uint8_t groupOf(int i) {
  return i < 2 ? groupPos : i < 4 ? groupSize : i == 4 ? groupAlpha : groupTurn;
}

// What one element's transitions keep across frames; owned by the engine, by element id.
struct transitionRec {
  ElementTransition t;
  Animation anim;  // the animation in force
  uint8_t props = 7;
  uint64_t built = 0, laid = 0;
  node* elem = nullptr;
  uint64_t parent = 0;
  tbox target, next, shown;
  std::array<channel, 7> ch;
  uint8_t moving = 0;
  bool fresh = false;
  uint8_t collapse = 0;  // 1 the width collapses, 2 the height

  // Colour cross-fade: background and border.
  std::array<Color, 2> colorTarget{}, colorFrom{}, colorShown{};
  channel colorK;
  bool colorMoving = false, colorSet = false;
  uint64_t colorFrame = 0;

  // Exit: the ghost while the element leaves (its subtree is owned here), the box shown when
  // it left, its own opacity and transform then, and its place among its siblings.
  node* ghost = nullptr;
  std::vector<std::unique_ptr<node>> ghostNodes;
  tbox gone;
  float opacity = 1;
  scene::Affine turn;
  int index = 0;
  uint8_t exitAxis = 0;

  // Shared element: the window box x, y, w, h it morphs through from its match's old box.
  std::array<channel, 4> match;
  bool matching = false;

  void rest(const tbox& b, Time now);
  void head(uint8_t mask, const tbox& b, Time now);
  tbox sample(const tbox& b, Time now);
  void follow(uint8_t props, const tbox& b);
};

// The far end of a motion from a box.
tbox moved(const tbox& b, const Motion& m, uint8_t axis, bool rm);

// Steers a channel towards to: an unchanged goal leaves it alone, so that a transition
// declared again every frame keeps its course.
void headFor(channel& ch, double to, const Animation& a, Time now);

// The animation of an element transition's options.
Animation transitionAnimation(const ElementTransition& t);

struct transitionUse {
  node* n = nullptr;
  ElementTransition t;
};

// A pose's five channels: x, y, scale, rotation, fade.
struct poseRec {
  std::array<channel, 5> ch;
  uint64_t frame = 0;
};

// The content an element showed at its last paint, and the one it is blending from.
struct contentRec {
  uint64_t frame = 0;
  std::string text, oldText;
  std::shared_ptr<const text::Layout> tl, oldTL;
  std::shared_ptr<scene::Image> image, oldImg;
  std::shared_ptr<const SVG> svg, oldSVG;
  float oldX = 0, oldY = 0;
  Color oldColor;
  channel k;
  bool still = false;
};

// What a node carries for transitions and poses during one pass.
struct nodeMotion {
  Pose pose;
  Animation poseAnim;
  bool poseSet = false, reposed = false;
  scene::Affine poseM;
  float poseFade = 0;
  ContentTransition content;
  bool contentSet = false;
  // 1 the exit ghost of an in-flow element, 2 of an out-of-flow one; ghosts: has ghost children.
  uint8_t leaving = 0;
  bool ghosts = false;
  // A layout transition record was built for this node this frame: it may paint off its box.
  bool transitioned = false;
};

// The engine's transition records and working lists.
struct transitions {
  std::unordered_map<uint64_t, std::unique_ptr<transitionRec>> recs;
  std::vector<transitionUse> uses;  // of the pass with epoch usesEpoch
  uint64_t usesEpoch = 0;
  float laidW = 0, laidH = 0;
  std::vector<transitionUse*> sorted;
  std::vector<int> counts;
  std::vector<node*> posed;
  // A declaration of the last frame had an exit: this frame builds into the other node pool.
  bool exitsBuilt = false;
  struct exit {
    uint64_t id = 0;
    transitionRec* r = nullptr;
    node* parent = nullptr;
  };
  std::vector<exit> going;
  std::unordered_map<uint64_t, node*> byID;
  // Shared elements: per key, the element that last held it, its window box and its colours
  // as painted (all zero when not recorded).
  struct matchRec {
    uint64_t frame = 0, id = 0;
    std::array<float, 4> box{};
    std::array<Color, 2> colors{};
  };
  std::unordered_map<ElementKey, matchRec> matched;
};

// After the box layout, before placement: moves the frame's declared elements along.
void animateLayout(engine& e, node* root, float w, float h);
// Called last by animateLayout: plays the exits of departed elements.
void animateExits(engine& e, node* root, Time now, bool rm, bool instant);
// After placement: morphs newly built elements from the box of the element that held their
// match key in the last frame.
void animateMatches(engine& e);
// Cross-fades an element's background and border colours; called by the painter.
void animateColors(engine& e, node* n);
// At commit, before the world transform: the pose matrix and fade of a posed element.
void samplePose(engine& e, node* n);
// Before a repaint without rebuild: advances moving poses and their subtrees' worlds.
void repose(engine& e);

// While an element's content changes: draws the old and the new together and answers true;
// false leaves the painting to the usual path.
bool contentText(Painter& p, node* n, float x, float y);
bool contentImage(Painter& p, node* n);
// An icon element's content box and colour: the old icon shrinks away as the new one grows in.
bool contentIcon(Painter& p, node* n, float x, float y, float w, float h, Color c);

}  // namespace detail
}  // namespace vexo::ui
