// How C++ types travel as JSON between page scripts and application services: a type
// description (TypeDesc) that the service registry checks when a method is bound, and the
// JsonShape<T> trait that reads and writes values of T with the message JSON settings.
//
// Decision: C++ has no reflection, so each type states its shape once.
// - Scalars, strings, std::vector, std::array, std::map, std::unordered_map, std::optional,
//   std::shared_ptr, std::chrono durations and system_clock time points have shapes here.
// - A record lists its fields once, in a function found by argument-dependent lookup:
//     inline auto JsonFields(tsgen::Tag<Note>) {
//       return tsgen::Fields<Note>("Note", tsgen::Field<&Note::ID>("ID", "id"),
//                                  tsgen::Field<&Note::Tags>("Tags", "tags,omitempty"),
//                                  tsgen::Embed<&Note::base>("base"));
//     }
//   The first text is the member's own name (for messages), the second the JSON tag with the
//   usual options ("-", "omitempty", "omitzero", "string", "embed"). Unlisted members are the
//   private fields: they never travel.
// - A type with MarshalText/UnmarshalText, or a base::StringType, writes itself as text and
//   may key a map; RawJSON and base::json::Value are raw JSON.
// - Kinds that can never be written (std::function, function and raw pointers, std::complex)
//   have a shape whose description says so: a method whose own parameter or result is one
//   fails to compile (static_assert in the binder); one nested in a record, list or map is a
//   bind-time error from Validate, with the same messages as the rules give.
//
// Reading is strict: member names match exactly, members not in the record are skipped, a
// repeated member is an error, integers must be integer literals within range.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/format.h"
#include "vexo/base/json.h"
#include "vexo/base/json_pull.h"
#include "vexo/base/string_type.h"

namespace vexo::tsgen {

enum class Kind {
  Bool,
  Int,
  Uint,
  Float,
  String,
  Special,  // a fixed JSON form of its own; client names the page type
  List,
  Array,
  Map,
  Record,
  Pointer,  // optional or shared: null when absent
  Channel,  // a streaming parameter, never a value
  Complex,
  Func,
  UnsafePointer,
};

struct TypeDesc;
using DescFn = const TypeDesc& (*)();

// Where JSON output goes; the first failure (a NaN, a value with no JSON form) stays.
struct Out {
  std::string s;
  std::optional<base::Error> err;
  void fail(base::Error e) {
    if (!err) err = std::move(e);
  }
};

// One member as the record declares it.
struct FieldDecl {
  std::string goName;  // the member's own name
  std::string tag;     // the JSON tag text
  bool embedded = false;
  DescFn typ = nullptr;
  const void* (*at)(const void* rec) = nullptr;
  void* (*atMut)(void* rec) = nullptr;
};

// A JSON member of a record after flattening (structFields).
struct field {
  std::string name;
  DescFn typ = nullptr;
  bool optional = false;
  bool quoted = false;
  std::string goName;
  const TypeDesc* owner = nullptr;
  int depth = 0;
  bool tagged = false;
  // From the outer record to the member, one step per embedding.
  std::vector<const void* (*)(const void*)> path;
  std::vector<void* (*)(void*)> pathMut;
  const void* get(const void* rec) const;
  void* getMut(void* rec) const;
};

struct TypeDesc {
  Kind kind = Kind::Bool;
  std::string name;    // for messages: "int64_t", "std::vector<Note>", "Note"
  std::string client;  // Special: the client type ("string", "number", "unknown")
  bool textForm = false;  // writes itself as text: may key a map
  DescFn elem = nullptr;  // List, Array, Map (value), Pointer, Channel
  DescFn key = nullptr;   // Map
  std::vector<FieldDecl> decls;  // Record

  // Type-erased value operations (records and the kinds inside them).
  void (*write)(Out&, const void*) = nullptr;
  base::Result<void> (*read)(base::json::Pull&, void*) = nullptr;
  bool (*zero)(const void*) = nullptr;

