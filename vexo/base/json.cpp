/*
 * Turns JSON text into Value trees or tokens, and moves such trees into a program's own fields.
 * Each read goes through run, which works on a private, writable buffer: prescan patches surrogate
 * escapes and looks for bad UTF-8, then RapidJSON decodes in place and Handler passes its events
 * to a sink that builds a tree, records tokens or drops them. That order matters, since in-place
 * decoding overwrites the input. Very long strings stay in the buffer until ValueSink::Take, which
 * needs the same buffer. ReadObject matches members to fields, and the Into functions store the
 * values.
 */
#include "vexo/base/json.h"
#include "vexo/base/internal.h"
#include "vexo/base/json_pull.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "vexo/base/format.h"
#include "vexo/base/json_rapidjson.h"
#include "vexo/base/strconv.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"

namespace vexo::base::json {

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  // Reached only by a value outside the enumeration; with no default case above, a compiler can
  // warn when a new kind is left out.
  return "value";
}

// ---- Value ----

Value::Value() = default;
Value::Value(std::nullptr_t) {}
Value::Value(bool b) : data_(b) {}
Value::Value(std::string s) : data_(std::in_place_index<3>, std::move(s)) {}
// Without this overload a string literal would pick Value(bool), because a pointer converts to
// bool by a built-in conversion and to std::string only by a constructor. s must not be null.
Value::Value(const char* s) : data_(std::in_place_index<3>, s) {}
Value::Value(std::vector<Value> elements) : data_(std::move(elements)) {}
Value::Value(std::vector<Member> members) : data_(std::move(members)) {}
Value::Value(const Value&) = default;
// noexcept matters to std::vector: when it grows it moves such elements, and would otherwise copy
// whole subtrees.
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

namespace {

// Whether s is a number by JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool jsonNumber(std::string_view s) {
  size_t i = 0, n = s.size();
  // Takes a run of digits and tells whether there was at least one; this is what refuses "-", "1."
  // and "1e".
  auto digits = [&] {
    size_t from = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') i++;
    return i > from;
  };
  if (i < n && s[i] == '-') i++;
  // A leading zero stands alone. For "01" the scan stops at i = 1, no later branch takes the
  // second digit, and the final i == n fails.
  if (i < n && s[i] == '0') {
    i++;
  } else if (!digits()) {
    return false;
  }
  if (i < n && s[i] == '.') {
    i++;
    if (!digits()) return false;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < n && (s[i] == '+' || s[i] == '-')) i++;
    if (!digits()) return false;
  }
  return i == n;
}

}  // namespace

// The literal is kept as written, so long integers and trailing zeros lose nothing; conversion
// waits for Int64, Float64 and the like. Text outside the grammar, such as "+1", "01" or "NaN",
// goes to fatal and not to an error result, so a caller checks doubtful text beforehand.
Value Value::Number(std::string literal) {
  if (!jsonNumber(literal)) fatal(fmt::format("json: {} is no JSON number", Quote(literal)));
  Value v;
  v.data_.emplace<2>(NumberText{std::move(literal)});
  return v;
}

// The view points into this value and ends with it or with its next change. Kinds without text
// give an empty view, the same as an empty string does.
std::string_view Value::Text() const {
  if (auto* n = std::get_if<2>(&data_)) return n->literal;
  if (auto* s = std::get_if<3>(&data_)) return *s;
  return {};
}

// Any other kind gives one shared empty list, which lets Find run on every value without a check.
const std::vector<Member>& Value::Members() const {
  static const std::vector<Member> none;
  auto* m = std::get_if<5>(&data_);
  return m ? *m : none;
}

// The shared empty list of the const overload must not be handed out for writing, so a wrong kind
// is fatal here.
std::vector<Member>& Value::Members() {
  if (!IsObject()) fatal("json: Members of a value that is no object");
  return std::get<5>(data_);
}

const std::vector<Value>& Value::Elements() const {
  static const std::vector<Value> none;
  auto* e = std::get_if<4>(&data_);
  return e ? *e : none;
}

std::vector<Value>& Value::Elements() {
  if (!IsArray()) fatal("json: Elements of a value that is no array");
  return std::get<4>(data_);
}

// Searches from the back, so the last of several equal keys wins, and an exact match anywhere
// beats one that differs by case. With {"a":1,"A":2,"a":3}, "a" finds 3 and "A" finds 2; with
// {"Ab":1,"aB":2}, "AB" finds 2. The pointer lasts only until the member list changes; null means
// no match or no object.
const Value* Value::Find(std::string_view key) const {
  const auto& members = Members();
  const Value* folded = nullptr;
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &it->value;
    if (folded == nullptr && EqualFold(it->key, key)) folded = &it->value;
  }
  return folded;
}

