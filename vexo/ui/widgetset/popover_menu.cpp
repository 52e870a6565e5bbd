// Drawn menus: the builders of the native menus, drawn as themed panels in the overlay layer,
// one per open submenu level, driven by the pointer and the keyboard.
//
// Index: opening · one pass (menuDraw) · panels · items · keys.
#include <algorithm>
#include <cctype>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/shortcut_text.h"
#include "vexo/ui/widgets.h"
#include "vexo/ui/widgetset/menu_internal.h"

namespace vexo::ui::detail {

using platform::Key;
using platform::MenuItemType;
using itemList = std::vector<std::shared_ptr<platform::MenuItem>>;

namespace {

// Decides which entry a menu opened by key highlights first. An enabled submenu entry qualifies,
// though activating it opens a panel instead of making a choice.
bool choosable(const platform::MenuItem& it) {
  return it.Visible && it.Enabled && it.Type != MenuItemType::Separator;
}

bool hasSubmenu(const platform::MenuItem& it) {
  return it.Type == MenuItemType::Submenu && it.Submenu != nullptr;
}

// The cast matters: std::tolower is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// ---- one pass -----------------------------------------------------------------------------

struct menuDraw {
  engine& e;
  Context& c;
  // Refers to the menu held in menuState, so it dangles once that is reset; drawMenu resets it
  // only after the panels are built.
  drawnMenu& d;
  node* owner;
  const Theme& th;
  float s;
  bool pointerMoved = false;
  std::vector<Element> panels;
  // Points into the platform menu collected for this pass, so it must not be kept beyond drawMenu.
  const platform::MenuItem* chosenItem = nullptr;
  bool closingMenu = false;

  void changed() { e.consumed = true; }

  // Only marks the menu as closing. Panels under construction still use d, so drawMenu does the
  // reset at the end.
  void close() {
    closingMenu = true;
    changed();
  }

  // The level's highlight moves to id; deeper levels close.
  void highlight(size_t level, int64_t id) {
    d.levels[level].hi = id;
    d.levels[level].reveal = true;
    d.levels.resize(level + 1);
    changed();
  }

  // Leaves the highlight of the parent level alone, so the caller must have set it. The pointer
  // passes 0 for hi and the keyboard -1, which highlights the first choosable entry when the new
  // panel is built.
  void openSub(size_t level, int64_t id, int64_t hi) {
    d.levels.resize(level + 1);
    d.levels.push_back({id, hi, false});
    changed();
  }