  // Record: the JSON members (structFields), computed when the description is made.
  std::vector<field> members;
};

// The rules: special types; kinds that can never be written; map keys; record fields.
base::Result<void> Validate(const TypeDesc& t);
std::vector<field> structFields(const TypeDesc& record);
struct tagParts {
  std::string name;
  std::vector<std::string> options;
  bool has(std::string_view option) const;
};
tagParts parseTag(std::string_view tag);
// The client type name of a special type; none for other types.
std::optional<std::string> special(const TypeDesc& t);
// Non-empty ASCII letters, "_" and "$", digits after the first character.
bool IsIdentifier(std::string_view s);

// Whether a JSON text holds a \u escape of a surrogate without its partner (message JSON
// refuses those rather than reading U+FFFD).
bool HasLoneSurrogate(std::string_view text);

// The error of a value of the wrong kind while reading.
base::Error readError(std::string_view expected, base::json::Kind found);

template <typename T>
struct Tag {};

// A raw JSON value that travels as it is (checked when read).
struct RawJSON {
  std::string Text = "null";
  friend bool operator==(const RawJSON&, const RawJSON&) = default;
};

template <typename T, typename = void>
struct JsonShape;  // specialised below; T without one has no JSON form

template <typename T>
concept HasShape = requires { JsonShape<T>::Describe(); };

template <typename T>
const TypeDesc& Describe() {
  return JsonShape<T>::Describe();
}
template <typename T>
void Write(Out& out, const T& v) {
  JsonShape<T>::Write(out, v);
}
template <typename T>
base::Result<void> Read(base::json::Pull& in, T& v) {
  return JsonShape<T>::Read(in, v);
}
template <typename T>
bool IsZero(const T& v) {
  return JsonShape<T>::Zero(v);
}

// Whether a shape can never be written (the static_assert of the binder).
template <typename T>
constexpr bool kNeverWritten = false;

// Reads one whole value from a JSON text: strict, nothing but white space after it.
template <typename T>
base::Result<T> ReadText(std::string_view text, const base::json::Limits& limits = {});
// The value as message JSON; fails for values JSON cannot express.
template <typename T>
base::Result<std::string> WriteText(const T& v);

namespace detail {

base::Result<void> expect(base::json::Pull& in, base::json::Kind k, std::string_view what);
// After the first value: the rest of the first value checked, then nothing but white space.
base::Result<void> finishText(base::json::Pull& in, std::string_view text);
// Null leaves a value as it is.
base::Result<bool> takeNull(base::json::Pull& in);
base::Result<int64_t> readInt(base::json::Pull& in, int64_t lo, int64_t hi);
base::Result<uint64_t> readUint(base::json::Pull& in, uint64_t hi);
base::Result<double> readFloat(base::json::Pull& in, int bits);
void writeFloat(Out& out, double v, int bits);
void writeString(Out& out, std::string_view s);
base::Result<void> readString(base::json::Pull& in, std::string& s);
// The member names of one object, for refusing repeats: kept as 64-bit hashes (a key is only
// valid until its value is read), inline for the first sixteen.
class keySet {
 public:
  bool add(std::string_view key);  // false when seen before

