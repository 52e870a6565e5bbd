// Private to the package: what scrolling and dragging keep between events and frames (glides,
// the touch pan, the scrollbar thumb drag, the in-window value drag, file drags) and the steps
// that input delivery, layout and the frame loop call. Index:
//   scroll.cpp     offsets, ScrollState, adoption and ScrollTo glides
//   scroll_input.cpp  wheel, touch and key scrolling
//   scrollbar.cpp  scrollbar geometry, presses and thumb drags
//   drag.cpp       in-window value drags
//   drop.cpp       file drags and drops
//   access.cpp     the accessibility tree and its actions
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vexo/internal/image/image.h"
#include "vexo/internal/platform/surface.h"
#include "vexo/ui/motion.h"
#include "vexo/ui/scroll.h"

namespace vexo::ui::detail {

class engine;
struct state;
struct node;

// What a virtual list answers to scrolling; the list widget sets it on its container's state.
class scrollList {
 public:
  virtual ~scrollList() = default;
  // The list moved its own offset (to follow its end, to a row) since a wheel notch last
  // cleared the mark: a running wheel glide gives way to it.
  virtual bool scrolled() const = 0;
  virtual void clearScrolled() = 0;
  // Lays the rows out again for the container's new offsets, keeping the element with the id
  // built; how far that element's y moved.
  virtual float relayout(engine& e, uint64_t keep) = 0;

