// Native menus of the element UI: requests from the pointer, the keyboard and menu buttons,
// collection by the owner's builder, the host's popup, and the replay of a choice.
//
// Index: builder handles · the window's menu state · requests · building and replay ·
// showing and choosing.
#include "vexo/ui/menu.h"

#include <algorithm>

#include "vexo/ui/access.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/widget_seams.h"
#include "vexo/ui/fields/internal.h"
#include "vexo/ui/shortcut_text.h"
#include "vexo/ui/widgetset/menu_internal.h"

namespace vexo::ui {

using namespace detail;

// ---- builder handles ----------------------------------------------------------------------

MenuItem MenuItem::Disabled(bool off) {
  // Kept on the handle as well as on the native item: in a replay there is no native item, and
  // Chosen() must still refuse.
  disabled = off;
  if (p) p->Enabled = !off;
  return *this;
}

MenuItem MenuItem::Checked(bool on) {
  // A submenu entry keeps its type, as turning it into a checkbox would lose its role as the
  // parent of its entries.
  if (p && !sub) {
    p->Type = platform::MenuItemType::Checkbox;
    p->Checked = on;
  }
  return *this;
}

MenuItem MenuItem::Radio(bool on) {
  if (p && !sub) {
    p->Type = platform::MenuItemType::Radio;
    p->Checked = on;
  }
  return *this;
}

MenuItem MenuItem::Shortcut(platform::Modifiers mods, platform::Key key) {
  if (p) p->Accelerator = accelerator(mods, key);
  return *this;
}

bool MenuItem::Chosen() const {
  // True only in a replay and only for the entry whose number and label both match. If "Delete"
  // was chosen as 3 and the builder has since put an entry before it, number 3 has another label
  // and nothing runs.
  if (!run || run->collect || disabled || sub || seq != run->choice || label != run->label) {
    return false;
  }
  // Tells replayChoice() that some entry took the choice.
  run->chosen = true;
  return true;
}

MenuItem Menu::add(std::string label, platform::MenuItemType type) {
  // Used for collecting and for replaying. Numbers must come out the same in both, so each entry
  // takes one even when there is no native menu: "A", a separator and "B" get 1, 2 and 3.
  MenuItem it;
  it.run = run;
  it.seq = ++run->seq;
  it.label = label;
  // labels and commands grow together with seq, so the entry with number id is found at index id -
  // 1 in both.
  run->labels.push_back(label);
  run->commands.emplace_back();
  if (menu) {
    auto p = std::make_shared<platform::MenuItem>();
    p->ID = it.seq;
    p->Type = type;
    p->Label = std::move(label);
    // A plain pointer into an item that menu->Items owns; it is valid only while that menu lives.
    it.p = p.get();
    menu->Items.push_back(std::move(p));
  }
  return it;
}

MenuItem Menu::Item(std::string label) {
  return add(std::move(label), platform::MenuItemType::Normal);
}

void Menu::Separator() { add("", platform::MenuItemType::Separator); }

MenuItem Menu::Submenu(std::string label, const std::function<void(Menu&)>& build) {
  MenuItem it = add(std::move(label), platform::MenuItemType::Submenu);
  it.sub = true;
  Menu sub;
  // Sharing the run continues the numbering inside the submenu, so ids are unique across the whole
  // menu. For the same reason build also runs in a replay, where no native submenu exists.
  sub.run = run;
  if (it.p) {
    it.p->Submenu = std::make_shared<platform::Menu>();
    sub.menu = it.p->Submenu.get();
  }
  if (build) build(sub);
  return it;
}

// Made on first request. resolveMenu() and showMenu() look at e.menu directly and have nothing to
// do until then.
menuState& detail::menuStateOf(engine& e) {
  if (!e.menu) e.menu = std::make_shared<menuState>();
  return *e.menu;
}

std::shared_ptr<menuRun> detail::collectRun(engine& e, uint64_t text, const MenuBuilder& build,
                                            std::shared_ptr<platform::Menu>& out) {
  auto run = std::make_shared<menuRun>();
  run->collect = true;
  out = std::make_shared<platform::Menu>();
  Menu mb;
  mb.run = run;
  mb.menu = out.get();
  mb.rt = &e;
  // Text id 0 means that no text field belongs to the menu.
  mb.text = text ? e.existing(text) : nullptr;
  if (build) build(mb);
  return run;
}

bool detail::replayChoice(engine& e, uint64_t text, int64_t choice, const std::string& label,
                          const MenuBuilder& build) {
  // collect stays false and the native menu null: the builder runs only so that the matching
  // Chosen() answers true and the caller's action behind it runs.
  auto run = std::make_shared<menuRun>();
  run->choice = choice;
  run->label = label;
  Menu mb;
  mb.run = run;
  mb.rt = &e;
  mb.text = text ? e.existing(text) : nullptr;
  if (build) build(mb);
  if (run->chosen) e.consumed = true;  // another pass sees what the choice did
  return run->chosen;
}

// Called each time the owner is built. It takes a waiting request and collects the entries, or
// takes a waiting choice and replays it; both are matched by id and by button, since one element
// can have a context menu and a button menu.
void detail::buildMenu(node* n, bool button, bool drawn, const MenuBuilder& build) {
  engine& e = *n->c->rt;
  menuState& m = menuStateOf(e);
  if (m.asked == n->id && m.button == button) {
    // Cleared before the checks, so a refused request is not tried again, and resolveMenu() does
    // not put up the edit menu in its place.
    m.asked = 0;
    if (n->st == nullptr || e.closing || !inputEnabled(n) || !build) return;
    if (drawn) {
      // A second press on the button closes the menu it opened below itself.
      if (m.below && m.drawn && m.drawn->id == n->id && m.drawn->below) {
        m.drawn.reset();
        e.consumed = true;
      } else {
        openDrawnMenu(e, n);
      }
      return;
    }
    std::shared_ptr<platform::Menu> pm;
    auto run = collectRun(e, m.text, build, pm);
    // A builder that adds nothing shows no menu.
    if (pm->Items.empty()) return;
    pm->RightToLeft = (n->dir & dirRTL) != 0;
    // When no entry has an edit command the list is left empty; menuChosen() checks its size
    // before using it.
    bool commands = std::any_of(run->commands.begin(), run->commands.end(),
                                [](const std::string& c) { return !c.empty(); });
    // Only stored here; showMenu() hands it to the host later. The position and text are those
    // noted with the request.
    m.pending = shownMenu{n->id,   button, std::move(pm), std::move(run->labels),
                          commands ? std::move(run->commands) : std::vector<std::string>{},
                          m.x,     m.y,    m.text};
  } else if (m.chosen == n->id && m.chosenButton == button) {
    m.chosen = 0;
    replayChoice(e, m.chosenText, m.choice, m.label, build);
  }
}

namespace {

// ---- the window's menu state --------------------------------------------------------------


// ---- requests -----------------------------------------------------------------------------

void askMenu(engine& e, const state& st, bool button, float x, float y) {
  // A window has one request at a time, and a newer one replaces it. text, key and below are reset
  // here, so callers must set them after this call.
  menuState& m = menuStateOf(e);
  m.asked = st.id;
  m.x = x;
  m.y = y;
  m.button = button;
  m.text = 0;
  m.key = m.below = false;
  // A press still under way is given up, as the menu takes over from here.
  if (e.pressed != 0) e.cancelPress();
  e.requestFrame();
}

// The element of a chain (innermost first) whose menu a secondary press or the context-menu
// key asks for; none when an unselectable element comes first. A selectable text without an
// editor, or one that belongs to a selectable box, has no menu of its own and passes the
// request outwards: the box's menu, or the selection's own, answers for it.
const state* menuTarget(engine& e, const std::vector<uint64_t>& chain) {
  for (uint64_t id : chain) {
    const state* st = e.existing(id);
    // Unknown and disabled elements are passed over, and the search goes on outwards.
    if (st == nullptr || (st->flags & flagDisabled)) continue;
    if (st->flags & flagContextMenu) return st;
    if (st->flags & flagTextField) return st;
    if ((st->flags & flagSelectable) && st->editor && st->textScope == 0) return st;
    // Tested last, so an unselectable element with a menu of its own still gets it.
    if (st->flags & flagUnselectable) return nullptr;
  }
  return nullptr;
}

// The right edge in right-to-left layout: an element at 100 and 50 wide gives 150 there and 100
// otherwise.
float startEdge(const state& st) { return st.rtl ? st.vx + st.vw : st.vx; }

// Has no fields; everything it remembers lies in the engine's menuState, so one shared instance
// can serve several windows.
class menuLayerImpl final : public menuKeys {
 public:
  bool menuKey(engine& e) override {
    // The chain runs from the focused element outwards; the limit of 1000 ends the walk even if
    // parent links were to form a loop.
    std::vector<uint64_t> chain;
    for (const state* st = e.existing(e.focused); st != nullptr && chain.size() < 1000;
         st = st->parent ? e.existing(st->parent) : nullptr) {
      chain.push_back(st->id);
    }
    const state* t = menuTarget(e, chain);
    if (t == nullptr) return false;
    // At the start edge, at most 32 below the top: an element 20 high gives its bottom edge, one
    // 200 high gives 32. A text field uses its caret when that has a position.
    Point at{startEdge(*t), t->vy + std::min(t->vh, 32.0f)};
    if (t->editor) at = caretCorner(*t).value_or(at);
    askMenu(e, *t, false, at.X, at.Y);
    menuState& m = menuStateOf(e);
    if (t->editor) m.text = t->id;
    m.key = true;
    return true;
  }

