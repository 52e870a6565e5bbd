#include "vexo/base/json_pull.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexo/base/internal.h"
#include "vexo/base/json_rapidjson.h"
#include "vexo/base/strconv.h"
#include "vexo/base/utf8.h"

namespace vexo::base::json {

namespace {

constexpr size_t kDefaultWindow = size_t{1} << 18;
constexpr size_t kMinWindow = 64;
constexpr size_t kNoKeep = SIZE_MAX;
constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;

// Whether none of the eight bytes ends a plain run of a string: a quote, a backslash, a control
// character or a byte of a multi-byte sequence.
inline bool plainWord(uint64_t w) {
  uint64_t q = w ^ (kOnes * '"'), b = w ^ (kOnes * '\\');
  uint64_t stop = ((q - kOnes) & ~q) | ((b - kOnes) & ~b) | ((w - kOnes * 0x20) & ~w) | w;
  return (stop & kHigh) == 0;
}

inline bool plain(char ch) {
  auto c = static_cast<unsigned char>(ch);
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

size_t encodeUTF8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// The length of the number at s as the parser takes it (the bytes after it are not its
// business), or 0 when it is malformed. incomplete says the scan wanted a byte at e.
size_t scanNumber(const char* s, const char* e, bool& incomplete) {
  incomplete = false;
  const char* p = s;
  auto more = [&] {
    if (p != e) return true;
    incomplete = true;
    return false;
  };
  auto digit = [&] { return more() && *p >= '0' && *p <= '9'; };
  if (more() && *p == '-') ++p;
  if (!more()) return 0;
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    ++p;
    while (digit()) ++p;
  } else {
    return 0;
  }
  if (more() && *p == '.') {
    ++p;
    if (!digit()) return 0;
    while (digit()) ++p;
  }
  if (more() && (*p == 'e' || *p == 'E')) {
    ++p;
    if (more() && (*p == '+' || *p == '-')) ++p;
    if (!digit()) return 0;
    while (digit()) ++p;
  }
  return static_cast<size_t>(p - s);
}

bool numberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The parser refuses some well-formed numbers as too large, by a rule of its own; only long
// numbers and large exponents can meet it, and those few are put to the parser itself.
bool refusedAsTooLarge(std::string_view lit) {
  if (lit.size() < 5) return false;  // no room for an exponent of three digits
  size_t e = 0;
  while (e < lit.size() && (lit[e] | 0x20) != 'e') ++e;
  bool bigExponent = e + 1 < lit.size() && lit[e + 1] != '-' && lit.size() - e >= 4;
  if (lit.size() < 300 && !bigExponent) return false;
  std::string s(lit);
  rapidjson::StringStream ss(s.c_str());
  rapidjson::BaseReaderHandler<> h;
  rapidjson::Reader r;
  return r.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseStopWhenDoneFlag>(ss, h)
      .IsError();
}

std::string readUpTo(std::istream& in, size_t limit) {
  std::string data;
  while (data.size() < limit && in) {
    size_t old = data.size();
    size_t chunk = std::min(std::max<size_t>(old, 65536), limit - old);
    data.resize(old + chunk);
    in.read(data.data() + old, static_cast<std::streamsize>(chunk));
    data.resize(old + static_cast<size_t>(in.gcount()));
  }
  return data;
}

}  // namespace

namespace detail {

int Hex4(const char* p) {
  int v = 0;
  for (int i = 0; i < 4; i++) {
    char c = p[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace detail

Pull::Pull(std::string_view text, const Limits& limits)
    : text_(text), limits_(limits), maxBytes_(std::min<size_t>(limits.maxBytes, 0xFFFFFFFEu)) {
  base_ = p_ = text.data();
  end_ = text.data() + std::min(text.size(), maxBytes_);
}

Pull::Pull(std::istream& in, const Limits& limits, size_t window)
    : limits_(limits), maxBytes_(std::min<size_t>(limits.maxBytes, 0xFFFFFFFEu)) {
  start_ = in.tellg();
  if (start_ == std::streampos(-1)) {
    in.clear(in.rdstate() & ~std::ios::failbit);
    whole_ = readUpTo(in, maxBytes_ + 1);
    text_ = whole_;
    base_ = p_ = whole_.data();
    end_ = whole_.data() + std::min(whole_.size(), maxBytes_);
    return;
  }
  in_ = &in;
  windowSize_ = std::max(window, kMinWindow);
  window_ = std::make_unique<char[]>(windowSize_);
  base_ = p_ = end_ = window_.get();
  eof_ = false;
}

Pull::~Pull() = default;

Error Pull::fault() {
  faulted_ = true;
  return NewError("json: malformed input");
}

Error Pull::FaultError() {
  if (in_ == nullptr) {
    auto r = CheckFirst(text_, limits_);
    return r ? NewError("json: malformed input") : r.error();
  }
  in_->clear();
  in_->seekg(start_);
  std::string all = readUpTo(*in_, maxBytes_ + 1);
  auto r = CheckFirst(all, limits_);
  return r ? NewError("json: malformed input") : r.error();
}

// Moves what is left from keep on to the front of the window and fills the rest.
bool Pull::refill(const char* keep) {
  if (in_ == nullptr || eof_) return false;
  char* w = window_.get();
  size_t kept = static_cast<size_t>(end_ - keep);
  if (kept == windowSize_) return false;
  std::memmove(w, keep, kept);
  bufPos_ += static_cast<size_t>(keep - base_);
  p_ = w + (p_ - keep);
  base_ = w;
  end_ = w + kept;
  size_t pos = bufPos_ + kept;
  size_t want = std::min(windowSize_ - kept, maxBytes_ - std::min(pos, maxBytes_));
  size_t got = 0;
  if (want > 0) {
    in_->read(w + kept, static_cast<std::streamsize>(want));
    got = static_cast<size_t>(in_->gcount());
  }
  if (got < want || want == 0) eof_ = true;
  end_ += got;
  return got > 0;
}

size_t Pull::avail(size_t n) {
  while (static_cast<size_t>(end_ - p_) < n && refill(p_)) {
  }
  return static_cast<size_t>(end_ - p_);
}

bool Pull::seekTo(size_t off) {
  in_->clear();
  in_->seekg(start_ + static_cast<std::streamoff>(off));
  if (!*in_) return false;
  bufPos_ = off;
  base_ = p_ = end_ = window_.get();
  eof_ = false;
  return true;
}

void Pull::skipSpace() {
  constexpr uint64_t kSpaces = 0x2020202020202020ull;
  for (;;) {
    while (p_ < end_) {
      char c = *p_;
      if (c == ' ') {
        // Indented text: its runs of spaces a word at a time.
        if constexpr (std::endian::native == std::endian::little) {
          if (end_ - p_ >= 8) {
            uint64_t w;
            std::memcpy(&w, p_, 8);
            w ^= kSpaces;
            p_ += w == 0 ? 8 : std::countr_zero(w) / 8;
            continue;
          }
        }
        ++p_;
      } else if (c == '\n' || c == '\r' || c == '\t') {
        ++p_;
      } else {
        return;
      }
    }
    if (!refill(p_)) return;
  }
}

const std::array<int8_t, 256> Pull::kKindOf = [] {
  std::array<int8_t, 256> k;
  k.fill(-1);
  k['{'] = static_cast<int8_t>(Kind::Object);
  k['['] = static_cast<int8_t>(Kind::Array);
  k['"'] = static_cast<int8_t>(Kind::String);
  k['t'] = k['f'] = static_cast<int8_t>(Kind::Bool);
  k['n'] = static_cast<int8_t>(Kind::Null);
  k['-'] = static_cast<int8_t>(Kind::Number);
  for (int c = '0'; c <= '9'; ++c) k[static_cast<size_t>(c)] = static_cast<int8_t>(Kind::Number);
  return k;
}();

template <bool Store>
bool Pull::stringBody(std::string* out, size_t& decoded, bool& escapes, size_t keepFrom) {
  for (;;) {
    const char* s = p_;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a signed compare below 0x20 also stops at every byte from 0x80.
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                  space = _mm_set1_epi8(0x20);
    while (end_ - p_ >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
      __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                  _mm_cmplt_epi8(v, space));
      if (int mask = _mm_movemask_epi8(stop); mask != 0) {
        p_ += std::countr_zero(static_cast<unsigned>(mask));
        break;
      }
      p_ += 16;
    }
#endif
    while (end_ - p_ >= 8) {
      uint64_t w;
      std::memcpy(&w, p_, 8);
      if (!plainWord(w)) break;
      p_ += 8;
    }
    while (p_ < end_ && plain(*p_)) ++p_;
    size_t run = static_cast<size_t>(p_ - s);
    if constexpr (Store) out->append(s, run);
    decoded += run;
    if (p_ == end_) {
      // The string's start stays in the window while there is room beside it.
      const char* keep = p_;
      if (keepFrom != kNoKeep && keepFrom >= bufPos_) {
        const char* start = base_ + (keepFrom - bufPos_);
        if (static_cast<size_t>(end_ - start) < windowSize_) keep = start;
      }
      if (!refill(keep)) return false;
      continue;
    }
    auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      escapes = true;
      size_t n = avail(12);
      if (n < 2) return false;
      char one;
      switch (p_[1]) {
        case '"': one = '"'; break;
        case '\\': one = '\\'; break;
        case '/': one = '/'; break;
        case 'b': one = '\b'; break;
        case 'f': one = '\f'; break;
        case 'n': one = '\n'; break;
        case 'r': one = '\r'; break;
        case 't': one = '\t'; break;
        case 'u': {
          if (n < 6) return false;
          int cp = detail::Hex4(p_ + 2);
          if (cp < 0) return false;
          size_t len = 6;
          // A surrogate escape without its partner reads as U+FFFD.
          if (cp >= 0xD800 && cp <= 0xDFFF) {
            int low = -1;
            if (cp <= 0xDBFF && n >= 12 && p_[6] == '\\' && p_[7] == 'u') low = detail::Hex4(p_ + 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
              len = 12;
            } else {
              cp = 0xFFFD;
            }
          }
          char buf[4];
          size_t k = encodeUTF8(static_cast<uint32_t>(cp), buf);
          if constexpr (Store) out->append(buf, k);
          decoded += k;
          p_ += len;
          continue;
        }
        default: return false;
      }
      if constexpr (Store) out->push_back(one);
      decoded++;
      p_ += 2;
      continue;
    }
    if (c < 0x20) return false;
    size_t n = avail(4);
    DecodedRune d = DecodeRune(std::string_view(p_, std::min<size_t>(4, n)));
    if (d.rune == kRuneError && d.size == 1) return false;
    if constexpr (Store) out->append(p_, static_cast<size_t>(d.size));
    decoded += static_cast<size_t>(d.size);
    p_ += d.size;
  }
}

// Reads a string after its opening quote: measured and checked first, then copied once into
// out, which is sized for it. A string that does not fit in the window is read again from the
// stream, straight into out when it holds no escapes.
Result<void> Pull::readString(std::string& out) {
  size_t bodyOff = offset(p_);
  size_t decoded = 0;
  bool escapes = false;
  if (!stringBody<false>(nullptr, decoded, escapes, bodyOff)) return Fail(fault());
  if (bodyOff >= bufPos_) {
    // Still whole in the window.
    const char* body = base_ + (bodyOff - bufPos_);
    if (!escapes) {
      out.assign(body, decoded);
      return {};
    }
    p_ = body;
  } else if (!seekTo(bodyOff)) {
    return Fail(fault());
  } else if (!escapes) {
    out.clear();
    // Straight from the stream, with no zeroing first.
    out.resize_and_overwrite(decoded, [&](char* buf, size_t n) {
      in_->read(buf, static_cast<std::streamsize>(n));
      return static_cast<size_t>(in_->gcount());
    });
    if (out.size() != decoded) return Fail(fault());
    bufPos_ += decoded;
    if (avail(1) < 1 || *p_ != '"') return Fail(fault());
    ++p_;
    return {};
  }
  out.clear();
  out.reserve(decoded);
  decoded = 0;
  if (!stringBody<true>(&out, decoded, escapes, kNoKeep)) return Fail(fault());
  return {};
}

Result<void> Pull::push(bool object) {
  if (limits_.maxDepth <= 0 || stack_.size() >= static_cast<size_t>(limits_.maxDepth)) {
    return Fail(fault());
  }
  stack_.push_back(Frame{object, false});
  return {};
}

Result<void> Pull::BeginObject() {
  if (TRY(Peek()) != Kind::Object) return Fail(fault());
  ++p_;
  return push(true);
}

Result<void> Pull::BeginArray() {
  if (TRY(Peek()) != Kind::Array) return Fail(fault());
  ++p_;
  return push(false);
}

// Moves past the closing bracket of the innermost container (false) or past the comma before
// its next entry (true).
Result<bool> Pull::next(bool object) {
  if (faulted_ || stack_.empty() || stack_.back().object != object) return Fail(fault());
  ws();
  if (p_ == end_) return Fail(fault());
  Frame& f = stack_.back();
  if (*p_ == (object ? '}' : ']')) {
    ++p_;
    stack_.pop_back();
    return false;
  }
  if (f.needsComma) {
    if (*p_ != ',') return Fail(fault());
    ++p_;
  }
  f.needsComma = true;
  return true;
}

Result<bool> Pull::NextKey(std::string_view& key) {
  if (!TRY(next(true))) return false;
  ws();
  if (p_ == end_ || *p_ != '"') return Fail(fault());
  ++p_;
  if (in_ == nullptr) {
    // A text stays where it is: a key without escapes is read in place, not copied.
    const char* body = p_;
    size_t decoded = 0;
    bool escapes = false;
    if (!stringBody<false>(nullptr, decoded, escapes, kNoKeep)) return Fail(fault());
    if (escapes) {
      p_ = body;
      key_.clear();
      key_.reserve(decoded);
      decoded = 0;
      if (!stringBody<true>(&key_, decoded, escapes, kNoKeep)) return Fail(fault());
      key = key_;
    } else {
      key = std::string_view(body, decoded);
    }
  } else {
    TRY(readString(key_));
    key = key_;
  }
  ws();
  if (p_ == end_ || *p_ != ':') return Fail(fault());
  ++p_;
  return true;
}

Result<bool> Pull::NextElement() { return next(false); }

Result<void> Pull::String(std::string& out) {
  if (TRY(Peek()) != Kind::String) return Fail(fault());
  ++p_;
  return readString(out);
}

Result<std::string_view> Pull::NumberText() {
  if (TRY(Peek()) != Kind::Number) return Fail(fault());
  if (static_cast<size_t>(end_ - p_) < 64) avail(64);
  bool incomplete = false;
  size_t n = scanNumber(p_, end_, incomplete);
  std::string_view lit;
  if (!incomplete || in_ == nullptr || eof_) {
    if (n == 0) return Fail(fault());
    lit = std::string_view(p_, n);
    p_ += n;
  } else {
    // Longer than the window: gather every byte that may belong to it first.
    number_.clear();
    for (;;) {
      const char* s = p_;
      while (p_ < end_ && numberChar(*p_)) ++p_;
      number_.append(s, static_cast<size_t>(p_ - s));
      if (p_ < end_ || !refill(p_)) break;
    }
    n = scanNumber(number_.data(), number_.data() + number_.size(), incomplete);
    // Bytes taken past the number can only be a fault, unless the number was the whole value.
    if (n == 0 || (n < number_.size() && !stack_.empty())) return Fail(fault());
    lit = std::string_view(number_.data(), n);
  }
  if (refusedAsTooLarge(lit)) return Fail(fault());
  return lit;
}

namespace {

// The short decimal at q (its sign included) as ShortDecimal takes it, moving q past it; nothing
// (q anywhere) when it is not one or may go on past end.
inline std::optional<double> shortDecimalAt(const char*& q, const char* end, int bitSize) {
  bool neg = q != end && *q == '-';
  if (neg) ++q;
  const char* first = q;
  uint64_t m = 0;
  while (q != end && *q >= '0' && *q <= '9') m = m * 10 + static_cast<uint64_t>(*q++ - '0');
  size_t whole = static_cast<size_t>(q - first), frac = 0;
  // A leading zero stands alone; anything unusual is NumberText's to judge.
  if (whole == 0 || (*first == '0' && whole > 1) || q == end) return std::nullopt;
  if (*q == '.') {
    const char* point = ++q;
    while (q != end && *q >= '0' && *q <= '9') m = m * 10 + static_cast<uint64_t>(*q++ - '0');
    frac = static_cast<size_t>(q - point);
    if (frac == 0 || q == end) return std::nullopt;
  }
  if (*q == 'e' || *q == 'E' || *q == '.' || whole + frac > 19) return std::nullopt;
  auto v = ExactQuotient(m, frac, bitSize);
  if (!v) return std::nullopt;
  return neg ? -*v : *v;
}

// Past JSON space, runs of spaces (indentation) a word at a time.
inline const char* pastSpace(const char* q, const char* end) {
  while (q != end) {
    if (*q == ' ') {
      if constexpr (std::endian::native == std::endian::little) {
        if (end - q >= 8) {
          uint64_t w;
          std::memcpy(&w, q, 8);
          w ^= 0x2020202020202020ull;
          q += w == 0 ? 8 : std::countr_zero(w) / 8;
          continue;
        }
      }
    } else if (*q != '\n' && *q != '\r' && *q != '\t') {
      break;
    }
    ++q;
  }
  return q;
}

}  // namespace

std::optional<double> Pull::ShortDecimal(int bitSize) {
  if (faulted_) return std::nullopt;
  ws();
  const char* q = p_;
  auto v = shortDecimalAt(q, end_, bitSize);
  if (v) p_ = q;
  return v;
}

size_t Pull::ShortFloats(std::vector<float>& out, size_t most) {
  if (faulted_ || stack_.empty() || stack_.back().object) return 0;
  Frame& f = stack_.back();
  size_t n = 0;
  while (n < most) {
    // Only what lies in the window: the element-by-element calls refill it.
    const char* q = pastSpace(p_, end_);
    if (f.needsComma) {
      if (q == end_ || *q != ',') break;
      q = pastSpace(q + 1, end_);
    }
    auto v = shortDecimalAt(q, end_, 32);
    if (!v) break;
    out.push_back(static_cast<float>(*v));
    f.needsComma = true;
    p_ = q;
    ++n;
  }
  return n;
}

Result<void> Pull::literal(std::string_view word) {
  if (avail(word.size()) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
    return Fail(fault());
  }
  p_ += word.size();
  return {};
}

Result<bool> Pull::Bool() {
  if (TRY(Peek()) != Kind::Bool) return Fail(fault());
  bool b = *p_ == 't';
  TRY(literal(b ? "true" : "false"));
  return b;
}

Result<void> Pull::Null() {
  if (TRY(Peek()) != Kind::Null) return Fail(fault());
  return literal("null");
}

Result<void> Pull::Skip() {
  const size_t depth = stack_.size();
  for (;;) {
    switch (TRY(Peek())) {
      case Kind::Object: TRY(BeginObject()); break;
      case Kind::Array: TRY(BeginArray()); break;
      case Kind::String: {
        ++p_;
        size_t decoded = 0;
        bool escapes = false;
        if (!stringBody<false>(nullptr, decoded, escapes, kNoKeep)) return Fail(fault());
        break;
      }
      case Kind::Number: TRY(NumberText()); break;
      case Kind::Bool: TRY(Bool()); break;
      case Kind::Null: TRY(Null()); break;
    }
    for (;;) {
      if (stack_.size() == depth) return {};
      std::string_view key;
      bool more = stack_.back().object ? TRY(NextKey(key)) : TRY(NextElement());
      if (more) break;
    }
  }
}

Result<void> Pull::Seek(size_t off) {
  if (faulted_) return Fail(fault());
  stack_.clear();
  // Within the window (always, for a text) nothing is read again.
  if (off >= bufPos_ && off - bufPos_ <= static_cast<size_t>(end_ - base_)) {
    p_ = base_ + (off - bufPos_);
    return {};
  }
  if (in_ == nullptr || !seekTo(off)) return Fail(NewError("json: cannot go back in the input"));
  return {};
}

Result<void> Pull::Finish() {
  while (!stack_.empty()) {
    std::string_view key;
    bool more = stack_.back().object ? TRY(NextKey(key)) : TRY(NextElement());
    if (more) TRY(Skip());
  }
  return {};
}

}  // namespace vexo::base::json
