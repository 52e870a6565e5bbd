// Commit: after the last build pass of a full frame is laid out, one walk copies what input,
// painting and the element queries need from each node into its persistent state, and builds
// the hit list, the focus order with its scopes, the maximize-button rectangle and the pointer
// cursor.
//
//   commit, commitElement   the walk
//   enterScope              modal scopes, popover anchors and focus groups
//   arrangeFocus            the Tab order around popovers; focus kept inside a modal
//   updateCursor            the pointer cursor from the hovered chain
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>

#include "vexo/ui/access.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/text_run_seams.h"
#include "vexo/ui/engine/transform_seams.h"
#include "vexo/ui/engine/web_places.h"

namespace vexo::ui {

using namespace detail;

namespace {

constexpr uint32_t clipBits = flagScrollX | flagScrollY | flagClipX | flagClipY;
constexpr uint8_t textCursor = 2;

// The window-space box of r through m, cut to the clip; empty boxes keep their origin.
[[gnu::always_inline]] inline Rect visibleIn(const scene::Affine& m, Rect r, Rect clip) {
  Rect b = m.Set ? transformRect(m, r) : r;
  float vx = std::max(b.X, clip.X), vy = std::max(b.Y, clip.Y);
  float right = std::min(b.X + b.W, clip.X + clip.W);
  float bottom = std::min(b.Y + b.H, clip.Y + clip.H);
  if (vx >= right || vy >= bottom) return {vx, vy, 0, 0};
  return {vx, vy, right - vx, bottom - vy};
}

const Theme* ownTheme(const node* n) {
  for (; n; n = n->parent) {
    if (n->behave->themed) return n->behave->themed;
  }
  return nullptr;
}

// Elements whose commit copies only their own plain fields and their parent's disabled and
// ignore-input state: no side records (so no anchor, cursor or input marks of their own),
// scope, page, clip, scrolling, text input or inline runs.
constexpr uint32_t unplainFlags =
    flagModal | flagPage | clipBits | flagTextField | flagSelectable;

// The tests are or-ed, not chained: every field is there to read, and one branch is cheaper
// than ten.
[[gnu::always_inline]] inline bool plainNode(const node* n) {
  if (!n->parent) return false;
  bool side = anyWritten(n->more, n->mo, n->acc, n->behave);
  bool off = (n->id == overlayID) | n->hidden | ((n->flags & unplainFlags) != 0) | side |
             ((n->kind == kindText) & (n->first != nullptr));
  return !off;
}

// Whether a plain element draws at most its text, in the way Painter::plainText paints it: a
// bare box, or a text without runs, decoration of its own or anything painted through a
// record; nothing in it reads the focus, the selection, the theme or a transform of its own.
[[gnu::always_inline]] inline bool plainDrawn(const node* n) {
  constexpr uint32_t own = flagDividers | flagDebug | flagFocusable | flagInvisible |
                           flagDisabled | flagAbsolute;
  bool off = ((n->flags & own) != 0) | bool(n->paint) |
             (n->behave && n->behave->themed != nullptr) | n->opacitySet |
             (n->fill != fillColor) | (n->bg.A != 0) | (n->borderC.A != 0) |
             (n->parent->kind == kindText);
  return !off && (n->kind == kindBox || (n->kind == kindText && n->spans.empty()));
}

// The words of the layout style that hold the padding and the border.
constexpr uint32_t padBorderWords = [] {
  constexpr size_t from = offsetof(layoutStyle, pad) / 8;
  constexpr size_t to = (offsetof(layoutStyle, border) + sizeof(layoutStyle::border) - 1) / 8;
  static_assert(offsetof(layoutStyle, border) == offsetof(layoutStyle, pad) + 16);
  return uint32_t((2ull << to) - (1ull << from));
}();

// The visible box and the box inside border and padding. The lean commit skips the edges
// where the element sets none; the full one, which the tests compare it with, never does.
[[gnu::always_inline]] inline void visibleAndContent(state* st, const node* n, Rect vis,
                                                     bool lean = false) {
  st->vx = vis.X;
  st->vy = vis.Y;
  st->vw = vis.W;
  st->vh = vis.H;
  if (lean && !(n->lsSet() & padBorderWords)) {
    // No padding or border: the sums below with their blank zeros, which take -0 to +0 alone.
    st->cx = n->x + 0.0f;
    st->cy = n->y + 0.0f;
    st->cw = std::max(0.0f, n->w);
    st->ch = std::max(0.0f, n->h);
    return;
  }
  const auto &pd = n->ls().pad, &bd = n->ls().border;
  st->cx = n->x + bd[3] + pd[3];
  st->cy = n->y + bd[0] + pd[0];
  st->cw = std::max(0.0f, n->w - pd[1] - pd[3] - bd[1] - bd[3]);
  st->ch = std::max(0.0f, n->h - pd[0] - pd[2] - bd[0] - bd[2]);
}

// What commitElement copies from a plain element and its context into a state that holds no
// text client, web view or copy handler, apart from what moves: the same values, most of
// them constants for such an element (no clip, anchor, tip, caret or scope of its own). Only
// the full commit writes those, so a blank state and one the last commit copied this way hold
// them already.
[[gnu::always_inline]] inline void copyPlain(const node* n, state* st, const node* above,
                                             uint64_t scope, uint64_t page) {
  const state* ps = above->st;
  if (!st->plainCommit) {
    st->clips = false;
    st->clipRect = {};
    st->clipRadii = {};
    st->anchor = 0;
    if (!st->tip.empty()) st->tip.clear();
    st->caret = {};
    st->plainCommit = true;
  }
  st->scope = scope;
  st->page = page;
  st->parent = above->id;
  st->flags = n->flags;
  st->rtl = n->dir & dirRTL;
  if (ps && (ps->flags & flagDisabled)) st->flags |= flagDisabled;
  // A plain element sets no behaviour record: its marks are the blank ones.
  st->ignoreInput = ps && ps->ignoreInput;
  st->cursor = 0;
  st->role = n->role;
  st->checked = 0;
  st->takesText = false;
  st->noIME = false;
  st->hideScrollbars = false;
}

}  // namespace

void engine::commit(node* root, float w, float h) {
  hits.clear();
  webPlaces.clear();
  maxButton = {};
  focusOrder.clear();
  focusScopes.clear();
  modal = modalLayer = 0;
  commitScope = {};
  commitPage = 0;
  commitHidden = false;
  groups.clear();
  trans.posed.clear();
  if (root) commitNode(root, false, {0, 0, w, h});
  inkStale = false;
  arrangeFocus();
  if (maxButton != sentMaxButton) {
    sentMaxButton = maxButton;
    host->setMaximizeButton(maxButton);
  }
  updateCursor();
}

focusScope engine::enterScope(node* n) {
  focusScope prev = commitScope;
  if ((n->flags & flagModal) && !commitHidden) {
    commitScope = {n->id, 0, 0};
    modal = n->id;
    modalLayer = 0;
    for (node* p = n; p && p->parent; p = p->parent) {
      if (p->parent->id == overlayID) {
        modalLayer = p->id;
        break;
      }
    }
  }
  if (n->behave->popover) {
    uint64_t anchorScope = n->behave->popover->st ? n->behave->popover->st->scope : 0;
    commitScope = {anchorScope, n->behave->popover->id, 0};
  }
  const behaviourRec& b = *n->behave;
  if (b.focusGroup != 0 && commitScope.group == 0) {
    commitScope.group = n->id;
    groups.push_back({n->id, b.focusGroup, bool(n->dir & dirRTL), 0, b.groupSelects});
  }
  if (n->st) n->st->scope = commitScope.modal;
  return prev;
}

// Whether a plain element is committed by the lean way: its state holds nothing that only the
// full body lets go of. Every list row, kept or new. Only the full body gives a state a text
// client, a web view or a copy handler, and it clears plainCommit: a blank state and one the
// last commit copied plainly hold none, and their far words are not read.
[[gnu::always_inline]] inline bool leanOf(const engine& e, const node* n) {
  const state* st = n->st;
  return e.leanCommit && st && plainNode(n) &&
         (st->plainCommit || (!st->textClient && !st->webView && !st->dragDrop->copyData));
}

// n or, past list-row boxes built without a state, the nearest element above it with one: the
// parent a state records, and the one it inherits disabling and ignored input from.
[[gnu::always_inline]] inline const node* withState(const node* n) {
  while (n->st == nullptr && n->lateState && n->parent) n = n->parent;
  return n;
}

// Decided before the full body, whose frame such an element need not pay for.
[[gnu::always_inline]] inline void engine::commitNode(node* n, bool parentInvisible, Rect clip) {
  if (n->lay & 0x8) openRestored(*this, n);
  if (leanOf(*this, n)) {
    copyPlain(n, n->st, withState(n->parent), commitScope.modal, commitPage);
    commitMoved(n, parentInvisible, clip);
  } else if (n->st == nullptr && n->lateState && !n->paint && plainNode(n)) {
    commitMoved(n, parentInvisible, clip);  // a list row built without a state
  } else {
    commitElement(n, parentInvisible, clip);
  }
}

void engine::commitElement(node* n, bool parentInvisible, Rect clip) {
  openRestored(*this, n);
  state* st = n->st;
  bool savedHidden = commitHidden;
  commitHidden = savedHidden || n->hidden;
  focusScope savedScope = commitScope;
  // Most elements open no scope of their own.
  if ((n->flags & flagModal) || n->behave->popover || n->behave->focusGroup != 0) enterScope(n);
  else if (st) st->scope = commitScope.modal;
  uint64_t savedPage = commitPage;

  if (st) st->page = commitPage;
  if (n->flags & flagPage) commitPage = n->id;

  if (n->kind == kindText && n->first && !(n->parent && n->parent->kind == kindText)) {
    placeInline(n);
  }
  if (n->mo->poseSet) samplePose(*this, n);
  bool inherits = n->parent && n->id != overlayID;
  // Without a transform or a pose the element takes its parent's world as it is.
  if (!n->more && !n->mo) {
    n->world = inherits ? n->parent->world : scene::Affine{};
  } else {
    scene::Affine local = transformAt(n, n->x, n->y);
    n->world = inherits ? n->parent->world.Mul(local) : local;
  }

  const node* above = n->parent ? withState(n->parent) : nullptr;
  const state* ps = above ? above->st : nullptr;
  bool clips = n->flags & clipBits;
  Rect box{n->x, n->y, n->w, n->h};
  Rect vis = visibleIn(n->world, box, clip);
  const extraRec& more = *n->more;
  bool invisible = (n->flags & (flagInert | flagInvisible)) || parentInvisible || n->hidden ||
                   (more.backface && more.transform.facesAway());
  bool ignored = invisible;
  bool plain = plainNode(n);

  if (st) {
    st->plainCommit = false;
    st->world = n->world;
    st->clips = clips;
    if (clips) std::tie(st->clipRect, st->clipRadii) = clipRect(n);
    else st->clipRect = {}, st->clipRadii = {};
    st->x = n->x;
    st->y = n->y;
    st->w = n->w;
    st->h = n->h;
    st->parent = above ? above->id : 0;
    st->flags = n->flags;
    st->rtl = n->dir & dirRTL;
    const behaviourRec& b = *n->behave;
    st->anchor = b.popover ? b.popover->id : 0;
    if (ps && (ps->flags & flagDisabled)) st->flags |= flagDisabled;
    st->ignoreInput = b.ignoreInput || (ps && ps->ignoreInput);
    st->cursor = b.cursor;
    if (n->acc) st->tip = n->acc->tip;
    else if (!st->tip.empty()) st->tip.clear();
    st->role = n->role;
    st->checked = b.checked;
    st->caret = more.caret;
    st->takesText = b.takesText;
    st->noIME = b.noIME;
    // Copying an empty function is not free.
    if (st->dragDrop->copyData || more.copyData) st->dragDrop.edit().copyData = more.copyData;
    if (st->webView != more.webView) st->webView = more.webView;
    if (n->more || st->textClient) adoptTextClient(n, st);
    bool text = (n->flags & flagTextField) || ((n->flags & flagSelectable) && st->editor);
    if (text && st->cursor == 0) st->cursor = textCursor + 1;
    visibleAndContent(st, n, vis);
    if (n->flags & (flagScrollX | flagScrollY)) {
      st->contentW = n->contentW;
      st->contentH = n->contentH;
      st->barInset = n->behave->barInset;
      const Theme* th = ownTheme(n);
      if (th == nullptr) th = c.theme;
      st->barWidth = th && th->ScrollbarWidth > 0 ? th->ScrollbarWidth : 6;
    }
    st->hideScrollbars = n->behave->hideScrollbars;
    if (invisible) st->vw = st->vh = 0;
    ignored = invisible || st->ignoreInput;
  }
  if (ignored && focused == n->id && n->id != 0) focused = 0;

  if (n->behave->maximizeButton && !ignored && maxButton.W == 0 && maxButton.H == 0 &&
      vis.W > 0 && vis.H > 0) {
    maxButton = vis;
  }
  if (st && !(n->flags & flagPassThrough) && !ignored) hits.push_back({st->self, box, n->flags});
  if (more.webView) {
    bool turned = more.backface && more.transform.facesAway();
    noteWebView(n, (n->flags & flagInert) || parentInvisible || turned, clip);
  }

  noteFocusable(n, ignored);

  Rect inner = clip;
  if (clips) inner = visibleIn(n->world, clipRect(n).first, clip);
  commitChildren(n, invisible, inner);

  if (n->hidden) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    n->ink = {inf, inf, -inf, -inf};
    n->inkSet = true;
    n->noCull = false;
  } else {
    Rect b = n->world.Set ? transformRect(n->world, box) : box;
    setInk(n, b.X, b.Y, b.W, b.H, plain && plainDrawn(n));
  }

