#include "internal/doc/file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>

#include "internal/doc/internal.h"
#include "internal/doc/memory.h"
#include "vexo/base/base64.h"
#include "vexo/base/format.h"
#include "vexo/base/json.h"
#include "vexo/base/json_pull.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/strconv.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"

namespace plenith::doc {

namespace json = vexo::base::json;
using json::Value;
using vexo::base::Error;
using vexo::base::Errorf;
using vexo::base::Fail;
using vexo::base::Wrap;

namespace {

using JKind = json::Kind;

// What a heap block costs besides its bytes: the allocator's header and rounding.
constexpr size_t kBlockOverhead = 16;
// Beyond its own fields a kept record holds a shared block's counts and a slot in its list.
constexpr size_t kRecordOverhead = 32 + kBlockOverhead;

// The pull reader of one document, counting what its records hold.
class Pull : public json::Pull {
 public:
  Pull(std::string_view text, size_t budget) : json::Pull(text), budget_(budget) {}
  Pull(std::istream& in, size_t budget) : json::Pull(in, {}, window(in)), budget_(budget) {}

  // Counts bytes that one more kept value holds; fails once reading takes more than the budget.
  // The texts kept are no longer than the input read so far, which stands for them.
  Result<void> Keep(size_t bytes) {
    if (again_) return {};
    kept_ += bytes;
    if (kept_ + Consumed() <= budget_) return {};
    return Fail(vexo::base::NewError("not enough memory to read the document"));
  }

  // Goes back to a value read before to read it again. What it keeps was counted the first
  // time, so nothing is counted from here on.
  Result<void> Again(size_t offset) {
    again_ = true;
    return Seek(offset);
  }

  template <typename T>
  Result<void> KeepRecord() {
    return Keep(sizeof(T) + kRecordOverhead);
  }

  // Room to gather one list of numbers in, kept from list to list: a list read straight into
  // a vector of its own grows it many times and is copied once more to fit.
  std::vector<float>& Floats() {
    floats_.clear();
    return floats_;
  }
  // The gathered numbers as a list of their own; room past a few hundred KiB is given back.
  List<float> TakeFloats() {
    List<float> l(std::vector<float>(floats_.begin(), floats_.end()));
    if (floats_.capacity() > kKeptFloats) std::vector<float>().swap(floats_);
    return l;
  }

 private:
  // A window that holds most assets whole, so that their bytes are read from the file once,
  // and stays a small part of what reading the file holds.
  static size_t window(std::istream& in) {
    constexpr size_t least = size_t{256} << 10, most = size_t{1} << 20;
    std::streampos at = in.tellg();
    if (at == std::streampos(-1) || !in.seekg(0, std::ios::end)) {
      in.clear(in.rdstate() & ~std::ios::failbit);
      return least;
    }
    std::streampos end = in.tellg();
    in.seekg(at);
    if (end == std::streampos(-1) || end < at) return least;
    return std::clamp(static_cast<size_t>(end - at) / 16, least, most);
  }

  static constexpr size_t kKeptFloats = size_t{64} << 10;

