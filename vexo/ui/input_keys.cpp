// Keys: reading chords by physical position, the order in which a key-down is offered to its
// consumers, key-ups, the claim check against last frame's shortcut registrations, and
// moving keyboard focus.
#include <algorithm>

#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;
using platform::Key;
using platform::Modifiers;

namespace {

// Whether id is the element or one of its ancestors.
bool within(const engine& e, uint64_t id, uint64_t ancestor) {
  for (uint64_t at = id; at != 0;) {
    if (at == ancestor) return true;
    const state* st = e.existing(at);
    if (st == nullptr) return false;
    at = st->parent;
  }
  return false;
}

}  // namespace

bool engine::claimed(Modifiers mods, Key key, bool window) {
  for (const inputCore::chord& c : in.claims) {
    if (c.mods != mods || c.key != key) continue;
    if (c.owner == 0 ? window : (focused != 0 && within(*this, focused, c.owner))) return true;
  }
  return false;
}

// The first registration this frame that matches a delivered key takes it.
bool engine::takeShortcut(uint64_t owner, Modifiers mods, Key key) {
  in.claimsNext.push_back({owner, mods, key});
  if (owner != 0 && (focused == 0 || !within(*this, focused, owner))) return false;
  auto it = std::find_if(in.pending.begin(), in.pending.end(),
                         [&](const keyEvent& k) { return k.mods == mods && k.key == key; });
  if (it == in.pending.end()) return false;
  in.pending.erase(it);
  return true;
}

bool engine::keyDownPhysical(Modifiers mods, Key key, Key physical, bool repeat) {
  if (key == Key::None && physical != Key::None &&
      (mods & (platform::ModCtrl | platform::ModAlt | platform::ModSuper))) {
    key = physical;
    in.byPosition.insert(physical);
  } else if (!repeat) {
    in.byPosition.erase(physical);
  }
  state* f = focused != 0 ? existing(focused) : nullptr;
  if (f != nullptr) in.focusRead = true;

  // A raw handler, unless a shortcut claims the key.
  if (f != nullptr && in.windowFocused && in.handlers.count(focused) &&
      !claimed(mods, key, true)) {
    InputEvent ev;
    ev.Kind = InputKeyDown;
    ev.Key = key;
    ev.PhysicalKey = physical;
    ev.Mods = mods;
    ev.Repeat = repeat;
    if (deliver(focused, ev)) {
      in.blinkStart = now();
      return true;
    }
  }

  // Tab traversal.
  if (key == Key::Tab && (mods == 0 || mods == platform::ModShift) && !claimed(mods, key, true)) {
    moveFocus(mods == platform::ModShift);
    requestFrame();
    return false;
  }

  // Activation: window shortcuts claim Enter only on toggles.
  if ((key == Key::Enter || key == Key::Space) && mods == 0 && f != nullptr) {
    bool window = key == Key::Enter && (f->flags & flagToggle);
    if (!claimed(mods, key, window) && (f->flags & flagClicks) && !(f->flags & flagDisabled)) {
      f->clicks += 1;
      f->clickMods = 0;
      in.focusVisible = true;
      requestFrame();
      return false;
    }
  }

  in.keys.push_back({mods, key});
  requestFrame();
  return false;
}

void engine::keyUp(Modifiers mods, Key key, Key physical) {
  modsChanged(mods);
  if (key == Key::None && in.byPosition.count(physical)) key = physical;
  in.byPosition.erase(physical);
  if (focused == 0 || !in.windowFocused) return;
  in.focusRead = true;
  if (!in.handlers.count(focused)) return;
  InputEvent ev;
  ev.Kind = InputKeyUp;
  ev.Key = key;
  ev.PhysicalKey = physical;
  ev.Mods = mods;
  deliver(focused, ev);
}

// ---- Focus -------------------------------------------------------------------------------

void engine::setFocus(uint64_t id) {
  if (focused == id) return;
  focused = id;
  in.blinkStart = now();
  requestFrame();
}

// Tab order is commit order; it wraps at both ends.
void engine::moveFocus(bool back) {
  const std::vector<uint64_t>& order = in.focusOrder;
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), focused);
  size_t n = order.size(), i;
  if (it == order.end()) {
    i = back ? n - 1 : 0;
  } else {
    size_t at = size_t(it - order.begin());
    i = back ? (at + n - 1) % n : (at + 1) % n;
  }
  setFocus(order[i]);
  in.focusVisible = true;
}

}  // namespace vexo::ui
