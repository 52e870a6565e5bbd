// Private to the package: clearing and copying plain records a 16-byte piece at a time, and
// putting one back to its blank value with few stores, for the states and nodes a pass recycles.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace vexo::ui::detail {

// Calls f(offset, length) for each 16-byte piece of a plain record, unrolled so that every
// length is a constant: the compiler clears or copies a piece with one vector store or move,
// where on a whole record, in a block it guesses cold, it takes rep stos or rep movs, whose
// start costs more than the work.
template <typename T, typename F, size_t... I>
[[gnu::always_inline]] inline void eachPiece(F f, std::index_sequence<I...>) {
  static_assert(std::is_trivially_copyable_v<T>);
  (f(I * 16, std::min<size_t>(16, sizeof(T) - I * 16)), ...);
}
template <typename T>
[[gnu::always_inline]] inline void zeroPlain(T& t) {
  auto* p = reinterpret_cast<unsigned char*>(&t);
  eachPiece<T>([p](size_t at, size_t n) { std::memset(p + at, 0, n); },
               std::make_index_sequence<(sizeof(T) + 15) / 16>{});
}
template <typename T>
[[gnu::always_inline]] inline void copyInPieces(T& to, const T& from) {
  auto* d = reinterpret_cast<unsigned char*>(&to);
  const auto* s = reinterpret_cast<const unsigned char*>(&from);
  eachPiece<T>([d, s](size_t at, size_t n) { std::memcpy(d + at, s + at, n); },
               std::make_index_sequence<(sizeof(T) + 15) / 16>{});
}

// Puts a plain record back to its blank value with stores of zero and a few patched words:
// the words of the blank that are not zero are found once from a default-made record, so a
// field whose default is not zero is reset right too (a blank with many is copied whole).
template <typename T>
class blankFill {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 8 == 0,
                "a plain record is reset as whole words");

 public:
  blankFill() {
    const auto* b = reinterpret_cast<const unsigned char*>(&blank_);
    for (size_t at = 0; at < sizeof(T); at += 8) {
      uint64_t w;
      std::memcpy(&w, b + at, 8);
      if (w == 0) continue;
      if (n_ == words_.size()) {
        whole_ = true;
        return;
      }
      words_[n_++] = {uint32_t(at), w};
    }
  }
  void operator()(T& t) const {
    if (whole_) {
      t = blank_;
      return;
    }
    zeroPlain(t);
    auto* p = reinterpret_cast<unsigned char*>(&t);
    for (size_t i = 0; i < n_; ++i) std::memcpy(p + words_[i].at, &words_[i].bits, 8);
  }
  const T& blank() const { return blank_; }

 private:
  struct word {
    uint32_t at = 0;
    uint64_t bits = 0;
  };
  T blank_{};
  std::array<word, 4> words_{};
  size_t n_ = 0;
  bool whole_ = false;
};

}  // namespace vexo::ui::detail