 private:
  uint64_t few_[16];
  size_t n_ = 0;
  std::unordered_set<uint64_t> many_;
};
base::Error repeatedMember(std::string_view key);
// An object's members: fn(key) for each, with repeated keys refused; key is valid until fn
// reads the member's value.
template <typename F>
base::Result<void> readMembers(base::json::Pull& in, F&& fn) {
  TRY(expect(in, base::json::Kind::Object, "an object"));
  TRY(in.BeginObject());
  keySet seen;
  std::string_view k;
  while (TRY(in.NextKey(k))) {
    if (!seen.add(k)) return base::Fail(repeatedMember(k));
    TRY(fn(k));
  }
  return {};
}
// A list's elements: fn() for each.
template <typename F>
base::Result<void> readElements(base::json::Pull& in, F&& fn) {
  TRY(expect(in, base::json::Kind::Array, "an array"));
  TRY(in.BeginArray());
  while (TRY(in.NextElement())) TRY(fn());
  return {};
}
template <typename T>
base::Result<T> readText(std::string_view text, const base::json::Limits& limits, bool surrogates);
base::Result<void> readRecord(base::json::Pull& in, const TypeDesc& t, void* rec);
void writeRecord(Out& out, const TypeDesc& t, const void* rec);
bool recordZero(const TypeDesc& t, const void* rec);
// Raw JSON: the next value's text, compact, checked for repeated members unless repeats (left
// for a later, stricter reading).
base::Result<std::string> readRaw(base::json::Pull& in, bool repeats = false);
void writeRaw(Out& out, std::string_view text);
void writeValue(Out& out, const base::json::Value& v);
base::Result<void> checkValue(const base::json::Value& v);
std::string base64(std::string_view bytes);
base::Result<std::string> unbase64(std::string_view text);
std::string formatTime(std::chrono::system_clock::time_point t);
base::Result<std::chrono::system_clock::time_point> parseTime(std::string_view s);

template <typename T>
const TypeDesc& make(TypeDesc d) {
  d.write = [](Out& o, const void* p) { JsonShape<T>::Write(o, *static_cast<const T*>(p)); };
  d.read = [](base::json::Pull& in, void* p) { return JsonShape<T>::Read(in, *static_cast<T*>(p)); };
  d.zero = [](const void* p) { return JsonShape<T>::Zero(*static_cast<const T*>(p)); };
  static const TypeDesc* desc = [&] {
    auto* t = new TypeDesc(std::move(d));
    if (t->kind == Kind::Record) t->members = structFields(*t);
    return t;
  }();
  return *desc;
}

template <typename T>
std::string nameOf() {
  return Describe<T>().name;
}

template <typename T>
concept TextForm = requires(const T& t, std::string_view s) {
  { t.MarshalText() } -> std::convertible_to<std::string>;
  { T::UnmarshalText(s) } -> std::same_as<base::Result<T>>;
};
template <typename T>
concept StringTyped = std::is_base_of_v<base::StringType<T>, T>;

template <typename T>
concept Recorded = requires { JsonFields(Tag<T>{}); };

// Neither a type with a shape nor one the rules name: no JSON form at all.
template <typename T>
struct noShape : std::false_type {};

}  // namespace detail

// ---- records ----

template <auto Member>
struct memberOf;
template <typename R, typename M, M R::*Member>
struct memberOf<Member> {
  using record = R;
  using type = M;
};

// A member of a record: its own name and its JSON tag (empty: the own name).
template <auto Member>
FieldDecl Field(std::string goName, std::string tag = {}) {
  using M = typename memberOf<Member>::type;
  using R = typename memberOf<Member>::record;
  FieldDecl f;
  f.goName = std::move(goName);
  f.tag = std::move(tag);
  // Kept after the first call: a shape's Describe builds its description's parts before it finds
  // the one it made, and records read and write through this for every member.
  f.typ = [] () -> const TypeDesc& {
    static const TypeDesc& d = Describe<M>();
    return d;
  };
  f.at = [](const void* r) -> const void* { return &(static_cast<const R*>(r)->*Member); };
  f.atMut = [](void* r) -> void* { return &(static_cast<R*>(r)->*Member); };
  return f;
}

// A record member whose fields are flattened into the outer record, as an embedded one.
template <auto Member>
FieldDecl Embed(std::string goName, std::string tag = {}) {
  using M = typename memberOf<Member>::type;
  static_assert(detail::Recorded<M>, "an embedded member must be a record with JsonFields");
  FieldDecl f = Field<Member>(std::move(goName), std::move(tag));
  f.embedded = true;
  return f;
}

// A base class whose fields are flattened into the derived record.
template <typename R, typename B>
FieldDecl EmbedBase(std::string goName) {
  static_assert(std::is_base_of_v<B, R> && detail::Recorded<B>);
  FieldDecl f;
  f.goName = std::move(goName);
  f.embedded = true;
  f.typ = []() -> const TypeDesc& { return Describe<B>(); };
  f.at = [](const void* r) -> const void* {
    return static_cast<const B*>(static_cast<const R*>(r));
  };
  f.atMut = [](void* r) -> void* { return static_cast<B*>(static_cast<R*>(r)); };
  return f;
}

template <typename R>
struct RecordDecl {
  std::string name;
  std::vector<FieldDecl> fields;
};

template <typename R, typename... F>
RecordDecl<R> Fields(std::string name, F... fields) {
  return {std::move(name), {std::move(fields)...}};
}

// ---- shapes ----

template <>
struct JsonShape<bool> {
  static const TypeDesc& Describe() { return detail::make<bool>({.kind = Kind::Bool, .name = "bool"}); }
  static void Write(Out& o, bool v) { o.s += v ? "true" : "false"; }
  static base::Result<void> Read(base::json::Pull& in, bool& v) {
    if (TRY(detail::takeNull(in))) return {};
    TRY(detail::expect(in, base::json::Kind::Bool, "a boolean"));
    v = TRY(in.Bool());
    return {};
  }
  static bool Zero(bool v) { return !v; }
};

template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
           sizeof(T) <= 8)
