// Keys: reading chords by physical position, the order in which a key-down is offered to its
// consumers, key-ups, the claim check against last frame's shortcut registrations, and
// moving keyboard focus.
#include <algorithm>
#include <optional>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;
using platform::Key;
using platform::Modifiers;

bool detail::within(const engine& e, uint64_t id, uint64_t ancestor) {
  for (uint64_t at = id; at != 0;) {
    if (at == ancestor) return true;
    const state* st = e.existing(at);
    if (st == nullptr) return false;
    at = st->parent;
  }
  return false;
}

// The focused element and its committed ancestors, innermost first.
std::vector<uint64_t> engine::focusChain() const {
  std::vector<uint64_t> chain;
  for (uint64_t at = focused; at != 0;) {
    chain.push_back(at);
    const state* st = existing(at);
    if (st == nullptr) break;
    at = st->parent;
  }
  return chain;
}

// Overlay registrations never claim; element ones only inside the focus chain.
bool engine::claimed(Modifiers mods, Key key, bool window) {
  for (const shortcutReg& r : in.regs) {
    if (r.mods != mods || r.key != key || r.overlay) continue;
    if (r.id == 0 ? window : (focused != 0 && within(*this, focused, r.id))) return true;
  }
  return false;
}

bool engine::shortcut(uint64_t id, Modifiers mods, Key key, bool overlay, int32_t serial) {
  bool known = std::any_of(in.nextRegs.begin(), in.nextRegs.end(), [&](const shortcutReg& r) {
    return r.id == id && r.mods == mods && r.key == key && r.overlay == overlay;
  });
  if (!known) in.nextRegs.push_back({id, mods, key, overlay, serial, false});
  auto it = std::find_if(in.delivered.begin(), in.delivered.end(), [&](const shortcutReg& d) {
    return d.id == id && d.mods == mods && d.key == key;
  });
  if (it == in.delivered.end()) return false;
  in.delivered.erase(it);
  consumed = true;
  return true;
}

namespace {

// The registrant of a key: the focus chain innermost first, then the topmost overlay, then
// the window.
std::optional<uint64_t> routeKey(const std::vector<shortcutReg>& regs,
                                 const std::vector<uint64_t>& chain, Modifiers mods, Key key) {
  auto same = [&](const shortcutReg& r) { return r.mods == mods && r.key == key; };
  for (uint64_t id : chain) {
    for (const shortcutReg& r : regs) {
      if (same(r) && !r.overlay && r.id == id) return id;
    }
  }
  const shortcutReg* top = nullptr;
  for (const shortcutReg& r : regs) {
    if (same(r) && r.overlay && (top == nullptr || r.serial >= top->serial)) top = &r;
  }
  if (top != nullptr) return top->id;
  for (const shortcutReg& r : regs) {
    if (same(r) && !r.overlay && r.id == 0) return 0;
  }
  return std::nullopt;
}

}  // namespace

// Before the first pass: each waiting key goes to the registrant it finds among the last
// frame's registrations. A registrant takes one key per frame; the keys behind a second one
// wait for the next frame, in order.
void engine::routeKeys() {
  in.unrouted.clear();
  if (in.keys.empty() && in.retried.empty()) return;
  std::vector<uint64_t> chain = focusChain();
  std::vector<keyEvent> all;
  all.reserve(in.retried.size() + in.keys.size());
  for (keyEvent k : in.retried) {
    k.retried = true;
    all.push_back(k);
  }
  for (keyEvent k : in.keys) {
    k.retried = false;
    all.push_back(k);
  }
  in.retried.clear();
  in.keys.clear();
  for (size_t i = 0; i < all.size(); ++i) {
    const keyEvent& k = all[i];
    std::optional<uint64_t> to = routeKey(in.regs, chain, k.mods, k.key);
    if (!to) {
      in.unrouted.push_back({0, k.mods, k.key, false, 0, k.retried});
      continue;
    }
    bool busy = std::any_of(in.delivered.begin(), in.delivered.end(),
                            [&](const shortcutReg& d) { return d.id == *to; });
    if (busy) {
      for (size_t j = i; j < all.size(); ++j) in.keys.push_back({all[j].mods, all[j].key, false});
      break;
    }
    in.delivered.push_back({*to, k.mods, k.key, false, 0, k.retried});
  }
}