  commitScope = savedScope;
  commitPage = savedPage;
  commitHidden = savedHidden;
}

namespace {

// A world transform copied as two vector words and its flag: left to itself, the compiler may
// copy it a byte at a time.
[[gnu::always_inline]] inline void copyWorld(scene::Affine& to, const scene::Affine& from) {
  static_assert(std::is_trivially_copyable_v<scene::Affine> &&
                offsetof(scene::Affine, Set) == 32);
  std::memcpy(static_cast<void*>(&to), &from, 32);
  to.Set = from.Set;
}

// What commitMoved writes for the element itself, in commitElement's expressions; whether it is
// invisible to its children. A list row's box built without a state keeps nothing.
[[gnu::always_inline]] inline bool commitOwn(engine& e, node* n, bool parentInvisible, Rect clip) {
  state* st = n->st;
  copyWorld(n->world, n->parent->world);
  bool invisible = (n->flags & (flagInert | flagInvisible)) || parentInvisible;
  if (st == nullptr) return invisible;
  Rect box{n->x, n->y, n->w, n->h};
  Rect vis = visibleIn(n->world, box, clip);
  copyWorld(st->world, n->world);
  st->x = n->x;
  st->y = n->y;
  st->w = n->w;
  st->h = n->h;
  visibleAndContent(st, n, vis, true);
  if (invisible) st->vw = st->vh = 0;
  bool ignored = invisible || st->ignoreInput;
  if (ignored && e.focused == n->id && n->id != 0) e.focused = 0;
  // No maximize button: that mark is in the behaviour record, which a plain element has not.
  if (!(n->flags & flagPassThrough) && !ignored) e.hits.push_back({st->self, box, n->flags});
  if (n->flags & flagFocusable) e.noteFocusable(n, ignored);
  return invisible;
}

// setInk's own part for a plain element without a paint record (no shadows, effects or motion):
// its window box grown by the ink margin.
[[gnu::always_inline]] inline void ownInk(node* n) {
  Rect box{n->x, n->y, n->w, n->h};
  Rect b = n->world.Set ? transformRect(n->world, box) : box;
  n->ink = {b.X - 4, b.Y - 4, b.X + b.W + 4, b.Y + b.H + 4};
  n->inkSet = true;
}

}  // namespace

