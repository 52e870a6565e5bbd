// Writing: a header, every object in number order (streams with their bytes as read and a
// direct /Length), one classic cross-reference table and a trailer.
#include <algorithm>
#include <new>
#include <optional>

#include "internal/pdffile/internal.h"

namespace plenith::pdffile {

using vexo::base::Errorf;
using vexo::base::Fail;

namespace detail {

// Builds a real from the shortest digits that read back as the same double. When fmt chooses an
// exponent, the digits and the place of the point are worked out separately and joined again
// without it.
std::string FormatReal(double v) {
  std::string s = fmt::format("{}", v);
  size_t e = s.find('e');
  if (e != std::string::npos) {
    // Shortest digits and an exponent, spelled out: PDF has no exponents.
    bool neg = s[0] == '-';
    std::string mant = s.substr(neg ? 1 : 0, e - (neg ? 1 : 0));
    // stoi takes the sign too, so both "1e+20" and "1.5e-07" work. For the latter the digits are
    // "15" and the point starts after 1 digit, then moves by -7 to -6, which gives "0." with six
    // zeros and "15".
    int exp = std::stoi(s.substr(e + 1));
    size_t dot = mant.find('.');
    std::string digits = mant;
    int point = int(mant.size());
    if (dot != std::string::npos) {
      digits.erase(dot, 1);
      point = int(dot);
    }
    point += exp;
    std::string out;
    // point is the number of digits before the decimal point. At zero or below, zeros go in front;
    // at or past the digit count they go behind, so "1e+20" has point 21 and becomes a 1 with
    // twenty zeros.
    if (point <= 0) {
      out = "0." + std::string(size_t(-point), '0') + digits;
    } else if (size_t(point) >= digits.size()) {
      out = digits + std::string(size_t(point) - digits.size(), '0');
    } else {
      out = digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
    }
    s = (neg ? "-" : "") + out;
  }
  // fmt prints 3.0 as "3", which would read back as an integer; the added ".0" keeps it a real.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

namespace {

// Works on bytes, not characters: "A B" becomes "/A#20B", and a UTF-8 letter of two bytes gets two
// escapes. The "#" itself must be escaped, or a reader would take it for the start of an escape.
void appendName(std::string& out, std::string_view n) {
  out.push_back('/');
  for (char c : n) {
    auto u = uint8_t(c);
    if (u < 0x21 || u > 0x7e || c == '#' || isDelim(c)) {
      out += fmt::format("#{:02X}", u);
    } else {
      out.push_back(c);
    }
  }
}

// A single odd byte turns the whole string into hex. Carriage return counts as odd because a
// reader turns a raw one inside parentheses into a line feed.
void appendString(std::string& out, std::string_view s) {
  size_t odd = std::count_if(s.begin(), s.end(), [](char c) {
    auto u = uint8_t(c);
    return (u < 0x20 && c != '\n' && c != '\t') || u > 0x7e;
  });
  if (odd > 0) {
    out.push_back('<');
    for (char c : s) out += fmt::format("{:02x}", uint8_t(c));
    out.push_back('>');
    return;
  }
  out.push_back('(');
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back(')');
}

}  // namespace

// Recurses through arrays and dictionaries with the same crypt, so it reaches strings at any
// depth, in the order they are written. Names, numbers and references are left as they are; a null
// crypt writes strings in the clear.
void AppendObject(std::string& out, const Object& o,
                  const std::function<std::string(std::string_view)>* crypt) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += fmt::format("{}", v);
        } else if constexpr (std::is_same_v<T, double>) {
          out += FormatReal(v);
        } else if constexpr (std::is_same_v<T, String>) {
          appendString(out, crypt ? (*crypt)(v.Value) : v.Value);
        } else if constexpr (std::is_same_v<T, Name>) {
          appendName(out, v.Value);
        } else if constexpr (std::is_same_v<T, Array>) {
          out.push_back('[');
          for (size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out.push_back(' ');
            AppendObject(out, v[i], crypt);
          }
          out.push_back(']');
        } else if constexpr (std::is_same_v<T, Dict>) {
          out += "<<";
          for (size_t i = 0; i < v.Size(); ++i) {
            appendName(out, v.Keys()[i]);
            out.push_back(' ');
            AppendObject(out, v.Values()[i], crypt);
          }
          out += ">>";
        } else if constexpr (std::is_same_v<T, Ref>) {
          out += fmt::format("{} {} R", v.Num, v.Gen);
        } else if constexpr (std::is_same_v<T, Stream>) {
          AppendObject(out, Object(v.Head), crypt);  // the bytes are the caller's
        }
      },
      o.V());
}

}  // namespace detail

