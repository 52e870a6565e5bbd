// Reading a file: its cross-reference data (tables, streams and the chain of older sections,
// or a scan of the whole file when those are missing or wrong), then every object.
#include <algorithm>
#include <new>
#include <set>
#include <unordered_map>

#include "internal/pdffile/internal.h"

namespace plenith::pdffile {

using vexo::base::Errorf;
using vexo::base::Fail;

namespace reading {

// How far loading an entry has come.
enum State : uint8_t { Unread, Reading, Read };

// The contents list of one object stream. A position in Items is what the cross-reference data
// gives as an object's index, and the offsets already include the stream's /First.
struct ObjStm {
  size_t Index = 0;                               // in the document's object streams
  std::vector<std::pair<int64_t, size_t>> Items;  // number, offset in the decoded bytes
};

// The dictionary of a stream or of a plain dictionary, and null for other kinds, so callers can
// test /Type on both alike.
const Dict* headOf(const Object& o) {
  if (auto* s = o.As<Stream>()) return &s->Head;
  return o.As<Dict>();
}

bool typed(const Object& o, std::string_view type) {
  const Dict* d = headOf(o);
  const Object* t = d ? d->Get("Type") : nullptr;
  return t && t->IsName(type);
}

// The cross-reference data points at something other than the object it names.
const Error& errMisplaced() {
  // One shared error whose identity Run tests: it leads to a scan of the file, while other errors
  // from loading end the read.
  static const Error& e = vexo::base::NewSentinel("pdffile: an object is not where the cross-reference data says");
  return e;
}

// Fills one document. The cross-reference chain is read into a list of entries and then the
// entries are loaded; if the chain fails or an entry is misplaced, a scan builds a new list and
// loading starts over. The entries live in the document's lazy_, which has to be sorted by number
// before find may be used.
class Reader {
 public:
  // The budget is shared by the streams decoded while reading, with a limit for one stream and a
  // limit for their sum.
  Reader(std::string_view data, const Limits& limits) : all_(data), limits_(limits) {
    budget_ = {.PerStream = limits.MaxStreamBytes, .Left = limits.MaxInflatedBytes};
  }

  Result<> Run(Document& doc);

 private:
  // One entry of the cross-reference data, and then what loading it gave.
  using Lazy = Document::Lazy;

  Result<> readChain();
  Result<size_t> readSection(size_t offset, bool first);
  Result<> readXrefStream(size_t offset, Dict* trailerOut);
  // The first entry read for a number holds.
  void insert(int64_t num, uint8_t type, int64_t a, int64_t b) {
    // Numbers out of range are dropped without an error, which also guards the narrowing to 32
    // bits.
    if (num > 0 && num <= MaxObjectNumber) {
      doc_->lazy_.push_back(Lazy{.Num = int32_t(num), .Type = type, .A = size_t(a), .B = size_t(b)});
    }
  }
  // Room for n more entries.
  void reserve(size_t n);
  Lazy* find(int64_t num);
  size_t entryCount() const { return doc_->lazy_.size() + added_.size(); }
  void rebuild();
  Result<> loadAll();
  // False when the cross-reference data pointed at something else.
  Result<bool> load(int64_t num, int64_t depth);
  // Null without an error means that the number is not a usable object stream.
  Result<const ObjStm*> objStm(int64_t num, int64_t depth);
  std::optional<int64_t> lengthOf(const Object& len, int64_t depth);
  void mergeTrailer(const Dict& d, bool override);

