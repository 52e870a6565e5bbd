// A small strong type over std::string for named string values with listed constants
// (kinds, sides, identifiers): unknown text is kept as it is, and comparison is by bytes.
#pragma once

#include <compare>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace vexo::base {

template <typename Self>
class StringType {
 public:
  StringType() = default;
  explicit StringType(std::string s) : s_(std::move(s)) {}
  explicit StringType(std::string_view s) : s_(s) {}
  explicit StringType(const char* s) : s_(s) {}

  const std::string& str() const { return s_; }
  bool empty() const { return s_.empty(); }

  friend bool operator==(const Self& a, const Self& b) { return a.s_ == b.s_; }
  friend std::strong_ordering operator<=>(const Self& a, const Self& b) {
    return a.s_.compare(b.s_) <=> 0;
  }

 private:
  std::string s_;
};

}  // namespace vexo::base

template <typename T>
  requires std::is_base_of_v<vexo::base::StringType<T>, T>
struct std::hash<T> {
  size_t operator()(const T& v) const noexcept { return std::hash<std::string>()(v.str()); }
};

template <typename T>
  requires std::is_base_of_v<vexo::base::StringType<T>, T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  auto format(const T& v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.str(), ctx);
  }
};