// Goes over the objects three times: to write the bodies and note their offsets, to find the
// subsections, and to write the table entries. The passes must see the same objects in the same
// ascending order. The first error from the sink ends the writing, with the earlier pieces already
// delivered.
Result<> Document::Write(const Sink& sink) const {
  // Pieces of this size go to the sink: enough to keep its calls few.
  constexpr size_t kPiece = size_t{64} << 10;
  std::string buf;
  buf.reserve(2 * kPiece);
  size_t written = 0;
  // written counts only what the sink has accepted, so written + buf.size() is the file position
  // of the next byte. The sink has to use the bytes before it returns, since buf is cleared right
  // after.
  auto flush = [&](bool all) -> Result<> {
    if (buf.size() >= kPiece || (all && !buf.empty())) {
      TRY(sink(buf));
      written += buf.size();
      buf.clear();
    }
    return {};
  };
  // Versions are ten times the number, so 17 gives "1.7", while 13 is raised to 14 and gives
  // "1.4". The four bytes above 127 in the comment line mark the file as binary.
  int version = std::max(version_, 14);
  buf += fmt::format("%PDF-{}.{}\n%\xe2\xe3\xcf\xd3\n", version / 10, version % 10);
  std::vector<size_t> offsets;  // of every object, in number order
  offsets.reserve(objects_.size() + lazy_.size());
  int64_t last = 0;
  redecoded_ = 0;
  TRY(eachObject([&](int64_t num, int64_t gen, const Object* parsed, const Lazy* l) -> Result<> {
    Ref r{num, gen};
    last = num;
    // Must be taken before the object's first byte is appended: with 70000 bytes written and 120
    // waiting in buf, the offset is 70120.
    offsets.push_back(written + buf.size());
    buf += fmt::format("{} {} obj\n", num, gen);
    // The encryption dictionary stays in the clear, because a reader needs it before it can
    // decrypt anything.
    bool plain = crypt_ == nullptr || (encryptRef_ && encryptRef_->Num == num);
    // Counts the strings within one object, so no two of them are encrypted with the same number.
    // The stream's data uses 2^63, which this count does not reach.
    uint64_t n = 0;
    std::function<std::string(std::string_view)> enc = [&](std::string_view s) {
      return crypt_->EncryptString(r, s, n++);
    };
    const auto* cryptFn = plain ? nullptr : &enc;
    // A stream not parsed yet goes from the file's bytes, without a copy unless encrypted.
    const Stream* s = parsed ? parsed->As<Stream>() : nullptr;
    std::optional<Dict> lazyHead;
    std::string_view data;
    // The head is copied, so setting the new length leaves the document's own object unchanged.
    if (s != nullptr) {
      lazyHead.emplace(s->Head);
      data = s->Data;
    } else if (l != nullptr && l->What == Lazy::Kind::Stream) {
      lazyHead.emplace(streamHead(*l));
      data = rawData(*l);
    }
    if (lazyHead) {
      std::string crypted;
      // Bytes of an unparsed stream are still encrypted as in the file, so they are decrypted
      // before being encrypted again; a parsed stream's data goes straight to encryption. crypted
      // is declared outside this block because data points into it until the sink has run.
      if (!plain && crypt_->CoversStream(*lazyHead)) {
        if (s == nullptr) {
          std::string clear(data);
          crypt_->DecryptStream(r, clear);
          crypted = crypt_->EncryptStream(r, clear, uint64_t(1) << 63);
        } else {
          crypted = crypt_->EncryptStream(r, data, uint64_t(1) << 63);
        }
        data = crypted;
      }
      // Set after encryption, which may change the number of bytes.
      lazyHead->Set("Length", Object(int64_t(data.size())));
      detail::AppendObject(buf, Object(std::move(*lazyHead)), cryptFn);
      buf += "\nstream\n";
      // The data bypasses buf, so everything waiting there has to go out first or the stream would
      // come before its own head. written is then advanced by hand to keep later offsets right.
      TRY(flush(true));
      TRY(sink(data));
      written += data.size();
      buf += "\nendstream";
    } else if (parsed != nullptr) {
      detail::AppendObject(buf, *parsed, cryptFn);
    } else {
      detail::AppendObject(buf, parse(*l), cryptFn);
    }
    buf += "\nendobj\n";
    return flush(false);
  }));
  recent_.clear();
  kept_ = {};
  // Taken before the table is appended, since this is the position startxref has to give.
  size_t xref = written + buf.size();
  int64_t size = offsets.empty() ? 1 : last + 1;
  // Subsections over the numbers in use; short gaps are written as free entries.
  buf += "xref\n";
  std::vector<std::pair<int64_t, int64_t>> runs;  // first, last number of each subsection
  int64_t first = 0, prev = 0;
  TRY(eachObject([&](int64_t num, int64_t, const Object*, const Lazy*) -> Result<> {
    // With objects 1, 2 and 100 the step of 98 closes the run 0 to 2 and starts another at 100.
    // With 1, 2 and 5 there is one run, 0 to 5, where 3 and 4 are free.
    if (num - prev > 64) {
      runs.emplace_back(first, prev);
      first = num;
    }
    prev = num;
    return {};
  }));
  // Closes the last run. A document without objects gets the run 0 to 0, so runs is never empty
  // below.
  runs.emplace_back(first, prev);
  size_t k = 0, run = 0;
  int64_t at = runs[0].first;  // the number whose entry comes next
  auto header = [&] {
    buf += fmt::format("{} {}\n", runs[run].first, runs[run].second - runs[run].first + 1);
  };
  // Moves on by one entry; after the last number of a run it writes the next run's header. Past
  // the last run, run equals runs.size().
  auto step = [&]() -> Result<> {
    TRY(flush(false));
    if (at != runs[run].second) {
      ++at;
      return {};
    }
    if (++run < runs.size()) {
      at = runs[run].first;
      header();
    }
    return {};
  };
  auto free = [&]() -> Result<> {
    // Every entry is exactly 20 bytes, line end included, because readers find entries by
    // multiplying. Entry 0 carries generation 65535 as the head of the free list.
    buf += at == 0 ? "0000000000 65535 f\r\n" : "0000000000 00001 f\r\n";
    return step();
  };
  header();
  // Free entries fill the numbers up to the next object, then k takes the offsets in the order
  // they were noted. Each run ends at an object in use except the 0 to 0 run, so the loop after
  // this pass has work only for an empty document.
  TRY(eachObject([&](int64_t num, int64_t gen, const Object*, const Lazy*) -> Result<> {
    while (at < num) TRY(free());
    buf += fmt::format("{:010} {:05} n\r\n", offsets[k++], gen);
    return step();
  }));
  while (run < runs.size()) TRY(free());
  Dict trailer;
  trailer.Set("Size", Object(size));
  // Only these keys are carried over; a /Prev, for example, would point to a table that the new
  // file does not have.
  for (std::string_view key : {"Root", "Info", "ID", "Encrypt"}) {
    if (const Object* v = trailer_.Get(key)) trailer.Set(key, *v);
  }
  buf += "trailer\n";
  detail::AppendObject(buf, Object(std::move(trailer)), nullptr);
  buf += fmt::format("\nstartxref\n{}\n%%EOF\n", xref);
  return flush(true);
}

// Collects the pieces in one string. Running out of memory, here or while the objects are being
// written, becomes an error instead of an exception.
Result<std::string> Document::Write() const {
  std::string out;
  try {
    TRY(Write([&](std::string_view b) -> Result<> {
      out.append(b);
      return {};
    }));
  } catch (const std::bad_alloc&) {
    return Fail(Errorf("pdffile: out of memory writing the document"));
  }
  return out;
}

}  // namespace plenith::pdffile