  std::string_view all_;   // the whole input
  std::string_view data_;  // from the header on: offsets count from here
  Limits limits_;
  detail::Budget budget_;
  // Its lazy objects are the entries: in the order read, then by number, one per number.
  Document* doc_ = nullptr;
  // Of a rebuilt file: objects of object streams that the scan did not find, until merged.
  std::map<int64_t, Lazy> added_;
  // Counts rows over all sections, repeats included. The limit is four times MaxObjects because
  // updated files list the same object in several sections.
  int64_t parsedEntries_ = 0;
  Dict trailer_;
  bool rebuilt_ = false;
  std::shared_ptr<const Document::Crypt> crypt_;
  // The number of the encryption dictionary when it is an indirect object.
  std::optional<int64_t> encryptNum_;
  std::unordered_map<int64_t, ObjStm> objStms_;
  std::vector<size_t> endstreams_;  // where every "endstream" begins, for streams of no length
};

// Of the trailer keys these five survive; keys that describe a section, such as /Prev and /W, are
// left behind. The chain is read from new to old without override, so the newest value stays.
// After a scan the later trailer overrides.
void Reader::mergeTrailer(const Dict& d, bool override) {
  for (std::string_view k : {"Root", "Info", "ID", "Encrypt", "Size"}) {
    if (const Object* v = d.Get(k); v && (override || !trailer_.Has(k))) trailer_.Set(k, *v);
  }
}

void Reader::reserve(size_t n) {
  auto& lazy = doc_->lazy_;
  // Grows by at least half the capacity. Reserving the exact size for each of many small sections
  // would copy the list every time.
  if (lazy.size() + n > lazy.capacity()) lazy.reserve(std::max(lazy.size() + n, lazy.capacity() / 2 * 3));
}

Reader::Lazy* Reader::find(int64_t num) {
  auto& lazy = doc_->lazy_;
  // A binary search, so lazy_ must already be sorted. Objects that a rebuild has found but not yet
  // merged are looked up in added_.
  auto it = std::lower_bound(lazy.begin(), lazy.end(), num, [](const Lazy& l, int64_t n) { return l.Num < n; });
  if (it != lazy.end() && it->Num == num) return &*it;
  if (auto a = added_.find(num); a != added_.end()) return &a->second;
  return nullptr;
}

Result<> Reader::readXrefStream(size_t offset, Dict* trailerOut) {
  // No length callback is passed, since the entries needed to resolve a reference are still being
  // read. An indirect /Length is replaced by the search for "endstream".
  auto p = TRY(detail::ParseIndirect(data_, offset, limits_.MaxDepth, nullptr, &endstreams_));
  const Stream* s = p.Value.As<Stream>();
  if (s == nullptr) return Fail(Errorf("pdffile: no cross-reference stream at offset {}", offset));
  std::string rows = TRY(detail::Decode(*s, budget_));
  const Dict& h = s->Head;
  const Object* wo = h.Get("W");
  const Array* w = wo ? wo->As<Array>() : nullptr;
  if (w == nullptr || w->size() < 3) return Fail(Errorf("pdffile: a cross-reference stream without /W"));
  int64_t width[3];
  for (int i = 0; i < 3; ++i) {
    const int64_t* v = (*w)[size_t(i)].As<int64_t>();
    // A field is gathered in 64 bits, so eight bytes is the widest that fits.
    if (v == nullptr || *v < 0 || *v > 8) return Fail(Errorf("pdffile: a field width in /W out of range"));
    width[i] = *v;
  }
  size_t rowSize = size_t(width[0] + width[1] + width[2]);
  // A row size of zero would divide by zero in the reserve below.
  if (rowSize == 0) return Fail(Errorf("pdffile: a cross-reference stream with empty rows"));
  const Object* so = h.Get("Size");
  const int64_t* size = so ? so->As<int64_t>() : nullptr;
  if (size == nullptr || *size < 0 || *size > MaxObjectNumber + 1) {
    return Fail(Errorf("pdffile: /Size of a cross-reference stream out of range"));
  }
  std::vector<std::pair<int64_t, int64_t>> index;
  if (const Object* io = h.Get("Index"); io && io->Is<Array>()) {
    const Array& a = *io->As<Array>();
    for (size_t i = 0; i + 1 < a.size(); i += 2) {
      const int64_t* start = a[i].As<int64_t>();
      const int64_t* count = a[i + 1].As<int64_t>();
      // The count is compared with the room left above start, so no sum can overflow.
      if (!start || !count || *start < 0 || *count < 0 || *start > MaxObjectNumber + 1 ||
          *count > MaxObjectNumber + 1 - *start) {
        return Fail(Errorf("pdffile: /Index of a cross-reference stream out of range"));
      }
      index.emplace_back(*start, *count);
    }
  } else {
    index.emplace_back(0, *size);
  }
  size_t at = 0;
  size_t rowCount = 0;
  for (auto [start, count] : index) rowCount += size_t(count);
  size_t allowed = size_t(std::max<int64_t>(0, 4 * limits_.MaxObjects - parsedEntries_));
  // Takes the smallest of the rows claimed, the rows really present and the rows still allowed, so
  // a false count in /Index cannot cause a huge allocation.
  reserve(std::min({rowCount, rows.size() / rowSize, allowed}));
  // Reads a big-endian number: the bytes 01 02 give 258. A field of width 0 has its default, which
  // is 1 for the type. Clearing the top bit keeps an eight-byte value from becoming negative.
  auto field = [&](int64_t n, int64_t def) {
    if (n == 0) return def;
    uint64_t v = 0;
    for (int64_t i = 0; i < n; ++i) v = v << 8 | uint8_t(rows[at++]);
    return int64_t(v & 0x7fffffffffffffff);
  };
  for (auto [start, count] : index) {
    // When the decoded rows run out before the count is reached, reading stops there without an
    // error.
    for (int64_t i = 0; i < count && at + rowSize <= rows.size(); ++i) {
      if (++parsedEntries_ > 4 * limits_.MaxObjects) return Fail(Errorf("pdffile: more than {} objects", limits_.MaxObjects));
      int64_t type = field(width[0], 1);
      int64_t a = field(width[1], 0);
      int64_t b = field(width[2], 0);
      if (type > 2) continue;  // unknown types stand for null
      insert(start + i, uint8_t(type), a, b);
    }
  }
  if (trailerOut) *trailerOut = h;
  return {};
}

// Reads the section at offset; gives the offset of the section before it, or 0.
Result<size_t> Reader::readSection(size_t offset, bool first) {
  detail::Parser p(data_, offset, limits_.MaxDepth);
  Dict trailer;
  if (p.Keyword("xref")) {
    // The table is collected first because its used and free entries go into the list at different
    // times.
    std::vector<Lazy> table;
    for (;;) {
      auto start = p.Integer();
      if (!start) break;
      auto count = p.Integer();
      // An entry takes at least five bytes, as in "0 0 n", so the bytes left in the file bound the
      // count before the loop starts.
      if (!count || *start > MaxObjectNumber + 1 || *count > MaxObjectNumber + 1 - *start ||
          uint64_t(*count) > (data_.size() - p.Pos()) / 5 + 1) {
        return Fail(Errorf("pdffile: a cross-reference subsection out of range"));
      }
      for (int64_t i = 0; i < *count; ++i) {
        auto off = p.Integer();
        auto gen = off ? p.Integer() : std::nullopt;
        std::string_view kind = gen ? p.Word() : std::string_view();
        if (kind != "n" && kind != "f") return Fail(Errorf("pdffile: a damaged cross-reference table"));
        if (++parsedEntries_ > 4 * limits_.MaxObjects) return Fail(Errorf("pdffile: more than {} objects", limits_.MaxObjects));
        table.push_back(Lazy{.Num = int32_t(*start + i), .Type = uint8_t(kind == "n" ? 1 : 0), .A = size_t(*off), .B = size_t(*gen)});
      }
    }
    if (!p.Keyword("trailer")) return Fail(Errorf("pdffile: a cross-reference table without a trailer"));
    Object t = TRY(p.ParseObject());
    if (!t.Is<Dict>()) return Fail(Errorf("pdffile: the trailer is not a dictionary"));
    trailer = std::move(*t.As<Dict>());
    reserve(table.size());
    // The first entry read for a number holds, so the order here decides: used entries, then the
    // hybrid stream, then free ones. If the table marks object 12 as free and the stream locates
    // it, the stream's entry counts.
    for (const Lazy& e : table) {
      if (e.Type == 1) insert(e.Num, e.Type, int64_t(e.A), int64_t(e.B));
    }
    // A hybrid file's stream holds what the table leaves out (or marks free).
    if (const Object* xs = trailer.Get("XRefStm"); xs && xs->Is<int64_t>()) {
      int64_t at = *xs->As<int64_t>();
      // An error in this stream is ignored, and the table is used without the rest of it.
      if (at >= 0 && uint64_t(at) < data_.size()) (void)readXrefStream(size_t(at), nullptr);
    }
    for (const Lazy& e : table) {
      if (e.Type == 0) insert(e.Num, e.Type, int64_t(e.A), int64_t(e.B));
    }
  } else {
    TRY(readXrefStream(offset, &trailer));
  }
  mergeTrailer(trailer, first);
  const Object* prev = trailer.Get("Prev");
  const int64_t* at = prev ? prev->As<int64_t>() : nullptr;
  // A /Prev outside the file ends the chain quietly. One written as a real is accepted below and
  // cut to an integer.
  if (at && *at > 0 && uint64_t(*at) < data_.size()) return size_t(*at);
  if (auto* d = prev ? prev->As<double>() : nullptr; d && *d > 0 && *d < double(data_.size())) {
    return size_t(*d);
  }
  return size_t{0};
}

Result<> Reader::readChain() {
  size_t tail = data_.size() > 2048 ? data_.size() - 2048 : 0;
  // The last "startxref" must lie within the final 2048 bytes; otherwise the chain counts as
  // missing and the file is scanned.
  size_t sx = data_.rfind("startxref");
  if (sx == std::string_view::npos || sx < tail) return Fail(Errorf("pdffile: no startxref"));
  detail::Parser p(data_, sx + 9, 1);
  auto offset = p.Integer();
  if (!offset || *offset <= 0 || uint64_t(*offset) >= data_.size()) {
    return Fail(Errorf("pdffile: startxref out of range"));
  }
  std::set<size_t> seen;
  size_t at = size_t(*offset);
  bool first = true;
  while (at != 0) {
    // A chain that comes back to a section it read is cut there.
    if (!seen.insert(at).second || seen.size() > 10000) break;
    // The sections come from newest to oldest, which is what lets the first entry for a number
    // win.
    at = TRY(readSection(at, first));
    first = false;
  }
  if (!trailer_.Has("Root")) return Fail(Errorf("pdffile: the trailer names no catalog"));
  auto& lazy = doc_->lazy_;
  // The stable sort keeps the reading order among equal numbers, and unique keeps the first of
  // each run. If object 5 is listed in the newest section and in an older one, the newest entry
  // stays.
  std::stable_sort(lazy.begin(), lazy.end(), [](const Lazy& a, const Lazy& b) { return a.Num < b.Num; });
  lazy.erase(std::unique(lazy.begin(), lazy.end(), [](const Lazy& a, const Lazy& b) { return a.Num == b.Num; }),
             lazy.end());
  return {};
}

// Walks through the file and takes whichever comes next, "trailer" or "obj". It replaces the
// entries and the trailer from the chain, so nothing from the failed attempt is mixed in.
void Reader::rebuild() {
  rebuilt_ = true;
  std::map<int64_t, Lazy> entries;  // the last object found of a number holds
  trailer_ = Dict();
  std::vector<std::pair<size_t, Dict>> trailers;  // offset, dictionary
  size_t i = 0, t = data_.find("trailer");
  while (true) {
    size_t k = data_.find("obj", i);
    // The scan may have jumped over an object that contained the trailer position, so the position
    // is looked up again.
    if (t != std::string_view::npos && t < i) t = data_.find("trailer", i);
    if (t != std::string_view::npos && (k == std::string_view::npos || t < k)) {
      detail::Parser p(data_, t + 7, limits_.MaxDepth);
      auto d = p.ParseObject();
      if (d && d->Is<Dict>()) trailers.emplace_back(t, std::move(*d->As<Dict>()));
      i = t + 7;
      t = data_.find("trailer", i);
      continue;
    }
    if (k == std::string_view::npos) break;
    i = k + 3;
    // Passes over longer words such as "object".
    if (k + 3 < data_.size() && detail::isRegular(data_[k + 3])) continue;
    // Back over "num gen " before it.
    size_t j = k;
    auto skipWhite = [&] {
      size_t n = 0;
      while (j > 0 && detail::isWhite(data_[j - 1])) --j, ++n;
      return n;
    };
    auto digits = [&] {
      size_t n = 0;
      while (j > 0 && data_[j - 1] >= '0' && data_[j - 1] <= '9' && n < 19) --j, ++n;
      return n;
    };
    // For "12 0 obj" this steps back over a space, 0, a space and 12, leaving j on the 1. "endobj"
    // fails at once, as no white space comes before its "obj".
    if (skipWhite() == 0 || digits() == 0 || skipWhite() == 0 || digits() == 0) continue;
    if (j > 0 && detail::isRegular(data_[j - 1])) continue;
    auto head = detail::ObjectHeader(data_, j);
    if (!head || head->first <= 0 || head->first > MaxObjectNumber || head->second > 65535) continue;
    entries[head->first] = Lazy{.Num = int32_t(head->first), .Type = 1, .A = j, .B = size_t(head->second)};
    // One entry above the limit is enough, because loadAll then refuses the document.
    if (int64_t(entries.size()) > limits_.MaxObjects) break;
    // Past the object, so that nothing inside a stream's bytes is taken for an object.
    auto parsed = detail::ParseIndirect(data_, j, limits_.MaxDepth, nullptr, &endstreams_, false);
    // If the object cannot be parsed, the entry stays and the scan goes on right behind its "obj".
    if (parsed) {
      // The dictionary of a cross-reference stream holds the trailer's keys, so it serves as a
      // trailer too.
      if (typed(parsed->Value, "XRef")) trailers.emplace_back(j, *headOf(parsed->Value));
      i = std::max(i, parsed->End);
    }
  }
  for (auto& [at, d] : trailers) mergeTrailer(d, true);
  auto& lazy = doc_->lazy_;
  lazy.clear();
  lazy.reserve(entries.size());
  // The map gives the numbers in ascending order, as find requires.
  for (const auto& [num, e] : entries) lazy.push_back(e);
  added_.clear();
}

// Follows a stream's indirect /Length. If it leads into a loop, too deep or to something that is
// not an integer, the result is empty and the parser searches for the stream's end instead.
std::optional<int64_t> Reader::lengthOf(const Object& len, int64_t depth) {
  const Ref* r = len.As<Ref>();
  if (r == nullptr || depth > 16) return std::nullopt;
  Lazy* e = find(r->Num);
  State st = e ? State(e->Loading) : Unread;
  if (st == Reading) return std::nullopt;  // a loop
  if (st == Unread) {
    // Loading only settles where the object is and what kind it has; the value is parsed from that
    // below.
    auto ok = load(r->Num, depth + 1);
    if (!ok) return std::nullopt;
  }
  if (e == nullptr || (e->What != Lazy::Kind::Plain && e->What != Lazy::Kind::Packed)) return std::nullopt;
  Object v = doc_->parse(*e);
  const int64_t* n = v.As<int64_t>();
  return n ? std::optional(*n) : std::nullopt;
}

Result<const ObjStm*> Reader::objStm(int64_t num, int64_t depth) {
  // The pointer stays valid while more object streams are added, since an unordered_map does not
  // move its elements.
  if (auto it = objStms_.find(num); it != objStms_.end()) return &it->second;
  if (Lazy* e = find(num); e == nullptr || e->Loading == Unread) TRY(load(num, depth + 1));
  auto it = objStms_.find(num);
  return it == objStms_.end() ? nullptr : &it->second;
}

Result<bool> Reader::load(int64_t num, int64_t depth) {
  // The entry's pointer holds: entries are neither added nor removed while loading.
  Lazy* e = find(num);
  // A missing, free or already loaded entry needs no work, and one that is being loaded further up
  // the call chain is left alone.
  if (e == nullptr || e->Loading != Unread || e->Type == 0) return true;
  // Marked before any nested load, so that a cycle through /Length or object streams meets this
  // state instead of recursing forever.
  e->Loading = Reading;
  if (e->Type == 2) {
    const ObjStm* s = nullptr;
    int64_t stm = int64_t(e->A);
    size_t index = e->B;
    // An object cannot lie in a stream of its own number, and the depth limit cuts chains of
    // object streams that lead into one another.
    if (stm != num && depth < 16) s = TRY(objStm(stm, depth));
    e->Loading = Read;
    if (s == nullptr || index >= s->Items.size() || s->Items[index].first != num) {
      // An object stream that holds something else: look for the number in it.
      if (s == nullptr) return true;
      auto found = std::find_if(s->Items.begin(), s->Items.end(), [&](auto& it) { return it.first == num; });
      if (found == s->Items.end()) return true;
      index = size_t(found - s->Items.begin());
    }
    e->What = Lazy::Kind::Packed;
    e->Gen = 0;
    // A and B change their meaning here: from the stream's number and the index in it to the
    // position in packed_ and the byte offset in the decoded data.
    e->A = s->Index;
    e->B = s->Items[index].second;
    return true;
  }
  // Of type 1, A stays the object's offset.
  size_t offset = e->A;
  if (offset >= data_.size()) {
    e->Loading = Read;
    // On the first attempt this gives false, which leads to the scan. After the scan there is
    // nothing better to try, so the entry is left as it is and loading goes on.
    return rebuilt_;
  }
  auto head = detail::ObjectHeader(data_, offset);
  if (!head || head->first != num) {
    e->Loading = Read;
    return rebuilt_;
  }
  // Parsed only to learn what it is (and a stream's extent): the document parses it again
  // when it is asked for.
  auto parsed = detail::ParseIndirect(data_, offset, limits_.MaxDepth,
                                      [&](const Object& len) { return lengthOf(len, depth); },
                                      &endstreams_, false);
  e->Loading = Read;
  Ref r{num, head->second};
  e->Gen = r.Gen;
  // Holds until a parse succeeds, so an object with a good header and a broken body is read as
  // null instead of failing the document.
  e->What = Lazy::Kind::Null;
  if (!parsed) return true;
  Object& v = parsed->Value;
  if (!v.Is<Stream>()) {
    e->What = Lazy::Kind::Plain;
    return true;
  }
  // Cross-reference and object streams are not kept: the file written has neither.
  if (typed(v, "XRef")) {
    e->What = Lazy::Kind::Gone;
    return true;
  }
  if (!typed(v, "ObjStm")) {
    e->What = Lazy::Kind::Stream;
    // B becomes the position of the stream's extent in extents_, while A remains the object's
    // offset.
    e->B = doc_->extents_.size();
    doc_->extents_.emplace_back(parsed->DataStart, parsed->DataEnd);
    return true;
  }
  e->What = Lazy::Kind::Gone;
  Stream& s = *v.As<Stream>();
  // The parse left the data out, but an object stream has to be decoded now to learn which objects
  // it holds.
  s.Data = std::string(data_.substr(parsed->DataStart, parsed->DataEnd - parsed->DataStart));
  bool encrypted = false;
  // Decryption has to come before the filters are undone. The encryption dictionary's own object
  // is exempt.
  if (crypt_ && encryptNum_ != num) {
    detail::DecryptStrings(v, r, *crypt_);
    if (crypt_->CoversStream(s.Head)) {
      crypt_->DecryptStream(r, s.Data);
      // Decryption can change the size, and a stream's /Length has to match its data.
      s.Head.Set("Length", Object(int64_t(s.Data.size())));
      encrypted = true;
    }
  }
  auto decoded = detail::Decode(s, budget_);
  if (!decoded) {
    // Going over the inflate limit ends the whole read. With other decoding errors the stream just
    // offers no objects, and those listed in it are not found.
    if (vexo::base::Is(decoded.error(), detail::ErrInflateLimit)) return Fail(decoded.error());
    return true;
  }
  const std::string& data = *decoded;
  ObjStm o;
  const Object* no = s.Head.Get("N");
  const Object* fo = s.Head.Get("First");
  int64_t n = no && no->Is<int64_t>() ? *no->As<int64_t>() : 0;
  int64_t first = fo && fo->Is<int64_t>() ? *fo->As<int64_t>() : -1;
  if (first < 0 || uint64_t(first) > data.size()) return true;
  // A pair of numbers takes at least two bytes, so half the decoded size bounds a false /N.
  n = std::clamp<int64_t>(n, 0, int64_t(data.size()) / 2);
  detail::Parser p(data, 0, 1);
  for (int64_t i = 0; i < n; ++i) {
    auto on = p.Integer();
    auto off = on ? p.Integer() : std::nullopt;
    // The pairs before a damaged one are kept, and the rest are dropped.
    if (!off || *off > int64_t(data.size()) - first) break;
    // With /First 20, the pair "7 15" puts object 7 at byte 35.
    o.Items.emplace_back(*on, size_t(first + *off));
  }
  // Its objects are parsed from the decoded bytes when asked for; these stay at hand for the
  // objects that follow it.
  o.Index = doc_->packed_.size();
  doc_->packed_.push_back(Document::Packed{.Where = r, .Head = s.Head, .Start = parsed->DataStart,
                                           .End = parsed->DataEnd, .Encrypted = encrypted});
  doc_->packedBytes_ += data.size();
  doc_->remember(o.Index, std::move(*decoded));
  objStms_[num] = std::move(o);
  return true;
}

Result<> Reader::loadAll() {
  // Once per table: its entries are not loaded yet.
  objStms_.clear();
  doc_->objects_.clear();
  doc_->extents_.clear();
  doc_->packed_.clear();
  doc_->packedBytes_ = 0;
  doc_->recent_.clear();
  doc_->kept_ = {};
  doc_->redecoded_ = 0;
  crypt_ = nullptr;
  doc_->crypt_ = nullptr;
  doc_->encryptRef_.reset();
  encryptNum_.reset();
  if (int64_t(entryCount()) > limits_.MaxObjects) {
    return Fail(Errorf("pdffile: more than {} objects", limits_.MaxObjects));
  }
  // The encryption dictionary first, itself never encrypted.
  if (const Object* enc = trailer_.Get("Encrypt")) {
    Dict encDict;
    if (const Ref* r = enc->As<Ref>()) {
      encryptNum_ = r->Num;
      doc_->encryptRef_ = Ref{r->Num, 0};
      // crypt_ is still empty at this point, so this object is loaded without decryption, and it
      // is ready before any other object needs it.
      if (!TRY(load(r->Num, 0))) return Fail(errMisplaced());
      if (Lazy* e = find(r->Num)) {
        Object v = doc_->parse(*e);
        if (v.Is<Dict>()) encDict = std::move(*v.As<Dict>());
      }
    } else if (enc->Is<Dict>()) {
      encDict = *enc->As<Dict>();
    }
    if (encDict.Size() == 0) return Fail(Errorf("pdffile: the encryption dictionary is missing"));
    crypt_ = TRY(Document::Crypt::Open(encDict, trailer_.Get("ID")));
    doc_->crypt_ = crypt_;
  }
  // In the rebuilt case the objects of object streams come in beside those found directly:
  // an object stream later in the file wins over an object before it.
  if (rebuilt_) {
    // Copies the numbers and offsets first, because the loop below replaces entries in lazy_, and
    // a replaced entry has a stream number where the offset was.
    std::vector<std::pair<int64_t, int64_t>> streams;
    for (const Lazy& e : doc_->lazy_) streams.emplace_back(e.Num, int64_t(e.A));
    for (auto& [num, offset] : streams) {
      TRY(load(num, 0));
      auto it = objStms_.find(num);
      if (it == objStms_.end()) continue;
      for (size_t i = 0; i < it->second.Items.size(); ++i) {
        int64_t n = it->second.Items[i].first;
        if (n <= 0 || n > MaxObjectNumber || n == num) continue;
        Lazy* cur = find(n);
        // If object 9 stands at offset 500 and also in an object stream at 800, the stream's copy
        // is taken. If it stands at 900, the direct one stays.
        if (cur == nullptr || (cur->Type == 1 && int64_t(cur->A) < offset)) {
          Lazy e{.Num = int32_t(n), .Type = 2, .A = size_t(num), .B = i};
          if (cur == nullptr) {
            // New numbers wait in added_, since inserting them into the vector would move the
            // entries that others point to.
            added_.emplace(n, e);
          } else {
            *cur = e;
          }
        }
      }
      if (int64_t(entryCount()) > limits_.MaxObjects) {
        return Fail(Errorf("pdffile: more than {} objects", limits_.MaxObjects));
      }
    }
    if (!added_.empty()) {
      // Merges two lists that are both sorted by number and share none, so the result is sorted
      // again for find.
      std::vector<Lazy> lazy;
      lazy.reserve(entryCount());
      auto a = added_.begin();
      for (const Lazy& e : doc_->lazy_) {
        for (; a != added_.end() && a->first < e.Num; ++a) lazy.push_back(a->second);
        lazy.push_back(e);
      }
      for (; a != added_.end(); ++a) lazy.push_back(a->second);
      doc_->lazy_ = std::move(lazy);
      added_.clear();
    }
  }
  // Entries loaded earlier, for a length, an object stream or the encryption dictionary, return at
  // once.
  for (size_t i = 0; i < doc_->lazy_.size(); ++i) {
    if (!TRY(load(doc_->lazy_[i].Num, 0))) return Fail(errMisplaced());
  }
  return {};
}

Result<> Reader::Run(Document& doc) {
  // The header may start anywhere in the first 1024 bytes. What precedes it is dropped, and
  // offsets in the file count from the header.
  size_t base = std::string_view(all_.substr(0, 1024)).find("%PDF-");
  if (base == std::string_view::npos) return Fail(Errorf("pdffile: not a PDF file"));
  doc_ = &doc;
  // The document owns the copy and data_ is a view of it, so source_ must not change while the
  // reader runs.
  doc.source_ = std::string(all_.substr(base));
  data_ = doc.source_;
  int major = 1, minor = 4;
  if (data_.size() >= 8 && data_[5] >= '1' && data_[5] <= '9' && data_[6] == '.' &&
      data_[7] >= '0' && data_[7] <= '9') {
    major = data_[5] - '0';
    minor = data_[7] - '0';
  }
  // Version 1.7 is kept as 17, and a header that cannot be read counts as 1.4.
  doc.version_ = major * 10 + minor;
  // Collected from front to back, so the list is ascending, as the lookup of stream ends needs.
  for (size_t at = data_.find("endstream"); at != std::string_view::npos; at = data_.find("endstream", at + 9)) {
    endstreams_.push_back(at);
  }
  doc.maxDepth_ = limits_.MaxDepth;
  doc.maxStreamBytes_ = limits_.MaxStreamBytes;
  bool ok = readChain().has_value();
  if (ok) {
    auto loaded = loadAll();
    if (!loaded) {
      // Only misplaced objects are a reason to scan. Errors such as an exceeded limit are returned
      // as they are.
      if (!vexo::base::Is(loaded.error(), errMisplaced())) return Fail(loaded.error());
      ok = false;
    }
  }
  if (!ok) {
    rebuild();
    TRY(loadAll());
  }
  // Cross-reference and object streams were needed up to here to locate other objects. The memory
  // is given back only when the removed entries exceed a quarter of those that remain.
  auto gone = std::erase_if(doc.lazy_, [](const Lazy& l) { return l.What == Lazy::Kind::Gone; });
  if (gone > doc.lazy_.size() / 4) doc.lazy_.shrink_to_fit();
  // Possible only after a rebuild, because the chain is refused without /Root. The first object of
  // type Catalog met in the walk then takes its place.
  if (!trailer_.Has("Root")) {
    TRY(doc.eachObject([&](int64_t num, int64_t gen, const Object* o, const Lazy* l) -> Result<> {
      if (!trailer_.Has("Root") && typed(o ? *o : doc.parse(*l), "Catalog")) trailer_.Set("Root", Object(Ref{num, gen}));
      return {};
    }));
  }
  if (!trailer_.Has("Root")) return Fail(Errorf("pdffile: the document has no catalog"));
  // New objects are numbered from behind the highest number in use, or from /Size if that is
  // larger and in range. With 40 as the highest, a /Size of 45 gives 45, and one of 30 gives 41.
  int64_t size = 0;
  if (const Object* s = trailer_.Get("Size"); s && s->Is<int64_t>()) size = *s->As<int64_t>();
  trailer_.Erase("Size");
  int64_t next = 1;
  if (!doc.lazy_.empty()) next = doc.lazy_.back().Num + 1;
  if (!doc.objects_.empty()) next = std::max(next, doc.objects_.rbegin()->first + 1);
  if (size > next && size <= MaxObjectNumber + 1) next = size;
  doc.nextNum_ = next;
  doc.trailer_ = std::move(trailer_);
  doc.rebuilt_ = rebuilt_;
  doc.crypt_ = crypt_;
  doc.encryptRef_.reset();
  if (encryptNum_) {
    // loadAll set the reference with generation 0 before the object was read; here it gets the
    // generation found.
    int64_t gen = 0;
    if (const Lazy* l = doc.lazy(*encryptNum_)) gen = l->Gen;
    if (auto it = doc.objects_.find(*encryptNum_); it != doc.objects_.end()) gen = it->second.Gen;
    doc.encryptRef_ = Ref{*encryptNum_, gen};
  }
  return {};
}

}  // namespace reading

// The document is created on the heap before reading, so the reader's view of its bytes stays
// valid until the reader is gone. If reading fails, the partly filled document is destroyed and
// only the error comes back.
Result<std::unique_ptr<Document>> Read(std::string_view bytes, const Limits& limits) {
  try {
    auto doc = std::make_unique<Document>();
    reading::Reader r(bytes, limits);
    TRY(r.Run(*doc));
    return doc;
  } catch (const std::bad_alloc&) {
    return Fail(Errorf("pdffile: out of memory reading the document"));
  }
}

}  // namespace plenith::pdffile