namespace {

// commitElement for a plain element, after copyPlain: what moves, in the same expressions. Its
// children are committed and their ink joined in one loop; a lean leaf is committed in place.
// With below, a child box built without a state (the box inside a list row, mostly) is
// committed in this call rather than its own.
template <bool below>
[[gnu::always_inline]] inline void commitMovedIn(engine& e, node* n, bool parentInvisible,
                                                 Rect clip) {
  bool invisible = commitOwn(e, n, parentInvisible, clip);
  if (n->paint) {
    if (n->first) e.commitChildren(n, invisible, clip);
    Rect box{n->x, n->y, n->w, n->h};
    Rect b = n->world.Set ? transformRect(n->world, box) : box;
    setInk(n, b.X, b.Y, b.W, b.H, plainDrawn(n));
    return;
  }
  ownInk(n);
  const bool ownCull = n->parent->kind == kindText || (n->flags & (flagDividers | flagDebug));
  const bool drawn = plainDrawn(n);
  bool noCull = ownCull, plain = drawn, absolute = false;
  for (node* ch = n->first; ch; ch = ch->next) {
    if (ch->flags & flagAbsolute) {
      absolute = true;
      continue;
    }
    if (ch->lay & 0x8) openRestored(e, ch);
    // A plain element built without a state (a list row's text or box) has nothing to keep:
    // it takes its world and its ink.
    bool stateless = !ch->st && !ch->paint && plainNode(ch);
    if (!stateless && !leanOf(e, ch)) {
      e.commitElement(ch, invisible, clip);
    } else {
      if (!stateless) copyPlain(ch, ch->st, withState(n), e.commitScope.modal, e.commitPage);
      if (ch->first || ch->paint) {
        if (below && stateless) commitMovedIn<false>(e, ch, invisible, clip);
        else e.commitMoved(ch, invisible, clip);
      } else {
        if (stateless) copyWorld(ch->world, n->world);
        else commitOwn(e, ch, invisible, clip);
        ownInk(ch);
        bool leafCull = n->kind == kindText || (ch->flags & (flagDividers | flagDebug));
        ch->noCull = leafCull;
        ch->plainDraw = plainDrawn(ch) && !leafCull;
      }
    }
    joinInk(n, ch, plain, noCull);
  }
  if (absolute) {
    // Out-of-flow children come last; their ink is joined in tree order, as setInk does.
    for (node* ch = n->first; ch; ch = ch->next) {
      if (ch->flags & flagAbsolute) e.commitNode(ch, invisible, clip);
    }
    ownInk(n);
    joinChildInk(n, drawn, ownCull);
    return;
  }
  n->noCull = noCull;
  n->plainDraw = plain && !noCull;
}

}  // namespace