  // The vertical offset a scroll moved the container to, unrounded: past 2^24 units a float
  // holds only every second one, and a list moves its rows by the user's exact scroll. It
  // stands for the container's offset y while y is still its float.
  double exactY = 0;
  double viewY(float y) const { return y == float(exactY) ? exactY : double(y); }
};

// A ScrollTo animation, advanced at every adoption.
struct scrollGlide {
  channel x, y;
  float toX = 0, toY = 0;
  Animation a;
  bool moved = false, placed = false;
  uint64_t frame = 0;
};

// A wheel glide: the channels hold the distance covered since it began, done what has been
// applied to the offsets.
struct wheelGlide {
  channel x, y;
  double doneX = 0, doneY = 0;
};

struct touchPan {
  bool on = false;
  float x = 0, y = 0, lastX = 0, lastY = 0;
  Time lastAt{};
  float vx = 0, vy = 0;  // units per second
  bool gliding = false;
  Time glideAt{};
};

// A held scrollbar thumb (the engine's scrollDrag names the container).
struct thumbDrag {
  float start = 0;
  double from = 0, contentW = 0, contentH = 0;
  bool horizontal = false;
};

// The running in-window drag of a typed value.
struct valueDrag {
  uint64_t src = 0;
  std::any value;
  float offX = 0, offY = 0;
  uint64_t over = 0;
  node* elem = nullptr;
  bool canceled = false, native = false;
  std::function<int64_t(const std::any&)> count;  // the payload's dragCount, if it has one
};

// A Draggable element's record: the shown offset's channels and the press being followed.
struct dragRec {
  std::array<channel, 2> ch;
  uint64_t frame = 0;  // the frame Draggable last ran in
  uint8_t axes = 3;
  Rect bounds;
  bool bounded = false, rigid = false, pressing = false, caught = false;
  Point from, own;
};

// What a drop leaves for the frame that delivers it: that frame still sees the drag as it was
// when the drop came (the source dragging, the target under it), so a view that builds its
// targets only while something is dragged over them builds the one that receives the drop.
struct landing {
  uint64_t src = 0, over = 0, fileOver = 0;
  std::any value;
  uint64_t frame = 0;  // the last frame before the drop
};

struct scrollCore {
  std::vector<uint64_t> wheeling;
  touchPan touch;
  thumbDrag thumb;
  std::optional<valueDrag> drag;
  uint64_t pressDragger = 0;
  std::optional<landing> landed;
  // A data drag of another window or program over this one, its target, and the drop formats
  // last sent to the host.
  std::optional<platform::DataDragEvent> incoming;
  uint64_t dataOver = 0;
  std::vector<transfer::Format> dropFormats, dropScratch;
  std::vector<uint64_t> dataTargets;  // elements that declared formats in the running pass
  bool formatsSent = false;
  // Accessibility: on once an assistive client appeared; the node count of the last tree.
  bool access = false;
  size_t accessNodes = 0;
};

// ---- scroll.cpp ----
// Marks the first offset change of a frame.
void beginMove(engine& e, state& st);
// Moves the offsets within bounds (dx physical: mirrored right to left); false when nothing
// moved.
bool scrollBy(engine& e, state& st, float dx, float dy);
// Takes over the offsets of the bound ScrollState; true when they changed.
bool adoptScroll(engine& e, node* n);
// Placement of a scroll container: adoption, clamping, and the bound state brought up to date.
void placeScroll(engine& e, node* n, float maxX, float maxY);
// The bound state's X and Y from the offsets; stops its ScrollTo.
void copyToTrack(state& st, bool stopGlide);
void stopGlide(ScrollState* s);
float maxScrollX(const state& st);
float maxScrollY(const state& st);

// ---- scroll_input.cpp ----
void wheelEvent(engine& e, platform::Modifiers mods, bool precise, bool momentum, float dx,
                float dy);
void pinchEvent(engine& e, platform::Modifiers mods, float scale);
// Touch panning; true when it consumed the event.
bool touchEvent(engine& e, float x, float y, const platform::SurfaceEvent& ev);
// The steps before a frame's build: touch momentum, wheel glides, drag auto-scroll.
void scrollFrame(engine& e, Time now);
void touchGlide(engine& e);
void glideWheels(engine& e, Time now);
bool scrollKey(engine& e, platform::Modifiers mods, platform::Key key);

// ---- scrollbar.cpp ----
// A primary press on a container's bar; true when a bar took it.
bool scrollbarPress(engine& e);
// Follows the pointer while a thumb is held.
void thumbMove(engine& e);

// ---- drag.cpp ----
// The default image of a data drag: the source's visible box as the window shows it (at most
// 512 pixels a side), and the press point in it.
std::optional<std::pair<image::RGBA, transfer::Point>> dataPreview(engine& e, const state& src);
uint64_t findPressDragger(engine& e, const std::vector<uint64_t>& chain, const state& pressed);
void dragMove(engine& e, float x, float y);
bool dragEnd(engine& e);
bool dragCancel(engine& e);
// The press ended without a release: the drag ends as cancelled.
void dragLost(engine& e);
void dragScroll(engine& e);
// Re-attaches the source node of a running drag while it is built.
void dragBuilt(engine& e, node* n);
// After the tree is painted: a translucent copy of the dragged element under the pointer, and
// the count of dragged things when there are several.
void paintDrag(engine& e, float w, float h);
// Records a delivered drop for the next frame, and ends that once a frame has seen it.
landing& land(engine& e);
void endLanding(engine& e);
// Whether the state holds a drop its element has not been built to read yet; such a state
// outlives pruning until it is, or until its element has been away for dropWaitFrames frames.
bool holdsDrop(const state& st);
inline constexpr uint64_t dropWaitFrames = 60;
// At most this many states wait for their elements with a drop; a further drop is refused, so
// its source keeps what it offered.
inline constexpr size_t maxWaitingDrops = 16;
bool dropsFull(const engine& e);
// Forgets a waiting drop whose element stayed away, and says so.
void dropLost(engine& e, state& st);

// ---- draggable.cpp ----
// A release velocity capped to 8000 units a second, keeping its direction; the rest point of
// a fling.
Point flingVelocity(float vx, float vy);
float Project(float position, float velocity);
// Whether the press of a Draggable element used lately moved beyond the drag threshold: its
// release is no click.
bool draggedFar(const engine& e, const state& st);
// The shown offset a Draggable element adds to its pose in a frame it ran in.
std::optional<Point> dragShown(engine& e, state& st, Time now);

// ---- drop.cpp ----
bool fileDrag(engine& e, float x, float y);
bool fileDrop(engine& e, const std::vector<std::string>& paths, float x, float y);
// A dropped path or text/uri-list entry as a local absolute path; none for anything else.
std::optional<std::string> localPath(std::string_view entry);
// The local files of a text/uri-list; other entries and comments are left out.
std::vector<std::string> uriListFiles(std::string_view list);

bool dataDragOver(engine& e, platform::DataDragEvent* ev, float x, float y);
void clearDataOver(engine& e);
bool dataDrop(engine& e, platform::DataDragEvent* ev, float x, float y);
// After layout and commit: the incoming drag's target found again under a still pointer.
void retargetDataDrag(engine& e);
// Once per frame after presenting: the formats every window accepts, sent when they change.
void syncDropFormats(engine& e);

// ---- access.cpp ----
platform::AccessTree accessTree(engine& e);
void accessAction(engine& e, const platform::SurfaceEvent& ev);
void accessibilityOn(engine& e);

}  // namespace vexo::ui::detail
