// Private to the package: what the input layer keeps between events and frames: the pointer,
// the hover chain, modifier keys, the held press with its velocity tracker, click counting,
// keys waiting for shortcuts, raw handlers and the callbacks of one build pass.
#pragma once

#include <array>
#include <cstdint>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/internal/platform/surface.h"
#include "vexo/ui/element.h"
#include "vexo/ui/input.h"

namespace vexo::ui::detail {

struct node;
struct state;
class engine;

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
  bool retried = false;
};

// A shortcut registration of one build pass, and a key on its way to one: owner element id, 0
// for the window; overlay registrations rank by the build serial of their element.
struct shortcutReg {
  uint64_t id = 0;
  platform::Modifiers mods = 0;
  platform::Key key = platform::Key::None;
  bool overlay = false;
  int32_t serial = 0;
  bool retried = false;
};

// The text-field side of key routing, answered by the text fields for the focused element.
class fieldKeys {
 public:
  virtual ~fieldKeys() = default;
  // The field's own key hook: nullopt without one, else whether it took the key.
  virtual std::optional<bool> hook(engine& e, state& st, platform::Modifiers mods,
                                   platform::Key key) = 0;
  // Whether the field uses the key itself (its key filter).
  virtual bool wants(engine& e, state& st, platform::Modifiers mods, platform::Key key) = 0;
  // Whether selection across elements takes the key first.
  virtual bool selectionKey(engine& e, platform::Modifiers mods, platform::Key key) = 0;
  // Queues the key as an edit of the field.
  virtual void queue(engine& e, state& st, platform::Modifiers mods, platform::Key key) = 0;
};

// The menu side: the context-menu key and menu buttons opened by keyboard.
class menuKeys {
 public:
  virtual ~menuKeys() = default;
  // Asks for the focused element's context menu; whether one was asked for.
  virtual bool menuKey(engine& e) = 0;
  // Opens the menu button's menu as opened by keyboard.
  virtual void openMenu(engine& e, state& button) = 0;
  // A secondary press over the hit chain (innermost first): whether a menu opens on release.
  virtual bool press(engine&, const std::vector<uint64_t>&) { return false; }
  // A secondary release: whether it opened the pressed element's menu (it goes no further).
  virtual bool release(engine&) { return false; }
  // A primary press on an enabled menu button opens its menu instead of pressing it.
  virtual void pressButton(engine&, state&) {}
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

// What a list answers for the value controls of its rows and of itself; the list widget
// implements it and keeps it for at least the build pass. Points are window points.
class listChooser {
 public:
  virtual ~listChooser() = default;
  // The list has a Selection and chooses on press (it selects by dragging, or by cells in a
  // flat list).
  virtual bool choosesOnPress() = 0;
  // Whether what lies at the point is chosen already.
  virtual bool chosenAt(Point p) = 0;
  // Chooses at the point with the modifiers, as a pointer does.
  virtual void clickAt(Point p, platform::Modifiers mods) = 0;
  // Chooses row i as a click without a pointer press does (keyboard activation).
  virtual void click(int64_t row, platform::Modifiers mods) = 0;
  // The list element's own input: keyboard navigation while it binds a selection, then its
  // drag selection and reordering steps.
  virtual void input() = 0;
};

// A slider's options: those of the running build, and those its input uses (the last
// build's, since the input runs as the constructor returns, before this build's options).
struct sliderOptions {
  double step = 0;
  bool vertical = false;
};
struct sliderSettings {
  sliderOptions now, shown;
};
// Whether id is the element or one of its committed ancestors.
bool within(const engine& e, uint64_t id, uint64_t ancestor);

// Registers n's value control for this pass (once; a second call replaces the function), and
// whether a control may take input: built with a state, neither it, its ancestors nor its
// committed state disabled.
void registerInput(engine& e, node* n, std::function<void(node*)> fn);
bool inputEnabled(const node* n);

// The value controls of a list's rows (once per row of a list that has a selection) and of
// the list element itself; the chooser must outlive the pass.
void registerListRow(engine& e, node* row, node* list, listChooser* chooser, int64_t index);
void registerList(engine& e, node* list, listChooser* chooser);

// Step on a slider sets its step option for the next build.
void sliderStep(node& n, double step);
void sliderVertical(node& n);

// Slider arithmetic. snapValue rounds v to lo plus whole steps, one step back when that passes
// hi, without the binary noise of the step's decimals; it keeps v when the step is no step or
// too fine to count. decimals is the count of decimals that x needs. sliderKey gives the value
// a key moves to.
double snapValue(double v, double lo, double hi, double step);
int decimals(double x);
std::optional<double> sliderKey(platform::Key key, double v, double lo, double hi, double step,
                                bool backwards);

struct engineLife;

// One handle's record in one window.
struct refState {
  std::weak_ptr<engineLife> window;
  Element element;    // last bound in that window
  uint64_t id = 0;    // its persistent id as of the last applied build
  bool requested = false, closed = false;
};
// What a Handle shares between its copies.
struct handleState {
  std::vector<std::shared_ptr<refState>> bindings;
  bool pending = false;  // focus asked for while bound in no live window
};

// A variable focus is bound to, in one window, and the elements of the pass that stand for
// its values.
struct focusMember {
  std::any value;
  Element element;
  uint64_t id = 0;
};
struct focusField {
  void* field = nullptr;
  const focusType* type = nullptr;
  std::any zero, last, wanted;
  bool pending = false;
  std::vector<focusMember> members, committed;
};

struct inputCore {
  // Scratch for the hover chain; the pointer, the chain and the modifiers are the engine's.
  std::vector<uint64_t> chain;
  bool windowFocused = true, focusRead = false;

  // The held press (the engine's pressed names its element).
  int64_t pressButton = -1, pressClicks = 0;
  int64_t lastPressButton = -1;  // of the latest press, held or not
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
  // Keys on their way to shortcut registrations: queued for the next frame, given a second
  // chance in the next frame, handed to a registrant for this pass, and found by nobody.
  std::vector<keyEvent> keys, retried;
  std::vector<shortcutReg> delivered, unrouted;
  // Registrations of the last frame's last pass, and of the running pass.
  std::vector<shortcutReg> regs, nextRegs;
  base::Clock::Time blinkStart{};
  // What the focused element's text field and context menu do with keys; set by those layers.
  fieldKeys* textKeys = nullptr;
  menuKeys* menus = nullptr;

  // Raw handlers: set during a pass, the last pass's taken over at commit.
  std::vector<std::pair<node*, InputHandler>> building;
  std::unordered_map<uint64_t, InputHandler> handlers;
  // Focus groups: each group's member focused last, and each focusable member's group.
  std::unordered_map<uint64_t, uint64_t> groupLast, memberOf;
  // Focus handles bound or focused in this window, and the variables focus is bound to.
  std::vector<std::weak_ptr<refState>> refs;
  std::unordered_map<const void*, std::unique_ptr<focusField>> focusFields;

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