// Casting const away is allowed because this object is not const in the overload.
Value* Value::Find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value&>(*this).Find(key));
}

// Numbers compare by their text, so 1, 1.0 and 1e0 all differ. Members compare in order, so
// {"a":1,"b":2} is not equal to {"b":2,"a":1}.
bool operator==(const Value& a, const Value& b) {
  if (a.Type() != b.Type()) return false;
  switch (a.Type()) {
    case Kind::Null: return true;
    case Kind::Bool: return std::get<1>(a.data_) == std::get<1>(b.data_);
    case Kind::Number:
    case Kind::String: return a.Text() == b.Text();
    case Kind::Array: return a.Elements() == b.Elements();
    case Kind::Object: return a.Members() == b.Members();
  }
  return false;
}

namespace {

// Integer literal text: an optional minus and digits only.
bool integerLiteral(std::string_view s) {
  // A lone minus leaves nothing and is refused. So are 1.0 and 1e3, although their values are
  // whole.
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Result<int64_t> Value::Int64() const {
  if (!IsNumber() || !integerLiteral(Text())) return Fail(TypeError(Describe(*this), "an integer"));
  // integerLiteral sets no limit on the number of digits, so a value beyond the range gets this
  // far and ParseInt has to refuse it.
  auto v = ParseInt(Text());
  if (!v) return Fail(TypeError(Describe(*this), "an integer"));
  return *v;
}

Result<uint64_t> Value::Uint64() const {
  // Text()[0] may be read because integerLiteral has already ruled out empty text; the order of
  // the tests matters. "-0" is refused along with the other negatives.
  if (!IsNumber() || !integerLiteral(Text()) || Text()[0] == '-') {
    return Fail(TypeError(Describe(*this), "an unsigned integer"));
  }
  auto v = ParseUint(Text());
  if (!v) return Fail(TypeError(Describe(*this), "an unsigned integer"));
  return *v;
}

Result<double> Value::Float64() const {
  if (!IsNumber()) return Fail(TypeError(Describe(*this), "a number"));
  auto v = ParseFloat(Text(), 64);
  if (!v) return Fail(TypeError(Describe(*this), "a 64-bit float"));
  return *v;
}

Result<float> Value::Float32() const {
  if (!IsNumber()) return Fail(TypeError(Describe(*this), "a number"));
  // Parsed for 32 bits directly; narrowing the answer of Float64 would round twice, first to
  // double and then to float.
  auto v = ParseFloat(Text(), 32);
  if (!v) return Fail(TypeError(Describe(*this), "a 32-bit float"));
  return static_cast<float>(*v);
}

Result<bool> Value::Bool() const {
  if (!IsBool()) return Fail(TypeError(Describe(*this), "a boolean"));
  return std::get<1>(data_);
}

Result<std::string_view> Value::String() const {
  if (!IsString()) return Fail(TypeError(Describe(*this), "a string"));
  // The view refers to the string held in this value and must not outlive it.
  return std::string_view(std::get<3>(data_));
}

// Moves the text out and leaves a value that is still a string but with unspecified content, so
// take it once.
Result<std::string> Value::TakeString() {
  if (!IsString()) return Fail(TypeError(Describe(*this), "a string"));
  return std::move(std::get<3>(data_));
}

// ---- Errors ----

namespace {

// Keeps the parts of the message, so that InField can build it again with a field name.
struct TypeErrorDetail : ErrorDetail {
  std::string found, expected, field;
};

Error typeError(std::string found, std::string expected, std::string field) {
  // The message is formatted before the parts are moved into the detail. With the field age it
  // reads: json: cannot read a string into an integer field "age".
  std::string msg = fmt::format("json: cannot read {} into {}", found, expected);
  if (!field.empty()) msg += fmt::format(" field {}", Quote(field));
  auto detail = std::make_shared<TypeErrorDetail>();
  detail->found = std::move(found);
  detail->expected = std::move(expected);
  detail->field = std::move(field);
  return WithDetail(std::move(msg), std::move(detail));
}

// A byte of the input as the subject of a message: "character 'x'", "character '\\n'" or
// "UTF-8 byte 0xff".
std::string describeChar(std::string_view text, size_t offset) {
  // kRuneError alone does not prove a bad byte: a genuine U+FFFD in the text decodes to the same
  // rune with size 3. Only size 1 marks a byte that is not UTF-8.
  DecodedRune d = DecodeRune(text.substr(offset));
  if (d.rune == kRuneError && d.size == 1) {
    return fmt::format("UTF-8 byte 0x{:02x}", static_cast<unsigned char>(text[offset]));
  }
  std::string_view raw = text.substr(offset, static_cast<size_t>(d.size));
  std::string q;
  // The general branch swaps the outer double quotes of Quote for single ones. Inside single
  // quotes a single quote needs the escape and a double quote does not, the reverse of what Quote
  // gives, so both are spelled out.
  if (raw == "'") {
    q = "'\\''";
  } else if (raw == "\"") {
    q = "'\"'";
  } else {
    q = Quote(raw);
    q.front() = '\'';
    q.back() = '\'';
  }
  return "character " + q;
}

}  // namespace

std::string Describe(const Value& v) {
  switch (v.Type()) {
    case Kind::Null: return "null";
    case Kind::Bool: return "a boolean";
    case Kind::Number: {
      std::string_view lit = v.Text();
      // Keeps messages short for huge literals; a JSON number is plain ASCII, so the cut cannot
      // split a character.
      if (lit.size() > 40) return fmt::format("the number {}…", lit.substr(0, 40));
      return fmt::format("the number {}", lit);
    }
    case Kind::String: return "a string";
    case Kind::Array: return "an array";
    case Kind::Object: return "an object";
  }
  return "a value";
}

Error TypeError(std::string_view found, std::string_view expected, std::string_view field) {
  return typeError(std::string(found), std::string(expected), std::string(field));
}

// Adds the name only where none is set, so in nested records the innermost field stays: when "age"
// inside "user" fails, the message names "age". Errors of other types pass unchanged.
Error InField(const Error& err, std::string_view field) {
  auto* d = dynamic_cast<const TypeErrorDetail*>(err.Detail());
  if (d == nullptr || !d->field.empty()) return err;
  return typeError(d->found, d->expected, std::string(field));
}

// ---- Reading ----

namespace {

// Strings of at least this size are not copied out of the input buffer while reading: the
// largest takes over the buffer afterwards when it is most of it, so a document that is mostly
// one string costs no second copy of it.
constexpr size_t kBigString = size_t{1} << 20;

// Builds values from a sequence of events; the same for the reader and the tokenizer.
class Builder {
 public:
  void BeginArray() { stack_.push_back(Frame{false, {}, {}, {}}); }
  void BeginObject() { stack_.push_back(Frame{true, {}, {}, {}}); }
  // Needs an open object on top of the stack; the key waits in its frame until the next Add there
  // moves it into a member.
  void Key(std::string key) { stack_.back().key = std::move(key); }
  // Whether the value that just ended is the whole one.
  bool Add(Value v) {
    // With no container open, the value is the whole result, and Take may fetch it.
    if (stack_.empty()) {
      result_ = std::move(v);
      return true;
    }
    Frame& f = stack_.back();
    if (f.object) {
      f.members.push_back(Member{std::move(f.key), std::move(v)});
    } else {
      f.elements.push_back(std::move(v));
    }
    return false;
  }
  bool End() {
    // The frame leaves the stack before Add runs, so that the finished container goes into its
    // parent and not into itself. At least one container must be open.
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    return Add(f.object ? Value(std::move(f.members)) : Value(std::move(f.elements)));
  }
  // Where the next value goes: its index in each enclosing array or object.
  std::vector<size_t> Path() const {
    // Must be asked before the value is added. At the second element of the array in
    // {"a":[1,"x"]}, the object has no finished member yet and the array has one element, which
    // gives {0, 1}.
    std::vector<size_t> path;
    for (const Frame& f : stack_) path.push_back(f.object ? f.members.size() : f.elements.size());
    return path;
  }
  int Depth() const { return static_cast<int>(stack_.size()); }
  Value Take() { return std::move(result_); }

 private:
  // One open container; only the list that fits its kind is filled.
  struct Frame {
    bool object;
    std::vector<Value> elements;
    std::vector<Member> members;
    std::string key;
  };
  std::vector<Frame> stack_;
  Value result_;
};

// The reader decodes \uD83D\uDE00 pairs but refuses a surrogate escape without its partner;
// such an escape is rewritten to \ufffd, which has the same length, so offsets in messages stay
// those of the caller's text. Returns where the scan goes on after the backslash at i.
size_t patchEscape(char* s, size_t n, size_t i) {
  if (n - i < 6 || s[i + 1] != 'u') return i + 2;
  int cp = detail::Hex4(s + i + 2);
  // Hex4's -1 for bad digits falls below 0xD800 and leaves here as well: the escape stays as it
  // is, for the reader to refuse.
  if (cp < 0xD800 || cp > 0xDFFF) return i + 6;
  if (cp <= 0xDBFF && n - i >= 12 && s[i + 6] == '\\' && s[i + 7] == 'u') {
    int low = detail::Hex4(s + i + 8);
    if (low >= 0xDC00 && low <= 0xDFFF) return i + 12;
  }
  std::memcpy(s + i + 2, "fffd", 4);
  return i + 6;
}

// One pass over the input before reading: patches surrogate escapes and returns the offset of
// the first byte that is not UTF-8, or npos. Backslashes outside strings are syntax errors
// whatever follows them, so the scan need not know where strings are.
size_t prescan(std::string& buf) {
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  constexpr uint64_t kBackslashes = kOnes * '\\';
  // Tests eight bytes at once. The XOR turns each backslash into a zero byte, and subtracting one
  // from a zero byte sets its high bit while ~x has that bit set too; a word without a zero byte
  // gives 0.
  auto backslash = [&](uint64_t w) {
    uint64_t x = w ^ kBackslashes;
    return ((x - kOnes) & ~x & kHigh) != 0;
  };
  char* s = buf.data();
  size_t n = buf.size(), i = 0, invalid = std::string_view::npos;
  while (i < n) {
    // Plain ASCII without backslashes goes 32 bytes at a time; memcpy makes the load valid at any
    // alignment. A block that fails the test is worked off by single characters, with the block
    // tried again after each.
    if (i + 32 <= n) {
      uint64_t w[4];
      std::memcpy(w, s + i, 32);
      if (((w[0] | w[1] | w[2] | w[3]) & kHigh) == 0 && !backslash(w[0]) && !backslash(w[1]) &&
          !backslash(w[2]) && !backslash(w[3])) {
        i += 32;
        continue;
      }
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      i = patchEscape(s, n, i);
    } else if (c < 0x80) {
      i++;
    } else {
      DecodedRune d = DecodeRune(std::string_view(s + i, std::min<size_t>(4, n - i)));
      // Keeps only the first offset; run compares it with where the reader stopped.
      if (d.rune == kRuneError && d.size == 1 && invalid == std::string_view::npos) invalid = i;
      i += static_cast<size_t>(d.size);
    }
  }
  return invalid;
}

// The offset of the first byte of s that is not valid UTF-8, or npos.
size_t firstInvalidUTF8(std::string_view s) {
  // Works like prescan but only reads, and needs no look at backslashes, since the strings it gets
  // are already decoded.
  size_t i = 0, n = s.size();
  while (i < n) {
    if (i + 32 <= n) {
      uint64_t w[4];
      std::memcpy(w, s.data() + i, 32);
      if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) == 0) {
        i += 32;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      i++;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i, 4));
    if (d.rune == kRuneError && d.size == 1) return i;
    i += static_cast<size_t>(d.size);
  }
  return std::string_view::npos;
}

using rapidjson::SizeType;

// Receives the reader's events and hands them to a sink: the reader's builds values, the
// tokenizer's records tokens.
template <typename Sink>
class Handler {
 public:
  // Keeps references to the sink and the limits, which must outlive it. base is the start of the
  // buffer being read, for turning string pointers into offsets. An event that returns false makes
  // the reader stop with a termination error.
  Handler(Sink& sink, const char* base, const Limits& limits)
      : sink_(sink), base_(base), limits_(limits) {}

