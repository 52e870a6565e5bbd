// UTF-8 decoding and encoding with one rule for bad input: an invalid byte is one U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::base {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct DecodedRune {
  char32_t rune = kRuneError;
  int size = 0;  // bytes consumed: 0 only for empty input
};

// The first rune of s. An invalid or truncated sequence, an overlong form or a surrogate
// decodes as U+FFFD of size 1.
DecodedRune DecodeRune(std::string_view s);

// The last rune of s, with the same rules.
DecodedRune DecodeLastRune(std::string_view s);

// Appends the UTF-8 form of r; a surrogate or a value above U+10FFFF appends U+FFFD.
void AppendRune(std::string& out, char32_t r);
std::string EncodeRune(char32_t r);

bool ValidUTF8(std::string_view s);
bool ValidRune(char32_t r);

// Number of runes, counting each invalid byte as one.
int64_t RuneCount(std::string_view s);

// Appends the runes of s to out, as Runes gives them, in one pass with room made once.
void AppendRunes(std::string_view s, std::vector<char32_t>& out);

// s with every invalid byte replaced by U+FFFD.
std::string ToValidUTF8(std::string_view s);

// Iterates the runes of a string: for (auto [rune, size] : Runes(s)).
class Runes {
 public:
  explicit Runes(std::string_view s) : s_(s) {}
  class iterator {
   public:
    iterator(std::string_view s, size_t pos) : s_(s), pos_(pos) { decode(); }
    DecodedRune operator*() const { return cur_; }
    size_t Offset() const { return pos_; }
    iterator& operator++() {
      pos_ += static_cast<size_t>(cur_.size);
      decode();
      return *this;
    }
    bool operator==(const iterator& o) const { return pos_ == o.pos_; }

   private:
    void decode() {
      // ASCII needs no call: most text is mostly ASCII.
      if (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) < 0x80) {
        cur_ = {static_cast<char32_t>(s_[pos_]), 1};
      } else {
        cur_ = DecodeRune(s_.substr(pos_));
      }
    }
    std::string_view s_;
    size_t pos_;
    DecodedRune cur_;
  };
  iterator begin() const { return iterator(s_, 0); }
  iterator end() const { return iterator(s_, s_.size()); }

 private:
  std::string_view s_;
};

}  // namespace vexo::base