void engine::commitMoved(node* n, bool parentInvisible, Rect clip) {
  commitMovedIn<true>(*this, n, parentInvisible, clip);
}

void engine::noteFocusable(node* n, bool ignored) {
  if (!(n->flags & flagFocusable) || ignored || disabledUp(n)) return;
  focusOrder.push_back(n->id);
  focusScopes.push_back(commitScope);
  if (commitScope.group != 0 && n->behave->checked == 2 &&
      (n->role == RoleRadio || n->role == RoleTab)) {
    for (focusGroupInfo& g : groups) {
      if (g.id == commitScope.group && g.checked == 0) g.checked = n->id;
    }
  }
}

// Children placed absolutely come last, in the order they paint.
void engine::commitChildren(node* n, bool invisible, Rect clip) {
  bool absolute = false;
  for (node* ch = n->first; ch; ch = ch->next) {
    if (ch->flags & flagAbsolute) {
      absolute = true;
    } else if (ch->st == nullptr && ch->lateState && !ch->paint && plainNode(ch)) {
      // commitNode's way for a list row built without a state, taken in this loop.
      if (ch->lay & 0x8) openRestored(*this, ch);
      commitMovedIn<true>(*this, ch, invisible, clip);
    } else {
      commitNode(ch, invisible, clip);
    }
  }
  for (node* ch = absolute ? n->first : nullptr; ch; ch = ch->next) {
    if (ch->flags & flagAbsolute) commitNode(ch, invisible, clip);
  }
}