  // The nesting went beyond the limit; the reader's offset then says where.
  bool tooDeep = false;

  bool Null() { return sink_.Scalar(Value()); }
  bool Bool(bool b) { return sink_.Scalar(Value(b)); }
  bool RawNumber(const char* s, SizeType n, bool) { return sink_.Scalar(Value::Number(std::string(s, n))); }
  bool String(const char* s, SizeType n, bool) {
    // A sink without BigString gets long strings through Scalar, like short ones. In-place
    // decoding leaves the string inside the buffer, so its start and decoded length are enough to
    // find it later.
    if constexpr (requires { sink_.BigString(size_t{}, size_t{}); }) {
      if (n >= kBigString) return sink_.BigString(static_cast<size_t>(s - base_), n);
    }
    if (!checked(s, n)) return false;
    return sink_.Scalar(Value(std::string(s, n)));
  }
  bool Key(const char* s, SizeType n, bool) {
    if (!checked(s, n)) return false;
    return sink_.Key(std::string(s, n));
  }
  bool StartObject() { return open(true); }
  bool StartArray() { return open(false); }
  bool EndObject(SizeType) {
    depth_--;
    return sink_.End(true);
  }
  bool EndArray(SizeType) {
    depth_--;
    return sink_.End(false);
  }
  // Never called: numbers arrive as their literal text.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(int64_t) { return false; }
  bool Uint64(uint64_t) { return false; }
  bool Double(double) { return false; }