struct JsonShape<T> {
  static const TypeDesc& Describe() {
    std::string n = std::is_signed_v<T> ? "int" : "uint";
    n += std::to_string(sizeof(T) * 8) + "_t";
    return detail::make<T>({.kind = std::is_signed_v<T> ? Kind::Int : Kind::Uint, .name = n});
  }
  static void Write(Out& o, T v) {
    if constexpr (std::is_signed_v<T>) {
      o.s += std::to_string(static_cast<int64_t>(v));
    } else {
      o.s += std::to_string(static_cast<uint64_t>(v));
    }
  }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    if (TRY(detail::takeNull(in))) return {};
    if constexpr (std::is_signed_v<T>) {
      v = static_cast<T>(TRY(detail::readInt(in, std::numeric_limits<T>::min(),
                                              std::numeric_limits<T>::max())));
    } else {
      v = static_cast<T>(TRY(detail::readUint(in, std::numeric_limits<T>::max())));
    }
    return {};
  }
  static bool Zero(T v) { return v == 0; }
};

template <typename T>
  requires std::is_floating_point_v<T>
struct JsonShape<T> {
  static const TypeDesc& Describe() {
    return detail::make<T>({.kind = Kind::Float, .name = sizeof(T) == 4 ? "float" : "double"});
  }
  static void Write(Out& o, T v) { detail::writeFloat(o, v, sizeof(T) == 4 ? 32 : 64); }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    if (TRY(detail::takeNull(in))) return {};
    v = static_cast<T>(TRY(detail::readFloat(in, sizeof(T) == 4 ? 32 : 64)));
    return {};
  }
  static bool Zero(T v) { return v == 0; }
};

template <>
struct JsonShape<std::string> {
  static const TypeDesc& Describe() {
    return detail::make<std::string>({.kind = Kind::String, .name = "std::string"});
  }
  static void Write(Out& o, const std::string& v) { detail::writeString(o, v); }
  static base::Result<void> Read(base::json::Pull& in, std::string& v) {
    if (TRY(detail::takeNull(in))) return {};
    return detail::readString(in, v);
  }
  static bool Zero(const std::string& v) { return v.empty(); }
};

// Text forms: strong string types and types with MarshalText/UnmarshalText.
template <typename T>
  requires(detail::TextForm<T> || detail::StringTyped<T>)