  size_t budget_;
  size_t kept_ = 0;
  bool again_ = false;
  std::vector<float> floats_;
};

// Places an error of a nested value: a type error of the value itself takes the name as its
// field, anything deeper gets it as context, so that messages read "nodes[3]: source: …".
Error at(std::string_view name, const Error& e) {
  Error named = json::InField(e, name);
  if (!named.SameAs(e)) return named;
  return Wrap(e, "{}", name);
}

Result<void> named(std::string_view name, Result<void> r) {
  if (!r) return Fail(at(name, r.error()));
  return {};
}

bool pairedPoints(const List<float>& p, size_t atLeast) {
  return p.size() >= atLeast && p.size() % 2 == 0;
}

// ---- Decoding: the records as the file has them, before any normalisation ----
//
// The document is read front to back straight into records. Reading keeps the rules of a
// decoder over a whole tree: a syntax fault anywhere comes first (Pull::Finish looks for one
// after any other error), then the first mistyped value in document order, then what
// normalisation finds. Records that normalisation would drop or refuse whatever follows them
// are not kept, so that a hostile file costs no more memory than a valid one of its size.

// The mistyped next value, skipped, as the subject of a type error.
Error mistyped(Pull& p, JKind k, std::string_view expected) {
  Value shape;
  switch (k) {
    case JKind::Null: break;
    case JKind::Bool: shape = Value(false); break;
    case JKind::Number: {
      auto lit = p.NumberText();
      if (lit) shape = Value::Number(std::string(*lit));
      break;
    }
    case JKind::String: shape = Value(std::string()); break;
    case JKind::Array: shape = Value(std::vector<Value>{}); break;
    case JKind::Object: shape = Value(std::vector<json::Member>{}); break;
  }
  if (k != JKind::Number) (void)p.Skip();
  return json::TypeError(json::Describe(shape), expected);
}

Error mistypedNumber(std::string_view lit, std::string_view expected) {
  return json::TypeError(json::Describe(Value::Number(std::string(lit))), expected);
}

// Integer literal text: an optional minus and digits only.
bool integerLiteral(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<int64_t> readInt(Pull& p) {
  JKind k = TRY(p.Peek());
  if (k != JKind::Number) return Fail(mistyped(p, k, "an integer"));
  std::string_view lit = TRY(p.NumberText());
  auto v = integerLiteral(lit) ? vexo::base::ParseInt(lit) : Result<int64_t>();
  if (!integerLiteral(lit) || !v) return Fail(mistypedNumber(lit, "an integer"));
  return *v;
}

Result<double> readF64(Pull& p) {
  JKind k = TRY(p.Peek());
  if (k != JKind::Number) return Fail(mistyped(p, k, "a number"));
  if (auto v = p.ShortDecimal(64)) return *v;
  std::string_view lit = TRY(p.NumberText());
  auto v = vexo::base::ParseFloat(lit, 64);
  if (!v) return Fail(mistypedNumber(lit, "a 64-bit float"));
  return *v;
}

Result<float> readF32(Pull& p) {
  JKind k = TRY(p.Peek());
  if (k != JKind::Number) return Fail(mistyped(p, k, "a number"));
  if (auto v = p.ShortDecimal(32)) return static_cast<float>(*v);
  std::string_view lit = TRY(p.NumberText());
  auto v = vexo::base::ParseFloat(lit, 32);
  if (!v) return Fail(mistypedNumber(lit, "a 32-bit float"));
  return static_cast<float>(*v);
}

Result<void> into(Pull& p, int64_t& field) {
  field = TRY(readInt(p));
  return {};
}
Result<void> into(Pull& p, double& field) {
  field = TRY(readF64(p));
  return {};
}
Result<void> into(Pull& p, bool& field) {
  JKind k = TRY(p.Peek());
  if (k != JKind::Bool) return Fail(mistyped(p, k, "a boolean"));
  field = TRY(p.Bool());
  return {};
}
Result<void> into(Pull& p, std::string& field) {
  JKind k = TRY(p.Peek());
  if (k != JKind::String) return Fail(mistyped(p, k, "a string"));
  return p.String(field);
}
template <typename T>
  requires std::is_base_of_v<StringType<T>, T>
Result<void> into(Pull& p, T& field) {
  std::string s;
  TRY(into(p, s));
  if constexpr (requires { Listed(static_cast<const T*>(nullptr), s); }) {
    if (const T* listed = Listed(static_cast<const T*>(nullptr), s)) {
      field = *listed;
      return {};
    }
  }
  field = T(std::move(s));
  return {};
}
Result<void> into(Pull& p, ID& field) {
  std::string s;
  TRY(into(p, s));
  field = ID(s);
  return {};
}

// The field that a member name goes to: the one of exactly that name, else the first that
// equals it under case folding; -1 for none.
template <size_t N>
int fieldOf(const std::array<std::string_view, N>& names, std::string_view key) {
  // Every member of every record comes here: the first byte tells most names apart.
  for (size_t i = 0; i < N; ++i) {
    if (names[i].size() == key.size() && names[i][0] == key[0] && names[i] == key) {
      return static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < N; ++i) {
    if (vexo::base::EqualFold(names[i], key)) return static_cast<int>(i);
  }
  return -1;
}

// Reads an object into fields: read(i) reads the value of field i. Null reads as an object
// without members; null members leave their field alone; members of no field are skipped; a
// member that occurs again overwrites the earlier one. A field's error names the field.
template <size_t N, typename F>
Result<void> readObject(Pull& p, const std::array<std::string_view, N>& names, F&& read) {
  JKind k = TRY(p.Peek());
  if (k == JKind::Null) return p.Null();
  if (k != JKind::Object) return Fail(mistyped(p, k, "an object"));
  TRY(p.BeginObject());
  std::string_view key;
  while (TRY(p.NextKey(key))) {
    int f = fieldOf(names, key);
    if (f < 0) {
      TRY(p.Skip());
      continue;
    }
    if (TRY(p.Peek()) == JKind::Null) {
      TRY(p.Null());
      continue;
    }
    auto r = read(static_cast<size_t>(f));
    if (!r) return Fail(json::InField(r.error(), names[static_cast<size_t>(f)]));
  }
  return {};
}

// The elements of an array, each by element(index), which also reads null elements.
template <typename F>
Result<void> readArray(Pull& p, F&& element) {
  JKind k = TRY(p.Peek());
  if (k != JKind::Array) return Fail(mistyped(p, k, "an array"));
  TRY(p.BeginArray());
  for (size_t i = 0; TRY(p.NextElement()); ++i) TRY(element(i));
  return {};
}

// Lists and record arrays are kept for as long as the document: growth leaves up to half of a
// vector unused, which a copy of the right size gives back. The copy needs no more memory at
// once than the last growth did.
template <typename T>
void fitted(std::vector<T>& v) {
  if (v.capacity() - v.size() > v.size() / 8) v.shrink_to_fit();
}

// A list of records read one by one, kept in blocks that grow up to a fixed size and moved into
// one vector of the right size at the end, block by block: at no time does it hold more than
// one block of unused room besides the list. A vector grown by doubling and then fitted holds
// up to three times the list at once.
template <typename T>
class gathered {
 public:
  void push_back(T v) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      size_t next = blocks_.empty() ? 16 : std::min(blocks_.back().capacity() * 2, kMaxBlock);
      blocks_.emplace_back().reserve(next);
    }
    blocks_.back().push_back(std::move(v));
    ++size_;
  }

  std::vector<T> Take() {
    std::vector<T> out;
    out.reserve(size_);
    for (auto& b : blocks_) {
      std::move(b.begin(), b.end(), std::back_inserter(out));
      std::vector<T>().swap(b);
    }
    blocks_.clear();
    size_ = 0;
    return out;
  }

 private:
  static constexpr size_t kMaxBlock = 4096;
  std::vector<std::vector<T>> blocks_;
  size_t size_ = 0;
};

std::string indexed(std::string_view name, size_t i) { return fmt::format("{}[{}]", name, i); }

// A list of elements; null elements read as the zero value, as they do in a record's fields.
template <typename T, typename F>
Result<void> intoList(Pull& p, std::string_view name, List<T>& field, F&& element) {
  std::vector<T> items;
  TRY(readArray(p, [&](size_t i) -> Result<void> {
    if (TRY(p.Peek()) == JKind::Null) {
      TRY(p.Null());
      items.emplace_back();
      return p.Keep(sizeof(T));
    }
    auto r = element();
    if (!r) return Fail(at(indexed(name, i), r.error()));
    items.push_back(std::move(*r));
    return p.Keep(sizeof(T));
  }));
  fitted(items);
  field = List<T>(std::move(items));
  return {};
}

Result<void> intoFloats(Pull& p, std::string_view name, List<float>& field) {
  JKind k = TRY(p.Peek());
  if (k != JKind::Array) return Fail(mistyped(p, k, "an array"));
  TRY(p.BeginArray());
  std::vector<float>& items = p.Floats();
  for (size_t i = 0;; ++i) {
    // Points are nearly all short decimals: runs of those go straight in, counted by the run.
    size_t run = p.ShortFloats(items, 4096);
    TRY(p.Keep(run * sizeof(float)));
    i += run;
    if (!TRY(p.NextElement())) break;
    if (auto v = p.ShortDecimal(32)) {
      items.push_back(static_cast<float>(*v));
    } else if (TRY(p.Peek()) == JKind::Null) {
      TRY(p.Null());
      items.emplace_back();
    } else if (auto r = readF32(p); r) {
      items.push_back(*r);
    } else {
      return Fail(at(indexed(name, i), r.error()));
    }
    TRY(p.Keep(sizeof(float)));
  }
  field = p.TakeFloats();
  return {};
}

// A fixed pair: missing elements stay zero and extra ones are only checked.
Result<void> intoPair(Pull& p, std::array<float, 2>& field) {
  JKind k = TRY(p.Peek());
  if (k != JKind::Array) return Fail(mistyped(p, k, "an array of two numbers"));
  TRY(p.BeginArray());
  std::array<float, 2> pair{};
  for (size_t i = 0; TRY(p.NextElement()); ++i) {
    if (i >= 2) {
      TRY(p.Skip());
    } else if (TRY(p.Peek()) == JKind::Null) {
      TRY(p.Null());
    } else {
      pair[i] = TRY(readF32(p));
    }
  }
  field = pair;
  return {};
}

constexpr std::array<std::string_view, 3> kCutFields = {"from", "to", "radius"};

Result<void> intoCuts(Pull& p, List<InkCut>& field) {
  return intoList<InkCut>(p, "inkCuts", field, [&]() -> Result<InkCut> {
    InkCut c;
    TRY(readObject(p, kCutFields, [&](size_t f) -> Result<void> {
      std::array<float, 2>* pairs[] = {&c.From, &c.To, &c.Radius};
      return named(kCutFields[f], intoPair(p, *pairs[f]));
    }));
    return c;
  });
}

Result<PageSize> readPageSize(Pull& p) {
  static constexpr std::array<std::string_view, 2> fields = {"w", "h"};
  PageSize s;
  TRY(readObject(p, fields, [&](size_t f) { return into(p, f == 0 ? s.W : s.H); }));
  return s;
}

Result<void> intoRects(Pull& p, List<PageRect>& field) {
  static constexpr std::array<std::string_view, 4> fields = {"x", "y", "w", "h"};
  return intoList<PageRect>(p, "rects", field, [&]() -> Result<PageRect> {
    PageRect r;
    double* parts[] = {&r.X, &r.Y, &r.W, &r.H};
    TRY(readObject(p, fields, [&](size_t f) { return into(p, *parts[f]); }));
    return r;
  });
}

Result<void> intoCamera(Pull& p, Camera& field) {
  static constexpr std::array<std::string_view, 3> fields = {"X", "Y", "Z"};
  Camera c;
  double* parts[] = {&c.X, &c.Y, &c.Z};
  TRY(readObject(p, fields, [&](size_t f) { return into(p, *parts[f]); }));
  field = c;
  return {};
}

Result<Presentation> readPresentation(Pull& p) {
  static constexpr std::array<std::string_view, 4> fields = {"node", "kind", "pages", "firstPage"};
  Presentation pr;
  TRY(readObject(p, fields, [&](size_t f) -> Result<void> {
    switch (f) {
      case 0: return into(p, pr.Node);
      case 1: return into(p, pr.Kind);
      case 2: return into(p, pr.Pages);
      default: {
        auto s = readPageSize(p);
        if (!s) return named("firstPage", Fail(s.error()));
        pr.FirstPage = *s;
        return {};
      }
    }
  }));
  return pr;
}

// What a kept record holds besides its slot in a list.
template <typename T>
size_t recordBytes(const T&) {
  return sizeof(T) + kRecordOverhead;
}
size_t recordBytes(const Mark& m) {
  return sizeof(Mark) + kRecordOverhead + (m.HasExtras() ? sizeof(MarkExtras) + kBlockOverhead : 0);
}

// A list of records that may hold absent (null) entries; keep decides whether a record read
// whole stays in the list, and may finish one that stays.
template <typename T, typename Ptr, typename Read, typename Keep>
Result<void> intoRecords(Pull& p, std::string_view name, std::vector<Ptr>& field, Read&& read,
                         Keep&& keep) {
  gathered<Ptr> out;
  TRY(readArray(p, [&](size_t i) -> Result<void> {
    if (TRY(p.Peek()) == JKind::Null) {
      TRY(p.Null());
      if (!keep(static_cast<T*>(nullptr))) return {};
      out.push_back(nullptr);
      return p.Keep(sizeof(Ptr));
    }
    auto rec = std::make_shared<T>();
    if (auto r = read(*rec); !r) return Fail(at(indexed(name, i), r.error()));
    if (!keep(rec.get())) return {};
    size_t bytes = recordBytes(*rec);
    out.push_back(std::move(rec));
    return p.Keep(bytes);
  }));
  field = out.Take();
  return {};
}

template <typename T, typename Ptr, typename Read>
Result<void> intoRecordList(Pull& p, std::string_view name, List<Ptr>& field, Read&& read) {
  std::vector<Ptr> out;
  TRY((intoRecords<T, Ptr>(p, name, out, read, [](const T*) { return true; })));
  field = List<Ptr>(std::move(out));
  return {};
}

template <typename T, typename Ptr, typename Read>
Result<void> intoRecordList(Pull& p, std::string_view name, ChunkedList<Ptr>& field, Read&& read) {
  std::vector<Ptr> out;
  TRY((intoRecords<T, Ptr>(p, name, out, read, [](const T*) { return true; })));
  field = ChunkedList<Ptr>(out);
  return {};
}

// The largest stroke coordinate kept: past it a float no longer holds whole units, and the
// renderer refuses a whole shape that has such a point.
constexpr float kInkLimit = 16777216;

// Drops the samples of a stroke that cannot be drawn, with their pressures, and keeps the rest;
// the last one kept is repeated up to atLeast samples. A stroke with nothing else, or whose
// points are not in pairs, is left for normalisation.
void keepDrawableSamples(List<float>& points, List<float>& pressure, size_t atLeast = 1) {
  const std::vector<float>& pts = points.Items();
  if (pts.size() % 2 != 0) return;
  auto drawable = [&](size_t i) {
    return std::abs(pts[2 * i]) <= kInkLimit && std::abs(pts[2 * i + 1]) <= kInkLimit;
  };
  const size_t n = pts.size() / 2;
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) kept += drawable(i);
  if (kept == n || kept == 0) return;
  const std::vector<float>& force = pressure.Items();
  std::vector<float> p, f;
  p.reserve(2 * kept);
  for (size_t i = 0; i < n; ++i) {
    if (!drawable(i)) continue;
    p.insert(p.end(), {pts[2 * i], pts[2 * i + 1]});
    if (i < force.size()) f.push_back(force[i]);
  }
  for (size_t i = kept; i < atLeast; ++i) {
    p.insert(p.end(), {p[p.size() - 2], p[p.size() - 1]});
    if (!f.empty() && f.size() == i) f.push_back(f.back());
  }
  points = List<float>(std::move(p));
  if (!force.empty()) pressure = List<float>(std::move(f));
}

Result<void> readStroke(Pull& p, Stroke& s) {
  static constexpr std::array<std::string_view, 8> fields = {
      "id", "color", "highlight", "width", "points", "pen", "pressure", "inkCuts"};
  TRY(readObject(p, fields, [&](size_t f) -> Result<void> {
    switch (f) {
      case 0: return into(p, s.ID);
      case 1: return into(p, s.Color);
      case 2: return into(p, s.Highlight);
      case 3: return into(p, s.Width);
      case 4: return intoFloats(p, "points", s.Points);
      case 5: return into(p, s.Pen);
      case 6: return intoFloats(p, "pressure", s.Pressure);
      default: return intoCuts(p, s.InkCuts);
    }
  }));
  keepDrawableSamples(s.Points, s.Pressure);
  return {};
}

Result<void> readSheet(Pull& p, Sheet& s) {
  static constexpr std::array<std::string_view, 3> fields = {"ruling", "spacing", "ink"};
  return readObject(p, fields, [&](size_t f) -> Result<void> {
    switch (f) {
      case 0: return into(p, s.Ruling);
      case 1: return into(p, s.Spacing);
      default:
        return intoRecordList<Stroke, std::shared_ptr<const Stroke>>(
            p, "ink", s.Ink, [&](Stroke& st) { return readStroke(p, st); });
    }
  });
}

Result<void> readSource(Pull& p, PDFSource& s) {
  static constexpr std::array<std::string_view, 7> fields = {"asset", "page", "text", "rects",
                                                             "image", "color", "tags"};
  return readObject(p, fields, [&](size_t f) -> Result<void> {
    switch (f) {
      case 0: return into(p, s.Asset);
      case 1: return into(p, s.Page);
      case 2: return into(p, s.Text);
      case 3: return intoRects(p, s.Rects);
      case 4: return into(p, s.Image);
      case 5: return into(p, s.Color);
      default:
        return intoList<std::string>(p, "tags", s.Tags, [&]() -> Result<std::string> {
          std::string t;
          TRY(into(p, t));
          return t;
        });
    }
  });
}

// A rarer field of a node or mark; a zero value read into a record without extras leaves it
// without.
template <typename R, typename X, typename T>
Result<void> intoExtra(Pull& p, R& r, T X::*field) {
  T v{};
  TRY(into(p, v));
  if (r.HasExtras() || !(v == T{})) r.Set().*field = std::move(v);
  return {};
}

Result<void> readNode(Pull& p, Node& n) {
  static constexpr std::array<std::string_view, 21> fields = {
      "id",     "space", "kind",  "x",        "y",       "w",    "h",
      "text",   "color", "lang",  "asset",    "page",    "source", "points",
      "width",  "pen",   "pressure", "inkCuts", "size",  "paper", "sheets"};
  TRY(readObject(p, fields, [&](size_t f) -> Result<void> {
    switch (f) {
      case 0: return into(p, n.ID);
      case 1: return intoExtra(p, n, &NodeExtras::Space);
      case 2: return into(p, n.Kind);
      case 3: return into(p, n.X);
      case 4: return into(p, n.Y);
      case 5: return into(p, n.W);
      case 6: return into(p, n.H);
      case 7: return into(p, n.Text);
      case 8: return intoExtra(p, n, &NodeExtras::Color);
      case 9: return intoExtra(p, n, &NodeExtras::Lang);
      case 10: return intoExtra(p, n, &NodeExtras::AssetID);
      case 11: return intoExtra(p, n, &NodeExtras::Page);
      case 12: {
        auto src = std::make_shared<PDFSource>();
        TRY(named("source", readSource(p, *src)));
        n.Set().Source = std::move(src);
        return {};
      }
      case 13: return intoFloats(p, "points", n.Set().Points);
      case 14: return intoExtra(p, n, &NodeExtras::Width);
      case 15: return intoExtra(p, n, &NodeExtras::Pen);
      case 16: return intoFloats(p, "pressure", n.Set().Pressure);
      case 17: return intoCuts(p, n.Set().InkCuts);
      case 18: return intoExtra(p, n, &NodeExtras::Size);
      case 19: return intoExtra(p, n, &NodeExtras::Paper);
      default:
        return intoRecordList<Sheet, std::shared_ptr<const Sheet>>(
            p, "sheets", n.Set().Sheets, [&](Sheet& s) { return readSheet(p, s); });
    }
  }));
  // An ink card keeps two samples, a dot when only one could be drawn.
  if (!n.Points().empty()) keepDrawableSamples(n.Set().Points, n.Set().Pressure, 2);
  return {};
}

Result<void> readAsset(Pull& p, Asset& a) {
  static constexpr std::array<std::string_view, 7> fields = {"id", "mime", "name", "w",
                                                             "h",  "src",  "pages"};
  return readObject(p, fields, [&](size_t f) -> Result<void> {
    switch (f) {
      case 0: return into(p, a.ID);
      case 1: return into(p, a.Mime);
      case 2: return into(p, a.Name);
      case 3: return into(p, a.W);
      case 4: return into(p, a.H);
      case 5: return into(p, a.Src);  // the bytes: decoded once, into the record
      default: return intoList<PageSize>(p, "pages", a.Pages, [&] { return readPageSize(p); });
    }
  });
}

Result<void> readMark(Pull& p, Mark& m) {
  static constexpr std::array<std::string_view, 12> fields = {
      "id",     "asset", "page",  "kind",     "color",    "rects",
      "text",   "points", "width", "pen",     "pressure", "inkCuts"};
  TRY(readObject(p, fields, [&](size_t f) -> Result<void> {
    switch (f) {
      case 0: return into(p, m.ID);
      case 1: return into(p, m.Asset);
      case 2: return into(p, m.Page);
      case 3: return into(p, m.Kind);
      case 4: return into(p, m.Color);
      case 5: return intoRects(p, m.Rects);
      case 6: return intoExtra(p, m, &MarkExtras::Text);
      case 7: return intoFloats(p, "points", m.Set().Points);
      case 8: return intoExtra(p, m, &MarkExtras::Width);
      case 9: return intoExtra(p, m, &MarkExtras::Pen);
      case 10: return intoFloats(p, "pressure", m.Set().Pressure);
      default: return intoCuts(p, m.Set().InkCuts);
    }
  }));
  if (!m.Points().empty()) keepDrawableSamples(m.Set().Points, m.Set().Pressure);
  return {};
}

Result<void> intoEndpoint(Pull& p, Endpoint& field) {
  static constexpr std::array<std::string_view, 2> fields = {"node", "side"};
  Endpoint e;
  TRY(readObject(p, fields, [&](size_t f) -> Result<void> {
    return f == 0 ? into(p, e.Node) : into(p, e.Side);
  }));
  field = std::move(e);
  return {};
}

Result<void> readConnection(Pull& p, Connection& c) {
  static constexpr std::array<std::string_view, 8> fields = {
      "id", "from", "to", "arrows", "color", "dashed", "label", "labelPosition"};
  return readObject(p, fields, [&](size_t f) -> Result<void> {
    switch (f) {
      case 0: return into(p, c.ID);
      case 1: return named("from", intoEndpoint(p, c.From));
      case 2: return named("to", intoEndpoint(p, c.To));
      case 3: return into(p, c.Arrows);
      case 4: return into(p, c.Color);
      case 5: return into(p, c.Dashed);
      case 6: return into(p, c.Label);
      default: return into(p, c.LabelPosition);
    }
  });
}

// An object keyed by ID; a later member of the same key replaces the earlier one. store(key)
// reads the value of one member into the map.
template <typename T, typename Store>
Result<void> readMap(Pull& p, std::string_view name, std::map<ID, T>& out, Store&& store) {
  JKind k = TRY(p.Peek());
  if (k != JKind::Object) return Fail(mistyped(p, k, "an object"));
  TRY(p.BeginObject());
  std::map<ID, T> m;
  std::string_view key;
  while (TRY(p.NextKey(key))) {
    ID id{std::string(key)};
    size_t before = m.size();
    if (auto r = store(m, id); !r) return Fail(at(fmt::format("{}[{}]", name, id.str()), r.error()));
    if (m.size() > before) TRY(p.KeepRecord<T>());
  }
  out = std::move(m);
  return {};
}

// A list whose records refer to another member: connections to the nodes, marks to the
// assets. Read after that member, the records that cannot stay are dropped as they are read.
// Read before it, or before a later member of that name replaces it, the list is only checked
// where it stands and read again from there at the end, once the member is final: the records
// that will be dropped are never held.
struct dependent {
  bool read = false;   // a value of the list was read
  size_t at = 0;       // where the latest one begins
  bool again = false;  // it is to be read again at the end
};

// The canvas as the file has it.
struct Decoded {
  Canvas canvas;
  // Whether a nodes or an assets member was read, so that the lists after it are judged.
  bool nodesRead = false, assetsRead = false;
  dependent connections, marks;
  // The cards that connections can join, once made for the nodes read last; normalisation
  // takes it too.
  std::optional<detail::IDSet> attachable;
};

// Starts a dependent list, at the value p is about to read; false when it must wait.
bool judgedNow(Pull& p, dependent& d, bool targetRead) {
  d.read = true;
  d.at = p.Consumed();
  d.again = !targetRead;
  return targetRead;
}

// The member that a dependent list refers to is read (again): a list read before it waits.
template <typename Ptr>
void targetRead(dependent& d, std::vector<Ptr>& records) {
  if (!d.read) return;
  d.again = true;
  std::vector<Ptr>().swap(records);
}

// A list read again at the end (see dependent): here each record is only read, into one scratch
// record, and counted as the record it may become, so that junk is refused as early as if it
// were kept.
template <typename T, typename Read, typename MayStay>
Result<void> checkRecords(Pull& p, std::string_view name, Read&& read, MayStay&& mayStay) {
  T scratch;
  return readArray(p, [&](size_t i) -> Result<void> {
    if (TRY(p.Peek()) == JKind::Null) return p.Null();
    scratch = T();
    if (auto r = read(scratch); !r) return Fail(at(indexed(name, i), r.error()));
    return mayStay(scratch) ? p.Keep(recordBytes(scratch)) : Result<void>();
  });
}

// What of a mark is judged without its asset: present, not before page 0, ink with its
// points in pairs.
bool markMayStay(const Mark& m) {
  return m.Page >= 0 && (m.Kind != MarkKind::Ink || pairedPoints(m.Points(), 2));
}

// The marks that stay: those on a page of an asset of c. A mark gets its ID before it is
// shared, so that normalisation changes none.
Result<void> readMarks(Pull& p, Canvas& c) {
  return intoRecords<Mark, std::shared_ptr<const Mark>>(
      p, "marks", c.Marks, [&](Mark& m) { return readMark(p, m); },
      [&](Mark* m) {
        if (m == nullptr || !markMayStay(*m)) return false;
        const Asset* a = c.Asset(m->Asset);
        if (a == nullptr || m->Page >= static_cast<int64_t>(a->Pages.size())) return false;
        if (m->ID.empty()) m->ID = NewMarkID();
        return true;
      });
}

// The connections whose two ends are different attachable cards.
Result<void> readConnections(Pull& p, Canvas& c, const detail::IDSet& attachable) {
  auto joins = [&](const Endpoint& e) { return attachable.Contains(e.Node.str()); };
  return intoRecords<Connection, std::shared_ptr<Connection>>(
      p, "connections", c.Connections, [&](Connection& e) { return readConnection(p, e); },
      [&](const Connection* e) {
        return e != nullptr && e->From.Node != e->To.Node && joins(e->From) && joins(e->To);
      });
}

// A node whose read fails whatever the rest of the file says: nodes after it cannot change the
// outcome, so they are only checked, not kept.
bool failsAnyway(const Node* n) {
  if (n == nullptr) return true;
  if (!n->Space().empty()) return false;  // its failure depends on the assets
  return !KnownKind(n->Kind) || (n->Kind == Kind::Ink && !pairedPoints(n->Points(), 4));
}

Result<void> readNodes(Pull& p, std::vector<std::shared_ptr<Node>>& field) {
  gathered<std::shared_ptr<Node>> nodes;
  bool doomed = false;
  Node checked;
  TRY(readArray(p, [&](size_t i) -> Result<void> {
    if (TRY(p.Peek()) == JKind::Null) {
      TRY(p.Null());
      if (!doomed) nodes.push_back(nullptr);
      doomed = true;
      return {};
    }
    std::shared_ptr<Node> n;
    if (!doomed) n = std::make_shared<Node>();
    Node& target = doomed ? (checked = Node(), checked) : *n;
    if (auto r = readNode(p, target); !r) return Fail(at(indexed("nodes", i), r.error()));
    if (doomed) return {};
    doomed = failsAnyway(n.get());
    size_t extras = n->HasExtras() ? sizeof(NodeExtras) + kBlockOverhead : 0;
    nodes.push_back(std::move(n));
    return p.Keep(sizeof(Node) + kRecordOverhead + extras);
  }));
  field = nodes.Take();
  return {};
}

Result<void> readCanvas(Pull& p, Decoded& d) {
  static constexpr std::array<std::string_view, 9> fields = {
      "version", "primary", "name",        "camera",     "nodes",
      "assets",  "marks",   "connections", "pdfCanvases"};
  Canvas& c = d.canvas;
  return readObject(p, fields, [&](size_t f) -> Result<void> {
    switch (f) {
      case 0: return into(p, c.Version);
      case 1: {
        auto pr = readPresentation(p);
        if (!pr) return named("primary", Fail(pr.error()));
        c.Primary = *pr;
        return {};
      }
      case 2: return into(p, c.Name);
      case 3: return named("camera", intoCamera(p, c.Camera));
      case 4:
        d.nodesRead = true;
        d.attachable.reset();  // its views are of the nodes read before
        targetRead(d.connections, c.Connections);
        return readNodes(p, c.Nodes);
      case 5:
        d.assetsRead = true;
        targetRead(d.marks, c.Marks);
        // Entries without bytes are not kept; an asset without ID takes its key.
        return readMap(p, "assets", c.Assets, [&](auto& m, const ID& id) -> Result<void> {
          std::shared_ptr<Asset> a;
          if (TRY(p.Peek()) == JKind::Null) {
            TRY(p.Null());
          } else {
            a = std::make_shared<Asset>();
            TRY(readAsset(p, *a));
          }
          if (a && !a->Src.empty()) {
            if (a->ID.empty()) a->ID = id;  // before the record is shared: no copy of its bytes
            m[id] = std::move(a);
          } else {
            m.erase(id);
          }
          return {};
        });
      case 6:
        // A later member replaces an earlier one.
        std::vector<std::shared_ptr<const Mark>>().swap(c.Marks);
        if (judgedNow(p, d.marks, d.assetsRead)) return readMarks(p, c);
        return checkRecords<Mark>(p, "marks", [&](Mark& m) { return readMark(p, m); }, markMayStay);
      case 7: {
        std::vector<std::shared_ptr<Connection>>().swap(c.Connections);
        if (!judgedNow(p, d.connections, d.nodesRead)) {
          return checkRecords<Connection>(
              p, "connections", [&](Connection& e) { return readConnection(p, e); },
              [](const Connection& e) { return e.From.Node != e.To.Node; });
        }
        if (!d.attachable) d.attachable = detail::AttachableIDs(c.Nodes, false);
        return readConnections(p, c, *d.attachable);
      }
      default:
        return readMap(p, "pdfCanvases", c.PDFCanvases, [&](auto& m, const ID& id) -> Result<void> {
          static constexpr std::array<std::string_view, 4> views = {"camera", "reading",
                                                                    "organizing", "view"};
          PDFCanvas pc;
          Camera* cams[] = {&pc.Camera, &pc.Reading, &pc.Organizing};
          TRY(readObject(p, views, [&](size_t v) -> Result<void> {
            return v < 3 ? intoCamera(p, *cams[v]) : into(p, pc.View);
          }));
          m[id] = std::move(pc);
          return {};
        });
    }
  });
}

// ---- Normalisation ----

bool isPDF(const Asset* a) { return a != nullptr && a->Mime == PDFMime; }

std::string joinTags(const List<std::string>& tags) {
  std::string out;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) out += ",";
    out += tags[i];
  }
  return out;
}

