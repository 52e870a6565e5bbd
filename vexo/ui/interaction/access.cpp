// The accessibility tree: once an assistive client appears, every frame describes the committed
// element tree as a flat list of nodes (role, name, value, range, states, actions) and hands it
// to the host; the client's requests come back as actions that act like pointer and keys.
// An action is advertised only where something carries it out: expand and collapse only on
// elements whose view reads the request (ExpandRequest).
#include <algorithm>

#include "vexo/ui/access.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/field_seams.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/transform_seams.h"

namespace vexo::ui {

using namespace detail;
namespace acc = platform;

namespace detail {

namespace {

// Codes as accessRole returns them. An element stores an explicit role two higher, because there 0
// means unset and 1 means no role.
constexpr acc::AccessRole roleGroup = 0, roleText = 1, roleButton = 2, roleTextField = 9,
                          roleImage = 10, roleScrollArea = 12, roleStatus = 20, roleRow = 22,
                          roleListItem = 27, roleSlider = 7, roleSpinButton = 35;

// Roles whose children get nodes of their own; element stops at any other role, and details folds
// the text below into the name.
bool container(acc::AccessRole r) {
  switch (r) {
    case 0: case 11: case 12: case 13: case 14: case 17: case 20: case 21: case 22: case 23:
    case 25: case 27: case 29: case 30: case 37: case 38: case 39: return true;
    default: return false;
  }
}

bool gone(const node* n) { return n->hidden || (n->flags & flagInvisible); }

// The role code of an element and whether it is exposed at all.
std::pair<acc::AccessRole, bool> accessRole(const node* n) {
  // Hides the element alone: element still walks its children and hangs them from the nearest
  // exposed ancestor.
  if (n->role == 1) return {0, false};
  if (n->role >= 2) return {acc::AccessRole(n->role - 2), true};
  if (n->kind == kindTextField || (n->flags & flagTextField)) return {roleTextField, true};
  if (n->kind == kindText) return {roleText, !n->text.empty()};
  if (n->kind == kindImage || n->kind == kindIcon) return {roleImage, !n->acc->label.empty()};
  bool focusable = n->flags & flagFocusable;
  if ((n->flags & flagClicks) && focusable) return {roleButton, true};
  if (n->flags & (flagScrollX | flagScrollY)) return {roleScrollArea, true};
  if (!n->acc->label.empty() || focusable) return {roleGroup, true};
  return {0, false};
}

// Appends the texts below n in tree order, separated by spaces; n's own text is not looked at. A
// label replaces all that lies beneath it, so the walk goes no deeper there.
void innerText(const node* n, std::string& out) {
  for (const node* ch = n->first; ch; ch = ch->next) {
    if (gone(ch)) continue;
    const std::string& label = ch->acc->label;
    const std::string* t = !label.empty() ? &label : ch->kind == kindText ? &ch->text : nullptr;
    if (t != nullptr) {
      if (!t->empty()) {
        if (!out.empty()) out += ' ';
        out += *t;
      }
      if (!ch->acc->label.empty() || ch->first == nullptr) continue;
    }
    innerText(ch, out);
  }
}

// Whether some of the row's window box lies in the list's visible box.
bool shows(const state& list, const node* row) {
  Rect box{row->x, row->y, row->w, row->h};
  Rect b = row->world.Set ? transformRect(row->world, box) : box;
  // The comparisons are strict, so boxes that merely touch do not count: with the list showing 0
  // to 100, a row starting at 100 is out of view.
  return b.X < list.vx + list.vw && list.vx < b.X + b.W && b.Y < list.vy + list.vh &&
         list.vy < b.Y + b.H;
}

// An element's node: its identity, place in the tree, role, own label and window bounds.
acc::AccessNode accessNode(const node* n, int64_t parent, acc::AccessRole role) {
  acc::AccessNode a;
  a.ID = n->id;
  a.Parent = parent;
  a.Role = role;
  a.Label = n->acc->label;
  auto b = accessBounds(n);
  a.Bounds = {b[0], b[1], b[2], b[3]};
  return a;
}

// Appends nodes depth first, parents before children. A parent is given as an index into
// tree.Nodes, with -1 for a top node, so pushed nodes must keep their places.
struct builder {
  engine& e;
  acc::AccessTree& tree;
  const node* focusedNode = nullptr;