struct JsonShape<T> {
  static const TypeDesc& Describe() {
    return detail::make<T>(
        {.kind = Kind::Special, .name = "text", .client = "string", .textForm = true});
  }
  static std::string text(const T& v) {
    if constexpr (detail::TextForm<T>) {
      return v.MarshalText();
    } else {
      return v.str();
    }
  }
  static base::Result<T> fromText(std::string_view s) {
    if constexpr (detail::TextForm<T>) {
      return T::UnmarshalText(s);
    } else {
      return T(s);
    }
  }
  static void Write(Out& o, const T& v) { detail::writeString(o, text(v)); }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    if (TRY(detail::takeNull(in))) return {};
    std::string s;
    TRY(detail::readString(in, s));
    v = TRY(fromText(s));
    return {};
  }
  static bool Zero(const T& v) { return text(v).empty(); }
};

// Bytes: Base64 text.
template <typename B>
concept ByteLike = std::is_same_v<B, std::byte> || std::is_same_v<B, uint8_t>;

template <ByteLike B>
struct JsonShape<std::vector<B>> {
  using T = std::vector<B>;
  static const TypeDesc& Describe() {
    return detail::make<T>({.kind = Kind::Special, .name = "bytes", .client = "string"});
  }
  static void Write(Out& o, const T& v) {
    detail::writeString(o, detail::base64({reinterpret_cast<const char*>(v.data()), v.size()}));
  }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    if (TRY(detail::takeNull(in))) {
      v.clear();
      return {};
    }
    std::string s;
    TRY(detail::readString(in, s));
    std::string bytes = TRY(detail::unbase64(s));
    auto* p = reinterpret_cast<const B*>(bytes.data());
    v.assign(p, p + bytes.size());
    return {};
  }
  static bool Zero(const T& v) { return v.empty(); }
};

template <ByteLike B, size_t N>
struct JsonShape<std::array<B, N>> {
  using T = std::array<B, N>;
  static const TypeDesc& Describe() {
    return detail::make<T>({.kind = Kind::Special, .name = "byte array", .client = "string"});
  }
  static void Write(Out& o, const T& v) {
    detail::writeString(o, detail::base64({reinterpret_cast<const char*>(v.data()), N}));
  }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    if (TRY(detail::takeNull(in))) return {};
    std::string s;
    TRY(detail::readString(in, s));
    std::string bytes = TRY(detail::unbase64(s));
    if (bytes.size() != N) {
      return base::Fail(base::Errorf("json: {} bytes where {} belong", bytes.size(), N));
    }
    std::memcpy(v.data(), bytes.data(), N);
    return {};
  }
  static bool Zero(const T& v) {
    for (auto b : v) {
      if (b != B{}) return false;
    }
    return true;
  }
};

template <typename E>
  requires(!ByteLike<E>)
struct JsonShape<std::vector<E>> {
  using T = std::vector<E>;
  static const TypeDesc& Describe() {
    return detail::make<T>({.kind = Kind::List,
                            .name = "std::vector<" + detail::nameOf<E>() + ">",
                            .elem = [] () -> const TypeDesc& { return tsgen::Describe<E>(); }});
  }
  static void Write(Out& o, const T& v) {
    o.s += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) o.s += ',';
      tsgen::Write(o, v[i]);
    }
    o.s += ']';
  }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    if (TRY(detail::takeNull(in))) {
      v.clear();
      return {};
    }
    T out;
    TRY(detail::readElements(in, [&]() -> base::Result<void> {
      out.emplace_back();
      return tsgen::Read(in, out.back());
    }));
    v = std::move(out);
    return {};
  }
  static bool Zero(const T& v) { return v.empty(); }
};

template <typename E, size_t N>
  requires(!ByteLike<E>)
