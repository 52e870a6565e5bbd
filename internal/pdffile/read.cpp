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

// One entry of the cross-reference data: 0 free, 1 at offset A with generation B, 2 number B in
// the object stream A.
struct XEntry {
  uint8_t Type = 0;
  int64_t A = 0, B = 0;
};

struct ObjStm {
  std::string Data;
  std::vector<std::pair<int64_t, size_t>> Items;  // number, offset in Data
};

void decryptStrings(Object& o, Ref r, const Document::Crypt& c) {
  if (auto* s = o.As<String>()) {
    c.DecryptString(r, s->Value);
  } else if (auto* a = o.As<Array>()) {
    for (auto& x : *a) decryptStrings(x, r, c);
  } else if (auto* d = o.As<Dict>()) {
    for (const auto& k : d->Keys()) decryptStrings(*d->Get(k), r, c);
  } else if (auto* st = o.As<Stream>()) {
    for (const auto& k : st->Head.Keys()) decryptStrings(*st->Head.Get(k), r, c);
  }
}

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
  static const Error& e = vexo::base::NewSentinel("pdffile: an object is not where the cross-reference data says");
  return e;
}

class Reader {
 public:
  Reader(std::string_view data, const Limits& limits) : all_(data), limits_(limits) {
    budget_ = {.PerStream = limits.MaxStreamBytes, .Left = limits.MaxInflatedBytes};
  }

  Result<> Run(Document& doc);

 private:
  enum class State : uint8_t { Loading, Done };

  Result<> readChain();
  Result<size_t> readSection(size_t offset, bool first);
  Result<> readXrefStream(size_t offset, Dict* trailerOut);
  void insert(int64_t num, XEntry e) {
    if (num > 0 && num <= MaxObjectNumber) entries_.try_emplace(num, e);
  }
  void rebuild();
  Result<> loadAll();
  // False when the cross-reference data pointed at something else.
  Result<bool> load(int64_t num, int64_t depth);
  Result<const ObjStm*> objStm(int64_t num, int64_t depth);
  std::optional<int64_t> lengthOf(const Object& len, int64_t depth);
  void mergeTrailer(const Dict& d, bool override);

  std::string_view all_;   // the whole input
  std::string_view data_;  // from the header on: offsets count from here
  Limits limits_;
  detail::Budget budget_;
  std::map<int64_t, XEntry> entries_;
  int64_t parsedEntries_ = 0;
  Dict trailer_;
  bool rebuilt_ = false;
  std::shared_ptr<const Document::Crypt> crypt_;
  std::optional<int64_t> encryptNum_;
  std::unordered_map<int64_t, State> state_;
  std::unordered_map<int64_t, ObjStm> objStms_;
  std::map<int64_t, Indirect>* objects_ = nullptr;
  std::vector<size_t> endstreams_;  // where every "endstream" begins, for streams of no length
};

void Reader::mergeTrailer(const Dict& d, bool override) {
  for (std::string_view k : {"Root", "Info", "ID", "Encrypt", "Size"}) {
    if (const Object* v = d.Get(k); v && (override || !trailer_.Has(k))) trailer_.Set(k, *v);
  }
}

