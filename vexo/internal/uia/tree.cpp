/*
 * Keeps a tree of elements in step with the node lists it is given. Update checks the parent
 * indexes, matches nodes to elements by ID, relinks parents and children, reports the differences,
 * and only then disconnects the elements whose nodes are gone. Stamps drawn from marks_ tell which
 * elements a pass has seen. The tree gives up its reference on an element in disconnect; one that
 * a client still holds keeps its last node and answers without a tree.
 */
#include "vexo/internal/uia/tree.h"

#include <cmath>
#include <unordered_set>

#include "vexo/base/utf8.h"

namespace vexo::uia {

// ---- registry ----

namespace registry {
namespace {
std::unordered_set<const void*>& objects() {
  static std::unordered_set<const void*> set;
  return set;
}
}  // namespace
void Add(const void* object) { objects().insert(object); }
void Remove(const void* object) { objects().erase(object); }
bool Holds(const void* object) { return object != nullptr && objects().contains(object); }
int64_t Count() { return static_cast<int64_t>(objects().size()); }
}  // namespace registry

// ---- Element ----

Element::Element(Tree* tree, bool root) : tree_(tree), root_(root) {
  for (Interface& i : ifaces_) i.Self = this;
  registry::Add(this);
}

Element::~Element() { registry::Remove(this); }

// left is a local copy because refs_ is gone once the element is deleted. The count starts at 1,
// the tree's own reference.
int32_t Element::Release() {
  int32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

void Element::Bind(const std::array<const void*, kSlots>& tables) {
  for (size_t i = 0; i < ifaces_.size(); ++i) ifaces_[i].Vtbl = tables[i];
}

Element* Element::Container() const {
  for (Element* e = parent_; e != nullptr && !e->root_; e = e->parent_) {
    if (e->Supports(Slot::Selection)) return e;
  }
  return nullptr;
}

std::vector<Element*> Element::Chosen() const {
  std::vector<Element*> out;
  if (tree_ == nullptr) return out;
  for (Element* e : tree_->order_) {
    // Asking each item for its nearest container leaves out items of a container nested inside
    // this one.
    if ((e->n_.States & platform::AccessChecked) != 0 && e->Supports(Slot::SelectionItem) &&
        e->Container() == this) {
      out.push_back(e);
    }
  }
  return out;
}

// The root is ruled out because its node ID is zero, the value focus_ starts with.
bool Element::Focused() const { return tree_ != nullptr && !root_ && tree_->focus_ == n_.ID; }

Value Element::Property(int32_t property) const {
  if (root_) return {};
  return uia::Property(n_, property, Focused());
}

// The returned string is the cache itself: a call after the Value changed rewrites it, so a view
// of it must not be kept across an update.
const std::u32string& Element::Runes() {
  if (!runesMade_ || runesOf_ != n_.Value) {
    runes_.clear();
    for (auto [rune, size] : base::Runes(n_.Value)) runes_.push_back(rune);
    runesOf_ = n_.Value;
    runesMade_ = true;
  }
  return runes_;
}

// ---- Tree ----

Tree::Tree(Events& events, std::array<const void*, kSlots> tables)
    : events_(events), tables_(tables), root_(make(true)) {}

Tree::~Tree() { Destroy(); }

// Walks order_ and not nodes_, because an element with a duplicate ID is only in order_.
// destroyed_ is set first, so a call back into Destroy or Update from the sink returns at once.
void Tree::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  for (Element* e : order_) disconnect(e);
  order_.clear();
  nodes_.clear();
  disconnect(root_);
  root_ = nullptr;
}

// Also called while the constructor initialises root_, so tables_ must stay declared ahead of
// root_.
Element* Tree::make(bool root) {
  auto* e = new Element(this, root);
  e->Bind(tables_);
  return e;
}

// The links are cut before the sink hears of it, and Release comes last because it may free e. n_
// is left for clients that still hold the element.
void Tree::disconnect(Element* e) {
  e->dead_ = true;
  e->tree_ = nullptr;
  e->parent_ = nullptr;
  e->children_.clear();
  e->oldChildren_.clear();
  events_.Disconnected(*e);
  e->Release();
}

Element* Tree::Find(uint64_t id) const {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : it->second;
}

namespace {

// Whether every parent index lies inside the list and following parents always ends at the
// root. Parents come before children from the UI engine, but a list that breaks that would
// make navigation loop for ever.
bool wellFormed(std::span<const AccessNode> nodes, std::vector<uint8_t>& state) {
  const int64_t n = static_cast<int64_t>(nodes.size());
  state.assign(nodes.size(), 0);  // 0 unseen, 1 on the current walk, 2 reaches the root
  for (int64_t i = 0; i < n; ++i) {
    int64_t at = i;
    // Climbs from node i until it meets the root (a negative parent) or a node already seen, so
    // each node is climbed once and the check stays linear.
    while (at >= 0 && state[at] == 0) {
      state[at] = 1;
      int64_t parent = nodes[at].Parent;
      if (parent >= n) return false;
      at = parent;
    }
    // Stopping on a node of this same climb means a cycle: with parents {-1, 2, 1}, node 1 leads
    // to 2 and back to 1.
    if (at >= 0 && state[at] == 1) return false;
    // Settles the climbed nodes as 2; left at 1, they would look like a cycle to a later climb
    // that meets them.
    for (at = i; at >= 0 && state[at] == 1; at = nodes[at].Parent) state[at] = 2;
  }
  return true;
}

bool sameRuns(const std::vector<platform::AccessTextRun>& a,
              const std::vector<platform::AccessTextRun>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto &x = a[i], &y = b[i];
    if (x.Start != y.Start || x.End != y.End || x.Family != y.Family || x.Size != y.Size ||
        x.Weight != y.Weight || x.Italic != y.Italic || x.Underline != y.Underline ||
        x.Strikethrough != y.Strikethrough || !(x.Color == y.Color) ||
        !(x.Background == y.Background) || x.Link != y.Link || x.Heading != y.Heading) {
      return false;
    }
  }
  return true;
}

bool sameNumber(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

}  // namespace

bool Tree::Update(const platform::AccessTree& in) {
  // Comes before any change to the tree's elements, as the linking below uses Parent as an index
  // and checks only its sign.
  if (destroyed_ || !wellFormed(in.Nodes, walk_)) return false;
  if (!in.Announcements.empty()) {
    announced_.clear();
    for (const std::string& a : in.Announcements) {
      if (!announced_.empty()) announced_ += ' ';
      announced_ += a;
    }
    announcer_ = AnnouncementNode(announced_);
  }
  // The announcement element stays, with the last text, after every later list.
  const size_t count = in.Nodes.size() + (announced_.empty() ? 0 : 1);
  auto nodeAt = [&](size_t i) -> const AccessNode& {
    return i < in.Nodes.size() ? in.Nodes[i] : announcer_;
  };

  // Asked once for the whole update: prev_ and fresh_ are filled only when this holds, and the
  // event passes below read them.
  const bool notifying = !quiet_ && events_.ClientsListening();
  std::vector<Element*>& order = spareOrder_;
  order.assign(count, nullptr);
  if (notifying) {
    prev_.resize(count);
    fresh_.assign(count, 0);
  }

  // One lookup per node in the one map; only new and gone IDs change it.
  const uint64_t kept = ++marks_;
  std::swap(root_->children_, root_->oldChildren_);
  root_->children_.clear();
  for (size_t i = 0; i < count; ++i) {
    const AccessNode& node = nodeAt(i);
    Element* e = nullptr;
    auto it = nodes_.find(node.ID);
    // An element already marked was taken by an earlier node with the same ID. With IDs 5, 5 the
    // first keeps the mapped element and the second gets a new one; as the map does not know that
    // one, the next list replaces it.
    if (it != nodes_.end() && it->second->mark_ != kept) {
      e = it->second;
      std::swap(e->children_, e->oldChildren_);
      e->children_.clear();
      if (notifying) prev_[i] = std::move(e->n_);
    } else {
      e = make(false);
      if (notifying) fresh_[i] = 1;
      // A second node with an ID already taken gets an element of its own that no map holds.
      if (it == nodes_.end()) nodes_.emplace(node.ID, e);
    }
    e->mark_ = kept;
    e->n_ = node;
    order[i] = e;
  }
  // Linking needs a second pass, because a parent may stand later in the list than its child.
  for (size_t i = 0; i < count; ++i) {
    Element* e = order[i];
    const int64_t p = nodeAt(i).Parent;
    Element* parent = p >= 0 ? order[static_cast<size_t>(p)] : root_;
    e->parent_ = parent;
    parent->children_.push_back(e);
  }

  // Elements of the last list that this one does not hold: their IDs are gone.
  for (Element* e : order_) {
    // This sweep must run before childEvents, which overwrites mark_. The test on it->second keeps
    // a departing duplicate from erasing the map entry of another element with its ID.
    if (e->mark_ != kept) {
      gone_.push_back(e);
      if (auto it = nodes_.find(e->n_.ID); it != nodes_.end() && it->second == e) nodes_.erase(it);
    }
  }
  std::swap(order_, order);
  order.clear();

  if (notifying) {
    childEvents(*root_, true);
    // New elements raise nothing themselves here; the structure event of a kept parent or of the
    // root covers them.
    for (size_t i = 0; i < count; ++i) {
      if (!fresh_[i]) childEvents(*order_[i], false);
    }
    for (size_t i = 0; i < count; ++i) {
      if (!fresh_[i]) propertyEvents(*order_[i], prev_[i]);
    }
    prev_.clear();
  }
  root_->oldChildren_.clear();
  for (Element* e : order_) e->oldChildren_.clear();

  // Waits until the events, which still read removed children, are done and oldChildren_ is
  // cleared, as this may free the elements.
  for (Element* e : gone_) disconnect(e);
  gone_.clear();

  if (in.Focus != focus_) {
    focus_ = in.Focus;
    if (notifying) {
      if (Element* f = Find(focus_)) events_.FocusMoved(*f);
    }
  }
  if (notifying && !in.Announcements.empty()) {
    if (Element* a = Find(kAnnouncementID)) events_.Raise(*a, id::LiveRegionChangedEvent);
  }
  return true;
}

void Tree::childEvents(Element& e, bool root) {
  const std::vector<Element*>& before = e.oldChildren_;
  const std::vector<Element*>& after = e.children_;
  // A mere reordering passes this test but adds and removes nothing, so it raises no event.
  if (before == after) return;
  // Two marks per comparison keep it linear however many children a parent has: old children
  // get the first, those also among the new ones are moved on to the second.
  const uint64_t old = ++marks_, both = ++marks_;
  for (Element* c : before) c->mark_ = old;
  for (Element* c : after) {
    if (c->mark_ == old) {
      c->mark_ = both;
    } else {
      added_.push_back(c);
    }
  }
  for (Element* c : before) {
    if (c->mark_ == old) removed_.push_back(c);
  }
  // Going from A, B to B, C adds one and removes one, so the parent is invalidated as a whole. A
  // single added child is the sender itself; a single removed one is named by its ID, with the
  // parent as sender. The rid arrays live only for the call.
  if (added_.size() + removed_.size() >= 2) {
    std::array<int32_t, 3> rid = e.RuntimeID();
    events_.StructureChanged(e, StructureChange::ChildrenInvalidated,
                             root ? std::span<const int32_t>{} : std::span<const int32_t>(rid));
  } else if (added_.size() == 1) {
    std::array<int32_t, 3> rid = added_[0]->RuntimeID();
    events_.StructureChanged(*added_[0], StructureChange::ChildAdded, rid);
  } else if (removed_.size() == 1) {
    std::array<int32_t, 3> rid = removed_[0]->RuntimeID();
    events_.StructureChanged(e, StructureChange::ChildRemoved, rid);
  }
  added_.clear();
  removed_.clear();
}

void Tree::propertyEvents(Element& e, const AccessNode& old) {
  const AccessNode& now = e.n_;
  if (old.Label != now.Label) events_.PropertyChanged(e, id::NameProperty, old.Label, now.Label);
  const bool wasEnabled = (old.States & platform::AccessDisabled) == 0;
  const bool isEnabled = (now.States & platform::AccessDisabled) == 0;
  if (wasEnabled != isEnabled) {
    events_.PropertyChanged(e, id::IsEnabledProperty, wasEnabled, isEnabled);
  }
  if (e.Supports(Slot::Toggle)) {
    if (ToggleState(old) != ToggleState(now)) {
      events_.PropertyChanged(e, id::ToggleStateProperty, ToggleState(old), ToggleState(now));
    }
  } else if (e.Supports(Slot::SelectionItem)) {
    const bool was = (old.States & platform::AccessChecked) != 0;
    const bool is = (now.States & platform::AccessChecked) != 0;
    if (was != is) {
      events_.PropertyChanged(e, id::SelectionItemIsSelectedProperty, was, is);
      // Where several may be chosen, checking B beside A raises Added, as Chosen then holds two;
      // checking B as the only one raises Selected, and unchecking raises Removed. Elsewhere an
      // item that loses its mark raises only the property change.
      int32_t event = id::SelectionItemSelectedEvent;
      Element* c = e.Container();
      if (c != nullptr && (c->n_.States & platform::AccessMultiSelectable) != 0) {
        if (!is) {
          event = id::SelectionItemRemovedEvent;
        } else if (c->Chosen().size() >= 2) {
          event = id::SelectionItemAddedEvent;
        }
      }
      if (is || event != id::SelectionItemSelectedEvent) events_.Raise(e, event);
    }
  } else if (e.Supports(Slot::RangeValue)) {
    if (!sameNumber(old.Now, now.Now)) {
      events_.PropertyChanged(e, id::RangeValueValueProperty, RangeValue(old), RangeValue(now));
    }
  }
  if (e.Supports(Slot::Value) && old.Value != now.Value) {
    events_.PropertyChanged(e, id::ValueValueProperty, old.Value, now.Value);
  }
  if (e.Supports(Slot::Text)) {
    if (old.Value != now.Value || !sameRuns(old.TextRuns, now.TextRuns)) {
      events_.Raise(e, id::TextChangedEvent);
    }
    if (old.SelStart != now.SelStart || old.SelEnd != now.SelEnd) {
      events_.Raise(e, id::TextSelectionChangedEvent);
    }
  }
  if (e.Supports(Slot::ExpandCollapse) &&
      ((old.States ^ now.States) & platform::AccessExpanded) != 0) {
    events_.PropertyChanged(e, id::ExpandCollapseStateProperty, ExpandCollapseState(old),
                            ExpandCollapseState(now));
  }
}

Element* Tree::At(double x, double y, double originX, double originY, double scale) const {
  // Goes backwards, so of overlapping elements the later in the list wins. With scale 1.5, origin
  // 100, X 10 and W 20, an element spans 115 up to, not including, 145.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const platform::RectF& b = (*it)->n_.Bounds;
    const double left = b.X * scale + originX, top = b.Y * scale + originY;
    if (x >= left && x < left + b.W * scale && y >= top && y < top + b.H * scale) return *it;
  }
  return nullptr;
}

}  // namespace vexo::uia