struct JsonShape<std::array<E, N>> {
  using T = std::array<E, N>;
  static const TypeDesc& Describe() {
    return detail::make<T>(
        {.kind = Kind::Array,
         .name = "std::array<" + detail::nameOf<E>() + ", " + std::to_string(N) + ">",
         .elem = [] () -> const TypeDesc& { return tsgen::Describe<E>(); }});
  }
  static void Write(Out& o, const T& v) {
    o.s += '[';
    for (size_t i = 0; i < N; ++i) {
      if (i > 0) o.s += ',';
      tsgen::Write(o, v[i]);
    }
    o.s += ']';
  }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    if (TRY(detail::takeNull(in))) return {};
    size_t i = 0;
    return detail::readElements(in, [&]() -> base::Result<void> {
      if (i >= N) return in.Skip();  // extra elements are dropped, as for fixed arrays
      return tsgen::Read(in, v[i++]);
    });
  }
  static bool Zero(const T& v) {
    for (const auto& e : v) {
      if (!tsgen::IsZero(e)) return false;
    }
    return true;
  }
};

namespace detail {
template <typename K>
std::string keyText(const K& k) {
  if constexpr (std::is_same_v<K, std::string>) {
    return k;
  } else if constexpr (std::is_same_v<K, bool>) {
    return k ? "true" : "false";  // refused by Validate; here only to compile
  } else if constexpr (std::is_integral_v<K>) {
    return std::to_string(k);
  } else if constexpr (std::is_floating_point_v<K>) {
    Out o;
    writeFloat(o, k, sizeof(K) == 4 ? 32 : 64);
    return o.s;
  } else {
    return JsonShape<K>::text(k);
  }
}
template <typename K>
base::Result<K> keyFrom(std::string_view s) {
  if constexpr (std::is_same_v<K, std::string>) {
    return std::string(s);
  } else if constexpr (std::is_arithmetic_v<K>) {
    base::json::Pull in(s);
    K k{};
    auto r = tsgen::Read(in, k);
    if (!r || !in.Finish() || s.empty() || s[0] == 'n') {
      return base::Fail(base::Errorf("json: invalid map key {}", base::Quote(s)));
    }
    return k;
  } else {
    return JsonShape<K>::fromText(s);
  }
}
}  // namespace detail

template <typename M>
struct mapShape {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  static const TypeDesc& Describe() {
    return detail::make<M>(
        {.kind = Kind::Map,
         .name = "std::map<" + detail::nameOf<K>() + ", " + detail::nameOf<V>() + ">",
         .elem = [] () -> const TypeDesc& { return tsgen::Describe<V>(); },
         .key = [] () -> const TypeDesc& { return tsgen::Describe<K>(); }});
  }
  // Written sorted by key text, so the same map always gives the same text.
  static void Write(Out& o, const M& m) {
    std::vector<std::pair<std::string, const V*>> items;
    items.reserve(m.size());
    for (const auto& [k, v] : m) items.emplace_back(detail::keyText(k), &v);
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    o.s += '{';
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) o.s += ',';
      detail::writeString(o, items[i].first);
      o.s += ':';
      tsgen::Write(o, *items[i].second);
    }
    o.s += '}';
  }
  static base::Result<void> Read(base::json::Pull& in, M& m) {
    if (TRY(detail::takeNull(in))) {
      m.clear();
      return {};
    }
    M out;
    TRY(detail::readMembers(in, [&](std::string_view key) -> base::Result<void> {
      K k = TRY(detail::keyFrom<K>(key));
      V v{};
      TRY(tsgen::Read(in, v));
      out.insert_or_assign(std::move(k), std::move(v));
      return {};
    }));
    m = std::move(out);
    return {};
  }
  static bool Zero(const M& m) { return m.empty(); }
};
template <typename K, typename V, typename C, typename A>
struct JsonShape<std::map<K, V, C, A>> : mapShape<std::map<K, V, C, A>> {};
template <typename K, typename V, typename H, typename E, typename A>
struct JsonShape<std::unordered_map<K, V, H, E, A>>
    : mapShape<std::unordered_map<K, V, H, E, A>> {};