Result<> Reader::readXrefStream(size_t offset, Dict* trailerOut) {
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
    if (v == nullptr || *v < 0 || *v > 8) return Fail(Errorf("pdffile: a field width in /W out of range"));
    width[i] = *v;
  }
  size_t rowSize = size_t(width[0] + width[1] + width[2]);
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
  auto field = [&](int64_t n, int64_t def) {
    if (n == 0) return def;
    uint64_t v = 0;
    for (int64_t i = 0; i < n; ++i) v = v << 8 | uint8_t(rows[at++]);
    return int64_t(v & 0x7fffffffffffffff);
  };
  for (auto [start, count] : index) {
    for (int64_t i = 0; i < count && at + rowSize <= rows.size(); ++i) {
      if (++parsedEntries_ > 4 * limits_.MaxObjects) return Fail(Errorf("pdffile: more than {} objects", limits_.MaxObjects));
      XEntry e;
      int64_t type = field(width[0], 1);
      e.A = field(width[1], 0);
      e.B = field(width[2], 0);
      if (type > 2) continue;  // unknown types stand for null
      e.Type = uint8_t(type);
      insert(start + i, e);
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
    std::vector<std::pair<int64_t, XEntry>> table;
    for (;;) {
      auto start = p.Integer();
      if (!start) break;
      auto count = p.Integer();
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
        table.emplace_back(*start + i, XEntry{uint8_t(kind == "n" ? 1 : 0), *off, *gen});
      }
    }
    if (!p.Keyword("trailer")) return Fail(Errorf("pdffile: a cross-reference table without a trailer"));
    Object t = TRY(p.ParseObject());
    if (!t.Is<Dict>()) return Fail(Errorf("pdffile: the trailer is not a dictionary"));
    trailer = std::move(*t.As<Dict>());
    for (auto& [num, e] : table) {
      if (e.Type == 1) insert(num, e);
    }
    // A hybrid file's stream holds what the table leaves out (or marks free).
    if (const Object* xs = trailer.Get("XRefStm"); xs && xs->Is<int64_t>()) {
      int64_t at = *xs->As<int64_t>();
      if (at >= 0 && uint64_t(at) < data_.size()) (void)readXrefStream(size_t(at), nullptr);
    }
    for (auto& [num, e] : table) {
      if (e.Type == 0) insert(num, e);
    }
  } else {
    TRY(readXrefStream(offset, &trailer));
  }
  mergeTrailer(trailer, first);
  const Object* prev = trailer.Get("Prev");
  const int64_t* at = prev ? prev->As<int64_t>() : nullptr;
  if (at && *at > 0 && uint64_t(*at) < data_.size()) return size_t(*at);
  if (auto* d = prev ? prev->As<double>() : nullptr; d && *d > 0 && *d < double(data_.size())) {
    return size_t(*d);
  }
  return size_t{0};
}

Result<> Reader::readChain() {
  size_t tail = data_.size() > 2048 ? data_.size() - 2048 : 0;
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
    at = TRY(readSection(at, first));
    first = false;
  }
  if (!trailer_.Has("Root")) return Fail(Errorf("pdffile: the trailer names no catalog"));
  return {};
}

void Reader::rebuild() {
  rebuilt_ = true;
  entries_.clear();
  trailer_ = Dict();
  std::vector<std::pair<size_t, Dict>> trailers;  // offset, dictionary
  size_t i = 0, t = data_.find("trailer");
  while (true) {
    size_t k = data_.find("obj", i);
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
    if (skipWhite() == 0 || digits() == 0 || skipWhite() == 0 || digits() == 0) continue;
    if (j > 0 && detail::isRegular(data_[j - 1])) continue;
    auto head = detail::ObjectHeader(data_, j);
    if (!head || head->first <= 0 || head->first > MaxObjectNumber || head->second > 65535) continue;
    entries_[head->first] = XEntry{1, int64_t(j), head->second};
    if (int64_t(entries_.size()) > limits_.MaxObjects) break;
    // Past the object, so that nothing inside a stream's bytes is taken for an object.
    auto parsed = detail::ParseIndirect(data_, j, limits_.MaxDepth, nullptr, &endstreams_);
    if (parsed) {
      if (typed(parsed->Value, "XRef")) trailers.emplace_back(j, *headOf(parsed->Value));
      i = std::max(i, parsed->End);
    }
  }
  for (auto& [at, d] : trailers) mergeTrailer(d, true);
}

std::optional<int64_t> Reader::lengthOf(const Object& len, int64_t depth) {
  const Ref* r = len.As<Ref>();
  if (r == nullptr || depth > 16) return std::nullopt;
  auto st = state_.find(r->Num);
  if (st != state_.end() && st->second == State::Loading) return std::nullopt;  // a loop
  if (st == state_.end()) {
    auto ok = load(r->Num, depth + 1);
    if (!ok) return std::nullopt;
  }
  auto it = objects_->find(r->Num);
  if (it == objects_->end()) return std::nullopt;
  const int64_t* v = it->second.Value.As<int64_t>();
  return v ? std::optional(*v) : std::nullopt;
}

Result<const ObjStm*> Reader::objStm(int64_t num, int64_t depth) {
  if (auto it = objStms_.find(num); it != objStms_.end()) return &it->second;
  if (state_.count(num) == 0) TRY(load(num, depth + 1));
  auto it = objStms_.find(num);
  return it == objStms_.end() ? nullptr : &it->second;
}

