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
  if (key == Key::Escape && mods == 0 && dragCancel(*this)) return true;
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

  // Focus groups.
  if (!claimed(mods, key, false) && groupKey(mods, key)) return false;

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
      focusVisible = true;
      requestFrame();
      return false;
    }
  }

  if (!claimed(mods, key, true) && scrollKey(*this, mods, key)) return true;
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

// Of a focus group only one member is a Tab stop: the one focused last, else the checked
// one, else the first.
bool engine::tabStop(const inputCore::focusEntry& f) const {
  if (f.group == 0) return true;
  auto member = [&](uint64_t id) {
    return std::any_of(in.focusOrder.begin(), in.focusOrder.end(), [&](const auto& e) {
      return e.id == id && e.group == f.group;
    });
  };
  if (auto it = in.groupLast.find(f.group); it != in.groupLast.end() && member(it->second)) {
    return it->second == f.id;
  }
  if (auto it = in.groups.find(f.group); it != in.groups.end() && it->second.checked != 0 &&
                                         member(it->second.checked)) {
    return it->second.checked == f.id;
  }
  for (const auto& e : in.focusOrder) {
    if (e.group == f.group) return e.id == f.id;
  }
  return false;
}

// Tab order is commit order, inside the modal layer while one is shown; it wraps at both ends
// and leaves the focused element's group.
void engine::moveFocus(bool back) {
  std::vector<inputCore::focusEntry> cand;
  for (const auto& f : in.focusOrder) {
    if (in.modal == 0 || f.modal == in.modal) cand.push_back(f);
  }
  int64_t n = int64_t(cand.size());
  if (n == 0) return;
  int64_t j = -1;
  uint64_t g = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (cand[size_t(i)].id == focused) {
      j = i;
      g = cand[size_t(i)].group;
      break;
    }
  }
  for (int64_t k = 1; k <= n; ++k) {
    int64_t at = j < 0 ? (back ? n - k : (k - 1) % n) : back ? (j - k + 2 * n) % n : (j + k) % n;
    const auto& f = cand[size_t(at)];
    if (!tabStop(f) || (g != 0 && f.group == g)) continue;
    setFocus(f.id);
    if (f.group != 0) in.groupLast[f.group] = f.id;
    focusVisible = true;
    in.blinkStart = now();
    return;
  }
}

// Arrow keys, Home and End move through the focused element's group, wrapping.
bool engine::groupKey(Modifiers mods, Key key) {
  if (mods != 0 || focused == 0) return false;
  uint64_t g = 0;
  for (const auto& f : in.focusOrder) {
    if (f.id == focused) g = f.group;
  }
  auto gi = in.groups.find(g);
  if (g == 0 || gi == in.groups.end()) return false;
  std::vector<uint64_t> members;
  size_t i = 0;
  for (const auto& f : in.focusOrder) {
    if (f.group != g) continue;
    if (f.id == focused) i = members.size();
    members.push_back(f.id);
  }
  size_t n = members.size();
  const inputCore::focusGroup& info = gi->second;
  Key next = info.rtl ? Key::Left : Key::Right, prev = info.rtl ? Key::Right : Key::Left;
  size_t to;
  if (((info.orient & 1) && key == next) || ((info.orient & 2) && key == Key::Down)) {
    to = (i + 1) % n;
  } else if (((info.orient & 1) && key == prev) || ((info.orient & 2) && key == Key::Up)) {
    to = (i + n - 1) % n;
  } else if (key == Key::Home) {
    to = 0;
  } else if (key == Key::End) {
    to = n - 1;
  } else {
    return false;
  }
  setFocus(members[to]);
  focusVisible = true;
  in.blinkStart = now();
  in.groupLast[g] = members[to];
  requestFrame();
  return true;
}

}  // namespace vexo::ui
