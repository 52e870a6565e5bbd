// The objects of a PDF file as plain values: copying an object copies everything it holds
// directly (so a copied dictionary is a clone whose changes leave the original alone), while
// indirect references stay references to the document's objects.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plenith::pdffile {

// An indirect reference "Num Gen R".
struct Ref {
  int64_t Num = 0;
  int64_t Gen = 0;
  auto operator<=>(const Ref&) const = default;
};

// A name, without its slash and with #xx escapes decoded.
struct Name {
  std::string Value;
  bool operator==(const Name&) const = default;
};

// A string's bytes, decrypted and with escapes decoded.
struct String {
  std::string Value;
  bool operator==(const String&) const = default;
};

class Object;
using Array = std::vector<Object>;

// A dictionary: entries kept in the order of their keys' bytes, one entry per key.
class Dict {
 public:
  // The value of key, or null when there is none.
  const Object* Get(std::string_view key) const;
  Object* Get(std::string_view key);
  bool Has(std::string_view key) const { return Get(key) != nullptr; }
  void Set(std::string_view key, Object value);
  void Erase(std::string_view key);
  size_t Size() const { return keys_.size(); }
  const std::vector<std::string>& Keys() const { return keys_; }
  const std::vector<Object>& Values() const { return values_; }
  bool operator==(const Dict& other) const;

  // From entries in any order; of a key given twice the last one stays.
  static Dict FromEntries(std::vector<std::string> keys, std::vector<Object> values);

 private:
  size_t lowerBound(std::string_view key) const;
  std::vector<std::string> keys_;
  std::vector<Object> values_;
};

// A stream: its dictionary and its bytes as the file holds them (still filtered, but
// decrypted). Head's /Length always states Data's size.
struct Stream {
  Dict Head;
  std::string Data;
  bool operator==(const Stream& other) const;
};

class Object {
 public:
  using Value = std::variant<std::monostate, bool, int64_t, double, String, Name, Array, Dict,
                             Ref, Stream>;

  Object() = default;
  Object(bool v) : v_(v) {}
  Object(int v) : v_(int64_t{v}) {}
  Object(int64_t v) : v_(v) {}
  Object(double v) : v_(v) {}
  Object(String v) : v_(std::move(v)) {}
  Object(Name v) : v_(std::move(v)) {}
  Object(Array v) : v_(std::move(v)) {}
  Object(Dict v) : v_(std::move(v)) {}
  Object(Ref v) : v_(v) {}
  Object(Stream v) : v_(std::move(v)) {}
  Object(const char*) = delete;

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  template <typename T>
  bool Is() const { return std::holds_alternative<T>(v_); }
  template <typename T>
  const T* As() const { return std::get_if<T>(&v_); }
  template <typename T>
  T* As() { return std::get_if<T>(&v_); }
  const Value& V() const { return v_; }

  // An integer or a real as a double.
  std::optional<double> Number() const;
  // Whether this is the name n.
  bool IsName(std::string_view n) const;

  bool operator==(const Object& other) const;

 private:
  Value v_;
};

// A name object.
inline Object NameObject(std::string_view n) { return Object(Name{std::string(n)}); }

}  // namespace plenith::pdffile
