// The tree's arena: nodes, strings and attribute lists, in chunks freed together.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "vexo/internal/html/tree.h"

namespace vexo::html {

namespace {
constexpr size_t kChunk = size_t{64} << 10;
constexpr size_t round8(size_t n) { return (n + 7) & ~size_t{7}; }
}  // namespace

struct Tree::chunk {
  std::unique_ptr<char[]> bytes;
  chunk* older;
};

struct Tree::names {
  std::unordered_set<std::string_view> set;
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
  Node* n = new (alloc(sizeof(Node))) Node;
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
  auto it = names_->set.find(tag);
  if (it == names_->set.end()) it = names_->set.insert(copy(tag)).first;
  n->str_ = it->data();
  n->len_ = static_cast<uint32_t>(it->size());
}

void Tree::setData(Node* n, std::string_view data) {
  std::string_view s = copy(data);
  n->str_ = s.data();
  n->len_ = static_cast<uint32_t>(s.size());
}

void Tree::appendData(Node* n, std::string_view more) {
  if (more.empty()) return;
  size_t len = n->len_;
  size_t want = len + more.size();
  char* at = const_cast<char*>(n->str_);
  // Text read in pieces mostly grows the string made last, or the large one that grew last:
  // it then grows in place.
  bool fits = at && ((at == grow_ && want <= growCap_) ||
                     (at + round8(len) == at_ && round8(want) - round8(len) <= static_cast<size_t>(end_ - at_)));
  if (!fits) {
    // Else it moves, with room for as much again, so that growing costs linear time.
    size_t room = round8(std::max(want, 2 * len));
    char* p = static_cast<char*>(alloc(room));
    if (len) std::memcpy(p, at, len);
    if (room >= kChunk / 4) {
      grow_ = p;
      growCap_ = room;
    } else {
      at_ = p + round8(len);  // the room after it goes back; it is the string made last
    }
    at = p;
  }
  std::memcpy(at + len, more.data(), more.size());
  if (at != grow_) at_ = at + round8(want);
  n->str_ = at;
  n->len_ = static_cast<uint32_t>(want);
}

AttrView* Tree::newAttrs(Node* n, size_t count) {
  if (count == 0) {
    n->attrs_ = nullptr;
    return nullptr;
  }
  auto* p = static_cast<uint64_t*>(alloc(sizeof(uint64_t) + count * sizeof(AttrView)));
  *p = count;
  auto* v = reinterpret_cast<AttrView*>(p + 1);
  for (size_t i = 0; i < count; i++) new (&v[i]) AttrView{};
  n->attrs_ = p;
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
  for (size_t i = 0; i < all.size(); i++) v[i] = {i < had ? all[i].Name : copy(all[i].Name), i < had ? all[i].Value : copy(all[i].Value)};
}

void Tree::append(Node* parent, Node* child) {
  child->Parent = parent;
  child->Next = nullptr;
  if (!parent->First) {
    parent->First = child;
    child->Prev = child;
    return;
  }
  Node* last = parent->First->Prev;
  last->Next = child;
  child->Prev = last;
  parent->First->Prev = child;
}

void Tree::detach(Node* n) {
  Node* p = n->Parent;
  if (!p) return;
  if (p->First == n) {
    p->First = n->Next;
    if (p->First) p->First->Prev = n->Prev;
  } else {
    n->Prev->Next = n->Next;
    (n->Next ? n->Next : p->First)->Prev = n->Prev;
  }
  n->Parent = nullptr;
  n->Next = nullptr;
  n->Prev = nullptr;
}

}  // namespace vexo::html