void engine::arrangeFocus() {
  bool anchored = std::any_of(focusScopes.begin(), focusScopes.end(),
                              [](const focusScope& s) { return s.anchor != 0; });
  if (anchored) placePopovers();
  if (modal == 0) return;
  state* f = focused ? existing(focused) : nullptr;
  if (f && f->scope == modal) return;
  for (size_t i = 0; i < focusOrder.size(); ++i) {
    if (focusScopes[i].modal == modal) {
      focused = focusOrder[i];
      return;
    }
  }
}

void engine::placePopovers() {
  size_t n = focusOrder.size();
  std::unordered_map<uint64_t, size_t> at;
  for (size_t i = 0; i < n; ++i) at.emplace(focusOrder[i], i);
  std::unordered_map<uint64_t, std::vector<size_t>> filed;
  for (size_t i = 0; i < n; ++i) {
    uint64_t a = focusScopes[i].anchor;
    if (a != 0 && at.contains(a)) filed[a].push_back(i);
  }
  if (filed.empty()) return;
  std::vector<uint64_t> order;
  std::vector<focusScope> scopes;
  std::vector<bool> seen(n, false);
  // Iterative depth-first visit, so a deep chain of popovers cannot exhaust the stack.
  auto visit = [&](size_t start) {
    std::vector<size_t> stack{start};
    while (!stack.empty()) {
      size_t i = stack.back();
      stack.pop_back();
      if (seen[i]) continue;
      seen[i] = true;
      order.push_back(focusOrder[i]);
      scopes.push_back(focusScopes[i]);
      auto it = filed.find(focusOrder[i]);
      if (it == filed.end()) continue;
      for (auto k = it->second.rbegin(); k != it->second.rend(); ++k) stack.push_back(*k);
    }
  };
  for (size_t i = 0; i < n; ++i) {
    uint64_t a = focusScopes[i].anchor;
    if (a == 0 || !at.contains(a)) visit(i);
  }
  for (size_t i = 0; i < n; ++i) visit(i);
  focusOrder = std::move(order);
  focusScopes = std::move(scopes);
}

