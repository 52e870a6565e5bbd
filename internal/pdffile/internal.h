// The package's private parts: the object parser, the stream filters, the standard security
// handler and the object writer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/pdffile/document.h"

namespace plenith::pdffile {

// ---- The standard security handler (crypt.cpp) -------------------------------------------

enum class CryptMethod : uint8_t { None, RC4, AESV2, AESV3 };

struct Document::Crypt {
  int64_t V = 0, R = 0;
  std::string FileKey;
  CryptMethod Strings = CryptMethod::None, Streams = CryptMethod::None;
  bool EncryptMetadata = true;

  // The handler of the /Encrypt dictionary for the empty user password; ErrPassword when
  // another password is needed.
  static Result<std::shared_ptr<const Crypt>> Open(const Dict& encrypt, const Object* id);

  void DecryptString(Ref r, std::string& s) const;
  // Whether the stream is encrypted at all (metadata and identity-filtered streams may not be).
  bool CoversStream(const Dict& head) const;
  void DecryptStream(Ref r, std::string& data) const;
  // The IV of AES is derived from the object key and n, so that the same document writes the
  // same bytes: the file opens without a password, so it would hide nothing.
  std::string EncryptString(Ref r, std::string_view s, uint64_t n) const;
  std::string EncryptStream(Ref r, std::string_view data, uint64_t n) const;

 private:
  std::string objectKey(Ref r, CryptMethod m) const;
  std::string decrypt(Ref r, CryptMethod m, std::string_view s) const;
  std::string encrypt(Ref r, CryptMethod m, std::string_view s, uint64_t n) const;
};

namespace detail {

inline bool isWhite(char c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
inline bool isDelim(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}
inline bool isRegular(char c) { return !isWhite(c) && !isDelim(c); }

// ---- Objects from bytes (parse.cpp) -------------------------------------------------------

class Parser {
 public:
  Parser(std::string_view data, size_t pos, int64_t maxDepth)
      : data_(data), pos_(pos), maxDepth_(maxDepth) {}

  // Skips white space and comments.
  void SkipSpace();
  // The next run of regular characters (a number or a keyword), consumed; empty when the next
  // character is a delimiter or the data ends.
  std::string_view Word();
  // Consumes the keyword k when it comes next.
  bool Keyword(std::string_view k);
  // Consumes an unsigned integer when one comes next.
  std::optional<int64_t> Integer();
  // The next object; "n g R" is a reference.
  Result<Object> ParseObject() { return parse(0); }

  size_t Pos() const { return pos_; }
  void Seek(size_t p) { pos_ = p; }
  std::string_view Data() const { return data_; }

 private:
  Result<Object> parse(int64_t depth);
  Result<Object> literalString();
  Result<Object> hexString();
  Object name();
  std::string_view data_;
  size_t pos_;
  int64_t maxDepth_;
};

// The number's value when word is a PDF number: an integer, else a real.
std::optional<Object> NumberOf(std::string_view word);

// An indirect object "num gen obj ... endobj" at offset; length gives the value of an
// indirect /Length (nothing when it cannot), or the stream's end is found by its keyword.
struct Parsed {
  int64_t Num = 0, Gen = 0;
  Object Value;
  size_t End = 0;
  // Where a stream's bytes lie in data.
  size_t DataStart = 0, DataEnd = 0;
};
using LengthFn = std::function<std::optional<int64_t>(const Object&)>;
// Only "num gen obj" at offset, without the object.
std::optional<std::pair<int64_t, int64_t>> ObjectHeader(std::string_view data, size_t offset);
// endstreams (may be null) lists where every "endstream" of data begins, in order. Without
// keepData a stream's Data stays empty (its /Length still states the bytes' size).
Result<Parsed> ParseIndirect(std::string_view data, size_t offset, int64_t maxDepth,
                             const LengthFn& length, const std::vector<size_t>* endstreams = nullptr,
                             bool keepData = true);

// ---- Filters (filter.cpp) -----------------------------------------------------------------

// What inflating may still cost: per stream, and left of the whole read.
// Inflating would pass a bound of Limits.
extern const Error& ErrInflateLimit;
struct Budget {
  size_t PerStream = 0;
  size_t Left = 0;
};
Result<std::string> Inflate(std::string_view in, Budget& budget);
std::string Deflate(std::string_view in);
// The stream's bytes with its filters undone: FlateDecode with PNG and TIFF predictors.
Result<std::string> Decode(const Stream& s, Budget& budget);
// Undoes one row's PNG filter in place: cur holds the row's bytes as stored, prev the row above
// as undone (null for the first row), bpp the bytes of a pixel.
Result<void> UnfilterPNGRow(int type, uint8_t* cur, const uint8_t* prev, size_t row, size_t bpp);

// ---- Objects to bytes (write.cpp) ---------------------------------------------------------

// A real in fixed notation that reads back as the same double and as a real.
std::string FormatReal(double v);
// Appends o in PDF syntax; strings pass through crypt when it is set.
void AppendObject(std::string& out, const Object& o,
                  const std::function<std::string(std::string_view)>* crypt);

// ---- Digests and ciphers (crypt.cpp) --------------------------------------------------------

std::array<uint8_t, 16> MD5(std::string_view data);
// Decrypts every string inside o, an object of the indirect object r.
void DecryptStrings(Object& o, Ref r, const Document::Crypt& c);

}  // namespace detail

template <typename F>
Result<> Document::eachObject(F&& f) const {
  auto it = objects_.begin();
  size_t i = 0;
  for (;;) {
    while (i < lazy_.size() && lazy_[i].What == Lazy::Kind::Gone) ++i;
    bool lazyLeft = i < lazy_.size(), parsedLeft = it != objects_.end();
    if (!lazyLeft && !parsedLeft) return {};
    if (parsedLeft && (!lazyLeft || it->first < lazy_[i].Num)) {
      TRY(f(it->first, it->second.Gen, &it->second.Value, nullptr));
      ++it;
    } else {
      TRY(f(int64_t(lazy_[i].Num), lazy_[i].Gen, nullptr, &lazy_[i]));
      ++i;
    }
  }
}
}  // namespace plenith::pdffile