// The excerpt source kept inside its page, or none when it points nowhere.
void normalizeSource(const Canvas& c, Node& n) {
  if (!n.Source()) return;
  const PDFSource& src = *n.Source();
  const Asset* a = c.Asset(src.Asset);
  if (!isPDF(a) || src.Page < 0 || src.Page >= static_cast<int64_t>(a->Pages.size())) {
    n.Set().Source = nullptr;
    return;
  }
  const PageSize page = a->Pages[static_cast<size_t>(src.Page)];
  std::vector<PageRect> kept;
  for (const PageRect& r : src.Rects) {
    if (!std::isfinite(r.X + r.Y + r.W + r.H) || !(r.W > 0) || !(r.H > 0)) continue;
    double x0 = std::max(0.0, r.X);
    double y0 = std::max(0.0, r.Y);
    double x1 = std::min(page.W, r.X + r.W);
    double y1 = std::min(page.H, r.Y + r.H);
    if (x1 - x0 > 0 && y1 - y0 > 0) kept.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  auto out = std::make_shared<PDFSource>(src);
  out->Rects = kept.empty() ? List<PageRect>() : List<PageRect>(std::move(kept));
  std::vector<std::string> tags = SourceTags(joinTags(src.Tags));
  out->Tags = tags.empty() ? List<std::string>() : List<std::string>(std::move(tags));
  n.Set().Source = std::move(out);
}

void normalizeNotebook(Node& n) {
  if (n.Paper() != "letter") n.Set().Paper = "a4";
  std::vector<std::shared_ptr<const Sheet>> sheets;
  // Nearly every sheet read keeps all its strokes and their IDs: it stays as it is, and so does
  // a list of such sheets.
  auto fine = [](const auto& st) { return st && pairedPoints(st->Points, 2) && !st->ID.empty(); };
  bool same = !n.Sheets().empty();
  for (const auto& sh : n.Sheets()) {
    if (!sh) {
      same = false;
      continue;
    }
    if (std::all_of(sh->Ink.begin(), sh->Ink.end(), fine)) {
      sheets.push_back(sh);
      continue;
    }
    same = false;
    auto kept = std::make_shared<Sheet>(*sh);
    std::vector<std::shared_ptr<const Stroke>> ink;
    for (const auto& st : sh->Ink) {
      if (!st || !pairedPoints(st->Points, 2)) continue;
      if (st->ID.empty()) {
        auto named = std::make_shared<Stroke>(*st);
        named->ID = NewStrokeID();
        ink.push_back(std::move(named));
      } else {
        ink.push_back(st);
      }
    }
    kept->Ink = ink.empty() && sh->Ink.IsNull() ? List<std::shared_ptr<const Stroke>>()
                                                 : List<std::shared_ptr<const Stroke>>(std::move(ink));
    sheets.push_back(std::move(kept));
  }
  if (sheets.empty()) {
    auto blank = std::make_shared<Sheet>();
    blank->Ruling = "lined";
    sheets.push_back(std::move(blank));
  }
  if (!same) n.Set().Sheets = ChunkedList<std::shared_ptr<const Sheet>>(sheets);
  n.SetNotebookStyle(n.NotebookStyle());
  n.Set().Page = std::clamp<int64_t>(n.Page(), 0, static_cast<int64_t>(n.Sheets().size()) - 1);
}

Result<void> normalizeNode(const Canvas& c, const std::shared_ptr<Node>& ptr) {
  if (!ptr) return Fail(vexo::base::NewError("plenith: empty block"));
  Node& n = *ptr;
  if (!n.Space().empty() && !isPDF(c.Asset(n.Space()))) {
    return Fail(vexo::base::NewError("plenith: block belongs to a missing PDF canvas"));
  }
  if (!KnownKind(n.Kind)) {
    return Fail(Errorf("plenith: unknown block kind {}", vexo::base::Quote(n.Kind.str())));
  }
  if (n.ID.empty()) n.ID = NewID();
  normalizeSource(c, n);
  if (n.Kind == Kind::Ink) {
    if (!pairedPoints(n.Points(), 4)) {
      return Fail(Errorf("plenith: a stroke is points in pairs, this has {}", n.Points().size()));
    }
    FitInk(n);
    return {};
  }
  if (!(n.W > 0)) n.W = DefaultWidth(n.Kind);
  if (n.Kind == Kind::PDF) {
    const Asset* a = c.Asset(n.AssetID());
    int64_t page = n.Page();
    if (page != 0 && (a == nullptr || page < 0 || page >= static_cast<int64_t>(a->Pages.size()))) {
      n.Set().Page = 0;
    }
  }
  if (n.Kind == Kind::Code || n.Kind == Kind::Markdown) {
    if (!(n.H > 0)) n.H = 240;
  } else if (n.Kind == Kind::Sticky) {
    if (!(n.H > 0)) n.H = 200;
    if (n.Color().empty()) n.Set().Color = std::string(NoteColors[0]);
  } else if (n.Kind == Kind::Frame) {
    if (!(n.H > 0)) n.H = 500;
  } else if (n.Kind == Kind::Notebook) {
    n.H = 0;
    normalizeNotebook(n);
  } else {
    n.H = 0;
  }
  return {};
}

// Reads a dependent list again from where it stands, now that what it refers to is final.
template <typename F>
Result<void> readAgain(Pull& p, const dependent& d, F&& read) {
  auto r = p.Again(d.at);
  if (r) r = read();
  if (!r) return Fail(Wrap(r.error(), "plenith"));
  return {};
}

Result<Canvas> normalize(Pull& p, Decoded d) {
  Canvas& c = d.canvas;
  if (c.Version != FormatVersion) {
    return Fail(Errorf("plenith: unsupported document version {} (expected {})", c.Version,
                       FormatVersion));
  }
  if (!(c.Camera.Z > 0)) c.Camera.Z = 1;

  // Assets without bytes were not kept, and those without ID took their key (readCanvas).

  // Marks were judged against the final assets as they were read, or are read now.
  if (d.marks.again) TRY(readAgain(p, d.marks, [&] { return readMarks(p, c); }));

  for (const auto& n : c.Nodes) TRY(normalizeNode(c, n));
  c.FramesFirst();
  // Nodes without ID had one made, which no connection can name: a set made while reading
  // answers as one made now would. FramesFirst moved no node record.
  if (d.connections.again) {
    d.attachable = detail::AttachableIDs(c.Nodes, false);
    TRY(readAgain(p, d.connections, [&] { return readConnections(p, c, *d.attachable); }));
  }
  if (!c.Connections.empty()) {
    if (!d.attachable) d.attachable = detail::AttachableIDs(c.Nodes, false);
    detail::NormalizeConnections(c.Connections, *d.attachable);
  }
  c.Primary = c.Presentation();

  // Every number read is finite (JSON has no other, and what overflows its width is refused),
  // and normalising makes new ones only from them: clipped excerpts stay inside their page, but
  // fitting ink near the limits of a float can make one that is not. A document that could never
  // be saved again is refused here rather than at autosave.
  for (size_t i = 0; i < c.Nodes.size(); ++i) {
    if (c.Nodes[i]->Kind != Kind::Ink) continue;
    if (std::string bad = detail::NonFiniteIn(*c.Nodes[i]); !bad.empty()) {
      return Fail(Errorf("plenith: nodes[{}]{} is not a finite number", i, bad));
    }
  }
  return std::move(c);
}

// ---- Writing ----

class canvasWriter {
 public:
  explicit canvasWriter(std::string indent = "  ") : w_(json::WriterOptions{.indent = indent}) {}

  Result<std::string> Clip(const doc::Clip& c) {
    w_.BeginObject();
    if (c.Nodes.empty()) {
      w_.Key("nodes");
      w_.Null();
    }
    records("nodes", c.Nodes, &canvasWriter::node);
    records("assets", c.Assets, &canvasWriter::asset);
    records("marks", c.Marks, &canvasWriter::mark);
    records("connections", c.Connections, &canvasWriter::connection);
    w_.EndObject();
    return w_.Finish();
  }

  Result<std::string> Document(const Canvas& c) {
    w_.BeginObject();
    w_.Key("version");
    w_.Int(FormatVersion);
    Presentation primary = c.Presentation();
    if (!primary.IsZero()) {
      w_.Key("primary");
      presentation(primary);
    }
    text("name", c.Name);
    w_.Key("camera");
    camera(c.Camera);
    records("nodes", c.Nodes, &canvasWriter::node, true);
    if (!c.Assets.empty()) {
      w_.Key("assets");
      w_.BeginObject();
      for (const auto& [id, a] : c.Assets) {
        w_.Key(id.str());
        if (a) asset(*a); else w_.Null();
      }
      w_.EndObject();
    }
    records("marks", c.Marks, &canvasWriter::mark);
    records("connections", c.Connections, &canvasWriter::connection);
    if (!c.PDFCanvases.empty()) {
      w_.Key("pdfCanvases");
      w_.BeginObject();
      for (const auto& [id, p] : c.PDFCanvases) {
        w_.Key(id.str());
        w_.BeginObject();
        w_.Key("camera");
        camera(p.Camera);
        w_.Key("reading");
        camera(p.Reading);
        w_.Key("organizing");
        camera(p.Organizing);
        text("view", p.View);
        w_.EndObject();
      }
      w_.EndObject();
    }
    w_.EndObject();
    std::string out = TRY(w_.Finish());
    out.push_back('\n');
    return out;
  }

 private:
  // A list of records, absent ones as null; left out when empty unless always.
  template <typename List, typename Record>
  void records(std::string_view key, const List& list, void (canvasWriter::*write)(const Record&),
               bool always = false) {
    if (list.empty() && !always) return;
    w_.Key(key);
    w_.BeginArray();
    for (const auto& r : list) {
      if (r) (this->*write)(*r); else w_.Null();
    }
    w_.EndArray();
  }

  // Members written only when they carry a value.
  void text(std::string_view key, const std::string& v) {
    if (v.empty()) return;
    w_.Key(key);
    w_.String(v);
  }
  template <typename T>
  void text(std::string_view key, const StringType<T>& v) {
    text(key, v.str());
  }
  void text(std::string_view key, const ID& v) {
    if (v.empty()) return;
    w_.Key(key);
    w_.String(v.str());
  }
  void number(std::string_view key, double v) {
    if (v == 0) return;
    w_.Key(key);
    w_.Float64(v);
  }
  void integer(std::string_view key, int64_t v) {
    if (v == 0) return;
    w_.Key(key);
    w_.Int(v);
  }
  void flag(std::string_view key, bool v) {
    if (!v) return;
    w_.Key(key);
    w_.Bool(true);
  }
  void floats(std::string_view key, const List<float>& l) {
    if (l.empty()) return;
    w_.Key(key);
    floatArray(l);
  }
  void cuts(std::string_view key, const List<InkCut>& l) {
    if (l.empty()) return;
    w_.Key(key);
    w_.BeginArray();
    for (const InkCut& c : l) {
      w_.BeginObject();
      pair("from", c.From);
      pair("to", c.To);
      pair("radius", c.Radius);
      w_.EndObject();
    }
    w_.EndArray();
  }

  // Members always written.
  void always(std::string_view key, std::string_view v) {
    w_.Key(key);
    w_.String(v);
  }
  void always(std::string_view key, double v) {
    w_.Key(key);
    w_.Float64(v);
  }
  void floatArray(const List<float>& l) {
    if (l.IsNull()) {
      w_.Null();
      return;
    }
    w_.BeginArray();
    for (float f : l) w_.Float32(f);
    w_.EndArray();
  }
  void pair(std::string_view key, const std::array<float, 2>& p) {
    w_.Key(key);
    w_.BeginArray();
    w_.Float32(p[0]);
    w_.Float32(p[1]);
    w_.EndArray();
  }
  void rectArray(const List<PageRect>& l) {
    if (l.IsNull()) {
      w_.Null();
      return;
    }
    w_.BeginArray();
    for (const PageRect& r : l) {
      w_.BeginObject();
      always("x", r.X);
      always("y", r.Y);
      always("w", r.W);
      always("h", r.H);
      w_.EndObject();
    }
    w_.EndArray();
  }
  void pageSize(const PageSize& s) {
    w_.BeginObject();
    always("w", s.W);
    always("h", s.H);
    w_.EndObject();
  }
  void camera(const Camera& c) {
    w_.BeginObject();
    always("X", c.X);
    always("Y", c.Y);
    always("Z", c.Z);
    w_.EndObject();
  }

  void presentation(const Presentation& p) {
    w_.BeginObject();
    always("node", p.Node.str());
    always("kind", p.Kind.str());
    integer("pages", p.Pages);
    if (p.FirstPage.W != 0 || p.FirstPage.H != 0) {
      w_.Key("firstPage");
      pageSize(p.FirstPage);
    }
    w_.EndObject();
  }

  void node(const Node& n) {
    w_.BeginObject();
    always("id", n.ID.str());
    text("space", n.Space());
    always("kind", n.Kind.str());
    always("x", n.X);
    always("y", n.Y);
    always("w", n.W);
    number("h", n.H);
    text("text", n.Text);
    text("color", n.Color());
    text("lang", n.Lang());
    text("asset", n.AssetID());
    integer("page", n.Page());
    if (n.Source()) {
      w_.Key("source");
      source(*n.Source());
    }
    inkFields(n);
    number("size", n.Size());
    text("paper", n.Paper());
    if (!n.Sheets().empty()) {
      w_.Key("sheets");
      w_.BeginArray();
      for (const auto& sh : n.Sheets()) {
        if (sh) sheet(*sh); else w_.Null();
      }
      w_.EndArray();
    }
    w_.EndObject();
  }

  void source(const PDFSource& s) {
    w_.BeginObject();
    always("asset", s.Asset.str());
    w_.Key("page");
    w_.Int(s.Page);
    always("text", s.Text);
    w_.Key("rects");
    rectArray(s.Rects);
    flag("image", s.Image);
    text("color", s.Color);
    if (!s.Tags.empty()) {
      w_.Key("tags");
      w_.BeginArray();
      for (const std::string& t : s.Tags) w_.String(t);
      w_.EndArray();
    }
    w_.EndObject();
  }

  void sheet(const Sheet& s) {
    w_.BeginObject();
    text("ruling", s.Ruling);
    number("spacing", s.Spacing);
    if (!s.Ink.empty()) {
      w_.Key("ink");
      w_.BeginArray();
      for (const auto& st : s.Ink) {
        if (st) stroke(*st); else w_.Null();
      }
      w_.EndArray();
    }
    w_.EndObject();
  }

  void stroke(const Stroke& s) {
    w_.BeginObject();
    always("id", s.ID.str());
    text("color", s.Color);
    flag("highlight", s.Highlight);
    always("width", s.Width);
    w_.Key("points");
    floatArray(s.Points);
    text("pen", s.Pen);
    floats("pressure", s.Pressure);
    cuts("inkCuts", s.InkCuts);
    w_.EndObject();
  }

  void asset(const Asset& a) {
    w_.BeginObject();
    always("id", a.ID.str());
    always("mime", a.Mime);
    text("name", a.Name);
    w_.Key("w");
    w_.Int(a.W);
    w_.Key("h");
    w_.Int(a.H);
    always("src", a.Src);
    if (!a.Pages.empty()) {
      w_.Key("pages");
      w_.BeginArray();
      for (const PageSize& s : a.Pages) pageSize(s);
      w_.EndArray();
    }
    w_.EndObject();
  }

  void mark(const Mark& m) {
    w_.BeginObject();
    always("id", m.ID.str());
    always("asset", m.Asset.str());
    w_.Key("page");
    w_.Int(m.Page);
    always("kind", m.Kind.str());
    always("color", m.Color);
    if (!m.Rects.empty()) {
      w_.Key("rects");
      rectArray(m.Rects);
    }
    text("text", m.Text());
    inkFields(m);
    w_.EndObject();
  }

  // The stroke of an ink card or an ink mark, which share these fields.
  template <class Inked>
  void inkFields(const Inked& r) {
    floats("points", r.Points());
    number("width", r.Width());
    text("pen", r.Pen());
    floats("pressure", r.Pressure());
    cuts("inkCuts", r.InkCuts());
  }

  void connection(const Connection& e) {
    w_.BeginObject();
    always("id", e.ID.str());
    w_.Key("from");
    endpoint(e.From);
    w_.Key("to");
    endpoint(e.To);
    always("arrows", e.Arrows);
    text("color", e.Color);
    flag("dashed", e.Dashed);
    text("label", e.Label);
    number("labelPosition", e.LabelPosition);
    w_.EndObject();
  }

  void endpoint(const Endpoint& p) {
    w_.BeginObject();
    always("node", p.Node.str());
    text("side", p.Side);
    w_.EndObject();
  }

  json::Writer w_;
};

bool isSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    auto d = vexo::base::DecodeRune(s);
    if (!isSpace(d.rune)) break;
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  while (!s.empty()) {
    auto d = vexo::base::DecodeLastRune(s);
    if (!isSpace(d.rune)) break;
    s.remove_suffix(static_cast<size_t>(d.size));
  }
  return s;
}

