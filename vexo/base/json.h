// The JSON layer shared by every package: a document tree (Value), a strict reader with size
// and depth limits, a pull tokenizer for sniffing the head of a file, and record decoding in
// which member names match fields without regard to letter case. The writer is json_writer.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::base::json {

// Bounds on what the reader accepts; an input beyond them fails with an error naming the limit.
struct Limits {
  size_t maxBytes = size_t{1} << 30;  // input size; never more than 4 GiB
  // Nesting of arrays and objects. Values are destroyed and written recursively, so keep it in
  // the thousands.
  int maxDepth = 1000;
};

enum class Kind { Null, Bool, Number, String, Array, Object };

// "null", "boolean", "number", "string", "array", "object".
std::string_view KindName(Kind k);

struct Member;

// A JSON value. A number keeps its literal text so that integers and floats decode exactly;
// an object keeps its members in document order, duplicates included.
class Value {
 public:
  Value();
  Value(std::nullptr_t);
  Value(bool b);
  Value(std::string s);
  Value(const char* s);
  Value(std::vector<Value> elements);
  Value(std::vector<Member> members);
  // Numbers are made from their text, so that no conversion decides their form.
  template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  Value(T) = delete;
  // A number from its literal text, which must be a JSON number ("-1.5e3"); other text is misuse.
  static Value Number(std::string literal);

  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  Kind Type() const { return static_cast<Kind>(data_.index()); }
  bool IsNull() const { return Type() == Kind::Null; }
  bool IsBool() const { return Type() == Kind::Bool; }
  bool IsNumber() const { return Type() == Kind::Number; }
  bool IsString() const { return Type() == Kind::String; }
  bool IsArray() const { return Type() == Kind::Array; }
  bool IsObject() const { return Type() == Kind::Object; }

  // The literal text of a number, the text of a string; empty for other kinds.
  std::string_view Text() const;

  // The members of an object, the elements of an array; empty for other kinds.
  const std::vector<Member>& Members() const;
  std::vector<Member>& Members();
  const std::vector<Value>& Elements() const;
  std::vector<Value>& Elements();

  // The member named key: the last one with exactly that name, else the last one whose name
  // equals key under case folding; null when there is none or this is no object.
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);

  // Typed decoding. A mistyped value fails naming the expected and found kinds; an integer
  // accepts only integer literal text (no fraction, no exponent) within range; a float fails
  // when its magnitude is too large for the type.
  Result<int64_t> Int64() const;
  Result<uint64_t> Uint64() const;
  Result<double> Float64() const;
  Result<float> Float32() const;
  Result<bool> Bool() const;
  Result<std::string_view> String() const;
  // Moves the text of a string out, leaving it empty: for large strings read once.
  Result<std::string> TakeString();

  friend bool operator==(const Value& a, const Value& b);

 private:
  struct NumberText {
    std::string literal;
  };
  std::variant<std::monostate, bool, NumberText, std::string, std::vector<Value>,
               std::vector<Member>>
      data_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

// The one JSON value that text holds, with nothing but white space around it.
Result<Value> Parse(std::string_view text, const Limits& limits = {});

// The first JSON value of text; whatever follows it is not read.
Result<Value> ParseFirst(std::string_view text, const Limits& limits = {});

// Parse and ParseFirst reading the text in place instead of copying it: for a large document
// read from a file. The largest string of the document takes over the text's memory.
Result<Value> ParseOwned(std::string text, const Limits& limits = {});
Result<Value> ParseFirstOwned(std::string text, const Limits& limits = {});

enum class TokenKind {
  BeginObject,
  EndObject,
  BeginArray,
  EndArray,
  Key,
  String,
  Number,
  Bool,
  Null,
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // a key's name, a string's text, a number's literal
  bool boolean = false;
};

// Pulls the tokens of the first JSON value of a text one at a time; meant for looking at the
// head of a file, possibly cut short. Tokens before the first fault are delivered; the fault
// then comes back as an error from every later call. After the value comes End.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text, const Limits& limits = {});
  ~Tokenizer();
  Tokenizer(Tokenizer&&) noexcept;
  Tokenizer& operator=(Tokenizer&&) noexcept;

  Result<Token> Next();
  // The next whole value: a scalar, or an array or object with everything inside it. Fails
  // when the next token is an end, a key or a fault.
  Result<Value> NextValue();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Record decoding: binds the members of an object to fields. A member goes to the field of
// exactly its name, else to the first field whose name equals it under case folding; members
// that match no field are ignored; a member that occurs again overwrites the earlier one; a
// null member leaves its field as it is. A field's reader may move strings out of the value.
struct Field {
  std::string_view name;
  std::function<Result<void>(Value&)> read;
};

// Reads the object v into the fields. Null reads as an object without members; any other
// kind fails. A field's failure comes back naming the field ("… into an integer field \"x\"").
Result<void> ReadObject(Value& v, std::initializer_list<Field> fields);

// Field readers for the common field types.
std::function<Result<void>(Value&)> Into(int64_t& field);
std::function<Result<void>(Value&)> Into(double& field);
std::function<Result<void>(Value&)> Into(float& field);
std::function<Result<void>(Value&)> Into(bool& field);
std::function<Result<void>(Value&)> Into(std::string& field);

// A list field whose elements are read by readElement; null reads as an empty list.
template <typename T>
std::function<Result<void>(Value&)> IntoList(std::vector<T>& field,
                                             std::function<Result<T>(Value&)> readElement);

// The value as the subject of a message: "a string", "the number 1.5", "null".
std::string Describe(const Value& v);

// The error of a value that does not fit where it is read, from Describe(v) and what was
// expected ("an integer"): "json: cannot read a string into an integer", and with a field name
// "… into an integer field \"x\"". Field readers return it so that ReadObject can name the field.
Error TypeError(std::string_view found, std::string_view expected, std::string_view field = {});

// Adds the field name to an error made by TypeError; other errors come back unchanged.
Error InField(const Error& err, std::string_view field);

// Implementation of IntoList.
template <typename T>
std::function<Result<void>(Value&)> IntoList(std::vector<T>& field,
                                             std::function<Result<T>(Value&)> readElement) {
  return [&field, readElement = std::move(readElement)](Value& v) -> Result<void> {
    if (v.IsNull()) {
      field.clear();
      return {};
    }
    if (!v.IsArray()) {
      return Fail(TypeError(Describe(v), "an array"));
    }
    std::vector<T> list;
    list.reserve(v.Elements().size());
    for (Value& e : v.Elements()) list.push_back(TRY(readElement(e)));
    field = std::move(list);
    return {};
  };
}

}  // namespace vexo::base::json
