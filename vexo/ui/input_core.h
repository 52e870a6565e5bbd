// Private to the package: what the input layer keeps between events and frames: the pointer,
// the hover chain, modifier keys, the held press with its velocity tracker, click counting,
// keys waiting for shortcuts, raw handlers and the callbacks of one build pass.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/internal/platform/surface.h"
#include "vexo/ui/input.h"

namespace vexo::ui::detail {

struct node;

// The movement of a held press: displacements since the press, local and in window units,
// and a ring of the latest eight samples for the release velocity.
struct dragSample {
  base::Clock::Time at{};
  float x = 0, y = 0, wx = 0, wy = 0;
};
struct dragTrack {
  float x = 0, y = 0, ox = 0, oy = 0, wx = 0, wy = 0;
  bool far = false;  // the window displacement reached 4 units since the press
  std::array<dragSample, 8> samples{};
  int n = 0, last = 0;

  void start(base::Clock::Time now, float wx0, float wy0);
  void move(base::Clock::Time now, float dx, float dy, float wdx, float wdy);
  // Local x, y and window x, y velocities in units per second.
  std::array<float, 4> velocities(base::Clock::Time now) const;
};

// Counts consecutive presses per target: the platform's count restarts on another target.
struct pressCount {
  uint64_t id = 0, prev = 0;
  int64_t base = 0;
  // A new press begins: the current target becomes the previous one.
  void begin() {
    prev = id;
    id = 0;
  }
  int64_t count(uint64_t target, int64_t platform);
};

struct keyEvent {
  platform::Modifiers mods = 0;
  platform::Key key = platform::Key::None;
};

// A callback of the running build pass.
inline constexpr uint8_t actionClick = 0, actionChange = 1, actionSubmit = 2,
                         actionShortcut = 3, actionWindowShortcut = 4;
struct action {
  node* n = nullptr;  // the element of this pass; none for the window
  uint8_t kind = actionClick;
  platform::Modifiers mods = 0;
  platform::Key key = platform::Key::None;
  std::function<void()> fn;
  bool ready = false;
};

// A value control of the running pass: applied once the constructor that registered it (at
// depth building) has returned.
struct valueInput {
  node* n = nullptr;
  int building = 0;
  std::function<void(node*)> apply;
};

// Slider arithmetic. snapValue rounds v to lo plus whole steps inside [lo, hi] and keeps v when
// the step is no step or too fine to count; sliderKey gives the value a key moves to.
double snapValue(double v, double lo, double hi, double step);
std::optional<double> sliderKey(platform::Key key, double v, double lo, double hi, double step,
                                bool backwards);

struct inputCore {
  // Scratch for the hover chain; the pointer, the chain and the modifiers are the engine's.
  std::vector<uint64_t> chain;
  bool windowFocused = true, focusRead = false;

  // The held press (the engine's pressed names its element).
  int64_t pressButton = -1, pressClicks = 0;
  bool captured = false;  // a raw handler took the press
  float pressX = 0, pressY = 0;
  platform::Modifiers pressMods = 0;
  dragTrack drag;
  int downing = 0;
  std::vector<std::pair<int64_t, int64_t>> ups;  // releases during a press handling
  pressCount presses;
  // Release velocities by element, read by the pass after the release.
  std::unordered_map<uint64_t, std::array<float, 4>> releases;

  // Keys.
  std::set<platform::Key> byPosition;
  std::vector<keyEvent> keys;     // queued for the next frame
  std::vector<keyEvent> pending;  // the frame's keys, taken by the first shortcut that matches
  // Chords registered in the last frame, and in this one: owner element id, 0 for the window.
  struct chord {
    uint64_t owner = 0;
    platform::Modifiers mods = 0;
    platform::Key key = platform::Key::None;
  };
  std::vector<chord> claims, claimsNext;
  base::Clock::Time blinkStart{};

  // Raw handlers: set during a pass, the last pass's taken over at commit.
  std::vector<std::pair<node*, InputHandler>> building;
  std::unordered_map<uint64_t, InputHandler> handlers;
  // Focusable elements in commit order, each with the modal layer and focus group around it;
  // the modal layer shown; the groups' arrow-key axes (bit 1 across, bit 2 down), direction
  // and checked member; the member of each group focused last.
  struct focusEntry {
    uint64_t id = 0, modal = 0, group = 0;
  };
  struct focusGroup {
    uint8_t orient = 0;
    bool rtl = false;
    uint64_t checked = 0;
  };
  std::vector<focusEntry> focusOrder;
  uint64_t modal = 0;
  std::unordered_map<uint64_t, focusGroup> groups;
  std::unordered_map<uint64_t, uint64_t> groupLast;

  std::vector<action> actions;

  // Value controls.
  std::vector<valueInput> inputs;
  size_t inputAt = 0;
  std::vector<size_t> waitingInputs;
  bool applyingInputs = false;
  // Notices raised between frames, raised when the element's control is next applied.
  std::set<uint64_t> pendingChange, pendingSubmit;
  // Controls laid out right to left in the last commit.
  std::unordered_set<uint64_t> rtlInputs;
};

}  // namespace vexo::ui::detail