std::vector<uint64_t> engine::hoverChain(float px, float py) {
  std::vector<uint64_t> chain;
  appendHitChain(chain, px, py);
  return chain;
}

bool engine::overScrollbar(uint64_t id) {
  const state* st = existing(id);
  if (st == nullptr || !(st->flags & (flagScrollX | flagScrollY)) || st->hideScrollbars) {
    return false;
  }
  auto p = toLocalPoint(*st, pointerX, pointerY);
  if (!p) return false;
  float bw = st->barWidth;
  const auto& in = st->barInset;
  if ((st->flags & flagScrollY) && st->contentH > st->h) {
    float x = st->rtl ? in[3] : st->w - bw - in[1];
    Rect bar{x, in[0], bw, st->h - in[0] - in[2]};
    if (bar.Contains(p->X, p->Y)) return true;
  }
  if ((st->flags & flagScrollX) && st->contentW > st->w) {
    Rect bar{in[3], st->h - bw - in[2], st->w - in[1] - in[3], bw};
    if (bar.Contains(p->X, p->Y)) return true;
  }
  return false;
}

void engine::updateCursor() {
  if (scrollDrag != 0) {
    const state* sd = existing(scrollDrag);
    if (sd == nullptr || sd->hideScrollbars) scrollDrag = 0;
  }
  rehover();
  uint8_t c = 0;
  const state* pr = pressed ? existing(pressed) : nullptr;
  if (scrollDrag != 0) {
    c = 0;
  } else if (pr && pr->cursor != 0) {
    c = pr->cursor - 1;
  } else if (std::any_of(hover.begin(), hover.end(),
                         [&](uint64_t id) { return overScrollbar(id); })) {
    c = 0;
  } else {
    for (uint64_t id : hover) {
      const state* st = existing(id);
      if (st == nullptr) continue;
      if (st->cursor != 0) {
        c = st->cursor - 1;
        break;
      }
      if (st->flags & flagClicks) break;
    }
  }
  if (cursorSent && c == cursor) return;
  cursor = c;
  cursorSent = true;
  host->setCursor(c);
}

}  // namespace vexo::ui