Result<Canvas> readFrom(Pull& p) {
  Decoded d;
  auto r = readCanvas(p, d);
  if (!r) {
    d = Decoded();
    if (!p.Faulted()) (void)p.Finish();
  }
  if (p.Faulted()) return Fail(Wrap(p.FaultError(), "plenith"));
  if (!r) return Fail(Wrap(r.error(), "plenith"));
  auto c = normalize(p, std::move(d));
  if (!c && p.Faulted()) return Fail(Wrap(p.FaultError(), "plenith"));
  return c;
}

// Running out of memory is an error of this document, never the end of the program.
template <typename F>
auto guarded(F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return Fail(vexo::base::NewError("plenith: not enough memory to read the document"));
}

// ---- The card format of the clipboard ----

// An ID as this program makes them: the prefix, a colon and 16 lower-case hexadecimal digits.
bool ownID(const ID& id, char prefix) {
  std::string_view s = id.str();
  if (s.size() != 18 || s[0] != prefix || s[1] != ':') return false;
  return std::all_of(s.begin() + 2, s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether bytes begin as a file of the MIME type does, for the types of pictures and PDFs
// that assets hold; bytes of another type are not judged.
bool bytesOfType(std::string_view mime, std::string_view b) {
  auto is = [&](std::string_view m) { return vexo::base::EqualFold(mime, m); };
  if (is("image/png")) return b.starts_with("\x89PNG");
  if (is("image/jpeg")) return b.starts_with("\xFF\xD8\xFF");
  if (is("image/gif")) return b.starts_with("GIF87a") || b.starts_with("GIF89a");
  if (is("image/bmp")) return b.starts_with("BM");
  if (is("image/tiff")) {
    return b.starts_with(std::string_view("II*\0", 4)) || b.starts_with(std::string_view("MM\0*", 4));
  }
  if (is("image/webp")) return b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP";
  if (is(PDFMime)) return b.starts_with("%PDF");
  return true;
}

// Whether an asset's bytes are a Base64 data URL of its own MIME type that decodes to bytes of
// that type.
bool dataOfItsType(const Asset& a) {
  std::string_view src = a.Src;
  static constexpr std::string_view scheme = "data:", base64 = ";base64,";
  if (a.Mime.empty() || !vexo::base::EqualFold(src.substr(0, scheme.size()), scheme)) return false;
  src.remove_prefix(scheme.size());
  if (!vexo::base::EqualFold(src.substr(0, a.Mime.size()), a.Mime)) return false;
  src.remove_prefix(a.Mime.size());
  if (!vexo::base::EqualFold(src.substr(0, base64.size()), base64)) return false;
  auto bytes = vexo::base::Base64Decode(src.substr(base64.size()));
  return bytes && bytesOfType(a.Mime, *bytes);
}

Result<void> readClip(Pull& p, Clip& c) {
  static constexpr std::array<std::string_view, 4> fields = {"nodes", "assets", "marks",
                                                             "connections"};
  auto isNull = [](const auto* r) { return r != nullptr; };
  return readObject(p, fields, [&](size_t f) -> Result<void> {
    switch (f) {
      case 0:
        return intoRecords<Node, std::shared_ptr<Node>>(
            p, "nodes", c.Nodes, [&](Node& n) { return readNode(p, n); }, [](const Node* n) {
              return n != nullptr && KnownKind(n->Kind) &&
                     (n->Kind != Kind::Ink || pairedPoints(n->Points(), 4));
            });
      case 1:
        return intoRecords<Asset, std::shared_ptr<const Asset>>(
            p, "assets", c.Assets, [&](Asset& a) { return readAsset(p, a); }, isNull);
      case 2:
        return intoRecords<Mark, std::shared_ptr<const Mark>>(
            p, "marks", c.Marks, [&](Mark& m) { return readMark(p, m); }, isNull);
      default:
        return intoRecords<Connection, std::shared_ptr<Connection>>(
            p, "connections", c.Connections, [&](Connection& e) { return readConnection(p, e); },
            [](const Connection* e) { return e != nullptr && e->From.Node != e->To.Node; });
    }
  });
}

// Keeps what a canvas file could hold, as ReadClip describes.
Result<Clip> checkClip(Clip c) {
  // The clip as a canvas of its own: the assets by ID, so that cards and marks are judged
  // against the assets that come with them.
  Canvas held;
  std::vector<std::shared_ptr<const Asset>> assets;
  std::set<ID> refused;
  for (auto& a : c.Assets) {
    if (held.Assets.contains(a->ID)) continue;
    if (!ownID(a->ID, 'a') || !dataOfItsType(*a)) {
      refused.insert(a->ID);
      continue;
    }
    held.Assets[a->ID] = a;
    assets.push_back(std::move(a));
  }
  c.Assets = std::move(assets);
  // A picture or PDF whose asset came with the clip but was refused would enter as a card
  // without one: it is refused with its asset.
  std::erase_if(c.Nodes, [&](const std::shared_ptr<Node>& n) {
    return (n->Kind == Kind::Picture || n->Kind == Kind::PDF) && refused.contains(n->AssetID()) &&
           !held.Assets.contains(n->AssetID());
  });

  std::vector<std::shared_ptr<const Mark>> marks;
  for (auto& m : c.Marks) {
    const Asset* a = held.Asset(m->Asset);
    if (a == nullptr || m->Page < 0 || m->Page >= static_cast<int64_t>(a->Pages.size())) continue;
    if (m->Kind == MarkKind::Ink && !pairedPoints(m->Points(), 2)) continue;
    marks.push_back(std::move(m));
  }
  c.Marks = std::move(marks);
  held.Marks = c.Marks;

  for (const auto& n : c.Nodes) {
    // The space is the paste's, and a card whose ID is not one of ours keeps the place of its
    // connections under a fresh one.
    if (!n->Space().empty()) n->Set().Space = {};
    if (n->ID.empty()) n->ID = NewID();
    TRY(normalizeNode(held, n));
    // Sheets that other kinds carry are kept as read, absent ones included.
    if (n->Sheets().empty()) continue;
    std::vector<std::shared_ptr<const Sheet>> sheets;
    for (const auto& sh : n->Sheets()) {
      if (!sh || sh->Ink.empty()) {
        sheets.push_back(sh);
        continue;
      }
      auto fresh = std::make_shared<Sheet>(*sh);
      std::vector<std::shared_ptr<const Stroke>> ink;
      for (const auto& st : sh->Ink) {
        if (!st) {
          ink.push_back(st);
          continue;
        }
        auto renamed = std::make_shared<Stroke>(*st);
        renamed->ID = NewStrokeID();
        ink.push_back(std::move(renamed));
      }
      fresh->Ink = List<std::shared_ptr<const Stroke>>(std::move(ink));
      sheets.push_back(std::move(fresh));
    }
    n->Set().Sheets = ChunkedList<std::shared_ptr<const Sheet>>(sheets);
  }
  if (c.Nodes.empty()) return Fail(vexo::base::NewError("plenith: the clip holds no card"));

  held.Nodes = c.Nodes;
  held.Connections = c.Connections;
  if (std::string bad = NonFinite(held); !bad.empty()) {
    return Fail(Errorf("plenith: {} is not a finite number", bad));
  }
  return c;
}

}  // namespace

size_t ReadBudget() {
  static const size_t budget = std::max(size_t{2} << 30, detail::PhysicalMemory() / 4);
  return budget;
}

Result<Canvas> Read(std::string_view data) { return Read(data, ReadBudget()); }
Result<Canvas> Read(std::istream& in) { return Read(in, ReadBudget()); }

Result<Canvas> Read(std::string_view data, size_t budget) {
  return guarded([&] {
    Pull p(data, budget);
    return readFrom(p);
  });
}

Result<Canvas> Read(std::istream& in, size_t budget) {
  return guarded([&]() -> Result<Canvas> {
    // Read through a window: the asset bytes go from the file straight into their records.
    Pull p(in, budget);
    auto c = readFrom(p);
    if (in.bad()) return Fail(vexo::base::NewError("plenith: cannot read the document"));
    return c;
  });
}

Result<std::string> Write(const Canvas& c) {
  auto out = canvasWriter().Document(c);
  if (!out) {
    // Say where: the writer only knows that some number had no JSON form.
    if (std::string bad = NonFinite(c); !bad.empty()) {
      return Fail(vexo::base::WrapWhole(
          out.error(), fmt::format("plenith: {} is not a finite number", bad)));
    }
    return Fail(Wrap(out.error(), "plenith"));
  }
  return out;
}

Result<> Write(std::ostream& out, const Canvas& c) {
  std::string bytes = TRY(Write(c));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) return Fail(vexo::base::NewError("plenith: cannot write the document"));
  return {};
}