 private:
  // A sink that hands out strings while the reader runs sees them checked first; the reader's
  // own sink is checked once for the whole input.
  bool checked(const char* s, SizeType n) {
    if constexpr (Sink::kCheckStrings) {
      if (firstInvalidUTF8(std::string_view(s, n)) != std::string_view::npos) return false;
    }
    return true;
  }
  bool open(bool object) {
    // Counts open containers: with a limit of 2, [[1]] is read and the third bracket of [[[1]]] is
    // refused. The flag lets run tell this stop from other refusals.
    if (++depth_ > limits_.maxDepth) {
      tooDeep = true;
      return false;
    }
    return sink_.Begin(object);
  }
  Sink& sink_;
  const char* base_;
  const Limits& limits_;
  int depth_ = 0;
};

// Builds the document.
class ValueSink {
 public:
  static constexpr bool kCheckStrings = false;
  bool Scalar(Value v) {
    b_.Add(std::move(v));
    return true;
  }
  bool BigString(size_t start, size_t len) {
    // Records where the string belongs and puts an empty one in its place. A path is kept instead
    // of a pointer because the vectors may move their elements as they grow. Path comes before
    // Add, which would shift the index by one.
    big_.push_back(Big{b_.Path(), start, len});
    b_.Add(Value(std::string()));
    return true;
  }
  bool Key(std::string k) {
    b_.Key(std::move(k));
    return true;
  }
  bool Begin(bool object) {
    object ? b_.BeginObject() : b_.BeginArray();
    return true;
  }
  bool End(bool) {
    b_.End();
    return true;
  }
  // The document, with the large strings filled in from buf, which the largest takes over.
  Value Take(std::string& buf) {
    // Call once, after a successful run, with the very buffer that was read: the recorded offsets
    // refer to its decoded content.
    Value v = b_.Take();
    if (big_.empty()) return v;
    auto largest = std::max_element(big_.begin(), big_.end(),
                                    [](const Big& a, const Big& b) { return a.len < b.len; });
    // A string that is not most of the buffer is copied, so that it holds no memory it does
    // not use.
    bool takeOver = largest->len * 2 >= buf.size();
    // All the other strings are copied out first, because the move below overwrites the buffer
    // they lie in.
    for (auto it = big_.begin(); it != big_.end(); ++it) {
      if (it != largest || !takeOver) *at(v, it->path) = Value(buf.substr(it->start, it->len));
    }
    if (!takeOver) return v;
    // memmove and not memcpy: source and target overlap when the string starts near the front, as
    // it does in a document that is one string.
    std::memmove(buf.data(), buf.data() + largest->start, largest->len);
    buf.resize(largest->len);
    *at(v, largest->path) = Value(std::move(buf));
    return v;
  }