// After the paint: a key nobody took gets one more try against this frame's registrations; an
// Escape nothing registers tells the host.
void engine::settleKeys() {
  if (!in.unrouted.empty()) {
    std::vector<uint64_t> chain = focusChain();
    for (const shortcutReg& k : in.unrouted) {
      std::optional<uint64_t> to = routeKey(in.nextRegs, chain, k.mods, k.key);
      if (to && !k.retried) {
        in.retried.push_back({k.mods, k.key, true});
      } else if (!to && k.mods == 0 && k.key == Key::Escape) {
        host->escape();
      }
    }
    in.unrouted.clear();
  }
  std::swap(in.regs, in.nextRegs);
  in.nextRegs.clear();
  if (!in.keys.empty() || !in.retried.empty()) host->requestFrame();  // also from inside a frame
}

namespace {

constexpr Key keyF10 = Key(int(Key::F1) + 9);

// A key typed as text: no modifier but Shift and Alt, and no key, Space, punctuation, a digit
// or a letter.
bool typingKey(Modifiers mods, Key key) {
  if (mods & ~(platform::ModShift | platform::ModAlt)) return false;
  int k = int(key);
  return key == Key::None || key == Key::Space ||
         (k >= int(Key::Minus) && k <= int(Key::Z) && key != Key::ContextMenu);
}

// The character a key gives for type-ahead, 0 for none.
char typedChar(Modifiers mods, Key key) {
  if (mods != 0 && mods != platform::ModShift) return 0;
  int k = int(key);
  if (k >= int(Key::A) && k <= int(Key::Z)) return char('a' + (k - int(Key::A)));
  if (k >= int(Key::Digit0) && k <= int(Key::Digit9)) return char('0' + (k - int(Key::Digit0)));
  if (key == Key::Space) return ' ';
  return 0;
}

}  // namespace

bool engine::typeAhead(state& st, Modifiers mods, Key key) {
  Time t = now();
  if (!st.typed.empty() && t - st.typedAt >= std::chrono::seconds(1)) st.typed.clear();
  char ch = typedChar(mods, key);
  if (ch == 0 || (ch == ' ' && st.typed.empty())) return false;
  st.typed.push_back(ch);
  st.typedAt = t;
  if (!st.typing) {
    st.typing = true;
    typedInputs.push_back(st.self);
  }
  requestFrame();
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

  // A text field's key hook never sees typing; other keys when the field wants them or no
  // shortcut claims them.
  bool field = f != nullptr && in.textKeys != nullptr &&
               ((f->flags & flagTextField) || ((f->flags & flagSelectable) && f->editor));
  if (field && (f->flags & flagTextField) && !typingKey(mods, key) &&
      (in.textKeys->wants(*this, *f, mods, key) || !claimed(mods, key, true))) {
    if (in.textKeys->hook(*this, *f, mods, key).value_or(false)) {
      in.blinkStart = now();
      requestFrame();
      return true;
    }
  }

  // The context-menu key, or Shift+F10.
  if (((key == Key::ContextMenu && mods == 0) || (key == keyF10 && mods == platform::ModShift)) &&
      in.menus != nullptr && !claimed(mods, key, true) && in.menus->menuKey(*this)) {
    return false;
  }

  // The focused field's own keys.
  if (field && in.textKeys->wants(*this, *f, mods, key)) {
    if (in.textKeys->selectionKey(*this, mods, key)) {
      requestFrame();
      return false;
    }
    in.textKeys->queue(*this, *f, mods, key);
    in.blinkStart = now();
    requestFrame();
    return true;
  }

  // Type-ahead.
  if (f != nullptr && (f->flags & flagTypeAhead) && !claimed(mods, key, true) &&
      typeAhead(*f, mods, key)) {
    return false;
  }

  // Focus groups.
  if (!claimed(mods, key, false) && groupKey(mods, key)) return false;

  // Tab traversal.
  if (key == Key::Tab && (mods == 0 || mods == platform::ModShift) && !claimed(mods, key, true)) {
    moveFocus(mods == platform::ModShift);
    requestFrame();
    return false;
  }

  // A menu button opens by keyboard.
  if (f != nullptr && (f->flags & flagMenuButton) && !(f->flags & flagDisabled) &&
      in.menus != nullptr && !claimed(mods, key, false) &&
      (((key == Key::Enter || key == Key::Space || key == Key::Down) && mods == 0) ||
       (key == Key::Down && mods == platform::ModAlt))) {
    in.menus->openMenu(*this, *f);
    focusVisible = true;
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

  // Keys that scroll end here: the platform still sees them as not taken. A key a shortcut
  // claims is the UI's: the platform must not act on it too (a menu accelerator for the same
  // chord would paste a second time).
  bool claim = claimed(mods, key, true);
  if (!claim && scrollKey(*this, mods, key)) return false;
  in.keys.push_back({mods, key});
  requestFrame();
  return claim;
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

}  // namespace vexo::ui