Presentation ReadPresentation(std::string_view data) {
  Pull p(data.substr(0, std::min(data.size(), PresentationHeadBytes)), ReadBudget());
  auto key = [&p](std::string_view name) {
    std::string_view k;
    auto more = p.NextKey(k);
    return more && *more && k == name;
  };
  if (!p.BeginObject() || !key("version")) return {};
  auto kind = p.Peek();
  if (!kind || *kind != JKind::Number) return {};
  auto v = readInt(p);
  if (!v || *v != FormatVersion || !key("primary")) return {};
  auto pr = readPresentation(p);
  if (!pr || pr->Node.empty()) return {};
  if (pr->Kind != Kind::PDF && pr->Kind != Kind::Markdown && pr->Kind != Kind::Notebook) return {};
  return *pr;
}

Presentation ReadPresentation(std::istream& in) {
  std::string head(PresentationHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return ReadPresentation(head);
}

Result<Clip> ReadClip(std::string_view data) {
  if (data.size() > MaxClipBytes) return Fail(vexo::base::NewError("plenith: the clip is too large"));
  return guarded([&]() -> Result<Clip> {
    Pull p(data, ReadBudget());
    Clip c;
    auto r = readClip(p, c);
    if (!r) {
      c = Clip();
      if (!p.Faulted()) (void)p.Finish();
    }
    if (p.Faulted()) return Fail(Wrap(p.FaultError(), "plenith"));
    if (!r) return Fail(Wrap(r.error(), "plenith"));
    return checkClip(std::move(c));
  });
}

Result<std::string> WriteClip(const Clip& c) {
  auto out = canvasWriter("").Clip(c);
  if (!out) return Fail(Wrap(out.error(), "plenith"));
  return out;
}

std::vector<std::string> SourceTags(std::string_view text) {
  std::vector<std::string> out;
  auto add = [&out](std::string_view piece) {
    piece = trimSpace(piece);
    if (!piece.empty() && piece.front() == '#') piece.remove_prefix(1);
    piece = trimSpace(piece);
    if (piece.empty()) return;
    for (const std::string& t : out) {
      if (vexo::base::EqualFold(t, piece)) return;
    }
    out.emplace_back(piece);
  };
  static constexpr std::string_view kWideComma = "\xEF\xBC\x8C";  // U+FF0C
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    size_t sep = 0;
    if (text[i] == ',' || text[i] == '\n') {
      sep = 1;
    } else if (text.substr(i, kWideComma.size()) == kWideComma) {
      sep = kWideComma.size();
    }
    if (sep == 0) {
      ++i;
      continue;
    }
    add(text.substr(start, i - start));
    i += sep;
    start = i;
  }
  add(text.substr(start));
  return out;
}

}  // namespace plenith::doc
