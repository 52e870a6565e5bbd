// ElementKey: any comparable value that gives an element an identity of its own among its
// siblings, or pairs two elements for a shared-element transition.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <fmt/format.h>

namespace vexo::ui {

namespace detail {
uint64_t seededBytes(std::string_view bytes);
uint64_t keySeed();

// A key's text: up to 23 bytes inline (a canvas keys each card by an ID of 18), longer ones on
// the heap. A frame keys thousands of elements afresh, and a heap block each cost more than
// the rest of the key.
class keyText {
 public:
  keyText() = default;
  explicit keyText(std::string_view s) {
    if (s.size() > kInline) long_ = std::make_unique<std::string>(s);
    else hold(s);
  }
  // A long text is taken, not copied.
  explicit keyText(std::string&& s) {
    if (s.size() > kInline) long_ = std::make_unique<std::string>(std::move(s));
    else hold(s);
  }
  keyText(const keyText& o) : n_(o.n_) {
    std::memcpy(b_, o.b_, kInline);
    if (o.long_) long_ = std::make_unique<std::string>(*o.long_);
  }
  keyText(keyText&&) noexcept = default;
  keyText& operator=(const keyText& o) {
    if (this != &o) *this = keyText(o);
    return *this;
  }
  keyText& operator=(keyText&&) noexcept = default;

  std::string_view view() const {
    return long_ ? std::string_view(*long_) : std::string_view(b_, n_);
  }
  bool operator==(const keyText& o) const { return view() == o.view(); }

 private:
  static constexpr size_t kInline = 23;
  void hold(std::string_view s) {
    std::memcpy(b_, s.data(), s.size());
    n_ = uint8_t(s.size());
  }
  char b_[kInline]{};
  uint8_t n_ = 0;
  std::unique_ptr<std::string> long_;
};
static_assert(sizeof(keyText) == 32);

}  // namespace detail

// Any comparable value given as an element's key. int, int64_t, uint64_t and string keys
// hash directly; other types by their value and their type, so that a key 5 of type int and
// one of type int64_t, or a string and a named string type of the same text, differ.
class ElementKey {
 public:
  enum class Tag : uint8_t { None, Int, Int64, Uint64, String, Other };

  ElementKey() = default;
  ElementKey(int k) : tag_(Tag::Int), bits_(static_cast<uint64_t>(int64_t(k))) {}
  ElementKey(int64_t k)
      : tag_(Tag::Int64), bits_(static_cast<uint64_t>(k)) {}
  ElementKey(uint64_t k) : tag_(Tag::Uint64), bits_(k) {}
  ElementKey(std::string s) : tag_(Tag::String), text_(std::move(s)) {}
  ElementKey(const char* s) : ElementKey(std::string_view(s)) {}
  ElementKey(std::string_view s) : tag_(Tag::String), text_(s) {}

  // Any other hashable type: named string types (with str()), other integer widths, records.
  template <typename T>
    requires(!std::is_convertible_v<T, std::string_view> && !std::is_same_v<T, int> &&
             !std::is_same_v<T, int64_t> && !std::is_same_v<T, uint64_t> &&
             !std::is_same_v<T, ElementKey>)
  ElementKey(const T& v) : tag_(Tag::Other) {
    uint64_t type = static_cast<uint64_t>(typeid(T).hash_code());
    if constexpr (requires { v.str(); }) {
      text_ = detail::keyText(std::string_view(v.str()));
      bits_ = detail::seededBytes(text_.view()) ^ (type * 0x9E3779B97F4A7C15ull);
      quoted_ = true;
    } else {
      if constexpr (fmt::is_formattable<T>::value) text_ = detail::keyText(fmt::format("{}", v));
      if constexpr (requires { v != v; }) {
        if (v != v) {  // NaN inside: hash the text of the type and value
          bits_ = detail::seededBytes(std::string(typeid(T).name()) + ":" +
                                      std::string(text_.view()));
          return;
        }
      }
      bits_ = static_cast<uint64_t>(std::hash<T>{}(v)) ^ detail::keySeed();
      bits_ = bits_ ^ (type * 0x9E3779B97F4A7C15ull);
    }
  }

  bool Set() const { return tag_ != Tag::None; }
  // Keys of the same type and value are equal.
  bool operator==(const ElementKey& o) const {
    return tag_ == o.tag_ && bits_ == o.bits_ && text_ == o.text_;
  }
  // The 64-bit hash that keyed ids mix in.
  uint64_t hash() const;
  // The key as source text: strings in quotes.
  std::string literal() const;

 private:
  Tag tag_ = Tag::None;
  uint64_t bits_ = 0;
  detail::keyText text_;
  bool quoted_ = false;
};

}  // namespace vexo::ui

template <>
struct std::hash<vexo::ui::ElementKey> {
  size_t operator()(const vexo::ui::ElementKey& k) const { return size_t(k.hash()); }
};