 private:
  struct Big {
    std::vector<size_t> path;
    size_t start, len;
  };
  // Follows a path from Builder::Path: {0, 1} leads to the value of member 0 and from there to
  // element 1. Each step but the last must be a container.
  static Value* at(Value& root, const std::vector<size_t>& path) {
    Value* v = &root;
    for (size_t i : path) v = v->IsArray() ? &v->Elements()[i] : &v->Members()[i].value;
    return v;
  }
  Builder b_;
  std::vector<Big> big_;
};

Error syntaxError(std::string_view text, rapidjson::ParseErrorCode code, size_t at) {
  using namespace rapidjson;
  // A fault at or past the end means that the text ran out, whatever the reader calls it.
  if (at >= text.size() && code != kParseErrorDocumentRootNotSingular) {
    return Errorf("json: unexpected end of input at offset {}", at);
  }
  // An escape that the end of input cuts short.
  if (code == kParseErrorStringEscapeInvalid || code == kParseErrorStringUnicodeEscapeInvalidHex) {
    size_t end = at + 2;
    if (at + 1 < text.size() && text[at + 1] == 'u') {
      end = at + 6;
      for (size_t i = at + 2; i < std::min(end, text.size()); i++) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) end = 0;
      }
    }
    if (end > text.size()) return Errorf("json: unexpected end of input at offset {}", text.size());
  }
  std::string what = describeChar(text, at);
  switch (code) {
    case kParseErrorDocumentEmpty:
    case kParseErrorValueInvalid:
      return Errorf("json: invalid {} looking for beginning of value at offset {}", what, at);
    case kParseErrorDocumentRootNotSingular:
      return Errorf("json: invalid {} after top-level value at offset {}", what, at);
    case kParseErrorObjectMissName:
      return Errorf("json: invalid {} looking for beginning of object key string at offset {}", what, at);
    case kParseErrorObjectMissColon:
      return Errorf("json: invalid {} after object key at offset {}", what, at);
    case kParseErrorObjectMissCommaOrCurlyBracket:
      return Errorf("json: invalid {} after object key:value pair at offset {}", what, at);
    case kParseErrorArrayMissCommaOrSquareBracket:
      return Errorf("json: invalid {} after array element at offset {}", what, at);
    case kParseErrorStringUnicodeEscapeInvalidHex:
    case kParseErrorStringUnicodeSurrogateInvalid:
      return Errorf("json: invalid \\u escape in string literal at offset {}", at);
    case kParseErrorStringEscapeInvalid:
      // Without a backslash at this offset the byte itself is at fault, and the message names it.
      if (text[at] == '\\') {
        return Errorf("json: invalid escape {} in string literal at offset {}",
                      at + 1 < text.size() ? describeChar(text, at + 1) : "", at);
      }
      return Errorf("json: invalid {} in string literal at offset {}", what, at);
    case kParseErrorStringMissQuotationMark:
      return Errorf("json: invalid {} in string literal at offset {}", what, at);
    case kParseErrorNumberTooBig:
      return Errorf("json: number too large at offset {}", at);
    case kParseErrorNumberMissFraction:
      return Errorf("json: invalid {} after decimal point in numeric literal at offset {}", what, at);
    case kParseErrorNumberMissExponent:
      return Errorf("json: invalid {} in exponent of numeric literal at offset {}", what, at);
    default:
      return Errorf("json: syntax error at offset {}", at);
  }
}

