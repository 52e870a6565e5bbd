// A pull reader of one JSON value, for decoding large documents straight into records without
// building a tree: the caller asks for each member and element and says what it expects. It
// accepts exactly what ParseFirst accepts (the same limits, strict UTF-8, lone surrogate escapes
// read as U+FFFD) and reports a syntax fault with ParseFirst's message. Nothing of the input is
// copied: a text is read in place, a stream through a small window, and a long string is read
// from it straight into the caller's string.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/json.h"

namespace vexo::base::json {

// Whether ParseFirst(text) would succeed; its error when not. Builds no values.
Result<void> CheckFirst(std::string_view text, const Limits& limits = {});

class Pull {
 public:
  // Reads the first value of text, which must outlive the reader.
  explicit Pull(std::string_view text, const Limits& limits = {});
  // Reads the first value of what is left in the stream; a stream that cannot seek is read
  // whole first. The stream's position afterwards is unspecified.
  // window is the size of the buffer it reads through (at least 64 bytes).
  explicit Pull(std::istream& in, const Limits& limits = {}, size_t window = size_t{1} << 18);
  ~Pull();
  Pull(const Pull&) = delete;
  Pull& operator=(const Pull&) = delete;

  // The kind of the next value.
  Result<Kind> Peek() {
    // Most values follow their separator at once, or after indentation that ws takes.
    if (!faulted_) {
      ws();
      if (p_ != end_) {
        if (int k = kKindOf[static_cast<unsigned char>(*p_)]; k >= 0) return static_cast<Kind>(k);
      }
    }
    return Fail(fault());
  }

  // Containers: Begin… consumes the opening bracket; Next… moves to the next member or element
  // and is false (having consumed the closing bracket) when there is none.
  Result<void> BeginObject();
  Result<bool> NextKey(std::string_view& key);  // key valid until the next call
  Result<void> BeginArray();
  Result<bool> NextElement();

  // Scalars; the next value must be of that kind (Peek first).
  Result<void> String(std::string& out);  // replaces out's content
  Result<std::string_view> NumberText();   // valid until the next call
  // Reads the next value when it is a number without exponent whose digits and power of ten
  // are exact at bitSize bits, and gives its value as ParseFloat(NumberText(), bitSize) would;
  // reads nothing but space otherwise.
  std::optional<double> ShortDecimal(int bitSize);
  // Inside an array: reads the elements that follow while each is a short decimal at 32 bits,
  // at most most of them, and appends their values to out; stops before the first element (or
  // the array's end) that is anything else, and where the window ends. Returns how many it
  // read; NextElement then goes on from there.
  size_t ShortFloats(std::vector<float>& out, size_t most);
  Result<bool> Bool();
  Result<void> Null();
  // Skips the next value, checking it.
  Result<void> Skip();
  // Skips whatever is left of the first value, checking it.
  Result<void> Finish();
  // Goes back to a value read before, which began at offset (Consumed() just after Peek() found
  // it), to read it again. The containers around it are forgotten: only that value can be read.
  // A stream that cannot seek fails.
  Result<void> Seek(size_t offset);

  // Whether the input is malformed; every call then fails, and FaultError says why exactly as
  // ParseFirst would.
  bool Faulted() const { return faulted_; }
  Error FaultError();

  // How many bytes of the input have been read so far.
  size_t Consumed() const { return offset(p_); }

 private:
  struct Frame {
    bool object;
    bool needsComma;
  };
  // The open containers: the first few inline, so that a small document allocates nothing.
  class Frames {
   public:
    bool empty() const { return n_ == 0; }
    size_t size() const { return n_; }
    Frame& back() { return n_ <= kInline ? few_[n_ - 1] : more_[n_ - 1 - kInline]; }
    void push_back(Frame f) {
      if (n_ < kInline) {
        few_[n_] = f;
      } else {
        more_.push_back(f);
      }
      ++n_;
    }
    void pop_back() {
      if (--n_ >= kInline) more_.pop_back();
    }
    void clear() {
      n_ = 0;
      more_.clear();
    }

   private:
    static constexpr size_t kInline = 16;
    std::array<Frame, kInline> few_;
    std::vector<Frame> more_;
    size_t n_ = 0;
  };
  Error fault();
  Result<bool> next(bool object);
  void ws() {
    if (p_ == end_ || static_cast<unsigned char>(*p_) <= ' ') skipSpace();
  }
  void skipSpace();
  // The kind of the value that a byte opens, or -1.
  static const std::array<int8_t, 256> kKindOf;
  bool refill(const char* keep);
  size_t avail(size_t n);
  size_t offset(const char* p) const { return bufPos_ + static_cast<size_t>(p - base_); }
  bool seekTo(size_t off);
  template <bool Store>
  bool stringBody(std::string* out, size_t& decoded, bool& escapes, size_t keepFrom);
  Result<void> readString(std::string& out);
  Result<void> literal(std::string_view word);
  Result<void> push(bool object);

  std::string_view text_;  // the text, or empty for a stream
  std::istream* in_ = nullptr;
  std::streampos start_{};
  Limits limits_;
  size_t maxBytes_ = 0;
  std::unique_ptr<char[]> window_;
  size_t windowSize_ = 0;
  std::string whole_;  // an unseekable stream's bytes
  const char* base_ = nullptr;  // the window (or the text)
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  size_t bufPos_ = 0;  // input offset of base_
  bool eof_ = true;
  bool faulted_ = false;
  Frames stack_;
  std::string key_;
  std::string number_;
};

}  // namespace vexo::base::json
