/*
 * Gives access to the objects and pages of a PDF, parsing an object when it is first asked for.
 * Get looks in objects_, then in the sorted list lazy_, where parse reads the object from the
 * source or from an unpacked object stream, decrypts it and leaves the result in objects_. Many
 * const methods therefore change the caches underneath. The page list is built from the page tree
 * on the first call of PageCount or Page, using Resolve and Get to follow references.
 */
#include "internal/pdffile/document.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "internal/pdffile/internal.h"

namespace plenith::pdffile {

using vexo::base::Errorf;
using vexo::base::Fail;

Document::~Document() = default;

bool Document::Encrypted() const { return crypt_ != nullptr; }

// The binary search needs lazy_ sorted by Num. An entry marked Gone is treated as absent, since
// its object has been moved to objects_.
Document::Lazy* Document::lazy(int64_t num) const {
  auto it = std::lower_bound(lazy_.begin(), lazy_.end(), num,
                             [](const Lazy& l, int64_t n) { return l.Num < n; });
  return it != lazy_.end() && it->Num == num && it->What != Lazy::Kind::Gone ? &*it : nullptr;
}

Dict Document::streamHead(const Lazy& l) const {
  // The object read once already: its header and dictionary parse as they did then.
  detail::Parser p(source_, l.A, maxDepth_);
  (void)p.Integer();
  (void)p.Integer();
  (void)p.Keyword("obj");
  auto v = p.ParseObject();
  Dict head = v && v->Is<Dict>() ? std::move(*v->As<Dict>()) : Dict();
  // Length is set from the bytes actually found, whatever the file states.
  head.Set("Length", Object(int64_t(rawData(l).size())));
  // The encryption dictionary's own strings are stored unencrypted, so its object is left as it
  // is.
  if (crypt_ && !(encryptRef_ && encryptRef_->Num == l.Num)) {
    Object o(std::move(head));
    detail::DecryptStrings(o, Ref{l.Num, l.Gen}, *crypt_);
    head = std::move(*o.As<Dict>());
  }
  return head;
}

// For a stream, B is an index into extents_. A and B change meaning with the kind: for a packed
// object A is the index of the object stream and B the place in its decoded data.
std::string_view Document::rawData(const Lazy& l) const {
  auto [start, end] = extents_[l.B];
  return std::string_view(source_).substr(start, end - start);
}

// Returns the decoded object stream i. A view into recent_ may end with the next call, which can
// move or drop the entry, so parse uses it at once.
std::string_view Document::unpacked(size_t i) const {
  if (i < kept_.size() && kept_[i]) return *kept_[i];
  for (auto r = recent_.begin(); r != recent_.end(); ++r) {
    if (r->first == i) {
      // Moves the hit to the back; remember drops from the front, so the stream unused for longest
      // goes first.
      std::rotate(r, r + 1, recent_.end());
      return recent_.back().second;
    }
  }
  const Packed& k = packed_[i];
  Stream s{.Head = k.Head, .Data = source_.substr(k.Start, k.End - k.Start)};
  if (k.Encrypted) crypt_->DecryptStream(k.Where, s.Data);
  // The same bytes decoded within the read's bounds before.
  detail::Budget b{.PerStream = maxStreamBytes_, .Left = SIZE_MAX};
  auto d = detail::Decode(s, b);
  // A stream that fails to decode counts as empty.
  std::string data = d ? std::move(*d) : std::string();
  redecoded_ += data.size();
  // Once more than twice packedBytes_ has been decoded, the small cache is clearly being missed
  // too often. From then on results stay in kept_ for good, trading memory for time.
  if (!kept_.empty() || redecoded_ > 2 * packedBytes_) {
    if (kept_.size() < packed_.size()) kept_.resize(packed_.size());
    return *(kept_[i] = std::move(data));
  }
  return remember(i, std::move(data));
}

std::string_view Document::remember(size_t i, std::string data) const {
  constexpr size_t kStreams = 8, kBytes = size_t{8} << 20;
  recent_.emplace_back(i, std::move(data));
  size_t bytes = 0;
  for (const auto& r : recent_) bytes += r.second.size();
  // Holds at most 8 streams and 8 MiB, but the newest stays whatever its size, since the view
  // returned points into it: a stream of 20 MiB pushes out the others and remains alone.
  while (recent_.size() > kStreams || (recent_.size() > 1 && bytes > kBytes)) {
    bytes -= recent_.front().second.size();
    recent_.erase(recent_.begin());
  }
  return recent_.back().second;
}

Object Document::parse(const Lazy& l) const {
  bool plain = crypt_ == nullptr || (encryptRef_ && encryptRef_->Num == l.Num);
  switch (l.What) {
    case Lazy::Kind::Gone:
    case Lazy::Kind::Null:
      return Object();
    case Lazy::Kind::Plain: {
      detail::Parser p(source_, l.A, maxDepth_);
      (void)p.Integer();
      (void)p.Integer();
      (void)p.Keyword("obj");
      auto v = p.ParseObject();
      // An object that cannot be parsed becomes null instead of an error.
      if (!v) return Object();
      if (!plain) detail::DecryptStrings(*v, Ref{l.Num, l.Gen}, *crypt_);
      return std::move(*v);
    }
    case Lazy::Kind::Stream: {
      Stream s{.Head = streamHead(l), .Data = std::string(rawData(l))};
      // Length is written again after decryption, because AES data loses its IV and padding and
      // gets shorter.
      if (!plain && crypt_->CoversStream(s.Head)) {
        crypt_->DecryptStream(Ref{l.Num, l.Gen}, s.Data);
        s.Head.Set("Length", Object(int64_t(s.Data.size())));
      }
      return Object(std::move(s));
    }
    case Lazy::Kind::Packed: {
      // No strings are decrypted here: unpacked has already decrypted the stream around them.
      detail::Parser p(unpacked(l.A), l.B, maxDepth_);
      auto v = p.ParseObject();
      return v ? std::move(*v) : Object();
    }
  }
  return Object();
}

// Looks up by number alone; the generation in r is not compared. objects_ is a map, so the pointer
// stays valid while other objects are added.
const Object* Document::Get(Ref r) const {
  auto it = objects_.find(r.Num);
  if (it != objects_.end()) return &it->second.Value;
  Lazy* l = lazy(r.Num);
  if (l == nullptr) return nullptr;
  it = objects_.emplace(r.Num, Indirect{l->Gen, parse(*l)}).first;
  // Marked only after parse, which still needs the kind to know how to read the object.
  l->What = Lazy::Kind::Gone;
  return &it->second.Value;
}

Object* Document::Get(Ref r) { return const_cast<Object*>(std::as_const(*this).Get(r)); }

// Parses everything still waiting. emplace leaves a number already present in objects_ untouched,
// so a changed object is not overwritten by the one in the file.
const std::map<int64_t, Indirect>& Document::Objects() const {
  for (Lazy& l : lazy_) {
    if (l.What != Lazy::Kind::Gone) objects_.emplace(l.Num, Indirect{l.Gen, parse(l)});
  }
  // Unlike clear, the swap also frees the list's memory.
  std::vector<Lazy>().swap(lazy_);
  return objects_;
}

Ref Document::Add(Object value) {
  Ref r{nextNum_++, 0};
  objects_[r.Num] = Indirect{0, std::move(value)};
  return r;
}

Result<Object> Document::AddStream(std::string content) {
  if (nextNum_ > MaxObjectNumber) return Fail(Errorf("pdffile: no object number is left"));
  Stream s;
  s.Head.Set("Length", Object(int64_t(content.size())));
  s.Data = std::move(content);
  return Object(Add(Object(std::move(s))));
}

// Follows up to 32 references in a row and fails on the next one. A missing object and a null
// object both give a null pointer, not an error. If o is no reference, the result points to o
// itself.
Result<const Object*> Document::Resolve(const Object& o) const {
  const Object* cur = &o;
  for (int hops = 0; cur->Is<Ref>(); ++hops) {
    if (hops >= 32) return Fail(Errorf("pdffile: references lead round in a circle"));
    cur = Get(*cur->As<Ref>());
    if (cur == nullptr) return nullptr;
  }
  return cur->IsNull() ? nullptr : cur;
}

Result<const Dict*> Document::ResolveDict(const Object& o) const {
  const Object* v = TRY(Resolve(o));
  if (v == nullptr) return nullptr;
  if (auto* d = v->As<Dict>()) return d;
  return Fail(Errorf("pdffile: {} is not a dictionary",
                     o.Is<Ref>() ? fmt::format("object {} {} R", o.As<Ref>()->Num, o.As<Ref>()->Gen)
                                 : std::string("an object")));
}

namespace pages {

// Accepts the two corners in either order: 612 792 0 0 becomes 0 0 612 792. Anything but four
// finite numbers gives nothing.
std::optional<Rect> rectOf(const Document& d, const Object& o) {
  auto v = d.Resolve(o);
  const Array* a = v && *v ? (*v)->As<Array>() : nullptr;
  if (a == nullptr || a->size() != 4) return std::nullopt;
  double n[4];
  for (size_t i = 0; i < 4; ++i) {
    auto e = d.Resolve((*a)[i]);
    auto x = e && *e ? (*e)->Number() : std::nullopt;
    if (!x || !std::isfinite(*x)) return std::nullopt;
    n[i] = *x;
  }
  return Rect{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
}

// Takes over what node d states of the inheritable attributes.
void inherit(const Document& doc, const Dict& d, Inherited& in) {
  // Replaces the parent's resources as a whole, without merging. Here and below, an unusable value
  // leaves the inherited one standing.
  if (const Object* r = d.Get("Resources")) {
    auto v = doc.ResolveDict(*r);
    if (v && *v) in.Resources = **v;
  }
  if (const Object* m = d.Get("MediaBox")) {
    if (auto rect = rectOf(doc, *m)) in.MediaBox = rect;
  }
  if (const Object* c = d.Get("CropBox")) {
    if (auto rect = rectOf(doc, *c)) in.CropBox = rect;
  }
  if (const Object* r = d.Get("Rotate")) {
    // The fmod below keeps the sign and bounds the value, so the cast to int64_t cannot overflow:
    // 368730 becomes 90, and -90 stays -90.
    auto v = doc.Resolve(*r);
    auto x = v && *v ? (*v)->Number() : std::nullopt;
    // Degrees past any sensible turn are taken modulo a full turn first.
    if (x && std::isfinite(*x)) in.Rotate = int64_t(std::fmod(std::trunc(*x), 360.0 * 1024));
  }
}

}  // namespace pages

// Walks the tree depth first with a stack of its own, so a deep tree does not use up the call
// stack. pages_ is set only at the end and stays as it was after an error.
Result<> Document::walkPages() {
  std::vector<PageSlot> out;
  const Dict* root = TRY(ResolveDict(trailer_.Get("Root") ? *trailer_.Get("Root") : Object()));
  if (root == nullptr) return Fail(Errorf("pdffile: the document has no catalog"));
  const Object* top = root->Get("Pages");
  if (top == nullptr) return Fail(Errorf("pdffile: the catalog has no page tree"));
  struct Item {
    Object Node;
    Inherited Attrs;
  };
  std::vector<Item> stack{{*top, {}}};
  std::set<int64_t> seen;
  while (!stack.empty()) {
    Item it = std::move(stack.back());
    stack.pop_back();
    const Ref* ref = it.Node.As<Ref>();
    // A node met before (a loop through /Kids, or a page listed twice) counts once.
    if (ref == nullptr || !seen.insert(ref->Num).second) continue;
    Object* node = Get(*ref);
    Dict* d = node ? node->As<Dict>() : nullptr;
    if (d == nullptr) continue;
    pages::inherit(*this, *d, it.Attrs);
    Object* kids = d->Get("Kids");
    // Type decides when it is there; without it, a node with Kids is taken for an inner node.
    bool isPages = d->Get("Type") ? d->Get("Type")->IsName("Pages") : kids != nullptr;
    if (!isPages) {
      if (int64_t(out.size()) >= MaxObjectNumber) break;
      // The Get above has put the object in objects_, so its generation can be read there.
      out.push_back({Ref{ref->Num, objects_[ref->Num].Gen}, std::move(it.Attrs)});
      continue;
    }
    auto kv = kids ? Resolve(*kids) : Result<const Object*>(nullptr);
    if (!kv || *kv == nullptr || !(*kv)->Is<Array>()) continue;
    // Kids given directly instead of by reference become objects of their own.
    Array list = *(*kv)->As<Array>();
    bool moved = false;
    for (auto& k : list) {
      if (k.Is<Dict>()) {
        k = Object(Add(std::move(k)));
        moved = true;
      }
    }
    if (moved) {
      // Writes the new references back to the node, so that the tree and the page list name the
      // same objects.
      if (Object* again = Get(*ref); again && again->As<Dict>()) again->As<Dict>()->Set("Kids", Object(list));
    }
    // Pushed last to first, so that the first kid is popped first and pages come out in reading
    // order. Each kid gets its own copy of the attributes gathered so far.
    for (auto k = list.rbegin(); k != list.rend(); ++k) stack.push_back({*k, it.Attrs});
  }
  pages_ = std::move(out);
  return {};
}

Result<int64_t> Document::PageCount() {
  if (!pages_) TRY(walkPages());
  return int64_t(pages_->size());
}

// Pages count from 1. The object is fetched anew because it may have been replaced since the walk.
Result<PageObject> Document::Page(int64_t n) {
  int64_t count = TRY(PageCount());
  if (n < 1 || n > count) {
    return Fail(Errorf("pdffile: no page {}: the document has {} page{}", n, count, count == 1 ? "" : "s"));
  }
  const PageSlot& s = (*pages_)[size_t(n - 1)];
  Object* o = Get(s.Where);
  Dict* d = o ? o->As<Dict>() : nullptr;
  if (d == nullptr) return Fail(Errorf("pdffile: page {} is no longer a dictionary", n));
  return PageObject{s.Where, d, s.Attrs};
}

}  // namespace plenith::pdffile