  // The panel of one level; the elements of its items by identifier come back in items.
  Element panel(size_t level, const itemList& list, Element anchor, const std::string& name,
                std::vector<std::pair<int64_t, Element>>& built);
  Element item(size_t level, const platform::MenuItem& it, bool marks);
  void keys(size_t level, Element panel, const std::vector<const platform::MenuItem*>& ok);
};

Element menuDraw::panel(size_t level, const itemList& list, Element anchor,
                        const std::string& name,
                        std::vector<std::pair<int64_t, Element>>& built) {
  // Use this reference only before the items are built: item() can call openSub, whose push_back
  // may move the vector. The code after that indexes d.levels again.
  menuLevel& lv = d.levels[level];
  // The + 1 keeps the root panel's key apart from the point anchor's, which drawMenu makes from
  // the bare owner identifier.
  c.Key(ElementKey(mix(owner->id + level + 1)));
  Element p = Scroll(c)
                  .Role(RoleMenu)
                  .Focusable()
                  .TypeAhead()
                  .MinWidth(45 * s)
                  .Padding(s)
                  .Radius(th.Radius + 2)
                  .Background(th.Background)
                  .Border(1, th.Border)
                  .Shadow(0, 6, 20, 0, Color{0, 0, 0, 46});
  if (node* n = p.resolve()) {
    n->flags |= flagClicks | flagHover;
    n->behave.edit().widget = "PopoverMenu";
  }
  if (level == 0 && d.below) {
    p.AttachTo(anchor, AnchorBottomStart, AnchorTopStart).Margin(s, 0, 0, 0);
  } else if (level == 0) {
    p.AttachTo(anchor, AnchorTopStart, AnchorTopStart);
  } else {
    // The negative top margin cancels the panel's own padding and 1 of border, so its first row
    // lines up with the parent row: with s = 4 the panel moves up by 5.
    p.AttachTo(anchor, AnchorTopEnd, AnchorTopStart).Margin(-(s + 1), 0, 0, 0).Label(name);
  }
  if (lv.hi == -1) {
    auto first =
        std::find_if(list.begin(), list.end(), [](const auto& it) { return choosable(*it); });
    lv.hi = first == list.end() ? 0 : (*first)->ID;
  }
  // One visible checkable entry makes every row reserve the mark column, so that the labels stay
  // aligned.
  bool marks = std::any_of(list.begin(), list.end(), [](const auto& it) {
    return it->Visible &&
           (it->Type == MenuItemType::Checkbox || it->Type == MenuItemType::Radio);
  });
  std::vector<const platform::MenuItem*> ok;
  Element hiEl;
  // Counts disabled entries but not separators or hidden ones, matching the positions handed out
  // below.
  int64_t shown = std::count_if(list.begin(), list.end(), [](const auto& it) {
    return it->Visible && it->Type != MenuItemType::Separator;
  });
  int64_t pos = 0;
  p.Children([&] {
    for (const auto& it : list) {
      if (!it->Visible) continue;
      if (it->Type == MenuItemType::Separator) {
        Box(c).Height(1).Margin(s, 2 * s).Background(th.Border).Shrink(0);
        continue;
      }
      Element el = item(level, *it, marks).PositionInSet(++pos, shown);
      built.emplace_back(it->ID, el);
      if (it->Enabled) ok.push_back(it.get());
      // Compared after item() has run, so an entry that took the highlight in this pass is already
      // the one found.
      if (it->ID == d.levels[level].hi) hiEl = el;
    }
  });
  if (hiEl.Valid()) {
    p.ActiveDescendant(hiEl);
    // Scrolls only after the highlight has moved; doing so in every pass would undo the user's own
    // scrolling.
    if (d.levels[level].reveal) hiEl.ScrollIntoView();
  }
  // Cleared before the keys are handled, so a highlight they move asks for its own scroll in the
  // next pass.
  d.levels[level].reveal = false;
  if (!closingMenu) keys(level, p, ok);
  // A press outside the root (and what hangs from it) closes the menu.
  if (level == 0 && !closingMenu && e.frame != d.opened && p.PressedOutside()) close();
  return p;
}

// ---- items --------------------------------------------------------------------------------

Element menuDraw::item(size_t level, const platform::MenuItem& it, bool marks) {
  bool open = level + 1 < d.levels.size() && d.levels[level + 1].sub == it.ID;
  bool isSub = hasSubmenu(it);
  Color main = th.Text, second = th.TextMuted;
  Color bg;
  if (!it.Enabled) {
    main = second = th.TextMuted;
  } else if (d.levels[level].hi == it.ID) {
    // While an entry inside the open submenu is highlighted, the parent row steps back to the
    // hover colour and the accent marks the deeper entry alone.
    if (isSub && open && d.levels[level + 1].hi > 0) {
      bg = th.SurfaceHover;
    } else {
      bg = th.Accent;
      main = second = th.AccentText;
    }
  }
  std::string accel = shortcutText(it.Accelerator);
  Element el = Row(c)
                   .AlignItems(AlignCenter)
                   .Gap(2 * s)
                   .Padding(1.5f * s, 2 * s)
                   .Radius(th.Radius)
                   .Shrink(0)
                   .Label(it.Label)
                   .Background(bg)
                   .TextColor(main);
  if (!it.Enabled) el.Disabled(true);
  if (node* n = el.resolve()) n->flags |= flagClicks | flagHover;
  if (it.Type == MenuItemType::Checkbox || it.Type == MenuItemType::Radio) {
    el.Role(it.Type == MenuItemType::Checkbox ? RoleMenuItemCheckbox : RoleMenuItemRadio)
        .Checked(it.Checked);
  } else {
    el.Role(RoleMenuItem);
  }
  if (isSub) el.Expanded(open);
  if (!accel.empty()) el.Description(accel);
  el.Children([&] {
    if (marks) {
      bool radio = it.Type == MenuItemType::Radio, on = it.Checked;
      // The box keeps its space even when nothing is drawn in it. The painter captures values, not
      // the entry, which belongs to a menu collected for this pass only.
      Box(c).Size(4 * s, 4 * s).Shrink(0).Draw([radio, on, main](Painter& p, Rect r) {
        if (!on) return;
        if (radio) {
          // With s = 4 the box is 16 wide, so the dot is 4 across and sits 6 in from each side.
          float dia = r.W / 4;
          p.Fill({r.X + (r.W - dia) / 2, r.Y + (r.H - dia) / 2, dia, dia}, main, dia / 2);
        } else {
          p.StrokePath(checkPath(r.X, r.Y, r.W, r.H), 1.5f, main);
        }
      });
    }
    Text(c, it.Label).SingleLine().MaxLines(1).Grow(1);
    if (!accel.empty()) Text(c, accel).SingleLine().TextColor(second).MarginStart(4 * s);
    if (isSub) {
      bool rtl = owner->dir & dirRTL;
      Box(c).Size(4 * s, 4 * s).Shrink(0).Draw([rtl, second](Painter& p, Rect r) {
        p.StrokePath(disclosurePath(rtl, r.X, r.Y, r.W, r.H, 0), 1.5f, second);
      });
    }
  });
  // Disabled entries are drawn but stop here, so they react to neither hover nor click.
  if (!it.Enabled || closingMenu) return el;
  // A resting pointer must not take the highlight back from the keyboard, so hover counts only
  // once the pointer has left its last recorded place.
  if (pointerMoved && el.Hovered()) {
    pointerMoved = false;  // one item a pass acts on hover
    d.pointer = {e.pointerX, e.pointerY};
    if (isSub && !open) {
      highlight(level, it.ID);
      openSub(level, it.ID, 0);
    } else if (d.levels[level].hi != it.ID || level + 1 < d.levels.size()) {
      highlight(level, it.ID);
    }
    d.focus = int(level);
  }
  if (el.Clicked()) {
    if (isSub) {
      highlight(level, it.ID);
      openSub(level, it.ID, 0);
    } else {
      chosenItem = &it;
      close();
    }
  }
  return el;
}

// ---- keys ---------------------------------------------------------------------------------

void menuDraw::keys(size_t level, Element p, const std::vector<const platform::MenuItem*>& ok) {
  int64_t hi = d.levels[level].hi;
  // Stays -1 when nothing is highlighted or the highlighted entry is no longer enabled.
  int cur = -1;
  for (size_t i = 0; i < ok.size(); ++i) {
    if (ok[i]->ID == hi) cur = int(i);
  }
  int n = int(ok.size());
  bool rtl = p.resolve() && (p.resolve()->dir & dirRTL);
  Key endward = rtl ? Key::Left : Key::Right, startward = rtl ? Key::Right : Key::Left;
  auto to = [&](int i) {
    // The double remainder wraps both ways: with n = 4, -1 gives 3 and 4 gives 0. The test on n
    // also prevents a division by zero.
    if (n > 0) highlight(level, ok[size_t(((i % n) + n) % n)]->ID);
  };
  auto openCurrent = [&] {
    if (cur >= 0 && hasSubmenu(*ok[size_t(cur)])) {
      // The loop in drawMenu rereads the number of levels, so the new panel is built in this same
      // pass and can take the focus at its end.
      openSub(level, ok[size_t(cur)]->ID, -1);
      d.focus = int(level) + 1;
    }
  };
  if (p.Shortcut(0, Key::Down)) to(cur < 0 ? 0 : cur + 1);
  if (p.Shortcut(0, Key::Up)) to(cur < 0 ? n - 1 : cur - 1);
  if (p.Shortcut(0, Key::Home)) to(0);
  if (p.Shortcut(0, Key::End)) to(n - 1);
  if (p.Shortcut(0, endward)) openCurrent();
  if (p.Shortcut(0, startward) && level > 0) {
    // Removes this level itself, not just those below it. The loop in drawMenu then stops, and the
    // focus returns to the parent panel.
    d.levels.resize(level);
    d.focus = int(level) - 1;
    changed();
  }
  bool enter = p.Shortcut(0, Key::Enter);
  bool space = p.Shortcut(0, Key::Space);
  if ((enter || space) && cur >= 0) {
    if (hasSubmenu(*ok[size_t(cur)])) {
      openCurrent();
    } else if (ok[size_t(cur)]->Type != MenuItemType::Submenu) {
      chosenItem = ok[size_t(cur)];
      close();
    }
  }
  bool tab = p.Shortcut(0, Key::Tab);
  bool backTab = p.Shortcut(platform::ModShift, Key::Tab);
  if (tab || backTab) close();
  if (std::string typed = lower(p.Typed()); !typed.empty() && n > 0) {
    // One character looks past the current item, more characters from it.
    int start = cur < 0 ? 0 : typed.size() == 1 ? cur + 1 : cur;
    // Visits every entry once and wraps. With Copy highlighted above Cut, "c" starts at Cut; "cu"
    // then starts at Cut itself and stays there.
    for (int k = 0; k < n; ++k) {
      const platform::MenuItem* it = ok[size_t((start + k) % n)];
      if (lower(it->Label).starts_with(typed)) {
        // Highlighting the same entry again would close the submenu open beside it.
        if (it->ID != hi) highlight(level, it->ID);
        break;
      }
    }
  }
  if (p.OverlayShortcut(0, Key::Escape)) {
    if (level > 0) {
      d.levels.resize(level);
      d.focus = int(level) - 1;
      changed();
    } else {
      close();
    }
  }
}

}  // namespace

// ---- opening ------------------------------------------------------------------------------

void openDrawnMenu(engine& e, node* n) {
  if (n->st == nullptr || e.closing) return;
  menuState& m = menuStateOf(e);
  Rect b = wrapElement(n).Bounds();
  drawnMenu d;
  d.id = n->id;
  d.below = m.below;
  d.text = m.text;
  // The press that opened the menu may still be current in this frame; the outside-press test
  // skips the frame for that reason.
  d.opened = e.frame;
  // Kept relative to the owner so that the menu moves with it: an owner at (100, 50) and a request
  // at (130, 70) give 30 and 20.
  d.dx = m.x - b.X;
  d.dy = m.y - b.Y;
  d.focus = 0;
  d.pointer = {e.pointerX, e.pointerY};
  // A menu opened by key starts on its first choosable entry, one opened by pointer with none
  // highlighted.
  d.levels.push_back({0, m.key ? -1 : 0, false});
  m.drawn = std::move(d);
}

void drawMenu(node* n, const MenuBuilder& build) {
  engine& e = *n->c->rt;
  menuState& m = menuStateOf(e);
  if (!m.drawn || m.drawn->id != n->id || n->st == nullptr || e.closing || e.c.inert) return;
  drawnMenu& d = *m.drawn;
  d.built = e.frame;
  d.pass = e.pass;
  // An owner disabled while its menu is open loses the menu.
  if (!inputEnabled(n)) {
    m.drawn.reset();
    return;
  }
  std::shared_ptr<platform::Menu> pm;
  // The entries are collected anew in each pass, so open levels are remembered by identifier and
  // looked up again below.
  auto run = collectRun(e, d.text, build, pm);
  bool any = std::any_of(pm->Items.begin(), pm->Items.end(), [](const auto& it) {
    return it->Visible && it->Type != MenuItemType::Separator;
  });
  if (!any) {
    m.drawn.reset();
    return;
  }
  const Theme& th = *e.c.theme;
  menuDraw md{e, *e.pub, d, n, th, th.Space(1)};
  md.pointerMoved = d.pointer.X != e.pointerX || d.pointer.Y != e.pointerY;
  Element owner = wrapElement(n);
  Overlay(md.c, [&] {
    Element anchor = owner;
    if (!d.below) {
      md.c.Key(ElementKey(mix(n->id)));
      // An empty box at the requested point stands in for the owner, so the root panel can attach
      // to it like any other.
      anchor = Box(md.c).Size(0, 0).AttachTo(owner, AnchorTopLeft, AnchorTopLeft);
      anchor.Margin(d.dy, 0, 0, d.dx);
    }
    const itemList* list = &pm->Items;
    std::string name;
    for (size_t level = 0; level < d.levels.size() && !md.closingMenu; ++level) {
      std::vector<std::pair<int64_t, Element>> built;
      md.panels.push_back(md.panel(level, *list, anchor, name, built));
      if (level + 1 >= d.levels.size()) break;
      int64_t sub = d.levels[level + 1].sub;
      auto it = std::find_if(list->begin(), list->end(),
                             [&](const auto& x) { return x->ID == sub; });
      auto el = std::find_if(built.begin(), built.end(),
                             [&](const auto& x) { return x.first == sub; });
      // The entry may have vanished, been hidden or disabled, or lost its submenu since the level
      // was opened. Its level and all deeper ones are then dropped.
      if (it == list->end() || !hasSubmenu(**it) || !(*it)->Enabled || el == built.end()) {
        d.levels.resize(level + 1);
        md.changed();
        break;
      }
      name = (*it)->Label;
      anchor = el->second;
      list = &(*it)->Submenu->Items;
    }
  });
  const platform::MenuItem* chosen = md.chosenItem;
  // Identifier, label and text are copied out before the reset below, which destroys what d refers
  // to.
  int64_t choice = chosen ? chosen->ID : 0;
  std::string label = chosen ? chosen->Label : "";
  uint64_t text = d.text;
  if (md.closingMenu) {
    m.drawn.reset();
  } else {
    if (d.below) owner.Expanded(true);
    if (d.focus >= 0 && size_t(d.focus) < md.panels.size()) {
      md.panels[size_t(d.focus)].Focus();
      // The focus is requested once per change of level, not in every pass. A panel that was not
      // built leaves the request standing.
      d.focus = -1;
    }
  }
  if (choice != 0) {
    // A choice is carried out in the pass that made it.
    size_t at = size_t(choice - 1);
    // Identifiers start at 1 and commands at 0, so choice 3 reads commands[2]. An entry with a
    // command goes to the text editor; one without is replayed through the builder so that its
    // Chosen() can answer.
    if (at < run->commands.size() && !run->commands[at].empty()) {
      menuCommand(e, text != 0 ? text : n->id, run->commands[at]);
    } else {
      replayChoice(e, text, choice, label, build);
    }
  }
}

}  // namespace vexo::ui::detail