// In place, strings are decoded inside the buffer; numbers arrive as text through RawNumber; the
// iterative parser keeps its own stack, so deep nesting does not use up the call stack.
constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag |
                            rapidjson::kParseIterativeFlag;

// Size limit, 32-bit string lengths inside the reader included.
size_t maxBytesOf(const Limits& limits) { return std::min<size_t>(limits.maxBytes, 0xFFFFFFFEu); }

Error tooLarge(size_t size, const Limits& limits) {
  return Errorf("json: input of {} bytes exceeds the size limit of {} bytes", size, maxBytesOf(limits));
}

// Runs the reader over buf in place; with first, only the first value is read and buf may have
// been cut to the size limit (cut). Reports the first fault.
template <unsigned Flags, typename Sink>
Result<void> run(std::string& buf, bool cut, const Limits& limits, Sink& sink, bool first) {
  // Has to run before the reader, whose in-place decoding changes the bytes and would make offsets
  // wrong.
  size_t invalid = prescan(buf);
  // This stream has no length and reads up to a NUL byte, which std::string keeps after its
  // content.
  rapidjson::InsituStringStream is(buf.data());
  Handler<Sink> h(sink, buf.data(), limits);
  rapidjson::Reader reader;
  rapidjson::ParseResult r = reader.Parse<Flags>(is, h);
  // Bytes from where the reader stopped on are still those of the input.
  std::string_view text = buf;
  // The end of what was read. In "[] " followed by a bad byte, a read of the first value stops at
  // 2 and never minds the byte at 3; a read of the whole text stops at 3 and reports it as content
  // after the value.
  size_t stop = r.IsError() ? r.Offset() : is.Tell();
  // A bad byte outside a string stops the reader right there; one inside a string is found here.
  if (invalid < stop) return Fail(Errorf("json: invalid UTF-8 in string at offset {}", invalid));
  if (r.IsError()) {
    if (r.Code() == rapidjson::kParseErrorTermination && h.tooDeep) {
      return Fail(Errorf("json: nesting exceeds the depth limit of {} at offset {}",
                         limits.maxDepth, r.Offset()));
    }
    // The end of a cut buffer is not the end of the input, so "unexpected end of input" would
    // mislead.
    if (cut && stop >= text.size()) {
      return Fail(Errorf("json: value exceeds the size limit of {} bytes", maxBytesOf(limits)));
    }
    return Fail(syntaxError(text, r.Code(), stop));
  }
  // The reader stops at a NUL byte as if the input ended there.
  if (!first && stop < text.size()) {
    return Fail(syntaxError(text, rapidjson::kParseErrorDocumentRootNotSingular, stop));
  }
  return {};
}

template <unsigned Flags>
Result<Value> parseOwned(std::string buf, const Limits& limits, bool first, bool cut = false) {
  // parseView shortens the text before it copies, so the size alone no longer shows the cut and
  // the flag has to carry it.
  cut = cut || buf.size() > maxBytesOf(limits);
  // A whole document over the limit is refused before any reading; for a first value it is enough
  // that the value itself ends within the limit.
  if (cut && !first) return Fail(tooLarge(buf.size(), limits));
  if (cut) buf.resize(maxBytesOf(limits));
  ValueSink sink;
  TRY(run<Flags>(buf, cut, limits, sink, first));
  return sink.Take(buf);
}

