// A small strong type over std::string for named string values with listed constants
// (kinds, sides, identifiers): unknown text is kept as it is, and comparison is by bytes.
//
// A value is never changed in place, so it is one pointer to a counted, shared text, null for
// the empty text: records that hold many such values (most of them empty, or one of a few
// listed constants) stay small, and copying one copies no text.
#pragma once

#include <atomic>
#include <compare>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace vexo::base {

namespace detail {
// Never destroyed, like the listed constants' texts.
inline const std::string& emptyString() {
  static const std::string* empty = new std::string;
  return *empty;
}
}  // namespace detail

// The tag of a listed constant (`inline const Kind Kind::Text{base::Listed, "text"}`): its text
// is never freed, so that a task still running while the process exits, after the constants'
// destructors ran, still reads them whole.
struct ListedConstant {
  explicit constexpr ListedConstant() = default;
};
inline constexpr ListedConstant Listed{};

template <typename Self>
class StringType {
 public:
  StringType() = default;
  explicit StringType(std::string s) : t_(s.empty() ? nullptr : new text{{1}, std::move(s)}) {}
  explicit StringType(std::string_view s) : StringType(std::string(s)) {}
  explicit StringType(const char* s) : StringType(std::string(s)) {}
  StringType(ListedConstant, std::string_view s) : StringType(s) {
    if (t_ != nullptr) t_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  StringType(const StringType& o) noexcept : t_(o.t_) {
    if (t_ != nullptr) t_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  StringType(StringType&& o) noexcept : t_(std::exchange(o.t_, nullptr)) {}
  StringType& operator=(const StringType& o) noexcept {
    StringType copy(o);
    std::swap(t_, copy.t_);
    return *this;
  }
  StringType& operator=(StringType&& o) noexcept {
    std::swap(t_, o.t_);
    return *this;
  }
  ~StringType() {
    if (t_ != nullptr && t_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete t_;
  }

  const std::string& str() const { return t_ != nullptr ? t_->s : detail::emptyString(); }
  bool empty() const { return t_ == nullptr; }

  // Equal values mostly share one text, and only the empty text is null: neither case reads
  // a byte.
  friend bool operator==(const Self& a, const Self& b) {
    if (a.t_ == b.t_) return true;
    if (a.t_ == nullptr || b.t_ == nullptr) return false;
    return a.t_->s == b.t_->s;
  }
  friend std::strong_ordering operator<=>(const Self& a, const Self& b) {
    if (a.t_ == b.t_) return std::strong_ordering::equal;
    return a.str().compare(b.str()) <=> 0;
  }

 private:
  struct text {
    std::atomic<size_t> refs;
    const std::string s;
  };
  text* t_ = nullptr;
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