  // Fills in what accessNode leaves out. The order counts: the name comes from the element itself,
  // then from nameFrom, then from the inner text; actions are added after the disabled check, and
  // accFill has the last word.
  void details(const node* n, acc::AccessNode& a, bool disabled) {
    const accessMarks& m = n->behave->am;
    if (disabled) a.States |= acc::AccessDisabled;
    if (m.segment) a.States |= acc::AccessSegment;
    if (n->more->vertical) a.States |= acc::AccessVertical;
    if (m.search) a.States |= acc::AccessSearch;
    if (n->acc->invalid) a.States |= acc::AccessInvalid;
    if (m.sort == 1) a.States |= acc::AccessSortedAscending;
    if (m.sort == 2) a.States |= acc::AccessSortedDescending;
    a.Description = n->acc->description;
    if (const node* by = m.nameFrom) {
      const std::string& label = by->acc->label;
      // A text without a label lends its own words. With the name Width, an element labelled px
      // becomes "Width px" when joining and stays px otherwise.
      const std::string& name = !label.empty() || by->kind != kindText ? label : by->text;
      if (a.Label.empty()) a.Label = name;
      else if (m.nameJoin && !name.empty()) a.Label = name + ' ' + a.Label;
    }
    if (auto [pos, size] = positionInSet(n); size > 0) {
      a.PosInSet = pos;
      a.SetSize = size;
    }
    if (m.choosesItems) a.States |= acc::AccessSelectable;
    if (m.chooseMany) a.States |= acc::AccessMultiSelectable;
    // The children of a leaf role get no nodes, so their text would be lost unless it became the
    // name. List items, statuses and rows are containers but are named this way too; a group or
    // scroll area stays nameless, as its texts appear as nodes.
    if (a.Label.empty() && (!container(a.Role) || a.Role == roleListItem ||
                            a.Role == roleStatus || a.Role == roleRow)) {
      if (n->kind == kindText) a.Label = n->text;
      else innerText(n, a.Label);
    }
    if (n->behave->checked == 2) a.States |= acc::AccessChecked;
    if (n->behave->checked == 3) a.States |= acc::AccessMixed;
    if (n->acc->expandedSet && n->acc->expanded) a.States |= acc::AccessExpanded;
    // Being expandable is a state that a mark alone can give; the action further down needs a view
    // that reads the request.
    bool expandable = n->acc->expandedSet || n->acc->expandReads || m.expandable;
    if (expandable) a.States |= acc::AccessExpandable;
    a.Level = n->acc->level;
    a.Value = n->acc->accValue;
    if (n->acc->hasRange) {
      a.Min = n->acc->accRange[0];
      a.Max = n->acc->accRange[1];
      a.Now = n->acc->accRange[2];
      a.Step = n->acc->step;
    }
    // An element built without a state shows as much as its row, and a row without one as
    // much of it as its list shows.
    const state* st = n->st;
    const node* row = nullptr;
    // Climbs from a stateless element to the first ancestor that has a state, noting the row
    // passed on the way. Inside the loop, a is the element being climbed, not the access node.
    for (const node* a = n; !st && a->lateState && a->parent; a = a->parent) {
      if (a->rowOf != nullptr) row = a;
      st = a->parent->st;
    }
    // Elements without area are never called off-screen. A row is compared with its list as well,
    // because the list can be visible while the row is scrolled out of it.
    if (st && n->w > 0 && n->h > 0 && (st->vw <= 0 || st->vh <= 0 || (row && !shows(*st, row)))) {
      a.States |= acc::AccessOffScreen;
    }
    if (disabled) return;
    bool ignores = n->behave->ignoreInput;
    // The same condition as in focusOn; if the two drift apart, clients are offered a focus that
    // is refused.
    if ((n->flags & (flagFocusable | flagTextField)) && !ignores) {
      a.States |= acc::AccessFocusable;
      a.Actions |= acc::AccessFocus;
    }
    if (n->flags & flagClicks) a.Actions |= acc::AccessInvoke;
    if ((a.Role == roleSlider || a.Role == roleSpinButton) && !ignores) {
      a.Actions |= acc::AccessIncrement | acc::AccessDecrement;
    }
    if (n->acc->expandReads) a.Actions |= acc::AccessExpandCollapse;
    if (const state* st = n->st; st && st->editor && (n->flags & flagTextField)) {
      const editor& ed = *st->editor;
      if (ed.readOnly) a.States |= acc::AccessReadOnly;
      else a.Actions |= acc::AccessSetValue;
      if (ed.multiline) a.States |= acc::AccessMultiLine;
      a.Placeholder = ed.placeholder;
      // The text and selection of a password field are not copied into the node.
      if (ed.password) {
        a.States |= acc::AccessPassword;
      } else {
        a.Value = ed.String();
        auto [lo, hi] = ed.selection();
        a.SelStart = lo;
        a.SelEnd = hi;
      }
    }
    if (n->acc->accFill) n->acc->accFill(a);
  }