template <unsigned Flags>
Result<Value> parseView(std::string_view text, const Limits& limits, bool first) {
  // Refused before the copy, so an oversized text costs no memory; the message gives its full
  // size.
  if (text.size() > maxBytesOf(limits) && !first) return Fail(tooLarge(text.size(), limits));
  return parseOwned<Flags>(std::string(text.substr(0, maxBytesOf(limits))), limits, first,
                           text.size() > maxBytesOf(limits));
}

}  // namespace

Result<Value> Parse(std::string_view text, const Limits& limits) {
  return parseView<kFlags>(text, limits, false);
}

// Text after the value is ignored: {"a":1} followed by other words gives the object.
Result<Value> ParseFirst(std::string_view text, const Limits& limits) {
  return parseView<kFlags | rapidjson::kParseStopWhenDoneFlag>(text, limits, true);
}

// Reads in the caller's moved string without another copy, and a dominant long string may keep
// that same buffer as its own.
Result<Value> ParseOwned(std::string text, const Limits& limits) {
  return parseOwned<kFlags>(std::move(text), limits, false);
}

Result<Value> ParseFirstOwned(std::string text, const Limits& limits) {
  return parseOwned<kFlags | rapidjson::kParseStopWhenDoneFlag>(std::move(text), limits, true);
}

namespace {

// Receives the reader's events and keeps nothing.
class CheckSink {
 public:
  static constexpr bool kCheckStrings = false;
  bool Scalar(const Value&) { return true; }
  // Present so that Handler does not copy long strings only to drop them.
  bool BigString(size_t, size_t) { return true; }
  bool Key(const std::string&) { return true; }
  bool Begin(bool) { return true; }
  bool End(bool) { return true; }
};

}  // namespace

// Runs with the flags and the cut of ParseFirst, so both accept the same texts. The copy is needed
// because run writes into its buffer.
Result<void> CheckFirst(std::string_view text, const Limits& limits) {
  std::string buf(text.substr(0, maxBytesOf(limits)));
  CheckSink sink;
  return run<kFlags | rapidjson::kParseStopWhenDoneFlag>(buf, text.size() > maxBytesOf(limits),
                                                         limits, sink, true);
}

// ---- Tokenizer ----

namespace {

// Records the tokens.
class TokenSink {
 public:
  // Tokens recorded ahead of a fault are still handed out, so a string with bad UTF-8 has to be
  // stopped before it becomes one.
  static constexpr bool kCheckStrings = true;
  std::vector<Token> tokens;
  bool Scalar(Value v) {
    Token t;
    switch (v.Type()) {
      case Kind::Null: t.kind = TokenKind::Null; break;
      case Kind::Bool:
        t.kind = TokenKind::Bool;
        t.boolean = *v.Bool();
        break;
      case Kind::Number:
        t.kind = TokenKind::Number;
        t.text = std::string(v.Text());
        break;
      // Handler sends only null, booleans, numbers and strings here, so what remains is a string.
      default:
        t.kind = TokenKind::String;
        t.text = *v.TakeString();
        break;
    }
    tokens.push_back(std::move(t));
    return true;
  }
  bool Key(std::string k) {
    tokens.push_back(Token{TokenKind::Key, std::move(k), false});
    return true;
  }
  bool Begin(bool object) {
    tokens.push_back(Token{object ? TokenKind::BeginObject : TokenKind::BeginArray, {}, false});
    return true;
  }
  bool End(bool object) {
    tokens.push_back(Token{object ? TokenKind::EndObject : TokenKind::EndArray, {}, false});
    return true;
  }
};

}  // namespace

struct Tokenizer::State {
  // Only a view: the caller's text must stay alive until the first Next, where Run copies what it
  // needs.
  std::string_view text;
  Limits limits;
  bool ran = false;
  std::vector<Token> tokens;
  std::optional<Error> err;  // after the tokens
  size_t next = 0;

  // Reads the complete first value at once, on the first call only, so memory grows with its
  // number of tokens. What follows that value is not read.
  void Run() {
    if (ran) return;
    ran = true;
    TokenSink sink;
    size_t maxBytes = maxBytesOf(limits);
    std::string buf(text.substr(0, maxBytes));
    auto r = run<kFlags | rapidjson::kParseStopWhenDoneFlag>(buf, text.size() > maxBytes, limits, sink, true);
    tokens = std::move(sink.tokens);
    // The tokens before the fault are kept, and the error waits behind them.
    if (!r) err = r.error();
  }
};

