// The UI Automation tree of one content surface: one element per accessibility node under a
// root that stands for the surface window, brought up to date from each node list the UI
// engine delivers by matching node IDs, with the structure, property and focus events that tell
// screen readers what changed. Portable: the Windows provider binds the elements' interface
// records to COM method tables and hands the events to the system through an Events sink.
//
// Elements are reference counted as COM objects are: the tree holds one reference on each, and
// a client may keep an element after its node is gone; it is then dead, cut off from the tree,
// and answers from its last node only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexo/internal/uia/model.h"

namespace vexo::uia {

class Tree;

enum class StructureChange : int32_t {
  ChildAdded = 0,
  ChildRemoved = 1,
  ChildrenInvalidated = 2,
};

class Element {
 public:
  // One COM interface record: the method table first, as COM lays an interface out.
  struct Interface {
    const void* Vtbl = nullptr;
    Element* Self = nullptr;
  };

  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // The interface pointer of a slot; the address of slot 0 is the element's COM identity.
  void* Iface(Slot s) { return &ifaces_[static_cast<size_t>(s)]; }
  // The element behind an interface pointer that one of its records handed out.
  static Element* FromIface(void* iface) { return static_cast<Interface*>(iface)->Self; }

  int32_t AddRef() { return ++refs_; }
  // At zero the element leaves the registry and is freed.
  int32_t Release();
  int32_t Refs() const { return refs_; }

  bool IsRoot() const { return root_; }
  bool Dead() const { return dead_; }
  // The node the element stands for; zero for the root.
  const AccessNode& Node() const { return n_; }
  // The owning tree; null once the element is dead.
  Tree* Owner() const { return tree_; }
  // Null for the root and for a dead element.
  Element* Parent() const { return parent_; }
  // In node-list order; empty for a dead element.
  std::span<Element* const> Children() const { return children_; }

  bool Supports(Slot s) const { return uia::Supports(n_, s, root_); }
  // The nearest ancestor, the root excluded, that supports the Selection pattern.
  Element* Container() const;
  // The chosen items of this selection container, in tree order.
  std::vector<Element*> Chosen() const;
  std::array<int32_t, 3> RuntimeID() const { return uia::RuntimeID(n_.ID); }
  bool Focused() const;
  // The value of a property; the root answers empty for every property.
  Value Property(int32_t property) const;

  // The node's Value as code points, rebuilt only when the Value changed.
  const std::u32string& Runes();

  // Binds every interface record to the method tables, indexed by slot.
  void Bind(const std::array<const void*, kSlots>& tables);

 private:
  friend class Tree;
  Element(Tree* tree, bool root);
  ~Element();

  std::array<Interface, kSlots> ifaces_;
  int32_t refs_ = 1;
  Tree* tree_;
  bool root_;
  bool dead_ = false;
  AccessNode n_;
  std::u32string runes_;
  std::string runesOf_;
  bool runesMade_ = false;
  Element* parent_ = nullptr;
  std::vector<Element*> children_, oldChildren_;
  uint64_t mark_ = 0;  // for the child comparison
};

// What a tree tells the system. The Windows provider forwards to the Uia* functions; tests
// record the calls.
class Events {
 public:
  virtual ~Events() = default;
  // Whether any client listens; events are computed only then.
  virtual bool ClientsListening() = 0;
  virtual void StructureChanged(Element& e, StructureChange change,
                                std::span<const int32_t> runtimeID) = 0;
  virtual void PropertyChanged(Element& e, int32_t property, const Value& before,
                               const Value& after) = 0;
  virtual void Raise(Element& e, int32_t event) = 0;
  // The focus moved to e: the system's focus window event follows the automation event.
  virtual void FocusMoved(Element& e) = 0;
  // e lost its node: the system lets go of its provider.
  virtual void Disconnected(Element& e) = 0;
};

class Tree {
 public:
  // events must outlive the tree; tables bind every element's interface records.
  explicit Tree(Events& events, std::array<const void*, kSlots> tables = {});
  // Disconnects every element; clients holding one see it dead.
  ~Tree();
  // The same, now: for an owner that must see the disconnections before it goes. The tree is
  // empty afterwards and takes no more lists.
  void Destroy();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Until Destroy.
  Element& Root() { return *root_; }
  // Elements of the current node list, in its order.
  std::span<Element* const> Order() const { return order_; }
  Element* Find(uint64_t id) const;
  uint64_t Focus() const { return focus_; }
  const std::string& Announced() const { return announced_; }

  // While quiet (the first list, fetched inside the system's root request) no event is raised.
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  // Brings the tree up to date. A list whose parents point outside it or form a cycle is
  // refused: the tree stays as it was, and the answer is false.
  bool Update(const platform::AccessTree& list);

  // The topmost element whose rectangle, mapped to the screen by (bounds × scale + origin),
  // holds the point; left and top edges inside. Never the root.
  Element* At(double x, double y, double originX, double originY, double scale) const;

 private:
  friend class Element;
  Element* make(bool root);
  void disconnect(Element* e);
  void childEvents(Element& e, bool root);
  void propertyEvents(Element& e, const AccessNode& old);

  Events& events_;
  std::array<const void*, kSlots> tables_;
  Element* root_;
  bool destroyed_ = false;
  std::unordered_map<uint64_t, Element*> nodes_;
  std::vector<Element*> order_, spareOrder_;
  uint64_t focus_ = 0;
  bool quiet_ = false;
  std::string announced_;
  AccessNode announcer_;
  std::vector<AccessNode> prev_;
  std::vector<uint8_t> fresh_;
  std::vector<Element*> added_, removed_, gone_;
  std::vector<uint8_t> walk_;
  uint64_t marks_ = 0;
};

// The process-wide registry of live elements and text ranges: an object handed in by a client
// is trusted only when the registry holds it. UI thread only.
namespace registry {
void Add(const void* object);
void Remove(const void* object);
bool Holds(const void* object);
int64_t Count();
}  // namespace registry

}  // namespace vexo::uia
