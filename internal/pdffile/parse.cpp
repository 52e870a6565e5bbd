/*
 * Reads PDF syntax from a byte view: a parser with one cursor turns text into objects, and free
 * functions on top of it recognise object headers and whole indirect objects. The token readers
 * skip white space first, and those that test for something put the cursor back on a mismatch, so
 * a caller can try another reading. Arrays and dictionaries recurse up to a depth limit. An
 * indirect object that is a stream also gets its extent worked out, by its stated length or by a
 * search for its end. Malformed input comes back as an error result.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "internal/pdffile/internal.h"

namespace plenith::pdffile::detail {

using vexo::base::Errorf;
using vexo::base::Fail;

namespace {

// The digit's value, or -1 for a character that is not a hexadecimal digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// A comment runs up to its line end, which is left for the next turn of the outer loop.
void Parser::SkipSpace() {
  while (pos_ < data_.size()) {
    char c = data_[pos_];
    if (isWhite(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    } else {
      return;
    }
  }
}

// The result is empty at a delimiter or at the end of the data, and it views the input rather than
// copying it. White space before the word is consumed even then.
std::string_view Parser::Word() {
  SkipSpace();
  size_t start = pos_;
  while (pos_ < data_.size() && isRegular(data_[pos_])) ++pos_;
  return data_.substr(start, pos_ - start);
}

// Compares a whole word, so "endobjx" does not match "endobj". On a mismatch the skipped white
// space is given back too.
bool Parser::Keyword(std::string_view k) {
  size_t save = pos_;
  if (Word() == k) return true;
  pos_ = save;
  return false;
}

std::optional<int64_t> Parser::Integer() {
  size_t save = pos_;
  std::string_view w = Word();
  int64_t v = 0;
  // Eighteen digits fit in 64 bits, so the conversion cannot overflow and its result needs no
  // check. Signs are refused, which means callers get no negative numbers.
  if (!w.empty() && w.size() <= 18 &&
      std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::from_chars(w.data(), w.data() + w.size(), v);
    return v;
  }
  pos_ = save;
  return std::nullopt;
}

// The whole word has to be a number: "4.", ".5" and "-3" are accepted, while "12a", "--5", "1.2.3"
// and a lone sign or dot are not.
std::optional<Object> NumberOf(std::string_view w) {
  if (w.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (w[0] == '+' || w[0] == '-') {
    neg = w[0] == '-';
    i = 1;
  }
  size_t digits = 0, dots = 0;
  for (size_t k = i; k < w.size(); ++k) {
    if (w[k] == '.') {
      ++dots;
    } else if (w[k] >= '0' && w[k] <= '9') {
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || dots > 1) return std::nullopt;
  std::string_view body = w.substr(i);
  // The sign was cut off before, because from_chars does not take a plus. Digits that overflow 64
  // bits fall through to the real below.
  if (dots == 0) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec == std::errc() && p == body.data() + body.size()) return Object(neg ? -v : v);
  }
  // A real, or an integer too large for 64 bits: its value as a double, never infinite.
  std::string text(body);
  if (text.front() == '.') text.insert(text.begin(), '0');
  if (text.back() == '.') text.push_back('0');
  double d = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  // A value beyond the range of a double, such as a number of 400 digits, becomes 0.
  if (ec != std::errc() || !std::isfinite(d)) d = 0;
  return Object(neg ? -d : d);
}

Result<Object> Parser::literalString() {
  ++pos_;  // (
  std::string out;
  // Balanced parentheses belong to the text, so (a(b)c) gives a(b)c. Escaped ones are consumed in
  // the backslash branch and do not change the count.
  int nest = 1;
  while (pos_ < data_.size()) {
    char c = data_[pos_++];
    if (c == '(') {
      ++nest;
    } else if (c == ')') {
      if (--nest == 0) return Object(String{std::move(out)});
    } else if (c == '\r') {
      // An end of line in a string is a line feed, whichever it was.
      if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
      c = '\n';
    } else if (c == '\\') {
      if (pos_ >= data_.size()) break;
      char e = data_[pos_++];
      switch (e) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case '\r':
          if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
          // A backslash before a line end joins the two lines: continue skips the push_back below,
          // so neither character reaches the string.
          continue;
        case '\n': continue;
        default:
          if (e >= '0' && e <= '7') {
            // Takes one to three octal digits: \53 gives 43, a plus sign, and \101 gives 65, the
            // letter A. Three digits can exceed a byte, so \777, which is 511, is cut to 255.
            int v = e - '0';
            for (int k = 0; k < 2 && pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '7'; ++k) {
              v = v * 8 + (data_[pos_++] - '0');
            }
            c = char(v & 0xff);
          } else {
            c = e;  // \( \) \\ and an unknown escape: the character itself
          }
      }
    }
    out.push_back(c);
  }
  return Fail(Errorf("pdffile: a string runs to the end of the data"));
}

Result<Object> Parser::hexString() {
  ++pos_;  // <
  std::string out;
  int high = -1;
  while (pos_ < data_.size()) {
    char c = data_[pos_++];
    if (c == '>') {
      // A missing last digit counts as 0, so <901FA> gives the bytes 90, 1F and A0.
      if (high >= 0) out.push_back(char(high << 4));
      return Object(String{std::move(out)});
    }
    if (isWhite(c)) continue;
    int v = hexValue(c);
    if (v < 0) return Fail(Errorf("pdffile: {:?} in a hexadecimal string", c));
    if (high < 0) {
      high = v;
    } else {
      out.push_back(char(high << 4 | v));
      high = -1;
    }
  }
  return Fail(Errorf("pdffile: a string runs to the end of the data"));
}

Object Parser::name() {
  ++pos_;  // /
  std::string out;
  while (pos_ < data_.size() && isRegular(data_[pos_])) {
    char c = data_[pos_++];
    // #41 becomes the letter A. A # without two hexadecimal digits after it stays as it is.
    // Decoded characters are not tested again, so an escaped delimiter or space does not end the
    // name.
    if (c == '#' && pos_ + 1 < data_.size() && hexValue(data_[pos_]) >= 0 &&
        hexValue(data_[pos_ + 1]) >= 0) {
      c = char(hexValue(data_[pos_]) << 4 | hexValue(data_[pos_ + 1]));
      pos_ += 2;
    }
    out.push_back(c);
  }
  return Object(Name{std::move(out)});
}

// Chooses by the first character. The test for two opening angle brackets has to come before the
// one for a hexadecimal string, which starts with the same character.
Result<Object> Parser::parse(int64_t depth) {
  SkipSpace();
  if (pos_ >= data_.size()) return Fail(Errorf("pdffile: an object is missing at the end"));
  char c = data_[pos_];
  if (c == '/') return name();
  if (c == '(') return literalString();
  if (c == '<' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
    // The limit bounds the recursion and with it the stack. With a limit of 1, an array at the top
    // is accepted, but a container inside it is refused.
    if (depth >= maxDepth_) return Fail(Errorf("pdffile: objects nested deeper than {}", maxDepth_));
    pos_ += 2;
    std::vector<std::string> keys;
    std::vector<Object> values;
    for (;;) {
      SkipSpace();
      if (pos_ + 1 < data_.size() && data_[pos_] == '>' && data_[pos_ + 1] == '>') {
        pos_ += 2;
        break;
      }
      if (pos_ >= data_.size()) return Fail(Errorf("pdffile: a dictionary runs to the end of the data"));
      if (data_[pos_] != '/') return Fail(Errorf("pdffile: a dictionary key is not a name"));
      std::string key = std::move(name().As<Name>()->Value);
      SkipSpace();
      Object value;
      // A key without a value before the end stands for null.
      if (!(pos_ + 1 < data_.size() && data_[pos_] == '>' && data_[pos_ + 1] == '>')) {
        value = TRY(parse(depth + 1));
      }
      keys.push_back(std::move(key));
      values.push_back(std::move(value));
    }
    // Collecting the entries first lets them be sorted once, where setting them one by one would
    // shift the vectors again and again.
    return Object(Dict::FromEntries(std::move(keys), std::move(values)));
  }
  if (c == '<') return hexString();
  if (c == '[') {
    if (depth >= maxDepth_) return Fail(Errorf("pdffile: objects nested deeper than {}", maxDepth_));
    ++pos_;
    Array a;
    for (;;) {
      SkipSpace();
      if (pos_ >= data_.size()) return Fail(Errorf("pdffile: an array runs to the end of the data"));
      if (data_[pos_] == ']') {
        ++pos_;
        break;
      }
      a.push_back(TRY(parse(depth + 1)));
    }
    return Object(std::move(a));
  }
  std::string_view w = Word();
  // Nothing was consumed here, so the cursor is still on the stray delimiter, such as a closing
  // parenthesis, and within the data.
  if (w.empty()) return Fail(Errorf("pdffile: unexpected {:?}", data_[pos_]));
  if (w == "true") return Object(true);
  if (w == "false") return Object(false);
  if (w == "null") return Object();
  auto num = NumberOf(w);
  if (!num) return Fail(Errorf("pdffile: unexpected {:?}", std::string(w.substr(0, 32))));
  // "num gen R"
  if (const int64_t* n = num->As<int64_t>(); n != nullptr && *n >= 0 && w[0] != '+') {
    size_t save = pos_;
    if (auto gen = Integer(); gen && Keyword("R")) return Object(Ref{*n, *gen});
    pos_ = save;
  }
  return *num;
}

// Reads "num gen obj" and gives the two numbers, or nothing. White space and comments before the
// number are skipped, so the offset may lie a little before it.
std::optional<std::pair<int64_t, int64_t>> ObjectHeader(std::string_view data, size_t offset) {
  if (offset >= data.size()) return std::nullopt;
  Parser p(data, offset, 1);
  auto num = p.Integer();
  if (!num) return std::nullopt;
  auto gen = p.Integer();
  if (!gen || !p.Keyword("obj")) return std::nullopt;
  return std::pair{*num, *gen};
}

namespace {

// Where "endstream" begins after from, and the data's end before it without its end of line.
std::optional<std::pair<size_t, size_t>> findEndstream(std::string_view data, size_t from,
                                                       const std::vector<size_t>* known) {
  size_t at = std::string_view::npos;
  if (known != nullptr) {
    // The known offsets must be in ascending order. Looking them up avoids searching the rest of
    // the file again for every stream without a usable length.
    auto it = std::lower_bound(known->begin(), known->end(), from);
    if (it != known->end()) at = *it;
  } else {
    at = data.find("endstream", from);
  }
  if (at == std::string_view::npos) return std::nullopt;
  size_t end = at;
  // Removes at most one line end, be it LF, CR LF or CR. The bound keeps the end of an empty
  // stream from moving before its start.
  if (end > from && data[end - 1] == '\n') --end;
  if (end > from && data[end - 1] == '\r') --end;
  return std::pair{at, end};
}

}  // namespace

// Without keepData the stream's Data stays empty, but its /Length and the extent in the result are
// still set, so the bytes can be fetched later.
Result<Parsed> ParseIndirect(std::string_view data, size_t offset, int64_t maxDepth,
                             const LengthFn& length, const std::vector<size_t>* endstreams,
                             bool keepData) {
  Parser p(data, offset, maxDepth);
  auto num = p.Integer();
  auto gen = num ? p.Integer() : std::nullopt;
  if (!gen || !p.Keyword("obj")) return Fail(Errorf("pdffile: no object at offset {}", offset));
  Parsed out{.Num = *num, .Gen = *gen};
  out.Value = TRY(p.ParseObject());
  size_t afterValue = p.Pos();
  if (out.Value.Is<Dict>() && p.Keyword("stream")) {
    size_t start = p.Pos();
    if (start < data.size() && data[start] == '\r') ++start;
    if (start < data.size() && data[start] == '\n') ++start;
    Dict head = std::move(*out.Value.As<Dict>());
    std::optional<size_t> dataEnd, after;
    const Object* len = head.Get("Length");
    std::optional<int64_t> n;
    // A /Length that is a reference needs the callback. Without one, or when it gives nothing, the
    // length is unknown and the end is searched for.
    if (len != nullptr) n = len->Is<Ref>() ? (length ? length(*len) : std::nullopt) : std::nullopt;
    if (len != nullptr && len->Is<int64_t>()) n = *len->As<int64_t>();
    // Comparing with the bytes that remain, before adding, keeps a huge length from overflowing
    // the offset.
    if (n && *n >= 0 && uint64_t(*n) <= data.size() - start) {
      Parser q(data, start + size_t(*n), 1);
      q.SkipSpace();
      // The stated length counts only if "endstream" follows it, with white space allowed between.
      // A length of 10 for 12 bytes of text normally fails this test, and the search takes over.
      if (q.Keyword("endstream")) {
        dataEnd = start + size_t(*n);
        after = q.Pos();
      }
    }
    if (!dataEnd) {
      auto found = findEndstream(data, start, endstreams);
      if (!found) return Fail(Errorf("pdffile: the stream of object {} has no end", out.Num));
      dataEnd = found->second;
      // Nine is the length of "endstream".
      after = found->first + 9;
    }
    Stream s{.Head = std::move(head)};
    if (keepData) s.Data = std::string(data.substr(start, *dataEnd - start));
    // Replaces a wrong, missing or indirect length with the size found, as a direct integer.
    s.Head.Set("Length", Object(int64_t(*dataEnd - start)));
    out.DataStart = start;
    out.DataEnd = *dataEnd;
    out.Value = Object(std::move(s));
    p.Seek(*after);
    afterValue = *after;
  }
  // A missing "endobj" is accepted, and the object then ends behind its value or behind
  // "endstream".
  out.End = p.Keyword("endobj") ? p.Pos() : afterValue;
  return out;
}

}  // namespace plenith::pdffile::detail