  void openMenu(engine& e, state& button) override { openButton(e, button, true); }

  bool press(engine& e, const std::vector<uint64_t>& chain) override {
    const state* t = menuTarget(e, chain);
    if (t == nullptr) return false;
    if (e.listMenu) e.listMenu(e, chain, e.pointerX, e.pointerY);  // a list picks its row first
    // Comes before the menu is collected, so the entries reflect the focus and selection this
    // press leaves.
    if (t->editor) fieldMenuPress(e, *e.existing(t->id));
    menuState& m = menuStateOf(e);
    // The press just remembers its target; release() makes the request.
    m.release = t->id;
    m.releaseText = t->editor ? t->id : 0;
    e.requestFrame();
    return true;
  }

  bool release(engine& e) override {
    menuState& m = menuStateOf(e);
    if (m.release == 0) return false;
    uint64_t id = m.release, text = m.releaseText;
    // Cleared first so that one press leads to one request. The element may have gone since the
    // press: then no menu is asked for, but the release still counts as handled.
    m.release = m.releaseText = 0;
    if (const state* st = e.existing(id)) {
      askMenu(e, *st, false, e.pointerX, e.pointerY);
      m.text = text;
    }
    return true;
  }

  void pressButton(engine& e, state& button) override { openButton(e, button, false); }