Result<bool> Reader::load(int64_t num, int64_t depth) {
  if (state_.count(num)) return true;
  auto e = entries_.find(num);
  if (e == entries_.end() || e->second.Type == 0) return true;
  state_[num] = State::Loading;
  XEntry x = e->second;
  if (x.Type == 2) {
    const ObjStm* s = nullptr;
    if (x.A != num && depth < 16) s = TRY(objStm(x.A, depth));
    state_[num] = State::Done;
    if (s == nullptr || x.B < 0 || uint64_t(x.B) >= s->Items.size() || s->Items[size_t(x.B)].first != num) {
      // An object stream that holds something else: look for the number in it.
      if (s == nullptr) return true;
      auto found = std::find_if(s->Items.begin(), s->Items.end(), [&](auto& it) { return it.first == num; });
      if (found == s->Items.end()) return true;
      x.B = found - s->Items.begin();
    }
    detail::Parser p(s->Data, s->Items[size_t(x.B)].second, limits_.MaxDepth);
    auto v = p.ParseObject();
    (*objects_)[num] = Indirect{0, v ? std::move(*v) : Object()};
    return true;
  }
  if (x.A < 0 || uint64_t(x.A) >= data_.size()) {
    state_[num] = State::Done;
    return rebuilt_;
  }
  auto head = detail::ObjectHeader(data_, size_t(x.A));
  if (!head || head->first != num) {
    state_[num] = State::Done;
    return rebuilt_;
  }
  auto parsed = detail::ParseIndirect(data_, size_t(x.A), limits_.MaxDepth,
                                      [&](const Object& len) { return lengthOf(len, depth); },
                                      &endstreams_);
  state_[num] = State::Done;
  Ref r{num, head->second};
  if (!parsed) {
    (*objects_)[num] = Indirect{r.Gen, Object()};
    return true;
  }
  Object v = std::move(parsed->Value);
  bool plain = encryptNum_ == num;
  if (crypt_ && !plain) {
    decryptStrings(v, r, *crypt_);
    if (auto* s = v.As<Stream>(); s && crypt_->CoversStream(s->Head) && !typed(v, "XRef")) {
      crypt_->DecryptStream(r, s->Data);
      s->Head.Set("Length", Object(int64_t(s->Data.size())));
    }
  }
  // Cross-reference and object streams are not kept: the file written has neither.
  if (typed(v, "XRef") && v.Is<Stream>()) return true;
  if (typed(v, "ObjStm") && v.Is<Stream>()) {
    const Stream& s = *v.As<Stream>();
    auto decoded = detail::Decode(s, budget_);
    if (!decoded) {
      if (vexo::base::Is(decoded.error(), detail::ErrInflateLimit)) return Fail(decoded.error());
      return true;
    }
    ObjStm o{.Data = std::move(*decoded)};
    const Object* no = s.Head.Get("N");
    const Object* fo = s.Head.Get("First");
    int64_t n = no && no->Is<int64_t>() ? *no->As<int64_t>() : 0;
    int64_t first = fo && fo->Is<int64_t>() ? *fo->As<int64_t>() : -1;
    if (first < 0 || uint64_t(first) > o.Data.size()) return true;
    n = std::clamp<int64_t>(n, 0, int64_t(o.Data.size()) / 2);
    detail::Parser p(o.Data, 0, 1);
    for (int64_t i = 0; i < n; ++i) {
      auto on = p.Integer();
      auto off = on ? p.Integer() : std::nullopt;
      if (!off || *off > int64_t(o.Data.size()) - first) break;
      o.Items.emplace_back(*on, size_t(first + *off));
    }
    objStms_[num] = std::move(o);
    return true;
  }
  (*objects_)[num] = Indirect{r.Gen, std::move(v)};
  return true;
}

