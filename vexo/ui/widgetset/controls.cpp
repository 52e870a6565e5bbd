// Styled controls: links.
#include "vexo/ui/controls.h"

#include <algorithm>
#include <cctype>

#include "vexo/base/log.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/local.h"

namespace vexo::ui {

using namespace detail;

namespace {

constexpr uint8_t linkRole = 5;

bool hasScheme(std::string_view url, std::string_view scheme) {
  if (url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
  return std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

// The scheme has to start the string, so relative paths and addresses with a leading space are
// refused.
bool LinkOpens(std::string_view url) {
  return hasScheme(url, "http") || hasScheme(url, "https") || hasScheme(url, "mailto");
}

Element Link(Context& c, std::string_view text, std::string url) {
  if (!c.Valid()) return {};
  engine& e = *c.runtime();
  // Paired with endBuild below. A return added between the two would leave the count raised.
  ++e.building;
  Element el = Text(c, text)
                   .TextColor(c.Theme().Accent)
                   .Cursor(platform::Cursor(platform::SystemCursor::Hand))
                   .Focusable()
                   .Role(linkRole);
  if (node* n = el.resolve()) n->behave.edit().widget = "Link";
  e.endBuild();
  // Hover and click are read once the element is built, so the underline is set in the same pass
  // and the address opens from within it.
  if (el.Hovered()) el.Underline();
  // A link with an empty url can be clicked but does nothing, and logs nothing.
  if (!url.empty() && el.Clicked()) {
    // Other schemes (file, javascript, custom handlers) would hand document text the power
    // to run programs: a link opens only web and mail addresses.
    if (LinkOpens(url)) {
      c.OpenURL(url);
    } else {
      base::Log("ui: Link refused an address that is not http, https or mailto");
    }
  }
  return el;
}

}  // namespace vexo::ui

namespace vexo::ui {

using namespace detail;

namespace {

// The shared shape of the toggle family: a row that does not shrink, clickable, focusable,
// hover-tracked, with Enter deferring to window shortcuts.
node* toggleRow(engine& e, uint8_t role, const char* widget) {
  node* n = e.c.newElement(kindBox);
  n->setRow();
  n->editLs(&layoutStyle::shrink) = 0;
  n->flags |= flagClicks | flagFocusable | flagHover | flagToggle;
  n->role = role;
  n->behave.edit().widget = widget;
  return n;
}

Element toggleControl(Context& c, bool& on, uint8_t role, const char* widget) {
  return controlScope(c, [&](engine& e) {
    node* n = toggleRow(e, role, widget);
    // The handler holds the caller's bool by reference, so the variable must still exist when the
    // handler runs. A disabled control leaves it as it is.
    registerInput(e, n, [&e, &on](node* n) {
      if (!inputEnabled(n) || !wrapElement(n).Clicked()) return;
      on = !on;
      e.markChanged(n->st);
    });
    // The state is stored as 2 for on and 1 for off; radios and tabs use the same pair.
    n->behave.edit().checked = on ? 2 : 1;
    return wrapElement(n);
  });
}

// The row of a segmented control or a tab list: one focus group, the selection clamped.
Element choiceRow(Context& c, int& selected, int n, const char* widget, uint8_t role,
                  Orientation keys, bool selects) {
  return controlScope(c, [&](engine& e) {
    node* t = e.c.newElement(kindBox);
    t->setRow();
    t->editLs(&layoutStyle::shrink) = 0;
    t->behave.edit().widget = widget;
    t->role = role;
    t->behave.edit().focusGroup = keys;
    t->behave.edit().groupSelects = selects;
    // This writes to the caller's own variable: with n at 3, a selection of 7 becomes 2 and -1
    // becomes 0. With no entries it is left alone, since clamp is undefined when the upper bound
    // is below the lower.
    if (n > 0) selected = std::clamp(selected, 0, n - 1);
    return wrapElement(t);
  });
}

// In C++ % keeps the sign of k, so n is added before the second %: wrap(-1, 3) goes -1, 2, 2. n
// must not be 0.
int wrap(int k, int n) { return ((k % n) + n) % n; }

}  // namespace

Element ToggleBase(Context& c, bool& on) {
  Element el = toggleControl(c, on, RoleToggleButton, "Toggle");
  return el.Justify(AlignCenter).AlignItems(AlignCenter);
}

Element CheckboxBase(Context& c, bool& checked) {
  return toggleControl(c, checked, RoleCheckbox, "Checkbox");
}

Element radioBase(Context& c, std::function<bool()> chosen, std::function<void()> choose) {
  return controlScope(c, [&](engine& e) {
    node* n = toggleRow(e, RoleRadio, "Radio");
    registerInput(e, n, [&e, chosen, choose](node* n) {
      // Clicking the radio that is already chosen stores nothing and reports no change, unlike a
      // toggle, where each click counts. chosen() is asked again here, after the click test,
      // because the choice may have moved since the build.
      if (!inputEnabled(n) || !wrapElement(n).Clicked() || chosen()) return;
      choose();
      e.markChanged(n->st);
    });
    n->behave.edit().checked = chosen() ? 2 : 1;
    return wrapElement(n);
  });
}

Element RadioGroup(Context& c, FuncRef build) {
  return controlScope(c, [&](engine& e) {
    node* n = e.c.newElement(kindBox);
    // Without a theme the gap falls back to 8.
    Element el = wrapElement(n).Gap(e.c.theme ? e.c.theme->Space(2) : 8);
    n->behave.edit().widget = "RadioGroup";
    n->role = RoleRadioGroup;
    n->behave.edit().focusGroup = BothAxes;
    n->behave.edit().groupSelects = true;
    el.Children(build);
    return el;
  });
}

// The parts keep plain pointers to the context and the caller's selection, so they must not
// outlive either.
SegmentedParts SegmentedBase(Context& c, int& selected, int n) {
  SegmentedParts p;
  p.Track = choiceRow(c, selected, n, "Segmented", RoleRadioGroup, BothAxes, true);
  p.c = &c;
  p.selected = &selected;
  p.n = n;
  return p;
}

Element SegmentedParts::Segment(int i) const {
  if (c == nullptr || !Track.Valid()) return {};
  int* sel = selected;
  Element track = Track;
  Element el;
  // Each call adds one more child to the track, so segments appear in the order in which they are
  // asked for.
  track.Children([&] {
    el = RadioBase(*c, *sel, i).Justify(AlignCenter).AlignItems(AlignCenter);
  });
  // The track reports the segment's change.
  if (el.Changed()) {
    // A caller can watch the track instead of each segment, but should ask it after the segments
    // are built.
    if (node* t = track.resolve(); t && t->st) t->c->rt->markChanged(t->st);
  }
  return el;
}

TabsParts TabsBase(Context& c, int& selected, int n) {
  TabsParts p;
  // groupSelects is false here, unlike in the segmented row, because Tab handles the arrow keys,
  // Home and End itself.
  p.List = choiceRow(c, selected, n, "Tabs", RoleTabList, Horizontal, false);
  p.c = &c;
  p.selected = &selected;
  p.n = n;
  // This flag lives in the list's state across builds. A key press sets it, and the selected tab
  // clears it when it takes the focus.
  p.follow = Local<bool>(p.List, "follow", [] { return false; });
  return p;
}

Element TabsParts::Tab(int i) const {
  // Returning when n is not positive also keeps wrap below from dividing by zero.
  if (c == nullptr || !List.Valid() || n <= 0) return {};
  Element out;
  int* sel = selected;
  bool* fol = follow;
  int count = n;
  Element list = List;
  list.Children([&] {
    out = controlScope(*c, [&](engine& e) {
      node* t = e.c.newElement(kindBox);
      t->setRow();
      t->editLs(&layoutStyle::shrink) = 0;
      t->flags |= flagClicks | flagFocusable | flagHover;
      t->role = RoleTab;
      t->behave.edit().widget = "Tab";
      registerInput(e, t, [&e, i, sel, fol, count, list](node* t) {
        if (!inputEnabled(t)) return;
        auto select = [&](int d) {
          // Picking the selected tab again is not a change, so the list's Changed stays false.
          if (d == *sel) return;
          *sel = d;
          if (node* l = list.resolve(); l && l->st) e.markChanged(l->st);
          e.consumed = true;
        };
        if (wrapElement(t).Clicked()) {
          select(wrap(i, count));
          if (fol) *fol = false;
        }
        bool rtl = t->st->rtl;  // as last committed: this build's direction comes later
        platform::Key next = rtl ? platform::Key::Left : platform::Key::Right;
        platform::Key prev = rtl ? platform::Key::Right : platform::Key::Left;
        struct move {
          platform::Key key;
          int to;
        } moves[] = {{next, wrap(i + 1, count)},          {platform::Key::Down, wrap(i + 1, count)},
                     {prev, wrap(i - 1, count)},          {platform::Key::Up, wrap(i - 1, count)},
                     {platform::Key::Home, 0},            {platform::Key::End, wrap(count - 1, count)}};
        bool moved = false;
        for (const move& m : moves) {
          // shortcut stands before the moved test, so it is called for all six keys even after one
          // has matched; only the first match moves.
          if (!e.shortcut(t->id, 0, m.key, false, t->serial) || moved) continue;
          moved = true;
          select(m.to);
          // Set even when the target was already selected, so the focus still goes to that tab.
          if (fol) *fol = true;
        }
      });
      // The newly selected tab may have been built before the one that took the key, as when Right
      // wraps from the last tab to the first. The flag then waits until that tab is built again.
      if (i == *sel && fol && *fol) {
        wrapElement(t).Focus();
        e.focusVisible = true;
        *fol = false;
      }
      t->behave.edit().checked = i == *sel ? 2 : 1;
      return wrapElement(t);
    });
  });
  return out;
}

}  // namespace vexo::ui