  // A hosted web view the platform knows: its own tree hangs from this node, over the
  // element's content box.
  void webView(const node* n, int64_t parent) {
    std::shared_ptr<platform::WebView> v = e.host->platformWebView(std::any(n->more->webView));
    if (!v) return;
    Rect content = contentBox(n);
    content.W = std::max(0.0f, content.W);
    content.H = std::max(0.0f, content.H);
    Rect b = transformRect(n->world, content);
    acc::AccessNode a;
    // The element may have a node already, so the page needs another id. Deriving it from the
    // element's keeps it stable between frames and never equal to it.
    a.ID = n->id ^ 0x9e3779b97f4a7c15ull;
    a.Parent = parent;
    a.Bounds = {b.X, b.Y, b.W, b.H};
    a.WebView = std::move(v);
    tree.Nodes.push_back(std::move(a));
  }

  // Inline runs that act or carry a role of their own hang from their paragraph; plain runs
  // are read as part of its text.
  void inlineRuns(const node* t, int64_t parent, bool disabled) {
    for (const node* c = t->first; c; c = c->next) {
      if ((c->flags & flagInvisible) || c->hidden || c->inl->frags.empty()) continue;
      auto [role, exposed] = accessRole(c);
      // A plain run gets no node, but an acting run nested in it still must, so the search goes on
      // below with the same paragraph as parent.
      if (role == roleText && !(c->flags & (flagClicks | flagFocusable))) {
        inlineRuns(c, parent, disabled);
        continue;
      }
      acc::AccessNode a = accessNode(c, parent, role);
      details(c, a, disabled || (c->flags & flagDisabled));
      tree.Nodes.push_back(std::move(a));
    }
  }