 private:
  static void openButton(engine& e, const state& st, bool key) {
    // Opens at the button's lower start corner. The two marks follow askMenu(), which would reset
    // them.
    askMenu(e, st, true, startEdge(st), st.vy + st.vh);
    menuState& m = menuStateOf(e);
    m.key = key;
    m.below = true;
  }
};

// ---- building and replay ------------------------------------------------------------------

Element withMenu(Element el, bool button, bool drawn, const MenuBuilder& build) {
  node* n = el.resolve();
  if (n == nullptr) return el;
  if (button) {
    n->flags |= flagClicks | flagFocusable | flagMenuButton;
    // Only an automatic or plain button role is replaced; a role chosen by the caller stays.
    if (n->role == RoleAuto || n->role == RoleButton) n->role = RoleMenuButton;
  } else {
    n->flags |= flagContextMenu;
  }
  buildMenu(n, button, drawn, build);
  // Follows buildMenu(), which may open or close the drawn menu in this same pass.
  if (drawn) drawMenu(n, build);
  return el;
}

}  // namespace

// ---- showing and choosing -----------------------------------------------------------------

menuKeys& detail::menuLayer() {
  static menuLayerImpl layer;
  return layer;
}

void detail::resolveMenu(engine& e) {
  // Clears up once the owners have been built, because buildMenu() takes its request or choice
  // during the build.
  if (!e.menu) return;
  menuState& m = *e.menu;
  // A drawn menu lives only as long as its owner is built in each pass.
  if (m.drawn && (m.drawn->built != e.frame || m.drawn->pass != e.pass)) m.drawn.reset();
  // A request nobody built an owner for is dropped, unless a text field without a menu of
  // its own asked: it gets the edit menu. So is a choice whose owner is gone.
  if (m.asked != 0 && !m.button) {
    // A request still set here was taken by no builder. The element must have been built in this
    // frame, as an old state can outlast its element.
    const state* st = e.existing(m.asked);
    if (st != nullptr && st->seen == e.frame && st->editor) editMenu(e, *st);
  }
  m.asked = 0;
  m.chosen = 0;
}

namespace {

void menuChosen(engine& e, const shownMenu& shown, int64_t id) {
  // Ids are 1 to the number of labels, so 0, negative or larger numbers from the host are ignored.
  if (id < 1 || id > int64_t(shown.labels.size())) return;
  // An edit command runs at once, on the noted text or else on the menu's owner, without running
  // the builder again.
  if (size_t at = size_t(id - 1); at < shown.commands.size() && !shown.commands[at].empty()) {
    menuCommand(e, shown.text != 0 ? shown.text : shown.id, shown.commands[at]);
    return;
  }
  menuState& m = menuStateOf(e);
  // Other entries wait for the owner's next build, where buildMenu() replays them; the requested
  // frame brings that about.
  m.chosen = shown.id;
  m.chosenButton = shown.button;
  m.choice = id;
  m.label = shown.labels[size_t(id - 1)];
  m.chosenText = shown.text;
  e.requestFrame();
}

}  // namespace

void detail::showMenu(engine& e) {
  if (!e.menu || !e.menu->pending) return;
  // Taken out before the host is called, so the state holds no pending menu while the popup is up.
  shownMenu shown = std::move(*e.menu->pending);
  e.menu->pending.reset();
  // Positions are noted in unzoomed units: with a zoom of 1.5, (20, 8) becomes (30, 12). A zoom
  // that is not positive counts as 1.
  float z = e.contentZoom > 0 ? e.contentZoom : 1;
  // Copied out of shown, like x and y, because shown is moved into the callback within the same
  // call and the order of evaluating arguments is not fixed.
  std::shared_ptr<const platform::Menu> menu = shown.menu;
  std::weak_ptr<engineLife> life = e.life;
  float x = shown.x * z, y = shown.y * z;
  e.host->popupMenu(std::move(menu), x, y, [life, shown = std::move(shown)](int64_t id) {
    // The answer may come after the window has closed or its engine is gone; the weak pointer and
    // the two checks then drop it.
    auto l = life.lock();
    if (!l || l->rt == nullptr || l->closed) return;
    menuChosen(*l->rt, shown, id);
  });
}

Element Element::ContextMenu(std::function<void(ui::Menu&)> fn) const {
  return detail::contextMenu(*this, fn);
}
Element Element::Menu(std::function<void(ui::Menu&)> fn) const {
  return detail::menuButton(*this, fn);
}
Element Element::PopoverMenu(std::function<void(ui::Menu&)> fn) const {
  return detail::popoverMenu(*this, fn);
}
Element Element::PopoverMenuButton(std::function<void(ui::Menu&)> fn) const {
  return detail::popoverMenuButton(*this, fn);
}

// This and the three functions below differ only in the two switches they give withMenu(): button
// or context menu, and drawn or native.
Element detail::contextMenu(Element el, const MenuBuilder& build) {
  return withMenu(el, false, false, build);
}

Element detail::menuButton(Element el, const MenuBuilder& build) {
  return withMenu(el, true, false, build);
}

Element detail::popoverMenu(Element el, const MenuBuilder& build) {
  return withMenu(el, false, true, build);
}

Element detail::popoverMenuButton(Element el, const MenuBuilder& build) {
  return withMenu(el, true, true, build);
}

}  // namespace vexo::ui