template <typename E>
struct JsonShape<std::optional<E>> {
  using T = std::optional<E>;
  static const TypeDesc& Describe() {
    return detail::make<T>({.kind = Kind::Pointer,
                            .name = "std::optional<" + detail::nameOf<E>() + ">",
                            .elem = [] () -> const TypeDesc& { return tsgen::Describe<E>(); }});
  }
  static void Write(Out& o, const T& v) {
    if (!v) {
      o.s += "null";
    } else {
      tsgen::Write(o, *v);
    }
  }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    if (in.Peek() && *in.Peek() == base::json::Kind::Null) {
      TRY(in.Null());
      v.reset();
      return {};
    }
    E e{};
    TRY(tsgen::Read(in, e));
    v = std::move(e);
    return {};
  }
  static bool Zero(const T& v) { return !v; }
};

template <typename E>
struct JsonShape<std::shared_ptr<E>> {
  using T = std::shared_ptr<E>;
  using V = std::remove_const_t<E>;
  static const TypeDesc& Describe() {
    return detail::make<T>({.kind = Kind::Pointer,
                            .name = "std::shared_ptr<" + detail::nameOf<V>() + ">",
                            .elem = [] () -> const TypeDesc& { return tsgen::Describe<V>(); }});
  }
  static void Write(Out& o, const T& v) {
    if (!v) {
      o.s += "null";
    } else {
      tsgen::Write(o, *v);
    }
  }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    if (in.Peek() && *in.Peek() == base::json::Kind::Null) {
      TRY(in.Null());
      v.reset();
      return {};
    }
    auto e = std::make_shared<V>();
    TRY(tsgen::Read(in, *e));
    v = std::move(e);
    return {};
  }
  static bool Zero(const T& v) { return !v; }
};

template <typename R, typename P>
struct JsonShape<std::chrono::duration<R, P>> {
  using T = std::chrono::duration<R, P>;
  static const TypeDesc& Describe() {
    return detail::make<T>({.kind = Kind::Special, .name = "duration", .client = "number"});
  }
  static void Write(Out& o, const T& v) {
    o.s += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(v).count());
  }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    if (TRY(detail::takeNull(in))) return {};
    int64_t ns = TRY(detail::readInt(in, INT64_MIN, INT64_MAX));
    v = std::chrono::duration_cast<T>(std::chrono::nanoseconds(ns));
    return {};
  }
  static bool Zero(const T& v) { return v.count() == 0; }
};

template <>
struct JsonShape<std::chrono::system_clock::time_point> {
  using T = std::chrono::system_clock::time_point;
  static const TypeDesc& Describe() {
    return detail::make<T>({.kind = Kind::Special, .name = "time", .client = "string"});
  }
  static void Write(Out& o, const T& v) { detail::writeString(o, detail::formatTime(v)); }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    if (TRY(detail::takeNull(in))) return {};
    std::string s;
    TRY(detail::readString(in, s));
    v = TRY(detail::parseTime(s));
    return {};
  }
  static bool Zero(const T& v) { return v.time_since_epoch().count() == 0; }
};

template <>
struct JsonShape<RawJSON> {
  static const TypeDesc& Describe() {
    return detail::make<RawJSON>({.kind = Kind::Special, .name = "RawJSON", .client = "unknown"});
  }
  static void Write(Out& o, const RawJSON& v) { detail::writeRaw(o, v.Text); }
  static base::Result<void> Read(base::json::Pull& in, RawJSON& v) {
    v.Text = TRY(detail::readRaw(in));
    return {};
  }
  static bool Zero(const RawJSON& v) { return v.Text.empty() || v.Text == "null"; }
};

