// Argument values of messages: a small dynamically typed value that keeps apart the kinds that
// formatting treats differently (integers, floats of each width, strings, points in time,
// plural operands, objects with a text form).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "vexo/i18n/date.h"
#include "vexo/i18n/plural.h"

namespace vexo::i18n {

// An argument that prints itself: an error text wins over a text form.
class Printable {
 public:
  virtual ~Printable() = default;
  virtual std::optional<std::string> ErrorText() const { return std::nullopt; }
  virtual std::optional<std::string> Text() const { return std::nullopt; }
};

class Value {
 public:
  using Data = std::variant<std::monostate, bool, int64_t, uint64_t, float, double, std::string,
                            ZonedTime, Operands, std::shared_ptr<const Printable>>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>)
  Value(T v) : data_(static_cast<int64_t>(v)) {}
  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>)
  Value(T v) : data_(static_cast<uint64_t>(v)) {}
  Value(float v) : data_(v) {}
  Value(double v) : data_(v) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(ZonedTime t) : data_(std::move(t)) {}
  Value(const Operands& o) : data_(o) {}
  Value(std::shared_ptr<const Printable> p) : data_(std::move(p)) {}

  const Data& data() const { return data_; }

 private:
  Data data_;
};

// Named arguments; a numeric name such as 0 is the key "0".
using Args = std::map<std::string, Value, std::less<>>;

}  // namespace vexo::i18n