Result<> Reader::loadAll() {
  state_.clear();
  objStms_.clear();
  objects_->clear();
  crypt_ = nullptr;
  encryptNum_.reset();
  if (int64_t(entries_.size()) > limits_.MaxObjects) {
    return Fail(Errorf("pdffile: more than {} objects", limits_.MaxObjects));
  }
  // The encryption dictionary first, itself never encrypted.
  if (const Object* enc = trailer_.Get("Encrypt")) {
    Dict encDict;
    if (const Ref* r = enc->As<Ref>()) {
      encryptNum_ = r->Num;
      if (!TRY(load(r->Num, 0))) return Fail(errMisplaced());
      auto it = objects_->find(r->Num);
      if (it != objects_->end() && it->second.Value.Is<Dict>()) encDict = *it->second.Value.As<Dict>();
    } else if (enc->Is<Dict>()) {
      encDict = *enc->As<Dict>();
    }
    if (encDict.Size() == 0) return Fail(Errorf("pdffile: the encryption dictionary is missing"));
    crypt_ = TRY(Document::Crypt::Open(encDict, trailer_.Get("ID")));
  }
  // In the rebuilt case the objects of object streams come in beside those found directly:
  // an object stream later in the file wins over an object before it.
  if (rebuilt_) {
    std::vector<std::pair<int64_t, int64_t>> streams;
    for (auto& [num, e] : entries_) streams.emplace_back(num, e.A);
    for (auto& [num, offset] : streams) {
      TRY(load(num, 0));
      auto it = objStms_.find(num);
      if (it == objStms_.end()) continue;
      for (size_t i = 0; i < it->second.Items.size(); ++i) {
        int64_t n = it->second.Items[i].first;
        if (n <= 0 || n > MaxObjectNumber || n == num) continue;
        auto cur = entries_.find(n);
        if (cur == entries_.end() || (cur->second.Type == 1 && cur->second.A < offset)) {
          entries_[n] = XEntry{2, num, int64_t(i)};
          state_.erase(n);
          objects_->erase(n);
        }
      }
      if (int64_t(entries_.size()) > limits_.MaxObjects) {
        return Fail(Errorf("pdffile: more than {} objects", limits_.MaxObjects));
      }
    }
  }
  for (auto& [num, e] : entries_) {
    if (!TRY(load(num, 0))) return Fail(errMisplaced());
  }
  return {};
}

Result<> Reader::Run(Document& doc) {
  size_t base = std::string_view(all_.substr(0, 1024)).find("%PDF-");
  if (base == std::string_view::npos) return Fail(Errorf("pdffile: not a PDF file"));
  data_ = all_.substr(base);
  objects_ = &doc.objects_;
  int major = 1, minor = 4;
  if (data_.size() >= 8 && data_[5] >= '1' && data_[5] <= '9' && data_[6] == '.' &&
      data_[7] >= '0' && data_[7] <= '9') {
    major = data_[5] - '0';
    minor = data_[7] - '0';
  }
  doc.version_ = major * 10 + minor;
  for (size_t at = data_.find("endstream"); at != std::string_view::npos; at = data_.find("endstream", at + 9)) {
    endstreams_.push_back(at);
  }
  doc.maxDepth_ = limits_.MaxDepth;
  bool ok = readChain().has_value();
  if (ok) {
    auto loaded = loadAll();
    if (!loaded) {
      if (!vexo::base::Is(loaded.error(), errMisplaced())) return Fail(loaded.error());
      ok = false;
    }
  }
  if (!ok) {
    rebuild();
    TRY(loadAll());
  }
  if (!trailer_.Has("Root")) {
    for (auto& [num, o] : doc.objects_) {
      if (typed(o.Value, "Catalog")) {
        trailer_.Set("Root", Object(Ref{num, o.Gen}));
        break;
      }
    }
  }
  if (!trailer_.Has("Root")) return Fail(Errorf("pdffile: the document has no catalog"));
  int64_t size = 0;
  if (const Object* s = trailer_.Get("Size"); s && s->Is<int64_t>()) size = *s->As<int64_t>();
  trailer_.Erase("Size");
  int64_t next = doc.objects_.empty() ? 1 : doc.objects_.rbegin()->first + 1;
  if (size > next && size <= MaxObjectNumber + 1) next = size;
  doc.nextNum_ = next;
  doc.trailer_ = std::move(trailer_);
  doc.rebuilt_ = rebuilt_;
  doc.crypt_ = crypt_;
  if (encryptNum_) doc.encryptRef_ = Ref{*encryptNum_, doc.objects_.count(*encryptNum_) ? doc.objects_[*encryptNum_].Gen : 0};
  return {};
}

}  // namespace reading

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