template <>
struct JsonShape<base::json::Value> {
  using T = base::json::Value;
  static const TypeDesc& Describe() {
    return detail::make<T>({.kind = Kind::Special, .name = "json::Value", .client = "unknown"});
  }
  static void Write(Out& o, const T& v) { detail::writeValue(o, v); }
  static base::Result<void> Read(base::json::Pull& in, T& v) {
    std::string raw = TRY(detail::readRaw(in));
    v = TRY(base::json::Parse(raw));
    return {};
  }
  static bool Zero(const T& v) { return v.IsNull(); }
};

// Kinds that can never be written: their description makes Validate fail.
template <typename T>
struct neverShape {
  static void Write(Out& o, const T&) {
    o.fail(base::Errorf("json: unsupported type {}", Describe().name));
  }
  static base::Result<void> Read(base::json::Pull& in, T&) {
    TRY(in.Skip());
    return base::Fail(base::Errorf("json: cannot read into {}", Describe().name));
  }
  static bool Zero(const T&) { return true; }
  static const TypeDesc& Describe();
};
template <typename S>
struct JsonShape<std::function<S>> : neverShape<std::function<S>> {};
template <typename V>
struct JsonShape<std::complex<V>> : neverShape<std::complex<V>> {};
template <typename P>
  requires std::is_pointer_v<P>
struct JsonShape<P> : neverShape<P> {};

template <typename S>
constexpr bool kNeverWritten<std::function<S>> = true;
template <typename V>
constexpr bool kNeverWritten<std::complex<V>> = true;
template <typename P>
  requires std::is_pointer_v<P>
constexpr bool kNeverWritten<P> = true;

template <typename T>
struct isComplex : std::false_type {};
template <typename V>
struct isComplex<std::complex<V>> : std::true_type {};

template <typename T>
const TypeDesc& neverShape<T>::Describe() {
  if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    return detail::make<T>({.kind = Kind::Func, .name = "function pointer"});
  } else if constexpr (std::is_pointer_v<T>) {
    return detail::make<T>({.kind = Kind::UnsafePointer, .name = "raw pointer"});
  } else if constexpr (isComplex<T>::value) {
    return detail::make<T>({.kind = Kind::Complex, .name = "std::complex"});
  } else {
    return detail::make<T>({.kind = Kind::Func, .name = "std::function"});
  }
}

template <detail::Recorded R>
  requires(!detail::TextForm<R> && !detail::StringTyped<R>)
struct JsonShape<R> {
  static const TypeDesc& Describe() {
    static const TypeDesc& d = [] () -> const TypeDesc& {
      RecordDecl<R> decl = JsonFields(Tag<R>{});
      return detail::make<R>(
          {.kind = Kind::Record, .name = std::move(decl.name), .decls = std::move(decl.fields)});
    }();
    return d;
  }
  static void Write(Out& o, const R& v) { detail::writeRecord(o, Describe(), &v); }
  static base::Result<void> Read(base::json::Pull& in, R& v) {
    return detail::readRecord(in, Describe(), &v);
  }
  static bool Zero(const R& v) { return detail::recordZero(Describe(), &v); }
};

template <typename T>
base::Result<T> detail::readText(std::string_view text, const base::json::Limits& limits,
                                 bool surrogates) {
  if (surrogates && HasLoneSurrogate(text)) {
    return base::Fail(base::NewError("json: lone surrogate escape in string"));
  }
  base::json::Pull in(text, limits);
  T v{};
  TRY(tsgen::Read(in, v));
  TRY(detail::finishText(in, text));
  return v;
}

template <typename T>
base::Result<T> ReadText(std::string_view text, const base::json::Limits& limits) {
  return detail::readText<T>(text, limits, true);
}

template <typename T>
base::Result<std::string> WriteText(const T& v) {
  Out o;
  tsgen::Write(o, v);
  if (o.err) return base::Fail(*o.err);
  return std::move(o.s);
}

}  // namespace vexo::tsgen
