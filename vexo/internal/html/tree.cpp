// The tree's arena: nodes, strings and attribute lists, in chunks freed together.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "vexo/internal/html/tree.h"

namespace vexo::html {

namespace {
constexpr size_t kChunk = size_t{64} << 10;
constexpr size_t round8(size_t n) { return (n + 7) & ~size_t{7}; }
static_assert(sizeof(Node) == 32);
}  // namespace

struct Tree::chunk {
  std::unique_ptr<char[]> bytes;
  chunk* older;
};

struct Tree::names {
  std::unordered_map<std::string_view, const Node::shape*> shapes;  // of elements without attributes
};

std::string_view Node::Attr(std::string_view name) const {
  for (const AttrView& a : Attrs()) {
    if (a.Name == name) return a.Value;
  }
  return {};
}

bool Node::Has(std::string_view name) const {
  auto as = Attrs();
  return std::any_of(as.begin(), as.end(), [&](const AttrView& a) { return a.Name == name; });
}

Tree::Tree() : names_(std::make_unique<names>()) {}

Tree::~Tree() {
  for (Node* b : nodes_) ::operator delete(b);
  while (chunks_) {
    chunk* c = chunks_;
    chunks_ = c->older;
    delete c;
  }
}

void* Tree::alloc(size_t size) {
  size = round8(size);
  // A large piece gets a chunk of its own, so that the current chunk's rest stays usable.
  if (size >= kChunk / 4) {
    auto* c = new chunk{std::make_unique<char[]>(size), nullptr};
    if (chunks_) {
      c->older = chunks_->older;
      chunks_->older = c;
    } else {
      chunks_ = c;
    }
    return c->bytes.get();
  }
  if (static_cast<size_t>(end_ - at_) < size) {
    auto* c = new chunk{std::make_unique<char[]>(kChunk), chunks_};
    chunks_ = c;
    at_ = c->bytes.get();
    end_ = at_ + kChunk;
  }
  void* p = at_;
  at_ += size;
  return p;
}

Node* Tree::make(Kind k) {
  constexpr uint32_t block = uint32_t{1} << kBlockBits;
  if (count_ == 0) count_ = 1;  // node 0 is none
  made_++;
  uint32_t i = free_;
  if (i) {
    free_ = at(i)->next_;
  } else {
    if (count_ == UINT32_MAX) throw std::bad_alloc();
    if ((count_ >> kBlockBits) == nodes_.size()) {
      nodes_.push_back(static_cast<Node*>(::operator new(block * sizeof(Node))));
    }
    i = count_++;
  }
  Node* n = new (&nodes_[i >> kBlockBits][i & (block - 1)]) Node;
  n->self_ = i;
  n->Kind = k;
  if (!root_) root_ = n;
  return n;
}

std::string_view Tree::copy(std::string_view s) {
  if (s.empty()) return {};
  char* p = static_cast<char*>(alloc(s.size()));
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

void Tree::setTag(Node* n, std::string_view tag) {
  auto it = names_->shapes.find(tag);
  if (it == names_->shapes.end()) {
    auto* sh = new (alloc(sizeof(Node::shape))) Node::shape{copy(tag), nullptr, 0};
    it = names_->shapes.emplace(sh->tag, sh).first;
  }
  n->p_ = it->second;
}

// Strings are the length, then the bytes: a node points at one thing.
void Tree::setData(Node* n, std::string_view data) {
  n->p_ = nullptr;
  n->short_ = 0;
  appendData(n, data);
}

void Tree::appendData(Node* n, std::string_view more) {
  if (more.empty()) return;
  // Short strings, as the text of many small elements is, are kept in the node itself.
  constexpr size_t inNode = sizeof(n->p_);
  if (n->short_ || !n->p_) {
    size_t len = n->short_ ? n->short_ - 1u : 0;
    if (len + more.size() <= inNode) {
      std::memcpy(reinterpret_cast<char*>(&n->p_) + len, more.data(), more.size());
      n->short_ = static_cast<uint8_t>(len + more.size() + 1);
      return;
    }
    char had[inNode];
    std::memcpy(had, &n->p_, len);
    n->p_ = nullptr;
    n->short_ = 0;
    if (len) appendLong(n, {had, len});  // then grows in place, being the string made last
  }
  appendLong(n, more);
}

void Tree::appendLong(Node* n, std::string_view more) {
  constexpr size_t head = sizeof(uint32_t);
  auto* p = static_cast<uint32_t*>(const_cast<void*>(n->p_));
  size_t len = p ? *p : 0;
  size_t had = p ? round8(head + len) : 0, want = round8(head + len + more.size());
  char* at = reinterpret_cast<char*>(p);
  // Text read in pieces mostly grows the string made last, or the large one that grew last:
  // it then grows in place.
  bool fits = at && ((at == grow_ && want <= growCap_) ||
                     (at + had == at_ && want - had <= static_cast<size_t>(end_ - at_)));
  if (!fits) {
    // Else it moves, with room for as much again, so that growing costs linear time.
    size_t room = std::max(want, 2 * had);
    char* q = static_cast<char*>(alloc(room));
    if (at) std::memcpy(q, at, head + len);
    if (room >= kChunk / 4) {
      grow_ = q;
      growCap_ = room;
    } else {
      at_ = q + had;  // the room after it goes back; it is the string made last
    }
    at = q;
    p = reinterpret_cast<uint32_t*>(q);
  }
  std::memcpy(at + head + len, more.data(), more.size());
  if (at != grow_) at_ = at + want;
  *p = static_cast<uint32_t>(len + more.size());
  n->p_ = p;
}

AttrView* Tree::newAttrs(Node* n, size_t count) {
  auto* v = static_cast<AttrView*>(alloc(count * sizeof(AttrView)));
  for (size_t i = 0; i < count; i++) new (&v[i]) AttrView{};
  n->p_ = new (alloc(sizeof(Node::shape))) Node::shape{n->Tag(), v, count};
  return v;
}

void Tree::mergeAttrs(Node* n, std::span<const Attribute> attrs) {
  std::vector<AttrView> all(n->Attrs().begin(), n->Attrs().end());
  size_t had = all.size();
  for (const Attribute& a : attrs) {
    if (!n->Has(a.Name)) all.push_back({a.Name, a.Value});
  }
  if (all.size() == had) return;
  AttrView* v = newAttrs(n, all.size());
  for (size_t i = 0; i < all.size(); i++) {
    v[i] = i < had ? all[i] : AttrView{copy(all[i].Name), copy(all[i].Value)};
  }
}

void Tree::append(Node* parent, Node* child) {
  child->parent_ = parent->self_;
  child->next_ = 0;
  if (!parent->first_) {
    parent->first_ = child->self_;
    child->prev_ = child->self_;
    return;
  }
  Node* first = at(parent->first_);
  Node* last = at(first->prev_);
  last->next_ = child->self_;
  child->prev_ = last->self_;
  first->prev_ = child->self_;
}

void Tree::detach(Node* n) {
  Node* p = at(n->parent_);
  if (!p) return;
  if (p->first_ == n->self_) {
    p->first_ = n->next_;
    if (Node* f = at(p->first_)) f->prev_ = n->prev_;
  } else {
    at(n->prev_)->next_ = n->next_;
    at(n->next_ ? n->next_ : p->first_)->prev_ = n->prev_;
  }
  n->parent_ = 0;
  n->next_ = 0;
  n->prev_ = 0;
}

// ---- reading while the parse runs ----

void Tree::release(Node* n) {
  n->Kind = Kind::Document;
  n->marks_ = 0;
  n->short_ = 0;
  n->p_ = nullptr;
  n->parent_ = n->first_ = n->prev_ = 0;
  n->next_ = free_;
  free_ = n->self_;
}

void Tree::Take(Node* n) {
  detach(n);
  taking_.push_back(n);
  while (!taking_.empty()) {
    Node* x = taking_.back();
    taking_.pop_back();
    for (Node* c = at(x->first_); c;) {
      Node* next = at(c->next_);
      if (c->first_ || (c->marks_ & kKept)) {
        taking_.push_back(c);
      } else {
        release(c);  // most are leaves: no turn on the list
      }
      c = next;
    }
    if (x->marks_ & kKept) {
      // The parser still refers to it, and may even put it back in a tree of its own: it is
      // never made again, and links to nothing made again.
      x->parent_ = x->first_ = x->next_ = x->prev_ = 0;
    } else {
      release(x);
    }
  }
}

void Tree::mark(Node* n, uint8_t m) {
  if (!(n->marks_ & kListed)) {
    n->marks_ |= kListed;
    marked_.push_back(n);
  }
  n->marks_ |= m;
}

void Tree::clearMarks() {
  for (Node* n : marked_) n->marks_ = 0;
  marked_.clear();
}

void Tree::open(Node* n, bool placed) {
  if (placed) mark(n, kPlaced);
  pin(n);
}

void Tree::pin(Node* n) {
  for (; n && !(n->marks_ & kPinned); n = at(n->parent_)) mark(n, kPinned | kKept);
}

void Tree::keep(Node* n) { mark(n, kKept); }

}  // namespace vexo::html