  void element(const node* n, int64_t parent, bool inScroll, bool disabled) {
    if (gone(n)) return;
    // Noted before the exposure check, so that an active descendant is followed even from an
    // element without a node.
    if (n->id == e.focused) focusedNode = n;
    disabled = disabled || (n->flags & flagDisabled);
    auto [role, exposed] = accessRole(n);
    if (exposed) {
      acc::AccessNode a = accessNode(n, parent, role);
      if (inScroll) a.Actions |= acc::AccessScrollIntoView;
      details(n, a, disabled);
      // Taken before the push, when the size is the index the new node is about to get.
      parent = int64_t(tree.Nodes.size());
      tree.Nodes.push_back(std::move(a));
      if (n->kind == kindText) inlineRuns(n, parent, disabled);
      if (n->kind == kindText || !container(role)) return;
    }
    if (n->more->webView) webView(n, parent);
    bool scrolling = inScroll || (n->flags & (flagScrollX | flagScrollY));
    for (int pass = 0; pass < 2; ++pass) {  // in flow first, then out of flow
      for (const node* ch = n->first; ch; ch = ch->next) {
        if (bool(ch->flags & flagAbsolute) == (pass == 1)) element(ch, parent, scrolling, disabled);
      }
    }
  }
};

bool present(const acc::AccessTree& t, uint64_t id) {
  return id != 0 && std::any_of(t.Nodes.begin(), t.Nodes.end(),
                                [&](const acc::AccessNode& a) { return a.ID == id; });
}

// Returns null both for a disabled element and for one without a state; accessAction has to ask
// existing again to tell them apart.
state* actionTarget(engine& e, uint64_t id) {
  state* st = e.existing(id);
  if (st == nullptr || (st->flags & flagDisabled)) return nullptr;
  return st;
}

// Focuses an element as keyboard focus would, and shows it.
bool focusOn(engine& e, state& st) {
  if (!(st.flags & (flagFocusable | flagTextField)) || st.ignoreInput) return false;
  e.setFocus(st.id);
  e.focusVisible = true;
  e.reveal.emplace_back(st.id, -1);
  return true;
}

}  // namespace

platform::AccessTree accessTree(engine& e) {
  acc::AccessTree tree;
  tree.Nodes.reserve(e.scr.accessNodes);
  builder b{e, tree};
  node* root = e.c.root;
  if (root != nullptr && e.frame != 0) {
    node* overlay = e.c.overlay;
    // While a modal layer is shown, the page and the overlay layers before it are left out; the
    // layers that follow it stay in.
    if (e.modalLayer != 0 && overlay != nullptr) {
      bool on = false;
      for (const node* l = overlay->first; l; l = l->next) {
        on = on || l->id == e.modalLayer;
        if (on) b.element(l, -1, false, false);
      }
    } else {
      b.element(root, -1, false, false);
    }
  }
  e.in.focusRead = true;
  if (e.in.windowFocused && e.focused != 0) {
    uint64_t candidate = e.focused;
    if (b.focusedNode && b.focusedNode->acc->activeDescendant) {
      candidate = b.focusedNode->acc->activeDescendant->id;
    }
    // Focus must name a node in this tree: the active descendant if it has one, else the focused
    // element, else 0. An unfocused window reports 0 as well.
    tree.Focus = present(tree, candidate) ? candidate : present(tree, e.focused) ? e.focused : 0;
  }
  tree.Announcements = e.announcements;
  // Bounds were gathered in unzoomed units, web views included, and are scaled once here: at zoom
  // 1.5 a box at 10, 20 moves to 15, 30.
  float z = e.contentZoom;
  if (z != 0 && z != 1) {
    for (acc::AccessNode& a : tree.Nodes) {
      a.Bounds = {a.Bounds.X * z, a.Bounds.Y * z, a.Bounds.W * z, a.Bounds.H * z};
    }
  }
  e.scr.accessNodes = tree.Nodes.size();
  return tree;
}

// Turns the tree on with the first client and answers every call with a tree at once. If no frame
// has run yet, that tree has no nodes and the requested frame supplies them.
void accessibilityOn(engine& e) {
  if (!e.scr.access) {
    e.scr.access = true;
    if (e.frame == 0 || e.held) e.requestFrame();
  }
  e.host->updateAccessibility(accessTree(e));
}

void accessAction(engine& e, const platform::SurfaceEvent& ev) {
  using A = acc::AccessActionKind;
  state* st = actionTarget(e, ev.ID);
  if (st == nullptr) {
    // An element built without a state (a list row's text or plain box) can only be shown;
    // the next layout reveals it if it is built again.
    if (ev.Action == A::ScrollIntoView && e.existing(ev.ID) == nullptr) {
      e.reveal.emplace_back(ev.ID, -1);
    }
    return;
  }
  bool done = true;
  switch (ev.Action) {
    case A::Invoke:
      if (st->flags & flagClicks) {
        st->clicks += 1;
        st->clickMods = 0;
      } else {
        done = focusOn(e, *st);
      }
      break;
    case A::Select: done = !st->ignoreInput && focusOn(e, *st); break;
    case A::Increment:
    case A::Decrement: {
      if (st->ignoreInput) return;
      focusOn(e, *st);
      bool up = ev.Action == A::Increment;
      // The key must raise the value whichever way the slider runs. Right to left the horizontal
      // arrows swap their meaning, so Increment sends Up there, as it does for a spin button.
      bool vertical = st->role == RoleSpinButton || st->rtl;
      platform::Key k = vertical ? (up ? platform::Key::Up : platform::Key::Down)
                                 : (up ? platform::Key::Right : platform::Key::Left);
      e.in.keys.push_back({0, k});
      break;
    }
    case A::SetValue:
      if (!st->editor || st->editor->readOnly || st->ignoreInput) return;
      focusOn(e, *st);
      setFieldValue(e, *st, ev.Text);
      break;
    case A::ScrollIntoView:
      e.reveal.emplace_back(st->id, -1);
      break;
    case A::Expand:
    case A::Collapse:
      // Kept until ExpandRequest reads it; a later request replaces an unread one.
      st->expand = ev.Action == A::Expand ? 1 : -1;
      break;
    case A::SetSelection:
      if (st->editor) {
        editor& ed = *st->editor;
        const int64_t n = ed.len();
        // The first move sets the anchor, the second carries the caret, so a From beyond To gives
        // a reversed selection: 11 to 6 selects 6 to 11 with the anchor at 11.
        ed.move(std::clamp<int64_t>(ev.From, 0, n), false);
        ed.move(std::clamp<int64_t>(ev.To, 0, n), true);
      } else {
        InputEvent in;
        in.Kind = InputSetSelection;
        in.Start = ev.From;
        in.End = ev.To;
        e.deliver(st->id, in);
      }
      break;
    case A::InsertText:
      if (!st->editor || st->editor->readOnly || st->ignoreInput) return;
      focusOn(e, *st);
      // Queued, not applied: the text replaces the selection when the field next works through its
      // queue.
      st->editor->queue.push_back({.kind = editText, .text = ev.Text});
      break;
    default:
      if (uint8_t(ev.Action) > 9) break;  // unknown kinds only ask for a frame
      return;
  }
  if (done) e.requestFrame();
}

}  // namespace detail

Element Element::LabelledBy(Element by, bool join) const {
  return withNode(*this, [&](node& n) {
    n.behave.edit().am.nameFrom = by.owner == owner ? by.lookup() : nullptr;
    n.behave.edit().am.nameJoin = join;
  });
}

Element Element::PositionInSet(int64_t pos, int64_t size) const {
  return withNode(*this, [&](node& n) {
    accessMarks& m = n.behave.edit().am;
    // A position beyond the set is pulled back, so 5 of 3 becomes 3 of 3; a negative size counts
    // as 0.
    m.setPos = std::clamp<int64_t>(pos, 0, std::max<int64_t>(size, 0));
    m.setSize = std::max<int64_t>(size, 0);
    m.setGiven = true;
  });
}

// Reading has effects: it makes details offer expand and collapse, and it takes the request, so a
// second call in the same pass returns 0. An element without a state returns 0 and is not marked
// as reading.
int Element::ExpandRequest() const {
  node* n = resolve();
  if (n == nullptr || n->st == nullptr) return 0;
  n->acc.edit().expandReads = true;
  int r = n->st->expand;
  n->st->expand = 0;
  if (r != 0) n->c->rt->consumed = true;
  return r;
}

}  // namespace vexo::ui