Tokenizer::Tokenizer(std::string_view text, const Limits& limits)
    : state_(std::make_unique<State>()) {
  state_->text = text;
  state_->limits = limits;
}
Tokenizer::~Tokenizer() = default;
Tokenizer::Tokenizer(Tokenizer&&) noexcept = default;
Tokenizer& Tokenizer::operator=(Tokenizer&&) noexcept = default;

// Hands each token out once, by move. After the last one, every call returns the stored error
// again, or a default Token if there was none.
Result<Token> Tokenizer::Next() {
  State& s = *state_;
  s.Run();
  if (s.next < s.tokens.size()) return std::move(s.tokens[s.next++]);
  if (s.err) return Fail(*s.err);
  return Token{};
}

// Builds the value that starts at the next token, so after a Key it reads that member's value.
// Tokens already taken stay consumed on failure, including the one that was no value.
Result<Value> Tokenizer::NextValue() {
  Builder b;
  for (;;) {
    Token t = TRY(Next());
    bool done = false;
    switch (t.kind) {
      case TokenKind::BeginObject: b.BeginObject(); break;
      case TokenKind::BeginArray: b.BeginArray(); break;
      case TokenKind::EndObject:
      case TokenKind::EndArray:
      case TokenKind::Key:
      case TokenKind::End:
        // With nothing open, a key or an end cannot begin a value; this is what a caller meets
        // after the last element of an array.
        if (b.Depth() == 0) {
          return Fail(Errorf("json: expected a value, found {}",
                             t.kind == TokenKind::Key  ? "a key"
                             : t.kind == TokenKind::End ? "the end of input"
                                                        : "the end of a container"));
        }
        if (t.kind == TokenKind::Key) {
          b.Key(std::move(t.text));
        } else {
          // The End token does not get here with a container open: the reader either recorded the
          // container's end or failed, and then Next returns the error. For [1,[2]] the inner end
          // gives false and the outer one true.
          done = b.End();
        }
        break;
      case TokenKind::String: done = b.Add(Value(std::move(t.text))); break;
      case TokenKind::Number: done = b.Add(Value::Number(std::move(t.text))); break;
      case TokenKind::Bool: done = b.Add(Value(t.boolean)); break;
      case TokenKind::Null: done = b.Add(Value()); break;
    }
    if (done) return b.Take();
  }
}

// ---- Records ----

Result<void> ReadObject(Value& v, std::initializer_list<Field> fields) {
  // Null counts as an object without members, so the fields keep their values.
  if (v.IsNull()) return {};
  if (!v.IsObject()) return Fail(TypeError(Describe(v), "an object"));
  // Members are taken in order, so a later duplicate overwrites an earlier one, even in another
  // case: with the field "a", {"a":1,"A":2} leaves 2. Values are passed on for changing and may be
  // emptied.
  for (Member& m : v.Members()) {
    const Field* match = nullptr;
    // All names are tried exactly before any is tried without regard to case, so the fields "id"
    // and "ID" each get their own member.
    for (const Field& f : fields) {
      if (f.name == m.key) {
        match = &f;
        break;
      }
    }
    if (match == nullptr) {
      for (const Field& f : fields) {
        if (EqualFold(f.name, m.key)) {
          match = &f;
          break;
        }
      }
    }
    // Unknown members are skipped, and a null does not reset a field that an earlier duplicate has
    // set.
    if (match == nullptr || m.value.IsNull()) continue;
    auto r = match->read(m.value);
    // Stops at the first failure; fields read before it keep their new values.
    if (!r) return Fail(InField(r.error(), match->name));
  }
  return {};
}

// The returned function holds a reference, so the field must outlive it. When the conversion
// fails, TRY returns before the assignment and the field stays as it was; the overloads below work
// the same way.
std::function<Result<void>(Value&)> Into(int64_t& field) {
  return [&field](Value& v) -> Result<void> {
    field = TRY(v.Int64());
    return {};
  };
}

std::function<Result<void>(Value&)> Into(double& field) {
  return [&field](Value& v) -> Result<void> {
    field = TRY(v.Float64());
    return {};
  };
}

std::function<Result<void>(Value&)> Into(float& field) {
  return [&field](Value& v) -> Result<void> {
    field = TRY(v.Float32());
    return {};
  };
}

std::function<Result<void>(Value&)> Into(bool& field) {
  return [&field](Value& v) -> Result<void> {
    field = TRY(v.Bool());
    return {};
  };
}

std::function<Result<void>(Value&)> Into(std::string& field) {
  return [&field](Value& v) -> Result<void> {
    // Moves the text out of the tree, so the same value cannot be read a second time.
    field = TRY(v.TakeString());
    return {};
  };
}

}  // namespace vexo::base::json
